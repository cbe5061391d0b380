/*
 * Shows modal message boxes, or lets an installed presenter answer them. Warning, Question and
 * Confirm each take the application name as caption and try the presenter first; a real
 * QMessageBox is built only when none is set. Question and Confirm reduce the answer to a bool,
 * and from a presenter only Yes counts as consent.
 */
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QPushButton>

#include <utility>

namespace {

QMessageBox::StandardButton ShowRealBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // exec() returns the standard button as an int, hence the cast. This holds only for boxes made
    // of standard buttons, so Confirm builds its own.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

CMessageBox::Presenter& CurrentPresenter() {
    static CMessageBox::Presenter presenter;
    return presenter;
}

} // namespace

QMessageBox::StandardButton CMessageBox::Warning(QWidget* parent, const QString& text) {
    const QString caption = QCoreApplication::applicationName();
    if (const Presenter& presenter = CurrentPresenter()) {
        return presenter(parent, QMessageBox::Warning, caption, text);
    }
    ShowRealBox(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
    return QMessageBox::Ok;
}

bool CMessageBox::Question(QWidget* parent, const QString& text, QMessageBox::StandardButton defaultButton) {
    const QString caption = QCoreApplication::applicationName();
    // The presenter is not told which button is the default.
    if (const Presenter& presenter = CurrentPresenter()) {
        return presenter(parent, QMessageBox::Question, caption, text) == QMessageBox::Yes;
    }
    return ShowRealBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                       defaultButton) == QMessageBox::Yes;
}

bool CMessageBox::Confirm(QWidget* parent, const QString& text, const QString& acceptText) {
    const QString caption = QCoreApplication::applicationName();
    if (const Presenter& presenter = CurrentPresenter()) {
        return presenter(parent, QMessageBox::Question, caption, text) == QMessageBox::Yes;
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Cancel, parent);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // accept is a custom button without a StandardButton value, so the clicked button is compared
    // by pointer. Escape counts as Cancel and gives false.
    return box.clickedButton() == accept;
}

CMessageBox::Presenter CMessageBox::SetPresenter(Presenter presenter) {
    return std::exchange(CurrentPresenter(), std::move(presenter));
}
