#pragma once

#include <cstdint>
#include <optional>

// How many of an entry's old recordings to keep. Every limit left empty keeps everything it would have limited; a
// file goes as soon as any one limit leaves it out.
struct RetentionRule {
    std::optional<std::int64_t> m_keepLastWindows{}; // the files of the newest N windows that wrote any
    std::optional<std::int64_t> m_keepDays{};        // files whose last byte came less than D days ago
    std::optional<double> m_keepGiB{};               // the newest files as long as together they fit in S GiB
    bool m_delete = false;                           // delete the files outright instead of moving them to the trash

    bool KeepsEverything() const { return !m_keepLastWindows && !m_keepDays && !m_keepGiB; }
};
