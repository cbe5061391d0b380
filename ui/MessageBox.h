#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The program's message boxes: a warning icon, an OK button and the application name as caption.
//
// Every box goes through one replaceable presenter, so that a test can answer the boxes itself instead of
// blocking on a real one.
class CMessageBox final {
public:
    using Presenter = std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon,
                                                                const QString& caption, const QString& text)>;

    // Shows a warning box modal to parent and returns the button that closed it.
    static QMessageBox::StandardButton Warning(QWidget* parent, const QString& text);

    // Replaces the presenter and returns the previous one; an empty presenter restores the real box.
    static Presenter SetPresenter(Presenter presenter);

    CMessageBox() = delete;
};
