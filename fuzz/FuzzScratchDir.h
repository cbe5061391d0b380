#pragma once

#include "fuzz/FuzzRequire.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory under the temporary folder for one fuzzing process, removed with its content when the
// process exits normally (a crash leaves it for a look).
inline std::filesystem::path MakeScratchDir() {
    static std::filesystem::path made;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-fuzz-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "a temporary directory can be made");
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}
