#pragma once

#include <QByteArray>
#include <QString>

// Files that may hold credentials (the settings and copies of them): readable and writable by their owner only,
// and written whole or not at all, through a temporary file beside the target that takes its place in one step.

// Puts bytes at path, replacing what was there. False when the file could not be written; path is unchanged then.
bool ReplacePrivateFile(const QString& path, const QByteArray& bytes);

// Puts bytes at path only when nothing is there yet. False when path exists or the file could not be written.
bool CreatePrivateFile(const QString& path, const QByteArray& bytes);
