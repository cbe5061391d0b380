/*
 * Ranks a log line by comparing its text with a fixed table of phrases, from the top down. The
 * first row that fits decides, and a line that fits none counts as Info.
 */
#include "recorder/LogPriority.h"

#include <array>

namespace {

enum class Where {
    Begins,
    Ends,
    Holds,
};

// The row only views its words, so they must outlive it, as string literals do.
struct PriorityRow {
    Where where;
    std::string_view words;
    LogPriority priority;
};

// The first row that matches ranks the line. Lines "<name>: <words>" are matched by their end or middle.
constexpr std::array<PriorityRow, 20> kRows = {{
    // The recorder's fixed lines.
    {Where::Ends, ": http state != 200 -> stop. Waiting 15 seconds.", LogPriority::Failure},
    {Where::Ends, ": some exception -> stop. Waiting 15 seconds.", LogPriority::Failure},
    {Where::Ends, ": no output file -> stop", LogPriority::Failure},
    {Where::Ends, ": 0 byte read -> stop", LogPriority::Warning},
    {Where::Ends, ": ended within its first 10 seconds -> Waiting 15 seconds.", LogPriority::Warning},
    {Where::Holds, ": missed segment ", LogPriority::Warning},
    {Where::Holds, ": missed ", LogPriority::Warning},
    {Where::Holds, ": HLS media sequence ", LogPriority::Warning},
    // The history's lines: what became of a window.
    {Where::Begins, "Missed recording ", LogPriority::Warning},
    {Where::Holds, " was cut off when Quillmoor stopped during it", LogPriority::Warning},
    {Where::Holds, " tries failed from ", LogPriority::Warning},
    {Where::Holds, " try failed from ", LogPriority::Warning},
    {Where::Begins, "The history file ", LogPriority::Failure},
    {Where::Begins, "no history is kept", LogPriority::Warning},
    // The program's own: its settings file and its command socket.
    {Where::Begins, "settings: the list could not be saved", LogPriority::Failure},
    {Where::Begins, "settings: ", LogPriority::Warning},
    {Where::Begins, "commands cannot reach this program: ", LogPriority::Failure},
    {Where::Begins, "commands: ", LogPriority::Warning},
    {Where::Begins, "the activity log ", LogPriority::Failure},
    {Where::Begins, "Quillmoor ", LogPriority::Info},
}};

// The comparison is exact, including case and spaces, so rewording a logged line without its row
// can change its rank.
bool Matches(const PriorityRow& row, std::string_view text) {
    switch (row.where) {
    case Where::Begins:
        return text.starts_with(row.words);
    case Where::Ends:
        return text.ends_with(row.words);
    case Where::Holds:
        return text.find(row.words) != std::string_view::npos;
    }
    // No enumerator gets here; the return covers a Where value outside the three.
    return false;
}

} // namespace

LogPriority PriorityOfLine(std::string_view text) {
    // Row order matters where phrases overlap: "settings: the list could not be saved" meets its
    // Failure row before the broader "settings: " row, which would make it a Warning if it stood
    // first.
    for (const PriorityRow& row : kRows) {
        if (Matches(row, text)) {
            return row.priority;
        }
    }
    // An empty line ends here too, as every row has words to find.
    return LogPriority::Info;
}
