/*
 * Owns one SQLite connection and turns its error codes into exceptions. The constructor opens it
 * or throws, and the other methods work on that handle. Check lets the three codes for success
 * pass.
 */
#include "history/SqliteDatabase.h"

#include "history/SqliteError.h"
#include "history/SqliteStatement.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(const std::string& path, std::chrono::milliseconds busyTimeout, Access access) {
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int code = sqlite3_open_v2(path.c_str(), &m_handle, flags, nullptr);
    if (code != SQLITE_OK) {
        // A handle comes back even on failure (for its message) and must be closed.
        const std::string words = m_handle != nullptr ? sqlite3_errmsg(m_handle) : sqlite3_errstr(code);
        // The message was copied first, as it belongs to the handle. A constructor that throws
        // gets no destructor call, so the close has to happen here.
        sqlite3_close(m_handle);
        m_handle = nullptr;
        throw SqliteError(code & 0xFF, "cannot open: " + words);
    }
    sqlite3_extended_result_codes(m_handle, 0);
    sqlite3_busy_timeout(m_handle, static_cast<int>(busyTimeout.count()));
}

SqliteDatabase::~SqliteDatabase() {
    // Every statement is finalized by its own object before this, so the close cannot be refused.
    sqlite3_close(m_handle);
}

void SqliteDatabase::Execute(const char* sql) {
    Check(sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr), "executing");
}

SqliteStatement SqliteDatabase::Prepare(const char* sql) {
    return SqliteStatement(*this, sql);
}

std::int64_t SqliteDatabase::LastInsertId() const {
    return sqlite3_last_insert_rowid(m_handle);
}

int SqliteDatabase::Changes() const {
    return sqlite3_changes(m_handle);
}

void SqliteDatabase::Check(int code, const char* what) const {
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) {
        return;
    }
    // The low byte is the primary code: 517 (busy, with a snapshot) becomes 5 (busy). The message
    // is that of the connection's latest call, so check a code before making another.
    throw SqliteError(code & 0xFF, std::string(what) + ": " + sqlite3_errmsg(m_handle));
}
