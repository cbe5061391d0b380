#include "ui/TexturedDlg.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>

// The resources live in this static library; without an explicit registration the linker may drop them.
// Declared at global scope, as the resource macro requires.
static void RegisterUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace {

const QString kBackgroundTilePath = QStringLiteral(":/ui/resources/background.png");

} // namespace

CTexturedDlg::CTexturedDlg(QWidget* parent) : QDialog(parent), m_backgroundBrush(QPixmap::fromImage(BackgroundTile())) {
    // paintEvent covers every pixel, so the system's plain background fill is not needed.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTexturedDlg::~CTexturedDlg() = default;

QImage CTexturedDlg::BackgroundTile() {
    static const bool registered = (RegisterUiResources(), true);
    (void)registered;
    return QImage(kBackgroundTilePath);
}

void CTexturedDlg::SetFixedSizeInDialogUnits(int width, int height) {
    setFixedSize(DialogUnits().Size(width, height));
}

void CTexturedDlg::PlaceControl(QWidget* control, int x, int y, int width, int height) const {
    control->setGeometry(DialogUnits().Rect(x, y, width, height));
}

void CTexturedDlg::paintEvent(QPaintEvent* event) {
    // Only the damaged region is filled; the brush origin stays at the client area's top-left corner, so a
    // partial repaint lines up with the rest of the window.
    QPainter painter(this);
    painter.setBrushOrigin(0, 0);
    for (const QRect& rect : event->region()) {
        painter.fillRect(rect, m_backgroundBrush);
    }
}
