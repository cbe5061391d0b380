/*
 * Runs one quillmoor command line against the recording list and returns the exit code, output and
 * error text as a reply instead of printing them. Run lets Parse check the words against the
 * command table, then calls the method for that command. Those methods work on a snapshot of the
 * list, find the entry an ID names with FindEntry, and change the list through m_operations by
 * index. m_live says whether the list belongs to a running program: it decides if status and
 * reload have something to tell, if a damaged settings file holds back a change, and what a failed
 * save means.
 */
#include "app/ListCommands.h"

#include "app/CommandJson.h"
#include "app/HistoryCommand.h"
#include "checks/RecordingChecks.h"
#include "checks/RecordingForm.h"
#include "model/ListOperations.h"
#include "model/RecordingFields.h"
#include "present/DisplayUrl.h"
#include "present/MomentText.h"
#include "present/ShowText.h"
#include "present/StatusText.h"
#include "scheduler/Schedule.h"
#include "store/SaveFailureReason.h"

#include "Version.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace {

const QString kProgram = QStringLiteral("quillmoor");

// One row of the command table. The help texts, the declared arguments and the argument count in
// Parse all come from it. A new command needs a row here and a branch in Run, where a name that is
// not tested ends in RemoveOrStop.
struct CommandInfo {
    QString name;
    QString summary;
    QString idSyntax;        // empty: takes no ID
    bool idOptional = false; // the ID may be left out
};

// The table is built at the first call and lives until the program ends, so the pointers into it
// that FindCommand and Parse hand out stay valid. Its order is the order of the general help.
const std::vector<CommandInfo>& Commands() {
    static const std::vector<CommandInfo> commands = {
        {QStringLiteral("list"), QStringLiteral("Print the recordings."), QString()},
        {QStringLiteral("add"), QStringLiteral("Add a recording."), QString()},
        {QStringLiteral("edit"), QStringLiteral("Change a recording; options not given keep their values."),
         QStringLiteral("ID")},
        {QStringLiteral("remove"), QStringLiteral("Remove a recording (a running one is stopped)."),
         QStringLiteral("ID")},
        {QStringLiteral("stop"), QStringLiteral("Stop a running recording now; it starts again in its next window."),
         QStringLiteral("ID")},
        {QStringLiteral("status"),
         QStringLiteral("Print what records now and how the last shows went, from the running program."), QString()},
        {QStringLiteral("history"), QStringLiteral("Print what became of each recording window, newest first."),
         QStringLiteral("ID"), true},
        {QStringLiteral("reload"),
         QStringLiteral("Make the running program read its settings file again; running recordings go on."), QString()},
    };
    return commands;
}

// The match is exact and minds upper and lower case: "List" gives null, which Parse turns into an
// unknown command.
const CommandInfo* FindCommand(const QString& name) {
    const auto& commands = Commands();
    const auto found = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

QString VersionLine() {
    return QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(QUILLMOOR_VERSION));
}

// Adds the line end itself and leaves the output text empty. The default exit code is for wrong
// input; callers that fail for another reason, such as an ID that matches nothing, pass their own.
CommandReply Refused(const QString& message, int exitCode = kExitBadInput) {
    return CommandReply{exitCode, QString(), message + u'\n'};
}

// The length is passed along because a string_view need not end in a null character.
QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The options of one command; the same for its help text and for reading its arguments.
void DescribeCommand(const CommandInfo& command, QCommandLineParser& parser) {
    parser.setApplicationDescription(command.summary);
    parser.addHelpOption();
    parser.addVersionOption();
    // The command word is itself a positional argument for the parser, so it is declared like one
    // and counted in Parse: "edit 3" has two.
    parser.addPositionalArgument(command.name, command.summary, command.name);
    if (!command.idSyntax.isEmpty()) {
        parser.addPositionalArgument(command.idSyntax,
                                     QStringLiteral("The id from \"quillmoor list --json\", the number from "
                                                    "\"quillmoor list\", or the exact name."),
                                     command.idOptional ? u'[' + command.idSyntax + u']' : command.idSyntax);
    }
    // An option exists only for the commands that declare it here; "stop 3 --json" fails in the
    // parser as an unknown option. Code that asks isSet for an option must run only for commands
    // that declare it, since Qt prints a warning for an undeclared name.
    if (command.name == QStringLiteral("list") || command.name == QStringLiteral("status") ||
        command.name == QStringLiteral("history")) {
        parser.addOption({QStringLiteral("json"), QStringLiteral("Print JSON for scripts.")});
    }
    if (command.name == QStringLiteral("history")) {
        parser.addOption({QStringLiteral("since"),
                          QStringLiteral("Only windows planned to start on or after this day, YYYY-MM-DD in local "
                                         "time."),
                          QStringLiteral("DATE")});
    }
    // The three commands that RefusedOverDamage can hold back. stop has no --force because
    // RemoveOrStop does not make that check for it.
    if (command.name == QStringLiteral("add") || command.name == QStringLiteral("edit") ||
        command.name == QStringLiteral("remove")) {
        parser.addOption({QStringLiteral("force"),
                          QStringLiteral("Save the change even when the settings file was damaged and only part of it "
                                         "could be read.")});
    }
    if (command.name == QStringLiteral("add") || command.name == QStringLiteral("edit")) {
        for (const RecordingFieldRow& row : RecordingFields()) {
            // A switch becomes two options without a value, the plain one and its "no-" form, so
            // that edit can tell "turn it off" from "not given". Fields that are neither switch
            // nor editable get no option at all.
            if (IsSwitch(row)) {
                parser.addOption({Latin1(row.m_option), Latin1(row.m_optionHelp)});
                parser.addOption({QStringLiteral("no-") + Latin1(row.m_option),
                                  QStringLiteral("Turns --%1 off.").arg(Latin1(row.m_option))});
            } else if (IsEditable(row)) {
                parser.addOption({Latin1(row.m_option), Latin1(row.m_optionHelp), Latin1(row.m_valueName)});
            }
        }
    }
}

QString TopLevelHelp() {
    QString text = QStringLiteral("Usage: %1 [--headless | COMMAND [options]]\n\n"
                                  "Records internet radio on a timetable. Without arguments it opens its window.\n\n"
                                  "  --headless     Run without a window (as a user service); log lines go to "
                                  "standard error too.\n"
                                  "  -h, --help     Show this help; \"%1 COMMAND --help\" shows a command's.\n"
                                  "  -v, --version  Show the version.\n\nCommands:\n")
                       .arg(kProgram);
    for (const auto& command : Commands()) {
        // Names are padded to 15 characters, so "add" is followed by 12 spaces and the summaries
        // line up. A longer name would not be cut but would push its summary to the right.
        text += QStringLiteral("  %1%2\n").arg(command.name.leftJustified(15), command.summary);
    }
    text += QStringLiteral("\nWhen the program runs (window or --headless) the commands go to it; otherwise they "
                           "edit the settings file directly.\n");
    return text;
}

// The entries a user sees: not removed, numbered from 1 in list order, as the settings file numbers them.
std::vector<RecordingSnapshot> Visible(std::vector<RecordingSnapshot> entries) {
    // Numbers shown to the user and list indexes part ways here: with entries 0, 1 and 2 and entry
    // 1 removed, number 2 is the entry whose m_index is 2. Callers must therefore pass m_index,
    // not the position, to m_operations.
    std::erase_if(entries, [](const RecordingSnapshot& entry) { return entry.m_isRemoved; });
    return entries;
}

// The list index of the entry that id names: its stable id, its number in "list", or else its exact name.
std::variant<std::size_t, CommandReply> FindEntry(const std::vector<RecordingSnapshot>& visible, const QString& id) {
    // A stable id always holds a letter, so it never reads as a list number.
    for (const auto& entry : visible) {
        if (QString::fromStdString(entry.m_settings.m_id) == id) {
            return entry.m_index;
        }
    }
    bool isNumber = false;
    const qulonglong number = id.toULongLong(&isNumber);
    // Text such as "3a" is no number, and 0 is kept out before 1 is subtracted. A number beyond
    // the end of the list is not an error yet: with five recordings, "2027" goes on to the names
    // below and can still find a recording called that.
    if (isNumber && number >= 1 && number <= visible.size()) {
        return visible[number - 1].m_index;
    }
    std::vector<std::size_t> named;
    for (const auto& entry : visible) {
        if (QString::fromStdString(entry.m_settings.m_name) == id) {
            named.push_back(entry.m_index);
        }
    }
    // A name counts only when exactly one visible entry bears it. With two of the same name the
    // command is refused rather than applied to the first.
    if (named.size() == 1) {
        return named.front();
    }
    if (named.empty()) {
        return Refused(QStringLiteral("No recording \"%1\": \"quillmoor list\" shows their numbers and names.").arg(id),
                       kExitFailed);
    }
    // The count goes in before the name, so a "%1" or "%2" within the name is not taken for a
    // placeholder.
    return Refused(QStringLiteral("%1 recordings are named \"%2\": give the number from \"quillmoor list\".")
                       .arg(named.size())
                       .arg(id),
                   kExitFailed);
}

// Reads the options of add and edit into settings, over the values it holds, with the editor's one check of a whole
// recording; then answers the questions the editor asks as its default buttons do (a passed window is refused, a
// missing folder is created). add starts from what its options leave out: nothing, which the check refuses, or the
// field's add default (once, 256 KiB).
std::optional<CommandReply> ReadSettings(const QCommandLineParser& parser, RecordingSettings& settings, bool adding,
                                         std::int64_t now) {
    RecordingTexts texts;
    for (const RecordingFieldRow& row : RecordingFields()) {
        if (!IsEditable(row)) {
            continue;
        }
        const QString option = Latin1(row.m_option);
        // A switch with neither form given falls through to the lines below and is treated like
        // any other field that was left out.
        if (IsSwitch(row) && (parser.isSet(option) || parser.isSet(QStringLiteral("no-") + option))) {
            // Both given: the check refuses the contradiction.
            const bool on = parser.isSet(option);
            const bool off = parser.isSet(QStringLiteral("no-") + option);
            texts[row.m_field] = on && off ? QStringLiteral("both") : Latin1(on ? kSwitchOn : kSwitchOff);
            continue;
        }
        // The check gets a text for each editable field, given or not. An edit with a single
        // option is thus judged as a whole recording, the new value together with the present
        // values of the others.
        texts[row.m_field] = parser.isSet(option) ? parser.value(option)
                             : adding             ? Latin1(row.m_addText)
                                                  : FieldText(settings, row.m_field);
    }
    const auto result = CheckRecordingForm(texts, settings, now);
    // The refusal has to be ruled out first: std::get below throws if the result does not hold a
    // checked recording.
    if (const auto* refusal = std::get_if<CheckRefusal>(&result)) {
        return Refused(refusal->m_message);
    }
    const CheckedRecording& checked = std::get<CheckedRecording>(result);
    if (checked.m_windowPassed) {
        return Refused(PassedWindowRefusal());
    }
    if (checked.m_folderMissing) {
        if (const auto refusal = CreateDestDir(checked.m_folderToCreate)) {
            return Refused(refusal->m_message, kExitFailed);
        }
    }
    // The caller's settings are overwritten only at this point, so after a refusal above they
    // still hold what they held before.
    settings = checked.m_settings;
    return std::nullopt;
}

// The parser's help under a usage line as a user types the command: "Usage: quillmoor edit ID [options]".
QString CommandHelp(const CommandInfo& command, const QCommandLineParser& parser) {
    // Qt's help text begins with a usage line of its own. The text from the first line break on is
    // kept, break included, so the new usage line is joined to it without adding one.
    QString help = parser.helpText();
    const qsizetype firstLineEnd = help.indexOf(u'\n');
    QString usage = QStringLiteral("Usage: %1 %2").arg(kProgram, command.name);
    if (!command.idSyntax.isEmpty()) {
        usage += u' ' + (command.idOptional ? u'[' + command.idSyntax + u']' : command.idSyntax);
    }
    return usage + QStringLiteral(" [options]") + help.mid(firstLineEnd);
}

// Reads the command's arguments; a reply when they are help, version or wrong.
std::variant<CommandReply, const CommandInfo*> Parse(const QStringList& arguments, QCommandLineParser& parser) {
    // The first element is the program's name, as QCommandLineParser expects, so the command is at
    // 1. value() gives an empty string when it is missing, which leads to the general help.
    const QString first = arguments.value(1);
    if (first == QStringLiteral("--version") || first == QStringLiteral("-v")) {
        return CommandReply{kExitOk, VersionLine(), QString()};
    }
    if (first.isEmpty() || first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help")) {
        return CommandReply{kExitOk, TopLevelHelp(), QString()};
    }
    // The command has to come before its options: "quillmoor --json list" is refused with "--json"
    // as the unknown command.
    const CommandInfo* command = FindCommand(first);
    if (command == nullptr) {
        return Refused(QStringLiteral("Unknown command \"%1\".\n\n").arg(first) + TopLevelHelp());
    }
    DescribeCommand(*command, parser);
    // parse() reports a mistake through its result. process() would print the text and end the
    // whole program, which must not happen when a running instance answers the command.
    if (!parser.parse(arguments)) {
        return Refused(parser.errorText() + QStringLiteral("\nSee \"quillmoor %1 --help\".").arg(command->name));
    }
    // Help and version are answered before the arguments are counted, so "edit --help" works
    // without an ID.
    if (parser.isSet(QStringLiteral("help"))) {
        return CommandReply{kExitOk, CommandHelp(*command, parser), QString()};
    }
    if (parser.isSet(QStringLiteral("version"))) {
        return CommandReply{kExitOk, VersionLine(), QString()};
    }
    // Both counts include the command word. "list" wants 1 and "list x" has 2, so it is refused;
    // "stop" alone has 1 of 2 and is refused too; "history" alone has 1 of 2 and passes because
    // its ID is optional.
    const qsizetype wanted = command->idSyntax.isEmpty() ? 1 : 2;
    const qsizetype given = parser.positionalArguments().size();
    if (given != wanted && !(command->idOptional && given == 1)) {
        return Refused(QStringLiteral("%1 takes %2.\nSee \"quillmoor %1 --help\".")
                           .arg(command->name, wanted == 1 ? QStringLiteral("no further arguments")
                                                           : QStringLiteral("one ID (id, number or name)")));
    }
    return command;
}

// The moment --since names: the start of the day in local time; empty for text that is no such day.
std::optional<std::int64_t> SinceMoment(const QString& text) {
    // A day the calendar does not have, such as 2027-02-30, is as invalid as any other text and
    // makes History refuse the option.
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return MakeLocalTime(date.year(), date.month(), date.day(), 0, 0, 0);
}

} // namespace

// Goes through the rows twice, first for the widest cell of each column, then to build the lines.
// Rows may differ in length; the widths grow to fit the longest row.
QString CommandTable(const std::vector<QStringList>& rows) {
    std::vector<qsizetype> widths;
    for (const auto& row : rows) {
        widths.resize(std::max<std::size_t>(widths.size(), row.size()));
        for (qsizetype column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    QString text;
    for (const auto& row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column) {
            // Two spaces part the columns: if the widest cell is "12", the heading "#" is padded
            // to 4 characters. The last cell of a row is left as it is, so lines have no padding
            // at their end.
            line += column + 1 < row.size() ? row[column].leftJustified(widths[column] + 2) : row[column];
        }
        text += line + u'\n';
    }
    return text;
}

// Writes the keys that FromJson reads, so the two must change together. InstanceService adds a key
// of its own to this object, which FromJson passes over.
QJsonObject CommandReply::ToJson() const {
    return QJsonObject{{QStringLiteral("exit"), exitCode}, {QStringLiteral("out"), out}, {QStringLiteral("err"), err}};
}

// An object without a whole number under "exit" counts as failed, so an incomplete answer cannot
// pass for success. Missing texts become empty.
CommandReply CommandReply::FromJson(const QJsonObject& json) {
    return CommandReply{json.value(QStringLiteral("exit")).toInt(kExitFailed),
                        json.value(QStringLiteral("out")).toString(), json.value(QStringLiteral("err")).toString()};
}

// An empty clock is replaced by CurrentMoment, so the methods can call m_clock without testing it.
ListCommands::ListCommands(ListOperations& operations, bool live, QString settingsFile, Clock clock,
                           std::optional<std::filesystem::path> historyFile)
    : m_operations(operations), m_live(live), m_settingsFile(std::move(settingsFile)),
      m_clock(clock ? std::move(clock) : CurrentMoment), m_historyFile(std::move(historyFile)) {}

// done tells the saved change ("Added \"news\"."); kept says what a running program keeps when the file could not
// be written. Without a running program an unsaved change ends with this command: nothing was done, and the reply
// says so instead of done.
CommandReply ListCommands::Saved(const ListChange& change, const QString& done, const QString& kept) const {
    if (change.m_saved) {
        return CommandReply{kExitOk, done + u'\n', QString()};
    }
    QString reason = SaveFailureReason(m_settingsFile);
    // The sentence below needs some reason, so an empty one is replaced by a general phrase.
    if (reason.isEmpty()) {
        reason = QStringLiteral("the file could not be written");
    }
    const QString failure =
        QStringLiteral("The settings file %1 could not be written: %2.").arg(m_settingsFile, reason);
    // With a running program the change lives on in its list although the file lacks it, and kept
    // says so. The exit code is kExitFailed in both cases.
    return CommandReply{kExitFailed, QString(),
                        failure + u' ' + (m_live ? kept : QStringLiteral("Nothing was changed.")) + u'\n'};
}

// Needs no list, as it goes no further than Parse: help, version and wrong arguments are answered
// here. An empty result means a valid command, which Run then parses again and carries out.
std::optional<CommandReply> ListCommands::AnswerWithoutList(const QStringList& arguments) {
    QCommandLineParser parser;
    const auto parsed = Parse(arguments, parser);
    if (const auto* reply = std::get_if<CommandReply>(&parsed)) {
        return *reply;
    }
    return std::nullopt;
}

CommandReply ListCommands::Run(const QStringList& arguments) {
    QCommandLineParser parser;
    const auto parsed = Parse(arguments, parser);
    if (const auto* reply = std::get_if<CommandReply>(&parsed)) {
        return *reply;
    }
    const CommandInfo& command = *std::get<const CommandInfo*>(parsed);
    // Position 0 is the command word. The ID is empty for commands that take none and for a
    // history without one; for the others Parse has made sure that it was given.
    const QString id = parser.positionalArguments().value(1);
    if (command.name == QStringLiteral("list")) {
        return List(parser.isSet(QStringLiteral("json")));
    }
    if (command.name == QStringLiteral("status")) {
        return Status(parser.isSet(QStringLiteral("json")));
    }
    if (command.name == QStringLiteral("history")) {
        return History(parser, id);
    }
    if (command.name == QStringLiteral("reload")) {
        // Both are needed: a live list, and a reload function handed over with SetReload. Without
        // either the command ends with kExitNotRunning.
        if (!m_live || !m_reload) {
            return Refused(QStringLiteral("Quillmoor is not running: nothing to reload; the settings file is read "
                                          "at its next start."),
                           kExitNotRunning);
        }
        return m_reload();
    }
    if (command.name == QStringLiteral("add") || command.name == QStringLiteral("edit")) {
        return AddOrEdit(parser, id, command.name == QStringLiteral("edit"));
    }
    // Only remove and stop are left here, since Parse lets no name through that is not in the
    // table.
    return RemoveOrStop(parser, id, command.name == QStringLiteral("stop"));
}

CommandReply ListCommands::AddOrEdit(const QCommandLineParser& parser, const QString& id, bool edit) {
    // add starts from default settings, edit from a copy of the entry's present ones. index has a
    // meaning only for edit.
    RecordingSettings settings;
    std::size_t index = 0;
    if (edit) {
        const auto found = FindEntry(Visible(m_operations.Snapshot()), id);
        if (const auto* reply = std::get_if<CommandReply>(&found)) {
            return *reply;
        }
        index = std::get<std::size_t>(found);
        settings = m_operations.SnapshotOf(index)->m_settings;
    }
    // The options are checked before the state of the settings file, so a mistake in them is
    // reported as bad input even when the file is damaged too.
    if (auto refusal = ReadSettings(parser, settings, !edit, m_clock())) {
        return *refusal;
    }
    if (auto refusal = RefusedOverDamage(parser)) {
        return *refusal;
    }
    // Edit gets the whole recording, not just what changed, as ReadSettings has filled in the rest
    // from the old values.
    const ListChange change = edit ? m_operations.Edit(index, settings) : m_operations.Add(settings);
    // Read after ReadSettings, so an edit that renames the recording is reported under its new
    // name.
    const QString name = QString::fromStdString(settings.m_name);
    return Saved(change,
                 QStringLiteral("%1 \"%2\".").arg(edit ? QStringLiteral("Changed") : QStringLiteral("Added"), name),
                 QStringLiteral("The running program has the %1 \"%2\" until it ends.")
                     .arg(edit ? QStringLiteral("change of") : QStringLiteral("new"), name));
}

// Holds a change back only if three things come together: no program is running, the load report
// tells of a loss that saving would bring, and --force is not given. A running program's changes
// pass, whatever its load report says.
std::optional<CommandReply> ListCommands::RefusedOverDamage(const QCommandLineParser& parser) const {
    const std::string loss = SettingsSaveLoss(m_loadReport);
    if (m_live || loss.empty() || parser.isSet(QStringLiteral("force"))) {
        return std::nullopt;
    }
    return Refused(QString::fromStdString(loss) +
                       QStringLiteral(" Nothing was changed; give --force to save the change all the same, or mend "
                                      "the file first."),
                   kExitFailed);
}

CommandReply ListCommands::RemoveOrStop(const QCommandLineParser& parser, const QString& id, bool stop) {
    const auto entries = Visible(m_operations.Snapshot());
    const auto found = FindEntry(entries, id);
    if (const auto* reply = std::get_if<CommandReply>(&found)) {
        return *reply;
    }
    const std::size_t index = std::get<std::size_t>(found);
    // The name is fetched before the entry is removed, because the reply is written afterwards.
    const QString name = QString::fromStdString(m_operations.SnapshotOf(index)->m_settings.m_name);
    if (!stop) {
        if (auto refusal = RefusedOverDamage(parser)) {
            return *refusal;
        }
        return Saved(m_operations.Remove(index), QStringLiteral("Removed \"%1\".").arg(name),
                     QStringLiteral("The running program has removed \"%1\" until it ends.").arg(name));
    }
    const ListChange change = m_operations.StopRun(index);
    // Nothing was running, so there is no save to report on. This must be asked before Saved,
    // which looks only at m_saved and would word the reply as if a recording were being stopped.
    if (!change.m_applied) {
        return Refused(QStringLiteral("\"%1\" is not recording.").arg(name), kExitFailed);
    }
    return Saved(change, QStringLiteral("Stopping \"%1\".").arg(name),
                 QStringLiteral("Stopping \"%1\" all the same.").arg(name));
}

CommandReply ListCommands::List(bool json) {
    // One moment serves all rows, so two entries cannot be judged on different sides of a window's
    // start.
    const std::int64_t now = m_clock();
    const auto entries = Visible(m_operations.Snapshot());
    QJsonArray array;
    // The cells pushed for each entry below must keep the order of these headings.
    std::vector<QStringList> rows{{QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("State"),
                                   QStringLiteral("Next start"), QStringLiteral("Repeats"), QStringLiteral("Minutes"),
                                   QStringLiteral("Folder"), QStringLiteral("URL"), QStringLiteral("Last result")}};
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const RecordingSnapshot& entry = entries[position];
        if (json) {
            // The number is the position among the visible entries plus 1, the same count
            // FindEntry takes back as an ID.
            array.append(EntryJson(entry, position + 1, now, m_live));
            continue;
        }
        const RecordingSettings& settings = entry.m_settings;
        const EntryOutlook outlook = EntryOutlook::Of(entry, now);
        const std::string& zone = settings.m_zone;
        // The first that applies wins: an open window shows its end, then comes the next start in
        // the recording's own time zone, then the stopped state, and "never" for an entry with
        // nothing ahead.
        QString nextText = outlook.m_openUntil ? OpenUntilText(*outlook.m_openUntil)
                           : outlook.m_nextStart
                               ? ZoneTimeText(*outlook.m_nextStart, zone, QStringLiteral("yyyy-MM-dd HH:mm"))
                           : outlook.m_state == EntryState::Stopped ? StateName(outlook.m_state)
                                                                    : QStringLiteral("never");
        // A padded window opens before the show and closes after it: both are shown.
        if (outlook.m_window && (settings.m_earlyMinutes != 0 || settings.m_lateMinutes != 0)) {
            nextText += QStringLiteral(" (show %1 to %2)")
                            .arg(ZoneTimeText(outlook.m_window->m_showStart, zone, QStringLiteral("HH:mm")),
                                 ZoneTimeText(outlook.m_window->m_showEnd, zone, QStringLiteral("HH:mm")));
        }
        rows.push_back({QString::number(position + 1), QString::fromStdString(settings.m_name),
                        StateName(outlook.m_state), nextText, RepeatName(settings.m_type),
                        QString::number(settings.m_duration), QString::fromStdString(settings.m_destDir),
                        DisplayUrl(settings.m_url), LastResultCell(entry.m_status, m_live)});
    }
    if (json) {
        return JsonReply({{QStringLiteral("running"), m_live}, {QStringLiteral("entries"), array}});
    }
    return CommandReply{kExitOk, CommandTable(rows), QString()};
}

CommandReply ListCommands::Status(bool json) {
    if (!m_live) {
        // Scripts find "running" and "entries" here as in the live answer, with the list empty.
        if (json) {
            return JsonReply({{QStringLiteral("running"), false}, {QStringLiteral("entries"), QJsonArray()}},
                             kExitNotRunning);
        }
        return CommandReply{kExitNotRunning, QStringLiteral("Quillmoor is not running: nothing records.\n"), QString()};
    }
    const std::int64_t now = m_clock();
    const QString secondsFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString minutesFormat = QStringLiteral("yyyy-MM-dd HH:mm");
    const auto entries = Visible(m_operations.Snapshot());
    QJsonArray array;
    // Each text gathers the lines of one section while the loop runs, and one entry can add to
    // several: a retrying one stands under its own heading and again under those that need
    // attention.
    QString recording;
    QString retrying;
    QString stopped;
    QString failed;
    QString shows;
    QString coming;
    QString attention;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const RecordingSnapshot& entry = entries[position];
        array.append(EntryJson(entry, position + 1, now, m_live));
        const QString name = QString::fromStdString(entry.m_settings.m_name);
        const RunStatusSnapshot& status = entry.m_status;
        const std::string& zone = entry.m_settings.m_zone;
        const EntryOutlook outlook = EntryOutlook::Of(entry, now);
        switch (outlook.m_state) {
        case EntryState::Recording: {
            const QString since = ZoneTimeText(status.m_runStarted, zone, secondsFormat);
            // Without a file name the run has not got as far as a file yet and shows as
            // connecting.
            recording += status.m_currentFile.empty()
                             ? QStringLiteral("  %1: connecting since %2\n").arg(name, since)
                             : QStringLiteral("  %1: %2, %3 bytes, since %4%5\n")
                                   .arg(name, FilePath(entry.m_settings.m_destDir, status.m_currentFile))
                                   .arg(status.m_bytes)
                                   .arg(since, NowPlayingText(status));
            break;
        }
        case EntryState::Retrying:
            // A retry time of 0 means that no next try is set, so the entry is shown as trying at
            // this moment.
            retrying += status.m_retryAt != 0 ? QStringLiteral("  %1: next try at %2\n")
                                                    .arg(name, ZoneTimeText(status.m_retryAt, zone, secondsFormat))
                                              : QStringLiteral("  %1: trying again now\n").arg(name);
            attention += QStringLiteral("  %1: retrying\n").arg(name);
            break;
        case EntryState::Stopped:
            stopped += QStringLiteral("  %1: until its next window\n").arg(name);
            break;
        // These two add no line of their own. They are named instead of covered by a default, so
        // that a compiler can warn when EntryState gains a value that is not handled.
        case EntryState::Waiting:
        case EntryState::Finished:
            break;
        }
        // Shown whatever the state is now, even while the entry records again. A last reason alone
        // does not count as trouble; the number of troubled shows further down does.
        if (!status.m_lastReason.empty()) {
            failed += QStringLiteral("  %1: %2 at %3\n")
                          .arg(name, QString::fromStdString(status.m_lastReason),
                               ZoneTimeText(status.m_lastFailure, zone, secondsFormat));
        }
        if (status.m_lastShow) {
            const ShowResult& show = *status.m_lastShow;
            shows +=
                QStringLiteral("  %1: %2 (%3)\n")
                    .arg(name, ShowSummaryText(show), PlannedWindowText(show.m_plannedStart, show.m_plannedEnd, zone));
        }
        // A recording entry is left out here even if it has a next start; a retrying one can
        // appear.
        if (outlook.m_nextStart && outlook.m_state != EntryState::Recording) {
            coming += QStringLiteral("  %1: %2\n").arg(name, ZoneTimeText(*outlook.m_nextStart, zone, minutesFormat));
        }
        if (status.m_troubledShows > 0) {
            attention += status.m_troubledShows == 1
                             ? QStringLiteral("  %1: 1 window failed or was missed since Quillmoor started\n").arg(name)
                             : QStringLiteral("  %1: %2 windows failed or were missed since Quillmoor started\n")
                                   .arg(name)
                                   .arg(status.m_troubledShows);
        }
    }
    // A settings file that was not read whole stays in the report of every status until the program restarts.
    const QString settingsNotice = QString::fromStdString(SettingsRecoveryNotice(m_loadReport));
    if (!settingsNotice.isEmpty()) {
        attention += QStringLiteral("  the settings file could not be read whole\n");
    }
    // Three things fill attention and so change the exit code: an entry that is retrying, windows
    // that failed or were missed, and a settings file that was not read whole. A stopped entry is
    // not among them.
    const int exitCode = attention.isEmpty() ? kExitOk : kExitTroubled;
    if (json) {
        // The key for the settings problem is present in each live answer, with null when there is
        // none.
        return JsonReply({{QStringLiteral("running"), true},
                          {QStringLiteral("settings_problem"),
                           settingsNotice.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(settingsNotice)},
                          {QStringLiteral("entries"), array}},
                         exitCode);
    }
    QString text =
        recording.isEmpty() ? QStringLiteral("Nothing records now.\n") : QStringLiteral("Recording:\n") + recording;
    if (!settingsNotice.isEmpty()) {
        text += QStringLiteral("Settings:\n  ") + settingsNotice + u'\n';
    }
    // The pairs copy the texts, so this must stand after the loop and after the settings line was
    // added to attention. Sections without lines are skipped with their headings.
    const std::pair<QString, QString> sections[] = {
        {QStringLiteral("Retrying:\n"), retrying},    {QStringLiteral("Stopped by the user:\n"), stopped},
        {QStringLiteral("Last failures:\n"), failed}, {QStringLiteral("Last shows:\n"), shows},
        {QStringLiteral("Next starts:\n"), coming},   {QStringLiteral("Needs attention:\n"), attention},
    };
    for (const auto& [heading, lines] : sections) {
        if (!lines.isEmpty()) {
            text += heading + lines;
        }
    }
    return CommandReply{exitCode, text, QString()};
}

CommandReply ListCommands::History(const QCommandLineParser& parser, const QString& id) {
    HistoryAsk ask;
    if (parser.isSet(QStringLiteral("since"))) {
        // The day is checked before the ID is looked up, so with both wrong the reply is about the
        // day.
        ask.m_since = SinceMoment(parser.value(QStringLiteral("since")));
        if (!ask.m_since) {
            return Refused(QStringLiteral("--since: please give the day as \"YYYY-MM-DD\", for example "
                                          "\"2027-06-30\"; \"%1\" is not one.")
                               .arg(parser.value(QStringLiteral("since"))));
        }
    }
    // The zones are taken from the full snapshot, removed entries included, because their windows
    // can still be asked for; only the lookup of the ID below is limited to visible ones.
    const auto entries = m_operations.Snapshot();
    for (const auto& entry : entries) {
        ask.m_zones.emplace(entry.m_settings.m_id, entry.m_settings.m_zone);
    }
    if (!id.isEmpty()) {
        const auto found = FindEntry(Visible(entries), id);
        if (const auto* refusal = std::get_if<CommandReply>(&found)) {
            // A removed entry's windows stay in the history under its id.
            ask.m_entryId = id.toStdString();
            // An ID that matches no visible entry does not end the command here. The refusal
            // travels along with the ID as typed, for HistoryReply to use.
            ask.m_unknownId = *refusal;
        } else {
            ask.m_entryId = m_operations.SnapshotOf(std::get<std::size_t>(found))->m_settings.m_id;
        }
    }
    ask.m_json = parser.isSet(QStringLiteral("json"));
    ask.m_now = m_clock();
    ask.m_live = m_live;
    return HistoryReply(m_historyFile, ask);
}
