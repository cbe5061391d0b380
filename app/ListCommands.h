#pragma once

#include "history/HistoryPlace.h"
#include "model/Calendar.h"
#include "model/SettingsLoadReport.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class ListOperations;
class QCommandLineParser;
struct ListChange;

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // no such recording, nothing to stop, the list could not be saved, the
                                          // history cannot be read
inline constexpr int kExitBadInput = 2;   // wrong usage or a value the editor's checks refuse
inline constexpr int kExitNotRunning = 3; // status: no instance runs
inline constexpr int kExitTroubled = 4;   // status: an entry is retrying, or a window failed or was missed since the
                                          // program started

// What a command prints and how it ends; travels over the instance socket as JSON.
struct CommandReply {
    int exitCode = kExitOk;
    QString out;
    QString err;

    QJsonObject ToJson() const;
    static CommandReply FromJson(const QJsonObject& json);
};

// The command line's commands on one recording list: list, add, edit, remove, stop, status and history, each with
// --help, parsed with QCommandLineParser. Changes go through ListOperations (lock, change, save), so a running instance
// and a command that edits the store directly behave alike. Values pass the editor's checks, with its messages.
class ListCommands final {
public:
    using Clock = std::function<std::int64_t()>;

    // live: the list of a running program, whose recordings run; otherwise the list was read from the store for
    // this one command, and nothing records. settingsFile names the file a failed save is reported for;
    // historyFile the history that "history" reads (none: no folder for it is known).
    ListCommands(ListOperations& operations, bool live, QString settingsFile, Clock clock = CurrentMoment,
                 std::optional<std::filesystem::path> historyFile = DefaultHistoryPath());

    // What loading the list found. A damaged file is named by status; without a running program, a change that would
    // save a list read from a damaged file is refused unless --force is given.
    void SetLoadReport(const SettingsLoadReport& report) { m_loadReport = report; }
    // How the running program reads its settings file again, for "reload"; without it reload says nothing runs.
    void SetReload(std::function<CommandReply()> reload) { m_reload = std::move(reload); }

    // arguments as QCoreApplication::arguments(): the program, the command, its options.
    CommandReply Run(const QStringList& arguments);

    // Help, version and usage errors need no list: their reply, or empty when the arguments ask for work on it.
    static std::optional<CommandReply> AnswerWithoutList(const QStringList& arguments);

private:
    CommandReply List(bool json);
    CommandReply Status(bool json);
    CommandReply History(const QCommandLineParser& parser, const QString& id);
    CommandReply AddOrEdit(const QCommandLineParser& parser, const QString& id, bool edit);
    CommandReply RemoveOrStop(const QCommandLineParser& parser, const QString& id, bool stop);

    // The refusal of a change that would save a damaged file's remains; empty when the change may go ahead.
    std::optional<CommandReply> RefusedOverDamage(const QCommandLineParser& parser) const;
    CommandReply Saved(const ListChange& change, const QString& done, const QString& kept) const;

    ListOperations& m_operations;
    bool m_live;
    QString m_settingsFile;
    Clock m_clock;
    std::optional<std::filesystem::path> m_historyFile;
    SettingsLoadReport m_loadReport;
    std::function<CommandReply()> m_reload;
};

// Rows as a table with columns two spaces apart, the first row its heading.
QString CommandTable(const std::vector<QStringList>& rows);
