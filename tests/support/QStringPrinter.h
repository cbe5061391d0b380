#pragma once

#include <QString>

#include <ostream>

// Readable QString values in GoogleTest failures (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
