#pragma once

#include <QString>

#include <optional>

// The program's XDG autostart entry: a desktop entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart when the
// variable is unset) that the desktop session starts at login. Its presence is the "start at login" choice; the
// entry starts the program with kStartHiddenOption, so it waits in the tray instead of opening its window.
//
// No widgets: the Preferences dialog shows and changes the choice through this class.
class AutostartEntry final {
public:
    // The window-start option the entry passes.
    static inline const QString kStartHiddenOption = QStringLiteral("--hidden");

    // The entry of this user: <XDG config home>/autostart/quillmoor.desktop.
    static QString DefaultFile();

    // file: where the entry lives; program: the absolute path the entry starts (by default the running program).
    explicit AutostartEntry(QString file = DefaultFile(), QString program = {});

    const QString& File() const { return m_file; }

    // The entry exists and the session would start it: the user has not switched it off in the desktop's own
    // start-up settings (Hidden=true or X-GNOME-Autostart-enabled=false).
    bool IsEnabled() const;

    // Writes the entry, replacing the file whole (never half-written), readable by all and writable by the user
    // only. Empty on success; otherwise why it failed, with the file's path.
    std::optional<QString> Enable() const;
    // Removes the entry; a missing entry is no failure.
    std::optional<QString> Disable() const;

    // The text of the entry for program; empty when the path cannot be written in an Exec line (control characters).
    static QString EntryText(const QString& program);
    // program as one argument of an Exec line: quoted when it holds a reserved character, with the escapes the
    // desktop entry format asks for.
    static QString ExecArgument(const QString& program);

private:
    QString m_file;
    QString m_program;
};
