#pragma once

#include <QString>

#include <filesystem>

// Tables of cases name paths and messages in a temporary folder that only exists at run time: "{tmp}" in their text
// stands for it. Returns text with every "{tmp}" replaced by dir.
inline QString WithTempDir(QString text, const std::filesystem::path& dir) {
    return text.replace(QStringLiteral("{tmp}"), QString::fromStdString(dir.string()));
}
