/*
 * Removes files, either for good or by renaming them into a trash folder on the same device. A
 * move first picks and prepares the trash, then reserves a free name by writing its .trashinfo,
 * and renames the file last. An early failure therefore leaves the file where it was, and a failed
 * rename takes the reservation back. Problems travel upwards as text and end in the result's
 * error.
 */
#include "after/Trash.h"

#include "history/HistoryPlace.h"
#include "model/Calendar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

namespace fs = std::filesystem;

std::string ErrorText(int error) {
    return std::strerror(error);
}

// stat follows symbolic links, so this is the device of the folder a link leads to. Any failure,
// not just a missing path, gives nothing.
std::optional<dev_t> DeviceOf(const fs::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_dev;
}

// The device a folder is or will be on: that of its nearest ancestor that exists.
std::optional<dev_t> DeviceOfNearest(fs::path path) {
    while (true) {
        if (const auto device = DeviceOf(path)) {
            return device;
        }
        // The root has no relative part, and its parent is itself, so the climb must end here.
        if (!path.has_relative_path()) {
            return std::nullopt;
        }
        path = path.parent_path();
    }
}

// The top of the volume path lies on: the last folder upwards still on the same device.
fs::path TopDirOf(const fs::path& path, dev_t device) {
    // For /mnt/usb/rec/a.mp3 with a volume mounted at /mnt/usb, the climb starts at /mnt/usb/rec,
    // moves to /mnt/usb, and stops there because /mnt is on another device. A parent that cannot
    // be read ends it too.
    fs::path top = path.parent_path();
    while (top.has_relative_path()) {
        const auto parentDevice = DeviceOf(top.parent_path());
        if (!parentDevice || *parentDevice != device) {
            break;
        }
        top = top.parent_path();
    }
    return top;
}

// Makes folder (0700) unless it is there; an existing one must be a real folder of this user.
std::optional<std::string> MakePrivateFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return folder.string() + ": " + ErrorText(errno);
    }
    struct stat status {};
    // mkdir also reports EEXIST for a plain file or a link. lstat looks at the entry itself, so a
    // link to a folder is refused.
    if (lstat(folder.c_str(), &status) != 0) {
        return folder.string() + ": " + ErrorText(errno);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid()) {
        return folder.string() + ": not a folder of this user";
    }
    return std::nullopt;
}

// A trash folder with its "files" and "info", made where missing; the reason when it cannot be used.
std::optional<std::string> PrepareTrash(const fs::path& trash, bool makeParents) {
    // Only the home trash may need its parents made; a volume's trash lies directly in a folder
    // that exists.
    if (makeParents) {
        std::error_code error;
        fs::create_directories(trash.parent_path(), error);
        if (error) {
            return trash.parent_path().string() + ": " + error.message();
        }
    }
    // mkdir makes one level at a time, so the trash itself must come before its two subfolders.
    for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
        if (auto problem = MakePrivateFolder(folder)) {
            return problem;
        }
    }
    return std::nullopt;
}

// Where the file goes: the home trash on the same device, otherwise the volume's own; the reason when neither.
struct TrashChoice {
    std::optional<fs::path> m_trash;
    std::string m_problem;
};

TrashChoice ChooseTrash(const fs::path& path, dev_t device) {
    std::string homeProblem = "no home folder for the trash";
    if (const auto data = DataHomeFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))) {
        const fs::path home = *data / "Trash";
        // An unknown device never equals the file's, so that case goes on to the volume's trash. A
        // home trash on the right device that cannot be prepared ends the search instead.
        if (DeviceOfNearest(home) == device) {
            if (auto problem = PrepareTrash(home, true)) {
                return {std::nullopt, "the home trash is not usable: " + *problem};
            }
            return {home, {}};
        }
        homeProblem = "the home trash " + home.string() + " is on another device";
    }
    const fs::path volume = TopDirOf(path, device) / (".Trash-" + std::to_string(getuid()));
    if (auto problem = PrepareTrash(volume, false)) {
        return {std::nullopt, homeProblem + ", and the volume's trash is not usable: " + *problem};
    }
    return {volume, {}};
}

// Gives nineteen characters, as the trash format wants them, or an empty text when the moment has
// no local time.
std::string DeletionDate(std::int64_t now) {
    const auto fields = BreakLocalTime(now);
    if (!fields) {
        return "";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &*fields);
    return text;
}

// write may take only part of the text, so the loop goes on from where it stopped and repeats an
// interrupted call. On failure errno is left for the caller.
bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = write(fd, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// The trash name is taken by creating its .trashinfo exclusively, so two programs trashing at once never share one.
struct Reservation {
    std::string m_name;
    fs::path m_info;
};

std::optional<Reservation> Reserve(const fs::path& trash, const std::string& name, const std::string& info,
                                   std::string& problem) {
    // For "show.mp3" the names tried are "show.mp3", "show.mp3.2", "show.mp3.3" and so on.
    for (int number = 1;; ++number) {
        const std::string candidate = number == 1 ? name : name + "." + std::to_string(number);
        struct stat status {};
        // A file can lie in the trash without its info, and rename would silently replace it, so
        // such a name counts as taken.
        if (lstat((trash / "files" / candidate).c_str(), &status) == 0) {
            continue;
        }
        const fs::path infoPath = trash / "info" / (candidate + ".trashinfo");
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            problem = infoPath.string() + ": " + ErrorText(errno);
            return std::nullopt;
        }
        const bool written = WriteAll(fd, info);
        // close may overwrite errno, so the write's error is saved first. A failed close counts as
        // a failed write, and the incomplete info file is removed.
        const int writeError = errno;
        if (close(fd) != 0 || !written) {
            problem = infoPath.string() + ": " + ErrorText(written ? errno : writeError);
            unlink(infoPath.c_str());
            return std::nullopt;
        }
        return Reservation{candidate, infoPath};
    }
}

} // namespace

std::string PercentEncodePath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("-._~/", c) != nullptr;
        // strchr also finds the terminating zero of its list, so a zero byte needs its own test. A
        // space becomes "%20", and the two bytes of a UTF-8 "é" become "%C3%A9".
        if (plain && byte != 0) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

RemovalResult MoveToTrash(const fs::path& path, std::int64_t now) {
    // Resolves "." and ".." in the text alone, without asking the disk: "/rec/./a.mp3" becomes
    // "/rec/a.mp3". A path ending in a slash has no file name and is refused.
    const fs::path absolute = path.lexically_normal();
    if (!absolute.is_absolute() || !absolute.has_filename()) {
        return {false, {}, "not an absolute file path"};
    }
    struct stat status {};
    if (lstat(absolute.c_str(), &status) != 0) {
        return {false, {}, ErrorText(errno)};
    }
    const TrashChoice choice = ChooseTrash(absolute, status.st_dev);
    if (!choice.m_trash) {
        return {false, {}, choice.m_problem};
    }
    const std::string info =
        "[Trash Info]\nPath=" + PercentEncodePath(absolute.string()) + "\nDeletionDate=" + DeletionDate(now) + "\n";
    std::string problem;
    const auto reservation = Reserve(*choice.m_trash, absolute.filename().string(), info, problem);
    if (!reservation) {
        return {false, {}, problem};
    }
    const fs::path target = *choice.m_trash / "files" / reservation->m_name;
    // The info is complete before the file appears in the trash. When the rename fails, errno is
    // saved before unlink can change it.
    if (rename(absolute.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(reservation->m_info.c_str());
        return {false, {}, ErrorText(error)};
    }
    return {true, target, {}};
}

RemovalResult RemoveFile(const fs::path& path) {
    // unlink removes a symbolic link itself, not what it points to.
    if (unlink(path.c_str()) != 0) {
        return {false, {}, ErrorText(errno)};
    }
    return {true, {}, {}};
}
