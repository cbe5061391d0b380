#pragma once

#include <QComboBox>
#include <QString>

// The editor's time zone box: an editable list of every zone of the time zone database, in which a typed part of a
// name finds the zones that hold it, in any case ("berlin" finds Europe/Berlin). Its first item is the program's
// local zone, "local time (Europe/Vienna)", which an entry without a zone shows and keeps: such an entry follows the
// zone of whichever program reads it, and only a zone the user picks is written into it.
class ZoneBox final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZoneBox)

public:
    explicit ZoneBox(QWidget* parent = nullptr);
    ~ZoneBox() override;

    // The zone as the entry keeps it: empty for the local item (or an empty box), otherwise the text as typed,
    // trimmed, which the form checks.
    QString Zone() const;
    // Empty shows the local item; a name the list lacks (a zone a later database may know) shows as it is.
    void SetZone(const QString& zone);

    // "local time (Europe/Vienna)": the program's own zone as the desktop names it.
    static QString LocalItemText();
};
