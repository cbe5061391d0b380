#pragma once

#include "ui/DialogUnits.h"

#include <QBrush>
#include <QDialog>
#include <QImage>

class QPaintEvent;

// Base of the program's dialogs: tiles the whole client area with the background tile, starting at its top-left
// corner. Labels, radio buttons and sliders draw no background of their own, so the pattern shows through them;
// edit boxes, date and time edits, lists and push buttons keep theirs.
class CTexturedDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTexturedDlg(QWidget* parent = nullptr);
    ~CTexturedDlg() override;

    // The 124 x 61 background tile.
    static QImage BackgroundTile();

    // Dialog units of the dialog's current font.
    CDialogUnits DialogUnits() const { return CDialogUnits(font()); }

protected:
    // Fixes the dialog's client area to a size given in dialog units.
    void SetFixedSizeInDialogUnits(int width, int height);
    // Places a child control at a rectangle given in dialog units.
    void PlaceControl(QWidget* control, int x, int y, int width, int height) const;

    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_backgroundBrush;
};
