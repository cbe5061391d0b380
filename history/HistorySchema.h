#pragma once

class SqliteDatabase;

// The history's tables, versioned by PRAGMA user_version. Each step moves a database one version up, so a file of
// any older version reaches the latest by running the steps after its own.
inline constexpr int kHistorySchemaVersion = 3;

// Brings database to kHistorySchemaVersion. Throws HistorySchemaTooNew for a file a newer program wrote (left as
// it is), SqliteError when SQLite fails.
void MigrateHistorySchema(SqliteDatabase& database);

// The schema version database holds.
int HistorySchemaVersion(SqliteDatabase& database);
