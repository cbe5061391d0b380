/*
 * Fills an editable combo box with the local item first and the zone names after it, and converts
 * between the shown text and a zone string in which empty stands for the local item.
 */
#include "ui/ZoneBox.h"

#include "model/EntryZone.h"

#include <QByteArray>
#include <QCompleter>
#include <QLineEdit>
#include <QTimeZone>

ZoneBox::ZoneBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typed text stays in the line edit; Enter does not add it to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // The zones the schedule knows: the same database the form checks a typed name against.
    addItem(LocalItemText());
    for (const std::string& name : EntryZone::AllNames()) {
        addItem(QString::fromStdString(name));
    }
    auto* completer = new QCompleter(model(), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(12);
    setCompleter(completer);
    setMaxVisibleItems(16);
}

ZoneBox::~ZoneBox() = default;

QString ZoneBox::LocalItemText() {
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    return zone.isEmpty() ? QStringLiteral("local time")
                          : QStringLiteral("local time (%1)").arg(QString::fromUtf8(zone));
}

QString ZoneBox::Zone() const {
    // Read the text, not the index: setEditText in SetZone leaves the index on the previous item.
    const QString text = currentText().trimmed();
    return text == LocalItemText() ? QString() : text;
}

void ZoneBox::SetZone(const QString& zone) {
    // Index 0 is the local item, so the constructor must add it first.
    const int index = zone.isEmpty() ? 0 : findText(zone, Qt::MatchExactly);
    if (index >= 0) {
        setCurrentIndex(index);
    } else {
        setEditText(zone);
    }
}
