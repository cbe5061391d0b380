#pragma once

#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TempDir.h"
#include "ui/DesktopNotifier.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBox.h"
#include "ui/StaticLink.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

// A settings file that cannot be written, for the tests of a failed save: its folder, dir/settings, is a plain file.
std::filesystem::path UnwritableSettingsFile(const std::filesystem::path& dir);

// Answers every message box with a preset button instead of showing it, and keeps what would have been shown.
class ScopedMessageBoxes {
public:
    struct Shown {
        QWidget* parent;
        QMessageBox::Icon icon;
        QString caption;
        QString text;
    };

    explicit ScopedMessageBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

    const std::vector<Shown>& All() const { return m_shown; }
    QStringList Texts() const;

private:
    std::vector<Shown> m_shown;
    CMessageBox::Presenter m_previous;
};

// Answers the folder chooser with a preset directory (empty: the user cancelled) and keeps every request.
class ScopedFolderPicker {
public:
    struct Request {
        QWidget* parent;
        QString title;
        QString startDir;
    };

    explicit ScopedFolderPicker(QString answer);
    ~ScopedFolderPicker();
    ScopedFolderPicker(const ScopedFolderPicker&) = delete;
    ScopedFolderPicker& operator=(const ScopedFolderPicker&) = delete;

    const std::vector<Request>& Requests() const { return m_requests; }

private:
    QString m_answer;
    std::vector<Request> m_requests;
    CFolderPicker::Picker m_previous;
};

// Replaces the link opener (answering with a preset result) and the beep, and counts both.
class ScopedLinkDesktop {
public:
    explicit ScopedLinkDesktop(bool openSucceeds);
    ~ScopedLinkDesktop();
    ScopedLinkDesktop(const ScopedLinkDesktop&) = delete;
    ScopedLinkDesktop& operator=(const ScopedLinkDesktop&) = delete;

    const std::vector<QUrl>& Opened() const { return m_opened; }
    int Beeps() const { return m_beeps; }

private:
    bool m_openSucceeds;
    std::vector<QUrl> m_opened;
    int m_beeps = 0;
    CStaticLink::Opener m_previousOpener;
    CStaticLink::Beeper m_previousBeeper;
};

// Keeps every desktop notification instead of sending it.
class ScopedNotifications {
public:
    ScopedNotifications();
    ~ScopedNotifications();
    ScopedNotifications(const ScopedNotifications&) = delete;
    ScopedNotifications& operator=(const ScopedNotifications&) = delete;

    const std::vector<Notification>& All() const { return m_sent; }
    // The summaries, in the order sent.
    QStringList Summaries() const;
    void Clear() { m_sent.clear(); }

private:
    std::vector<Notification> m_sent;
    DesktopNotifier::Sender m_previous;
};

// Runs dialog.exec() and calls whileOpen from inside its event loop; a dialog still open afterwards is
// cancelled, so the call never blocks. Returns exec()'s result.
int ExecWhile(QDialog& dialog, const std::function<void()>& whileOpen);

// Saves a picture of the widget into the test build folder, for a person to look at.
QImage SaveScreenshot(QWidget& widget, const QString& fileName);

// What is wrong with the layout of window's visible controls: one line for each control that reaches outside the
// window, for each pair that overlaps and for each one-line label too narrow for its text. Empty for a sound layout.
std::vector<std::string> LayoutFaults(const QWidget& window);

// The object name of the control that has the focus inside window; empty when none has.
QString FocusName(const QWidget& window);

// Runs whileOpen inside the next modal dialog, which must be a Dialog, from that dialog's own event loop; a dialog
// still open afterwards is cancelled, so the call that opened it returns.
template <typename Dialog> void WhenModalOpens(std::function<void(Dialog&)> whileOpen) {
    QTimer::singleShot(0, [whileOpen = std::move(whileOpen)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no " << Dialog::staticMetaObject.className() << " is open";
        whileOpen(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

// A recording list over a settings file that cannot be written (see UnwritableSettingsFile), with every message box
// answered OK and kept, and the autostart folder in the temporary folder too.
class UnwritableSettingsTest : public ::testing::Test {
protected:
    TempDir m_dir;
    EnvironmentGuard m_config{"XDG_CONFIG_HOME", (m_dir / "config").string()};
    ScopedMessageBoxes m_boxes{QMessageBox::Ok};
    std::filesystem::path m_settingsFile = UnwritableSettingsFile(m_dir.Path());
    ProfileStore m_store{QString::fromStdString(m_settingsFile.string())};
    CRecordingList m_list{&m_store};
    std::mutex m_listLock;
};
