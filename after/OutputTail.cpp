/*
 * Splits output into lines as it arrives and keeps the latest, dropping the oldest.
 */
#include "after/OutputTail.h"

void OutputTail::Add(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            Keep(std::move(m_current));
            // A moved-from string has no promised content, so it is emptied explicitly.
            m_current.clear();
        } else if (m_current.size() < kLineLimit) {
            m_current.push_back(c);
        }
    }
}

std::vector<std::string> OutputTail::Lines() const {
    std::vector<std::string> lines(m_kept.begin(), m_kept.end());
    if (!m_current.empty()) {
        lines.push_back(m_current);
        // The unfinished line takes a place too; with m_lines at 0 it is removed again.
        if (lines.size() > m_lines) {
            lines.erase(lines.begin());
        }
    }
    return lines;
}

void OutputTail::Keep(std::string line) {
    if (m_lines == 0) {
        return;
    }
    if (m_kept.size() == m_lines) {
        m_kept.pop_front();
    }
    m_kept.push_back(std::move(line));
}
