#include "ui/MessageBox.h"

#include <QCoreApplication>

#include <utility>

namespace {

QMessageBox::StandardButton ShowRealBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return QMessageBox::Ok;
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
    return ShowRealBox(parent, QMessageBox::Warning, caption, text);
}

CMessageBox::Presenter CMessageBox::SetPresenter(Presenter presenter) {
    return std::exchange(CurrentPresenter(), std::move(presenter));
}
