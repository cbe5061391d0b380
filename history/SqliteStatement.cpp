/*
 * Owns one compiled SQLite statement and turns failures in preparing, binding and stepping into
 * SqliteError through SqliteDatabase::Check. A caller binds values, reads columns after each Step
 * that returns true, and calls Reset before binding for another run. The statement holds a bare
 * pointer to its database, which must outlive it.
 */
#include "history/SqliteStatement.h"

#include "history/SqliteDatabase.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteDatabase& database, const char* sql) : m_database(&database) {
    // If Check throws, the destructor does not run, but nothing leaks: a failed prepare leaves
    // m_statement null.
    database.Check(sqlite3_prepare_v2(database.Handle(), sql, -1, &m_statement, nullptr), "preparing");
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_database(other.m_database), m_statement(other.m_statement) {
    // Leaves a single owner: the source's destructor then finalizes null, which SQLite ignores.
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    m_database->Check(sqlite3_bind_int64(m_statement, index, value), "binding");
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
    m_database->Check(sqlite3_bind_double(m_statement, index, value), "binding");
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before Step.
    m_database->Check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
                      "binding");
    return *this;
}

SqliteStatement& SqliteStatement::BindOrNull(int index, const std::optional<std::int64_t>& value) {
    if (!value) {
        m_database->Check(sqlite3_bind_null(m_statement, index), "binding");
        return *this;
    }
    return Bind(index, *value);
}

SqliteStatement& SqliteStatement::BindOrNull(int index, const std::optional<std::string>& text) {
    if (!text) {
        m_database->Check(sqlite3_bind_null(m_statement, index), "binding");
        return *this;
    }
    return Bind(index, std::string_view(*text));
}

bool SqliteStatement::Step() {
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code != SQLITE_DONE) {
        // Reset so that the statement holds no lock while the caller handles the failure.
        sqlite3_reset(m_statement);
        m_database->Check(code, "running");
    }
    return false;
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

void SqliteStatement::Reset() {
    sqlite3_reset(m_statement);
    // A reset alone keeps the bindings, so a parameter not bound again would carry its old value
    // into the next run.
    sqlite3_clear_bindings(m_statement);
}

std::int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::Real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

std::string SqliteStatement::Text(int column) const {
    // The text is fetched before its byte count, because fetching may convert the column to UTF-8
    // and change its length. NULL reads as an empty string; IsNull tells them apart.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                           : std::string();
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}
