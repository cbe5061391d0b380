/*
 * Tests the two program settings that name places on disk and turns a failure into a refusal
 * carrying the field and the message. Testing and creating the target folder is handed to the
 * folder check, whose optional message is wrapped with the field; the log path is tested here, by
 * file type first and access rights second. An empty optional means the value passed. The log
 * check opens and creates nothing, so its answer holds only for the moment it is asked.
 */
#include "checks/SettingChecks.h"

#include "checks/FolderCheck.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

const QString kTargetDirLabel = QStringLiteral("Standard target directory");

SettingRefusal Refuse(SettingField field, const QString& message) {
    return SettingRefusal{field, message};
}

SettingRefusal RefuseLogFile(const QString& message) {
    return Refuse(SettingField::LogFile, message);
}

// Follows symbolic links, and takes the error code so that a failed lookup gives a type instead of
// an exception; a path that does not exist gives not_found.
std::filesystem::file_type TypeOf(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type();
}

} // namespace

std::optional<SettingRefusal> CheckStandardTargetDir(const QString& folder, bool& missing) {
    // Reset before any return, so a true left from an earlier call cannot survive the refusal of
    // an empty folder.
    missing = false;
    if (folder.isEmpty()) {
        return Refuse(SettingField::StandardTargetDir,
                      QStringLiteral("Standard target directory: please choose the folder new recordings go to."));
    }
    if (const auto message = WritableFolderRefusal(kTargetDirLabel, folder, missing)) {
        return Refuse(SettingField::StandardTargetDir, *message);
    }
    return std::nullopt;
}

std::optional<SettingRefusal> CreateStandardTargetDir(const QString& folder) {
    if (const auto message = CreateFolderRefusal(kTargetDirLabel, folder)) {
        return Refuse(SettingField::StandardTargetDir, *message);
    }
    return std::nullopt;
}

std::optional<SettingRefusal> CheckLogFile(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // A relative path would depend on the process's working directory.
    if (!path.startsWith(u'/')) {
        return RefuseLogFile(QStringLiteral("Log file must be a full path beginning with \"/\"."));
    }
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    const std::filesystem::file_type type = TypeOf(file);
    // The trailing slash decides for a path that does not exist: "/tmp/logs/" can only name a
    // folder, although nothing on disk tells its type.
    if (type == std::filesystem::file_type::directory ||
        (type == std::filesystem::file_type::not_found && path.endsWith(u'/'))) {
        return RefuseLogFile(
            QStringLiteral("Log file \"%1\" is a folder. Please enter the path of a file in it.").arg(path));
    }
    if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::character) {
        if (::access(file.c_str(), W_OK) != 0) {
            return RefuseLogFile(
                QStringLiteral("Log file: you cannot write to \"%1\". Please choose another file.").arg(path));
        }
        return std::nullopt;
    }
    if (type != std::filesystem::file_type::not_found) {
        return RefuseLogFile(QStringLiteral("Log file \"%1\" is not a regular file (a FIFO, a socket or a block "
                                            "device), so no line would reach it. Please choose another file.")
                                 .arg(path));
    }
    // A new file: the log creates it at its first line, in a folder that must already be there.
    const QString folder = QFileInfo(path).absolutePath();
    const std::filesystem::path folderPath(QFile::encodeName(folder).toStdString());
    if (TypeOf(folderPath) != std::filesystem::file_type::directory) {
        return RefuseLogFile(
            QStringLiteral("Log file: the folder \"%1\" does not exist. Please choose an existing folder.")
                .arg(folder));
    }
    // Adding an entry to a directory takes both write and search permission.
    if (::access(folderPath.c_str(), W_OK | X_OK) != 0) {
        return RefuseLogFile(
            QStringLiteral("Log file: you cannot create files in \"%1\". Please choose another folder.").arg(folder));
    }
    return std::nullopt;
}
