#include "ui/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

const QString kFileName = QStringLiteral("quillmoor.desktop");
const QString kGroup = QStringLiteral("[Desktop Entry]");

// The characters that make an Exec argument need quotes.
bool IsReserved(QChar character) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    return kReserved.contains(character);
}

// The value of key in the desktop entry group of text; empty when it is not there.
QString EntryValue(const QString& text, const QString& key) {
    bool inGroup = false;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}

} // namespace

QString AutostartEntry::DefaultFile() {
    // GenericConfigLocation is $XDG_CONFIG_HOME when that is an absolute path, else ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           kFileName;
}

AutostartEntry::AutostartEntry(QString file, QString program)
    : m_file(std::move(file)),
      m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {}

bool AutostartEntry::IsEnabled() const {
    QFile file(m_file);
    if (!file.exists()) {
        return false;
    }
    // An entry that cannot be read is still there for the session; count it as on, so unchecking can remove it.
    if (!file.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QString text = QString::fromUtf8(file.readAll());
    return EntryValue(text, QStringLiteral("Hidden")) != QStringLiteral("true") &&
           EntryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")) != QStringLiteral("false");
}

std::optional<QString> AutostartEntry::Enable() const {
    const QString text = EntryText(m_program);
    if (text.isEmpty()) {
        return QStringLiteral("the program's path \"%1\" cannot be written in a desktop entry").arg(m_program);
    }
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder %1 could not be created").arg(folder);
    }
    // Through a temporary file and a rename: the session never reads half an entry.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(m_file, file.errorString());
    }
    const QByteArray bytes = text.toUtf8();
    // Whatever the umask: no one but the user may change what starts at their login.
    const bool written =
        file.write(bytes) == bytes.size() && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2").arg(m_file, reason);
    }
    if (!file.commit()) {
        return QStringLiteral("%1 could not be written: %2").arg(m_file, file.errorString());
    }
    return std::nullopt;
}

std::optional<QString> AutostartEntry::Disable() const {
    QFile file(m_file);
    if (!file.exists() || file.remove()) {
        return std::nullopt;
    }
    return QStringLiteral("%1 could not be removed: %2").arg(m_file, file.errorString());
}

QString AutostartEntry::ExecArgument(const QString& program) {
    QString argument = program;
    if (std::any_of(program.begin(), program.end(), IsReserved)) {
        argument.clear();
        for (const QChar character : program) {
            if (character == u'"' || character == u'`' || character == u'$' || character == u'\\') {
                argument += QLatin1Char('\\');
            }
            argument += character;
        }
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    // A literal "%" would start a field code.
    argument.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // The value is a string first: its backslashes are escaped once more, after the quoting.
    argument.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return argument;
}

QString AutostartEntry::EntryText(const QString& program) {
    // A line break or another control character cannot stand in a value of one line.
    if (std::any_of(program.begin(), program.end(), [](QChar character) { return character.unicode() < 0x20; })) {
        return {};
    }
    const QStringList lines = {
        kGroup,
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Quillmoor"),
        QStringLiteral("Comment=Record internet radio streams on a timetable"),
        QStringLiteral("Exec=%1 %2").arg(ExecArgument(program), kStartHiddenOption),
        QStringLiteral("Icon=quillmoor"),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-enabled=true"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
