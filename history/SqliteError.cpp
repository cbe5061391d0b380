/*
 * Sorts the stored result code into lock conflicts and file damage; other codes answer false to
 * both.
 */
#include "history/SqliteError.h"

#include <sqlite3.h>

bool SqliteError::IsLocked() const {
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

bool SqliteError::IsDamage() const {
    return m_code == SQLITE_NOTADB || m_code == SQLITE_CORRUPT;
}
