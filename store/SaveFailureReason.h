#pragma once

#include <QString>

// Why a file at path cannot be written, in words ("Permission denied", "Not a directory", "No space left on device"),
// found by creating and removing a scratch file beside it. Empty when that works: the failure lies elsewhere.
QString SaveFailureReason(const QString& path);
