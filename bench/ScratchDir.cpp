/*
 * Creates a uniquely named temporary folder, hands out subfolders in it and deletes the whole tree
 * with the object. FindFile keeps no state and serves callers that know only the start of a file's
 * name.
 */
#include "bench/ScratchDir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

ScratchDir::ScratchDir(const std::string& tag) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / ("quillmoor-bench-" + tag + "-XXXXXX")).string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer that ends in a null
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot create a folder under " + base.string());
    }
    m_path = name.data();
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    // This overload reports a failed removal through error; an exception leaving the destructor
    // would end the program.
    std::filesystem::remove_all(m_path, error);
}

std::string ScratchDir::MakeSubdir(const std::string& name) const {
    const std::filesystem::path folder = m_path / name;
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& prefix) {
    std::filesystem::path found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_regular_file() && item.path().filename().string().starts_with(prefix)) {
            // A second match ends the search with an empty path, since directory order is no basis
            // for a choice.
            if (!found.empty()) {
                return {};
            }
            found = item.path();
        }
    }
    return found;
}
