#include "history/SqliteTransaction.h"

#include "history/SqliteDatabase.h"

#include <sqlite3.h>

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : m_database(database) {
    m_database.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (m_open) {
        // A destructor must not throw; a failed rollback leaves SQLite to roll back when the connection closes.
        sqlite3_exec(m_database.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::Commit() {
    m_database.Execute("COMMIT");
    m_open = false;
}
