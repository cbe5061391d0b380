#pragma once

class SqliteDatabase;

// A write transaction: begun with the object (taking the write lock at once, so a busy database fails here and not
// halfway through), rolled back with it unless Commit ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

private:
    SqliteDatabase& m_database;
    bool m_open = true;
};
