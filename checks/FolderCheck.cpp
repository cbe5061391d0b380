/*
 * Judges whether files can be created in a folder, and makes the folder when it is absent. Both
 * functions return a message to refuse and an empty optional to accept. WritableFolderRefusal
 * changes nothing on disk and reports absence through missing, so a caller can ask the user before
 * it calls CreateFolderRefusal.
 */
#include "checks/FolderCheck.h"

#include <QFile>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path PathOf(const QString& folder) {
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

} // namespace

std::optional<QString> WritableFolderRefusal(const QString& label, const QString& folder, bool& missing) {
    missing = false;
    // A relative folder would depend on where the program happens to be started.
    if (!folder.startsWith(u'/')) {
        return QStringLiteral("%1 must be a full path beginning with \"/\".").arg(label);
    }
    const std::filesystem::path path = PathOf(folder);
    std::error_code error;
    // Symbolic links are followed, so a link to a folder passes as one. The error_code form
    // reports a failure through the returned type instead of throwing.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        missing = true;
        return std::nullopt;
    }
    if (status.type() != std::filesystem::file_type::directory) {
        return QStringLiteral("%1 \"%2\" is not a folder. Please choose a folder.").arg(label, folder);
    }
    // Creating a file needs both: writing the folder and passing through it.
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        return QStringLiteral("%1: you cannot create files in \"%2\". Please choose another folder.")
            .arg(label, folder);
    }
    return std::nullopt;
}

std::optional<QString> CreateFolderRefusal(const QString& label, const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(PathOf(folder), error);
    // create_directories also returns false for a folder that is already there, so the error code
    // decides, not the return value.
    if (error) {
        return QStringLiteral("%1: the folder \"%2\" could not be created (%3).")
            .arg(label, folder, QString::fromStdString(error.message()));
    }
    return std::nullopt;
}
