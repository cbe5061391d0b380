#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;
class SqliteDatabase;

// One prepared statement. Values reach it only through Bind (parameters numbered from 1), never as SQL text.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& database, const char* sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, double value);
    // SQL's NULL for nothing.
    SqliteStatement& BindOrNull(int index, const std::optional<std::int64_t>& value);
    SqliteStatement& BindOrNull(int index, const std::optional<std::string>& text);

    // Steps once: true while it yields a row, false when it has run to its end.
    bool Step();
    // Runs a statement that yields no row.
    void Run();
    // Makes the statement ready to run again with new values.
    void Reset();

    // The current row's columns, numbered from 0.
    std::int64_t Integer(int column) const;
    std::string Text(int column) const;
    double Real(int column) const;
    bool IsNull(int column) const;

private:
    SqliteDatabase* m_database;
    sqlite3_stmt* m_statement = nullptr;
};
