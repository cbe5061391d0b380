#pragma once

#include <filesystem>
#include <string>
#include <vector>

// An activity log as the program writes it: every line a "%Y-%m-%d %H:%M:%S " time stamp, the message and CR LF.
struct ActivityLogFile {
    // The messages of the well-formed lines, stamp and CR LF cut off, in order.
    std::vector<std::string> messages;
    // Lines without their stamp or their CR LF, as they stand; a last piece without CR LF ends the reading.
    std::vector<std::string> malformed;
};

// Reads and checks the log at path; a file that cannot be read reads as an empty log.
ActivityLogFile ReadActivityLogFile(const std::filesystem::path& path);
