#pragma once

#include <stdexcept>
#include <string>

// A failed SQLite call, with SQLite's own words and its primary result code (SQLITE_BUSY when another connection
// holds the lock longer than the busy timeout, SQLITE_NOTADB or SQLITE_CORRUPT for a damaged file).
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& words) : std::runtime_error(words), m_code(code) {}

    int Code() const { return m_code; }
    bool IsLocked() const;
    bool IsDamage() const;

private:
    int m_code;
};
