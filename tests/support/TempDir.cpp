/*
 * Gives tests scratch folders and small helpers to read, write and find files in them. The folder
 * is created with a unique name on construction and removed with its content on destruction, so
 * parallel runs do not meet. Construction reports failure by exception, the file helpers by an
 * empty or false result.
 */
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path(), "test") {}

TempDir::TempDir(const std::filesystem::path& parent, const std::string& tag) {
    // mkdtemp writes the unique name over the six X in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (parent / ("quillmoor-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a directory under " + parent.string());
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The overloads taking an error code are used because an exception leaving a destructor would
    // end the process.
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them writable so they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The permission is added before the iterator steps on, because stepping on is what opens
        // the directory just visited.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::MakeSubdir(const std::string& name) const {
    const std::filesystem::path folder = m_path / name;
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

std::filesystem::path MemoryBackedTempParent() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may show up only here; the state is
    // therefore checked afterwards.
    out.close();
    return !out.fail();
}

std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& prefix) {
    std::filesystem::path found;
    std::error_code error;
    // A folder that cannot be opened yields the end iterator, and the result stays empty.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_regular_file() && item.path().filename().string().starts_with(prefix)) {
            // A second match makes the answer ambiguous, which is reported like no match.
            if (!found.empty()) {
                return {};
            }
            found = item.path();
        }
    }
    return found;
}
