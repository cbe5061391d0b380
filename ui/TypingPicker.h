#pragma once

#include <QDate>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QWidget>

// A date or time edit (Picker is QDateEdit or QTimeEdit) that takes a whole typed value the way it reads:
// - typing over the whole selected text starts again at the first field, so "02:30:00" typed over a selected
//   time gives 02:30:00 (fields left untyped show 1 January 2000 or the old time of day);
// - a typed separator (any character that is no letter or digit) moves on to the next field, except right after
//   a field has filled up and moved on by itself, so it does not skip the next field as well.
template <typename Picker> class CTypingPicker : public Picker {
public:
    using Picker::Picker;

protected:
    // Tab leaves the picker, as it leaves every other control, instead of walking through its fields; the
    // arrow keys and typed separators move between the fields.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool typed = text.size() == 1 && text.front().isPrint() &&
                           (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
        if (IsModifierKey(event->key())) {
            // Shift pressed on its own for a ":" or "/" is part of typing that character.
            Picker::keyPressEvent(event);
            return;
        }
        if (!typed) {
            m_movedOnByItself = false;
            Picker::keyPressEvent(event);
            return;
        }
        const QLineEdit* edit = this->lineEdit();
        if (edit->hasSelectedText() && edit->selectedText() == edit->text()) {
            // The fields are typed one by one, and each must be valid with the others as they stand: starting
            // from the 1st of January of a leap year lets every day be typed before its month and year.
            if ((this->displayedSections() & QDateTimeEdit::DateSections_Mask) != 0) {
                this->setDate(QDate(2000, 1, 1));
            }
            this->setCurrentSectionIndex(0);
            this->setSelectedSection(this->sectionAt(0));
            m_movedOnByItself = false;
        }
        const bool partOfValue = text.front().isLetterOrNumber();
        if (!partOfValue) {
            // A separator ends the field being typed, unless that field has already moved on by itself.
            const int next = this->currentSectionIndex() + 1;
            if (!m_movedOnByItself && next < this->sectionCount()) {
                this->setCurrentSectionIndex(next);
                this->setSelectedSection(this->sectionAt(next));
            }
            m_movedOnByItself = false;
            event->accept();
            return;
        }
        const int sectionBefore = this->currentSectionIndex();
        Picker::keyPressEvent(event);
        m_movedOnByItself = this->currentSectionIndex() != sectionBefore;
    }

private:
    static bool IsModifierKey(int key) {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
               key == Qt::Key_Meta || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
    }

    bool m_movedOnByItself = false;
};
