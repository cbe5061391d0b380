#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The last lines of a program's output, fed in pieces as they come. Memory stays bounded however much it writes:
// only `lines` lines are kept, and a line longer than kLineLimit keeps its beginning.
class OutputTail {
public:
    static constexpr std::size_t kLineLimit = 4096;

    explicit OutputTail(std::size_t lines) : m_lines(lines) {}

    void Add(std::string_view bytes);
    // The kept lines, the unfinished last one included, without their line ends.
    std::vector<std::string> Lines() const;

private:
    void Keep(std::string line);

    std::size_t m_lines;
    std::deque<std::string> m_kept;
    std::string m_current;
};
