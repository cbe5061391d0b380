#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct sqlite3;
class SqliteStatement;

// One open connection to an SQLite file, closed with the object. Every failure throws SqliteError.
class SqliteDatabase {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens the file at path (ReadWrite: creating it when missing); SQLite waits up to busyTimeout for a lock another
    // connection holds before it gives up with SQLITE_BUSY.
    SqliteDatabase(const std::string& path, std::chrono::milliseconds busyTimeout, Access access = Access::ReadWrite);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs fixed statements without parameters (schema changes, pragmas). Never for text from outside: that goes
    // through Prepare and the statement's Bind.
    void Execute(const char* sql);
    SqliteStatement Prepare(const char* sql);

    std::int64_t LastInsertId() const;
    int Changes() const;

    // Throws SqliteError with this connection's last message when code is not a success.
    void Check(int code, const char* what) const;
    sqlite3* Handle() const { return m_handle; }

private:
    sqlite3* m_handle = nullptr;
};
