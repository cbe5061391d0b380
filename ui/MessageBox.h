#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The program's message boxes, captioned with the application name: warnings with an OK button, and questions
// with Yes and No.
//
// Every box goes through one replaceable presenter, so that a test can answer the boxes itself instead of
// blocking on a real one.
class CMessageBox final {
public:
    using Presenter = std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon,
                                                                const QString& caption, const QString& text)>;

    // Shows a warning box modal to parent and returns the button that closed it.
    static QMessageBox::StandardButton Warning(QWidget* parent, const QString& text);
    // Asks a yes-or-no question modal to parent; true when the answer is Yes. defaultButton is the one Enter
    // presses.
    static bool Question(QWidget* parent, const QString& text,
                         QMessageBox::StandardButton defaultButton = QMessageBox::No);

    // Asks to confirm an action: a button named acceptText (the presenter sees Yes for it) and Cancel (No), which
    // Enter and Escape press. True when the action was confirmed.
    static bool Confirm(QWidget* parent, const QString& text, const QString& acceptText);

    // Replaces the presenter and returns the previous one; an empty presenter restores the real box.
    static Presenter SetPresenter(Presenter presenter);

    CMessageBox() = delete;
};
