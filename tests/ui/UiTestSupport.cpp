/*
 * Helpers that let UI tests run without a person at the screen. Each Scoped object swaps a static
 * hook of the UI code for a lambda that records the call, and its destructor puts the previous
 * hook back. The lambdas hold this, so the object must outlive every call made through them, and
 * nested objects of one kind must end in reverse order. The free functions drive a modal dialog,
 * read the focus, save pictures and check geometry.
 */
#include "tests/ui/UiTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <utility>

std::filesystem::path UnwritableSettingsFile(const std::filesystem::path& dir) {
    // The temporary stream closes at the end of this statement, leaving a plain file where the
    // returned path needs a folder. Opening that path then fails whatever the user's permissions,
    // even for root.
    std::ofstream(dir / "settings") << "not a folder";
    return dir / "settings" / "quillmoor.conf";
}

ScopedMessageBoxes::ScopedMessageBoxes(QMessageBox::StandardButton answer)
    : m_previous(CMessageBox::SetPresenter(
          [this, answer](QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
              m_shown.push_back({parent, icon, caption, text});
              return answer;
          })) {}

ScopedMessageBoxes::~ScopedMessageBoxes() {
    CMessageBox::SetPresenter(std::move(m_previous));
}

QStringList ScopedMessageBoxes::Texts() const {
    QStringList texts;
    for (const Shown& shown : m_shown) {
        texts.append(shown.text);
    }
    return texts;
}

ScopedFolderPicker::ScopedFolderPicker(QString answer)
    : m_answer(std::move(answer)),
      m_previous(CFolderPicker::SetPicker([this](QWidget* parent, const QString& title, const QString& startDir) {
          m_requests.push_back({parent, title, startDir});
          return m_answer;
      })) {}

ScopedFolderPicker::~ScopedFolderPicker() {
    CFolderPicker::SetPicker(std::move(m_previous));
}

ScopedLinkDesktop::ScopedLinkDesktop(bool openSucceeds)
    : m_openSucceeds(openSucceeds), m_previousOpener(CStaticLink::SetOpener([this](const QUrl& address) {
          m_opened.push_back(address);
          return m_openSucceeds;
      })),
      m_previousBeeper(CStaticLink::SetBeeper([this] { ++m_beeps; })) {}

ScopedLinkDesktop::~ScopedLinkDesktop() {
    CStaticLink::SetOpener(std::move(m_previousOpener));
    CStaticLink::SetBeeper(std::move(m_previousBeeper));
}

ScopedNotifications::ScopedNotifications()
    : m_previous(DesktopNotifier::SetSender([this](const Notification& sent) { m_sent.push_back(sent); })) {}

ScopedNotifications::~ScopedNotifications() {
    DesktopNotifier::SetSender(std::move(m_previous));
}

QStringList ScopedNotifications::Summaries() const {
    QStringList summaries;
    for (const Notification& sent : m_sent) {
        summaries.append(sent.summary);
    }
    return summaries;
}

int ExecWhile(QDialog& dialog, const std::function<void()>& whileOpen) {
    // The zero timer fires only once exec() runs the event loop. Capturing by reference works
    // because this frame stays alive until exec() returns.
    QTimer::singleShot(0, &dialog, [&dialog, &whileOpen] {
        whileOpen();
        // whileOpen may have closed the dialog itself; rejecting it again would replace its
        // result.
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    return dialog.exec();
}

QString FocusName(const QWidget& window) {
    // This is the window's own focus child, which Qt keeps even while the window is not active.
    const QWidget* focused = window.focusWidget();
    return focused != nullptr ? focused->objectName() : QString();
}

QImage SaveScreenshot(QWidget& widget, const QString& fileName) {
    const QImage image = widget.grab().toImage();
    image.save(QDir(QString::fromUtf8(QUILLMOOR_SCREENSHOT_DIR)).filePath(fileName));
    return image;
}

std::vector<std::string> LayoutFaults(const QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Relative to window, so the check also works before the window is shown.
        if (child->isVisibleTo(&window)) {
            controls.push_back(child);
        }
    }
    const auto name = [](const QWidget* control) {
        const QString objectName = control->objectName();
        return (objectName.isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : objectName)
            .toStdString();
    };
    std::vector<std::string> faults;
    // In a window 100 wide, a control at x 90 may be 10 wide, but 11 is a fault.
    const QRect inside(QPoint(0, 0), window.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!inside.contains(controls[i]->geometry())) {
            faults.push_back(name(controls[i]) + " reaches outside the window");
        }
        if (const auto* label = qobject_cast<const QLabel*>(controls[i]);
            label != nullptr && !label->wordWrap() && label->width() < label->sizeHint().width()) {
            faults.push_back(name(controls[i]) + " is too narrow for its text \"" + label->text().toStdString() + '"');
        }
        // Starting at i + 1 reports each pair once. Controls that merely touch, such as x 0 to 49
        // and x 50 to 99, do not intersect.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->geometry().intersects(controls[j]->geometry())) {
                faults.push_back(name(controls[i]) + " overlaps " + name(controls[j]));
            }
        }
    }
    return faults;
}
