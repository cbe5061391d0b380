#include "ui/StaticLink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPicture>
#include <QPixmap>
#include <QStyle>

#include <utility>

namespace {

CStaticLink::Opener& CurrentOpener() {
    static CStaticLink::Opener opener;
    return opener;
}

CStaticLink::Beeper& CurrentBeeper() {
    static CStaticLink::Beeper beeper;
    return beeper;
}

// Created on first use and shared by every link for the rest of the process.
const QCursor& LinkCursor() {
    static const QCursor cursor(Qt::PointingHandCursor);
    return cursor;
}

// What the desktop should open for a link or target text: a full address as it is, an existing file or
// folder as a local address, a bare "www." host as a web address. Anything else cannot be opened.
QUrl AddressOf(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    if (url.isValid() && !url.isRelative()) {
        return url;
    }
    const QFileInfo file(target);
    if (file.exists()) {
        return QUrl::fromLocalFile(file.absoluteFilePath());
    }
    if (target.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) {
        return QUrl::fromUserInput(target);
    }
    return {};
}

} // namespace

CStaticLink::CStaticLink(const QString& link, bool autoDelete, QWidget* parent)
    : QLabel(parent), m_link(link), m_color(kUnvisitedColor), m_autoDelete(autoDelete) {
    setTextFormat(Qt::PlainText);
    setCursor(LinkCursor());
}

CStaticLink::~CStaticLink() = default;

bool CStaticLink::Navigate() {
    bool opened = !m_link.isEmpty() && OpenTarget();
    if (!opened) {
        const auto registered = LinkTexts().constFind(objectName());
        if (!objectName().isEmpty() && registered != LinkTexts().constEnd()) {
            m_link = *registered;
            opened = OpenTarget();
        }
    }
    if (!opened) {
        m_link = text();
        opened = OpenTarget();
    }
    if (!opened) {
        if (const Beeper& beeper = CurrentBeeper()) {
            beeper();
        } else {
            QApplication::beep();
        }
        return false;
    }
    m_color = kVisitedColor;
    update();
    return true;
}

bool CStaticLink::OpenTarget() {
    if (m_link.isEmpty()) {
        return false;
    }
    const QUrl address = AddressOf(m_target.isEmpty() ? m_link : m_target);
    if (address.isEmpty()) {
        return false;
    }
    return OpenAddress(address);
}

bool CStaticLink::OpenAddress(const QUrl& address) {
    if (const Opener& opener = CurrentOpener()) {
        return opener(address);
    }
    return QDesktopServices::openUrl(address);
}

CStaticLink::Opener CStaticLink::SetOpener(Opener opener) {
    return std::exchange(CurrentOpener(), std::move(opener));
}

CStaticLink::Beeper CStaticLink::SetBeeper(Beeper beeper) {
    return std::exchange(CurrentBeeper(), std::move(beeper));
}

QHash<QString, QString>& CStaticLink::LinkTexts() {
    static QHash<QString, QString> texts;
    return texts;
}

bool CStaticLink::ShowsText() const {
    return pixmap().isNull() && picture().isNull() && movie() == nullptr;
}

int CStaticLink::TextFlags() const {
    int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

QRect CStaticLink::FocusRect() const {
    QRect around = rect();
    // Around a left-aligned text the rectangle hugs the text; otherwise it frames the whole control.
    if (ShowsText() && (alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft) {
        const QFontMetrics metrics(m_font.value_or(font()));
        around = metrics.boundingRect(contentsRect(), TextFlags(), text());
    }
    // Grown by a pixel on each side, but kept inside the control, which cannot draw on its parent.
    return around.adjusted(-1, -1, 1, 1).intersected(rect());
}

void CStaticLink::paintEvent(QPaintEvent* event) {
    if (!ShowsText()) {
        QLabel::paintEvent(event);
        return;
    }
    if (!m_font) {
        QFont linkFont = font();
        linkFont.setUnderline(false);
        m_font = linkFont;
    }
    // Nothing is painted behind the text, so the parent's background shows through.
    QPainter painter(this);
    painter.setFont(*m_font);
    painter.setPen(m_color);
    painter.drawText(contentsRect(), TextFlags(), text());
    if (hasFocus()) {
        painter.setPen(QPen(m_color, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(FocusRect().adjusted(0, 0, -1, -1));
    }
}

void CStaticLink::mousePressEvent(QMouseEvent* event) {
    // Taking the press keeps the release on this control.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            Navigate();
        }
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticLink::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QStringLiteral(" ")) {
        event->accept();
        Navigate();
        return;
    }
    // Every other key goes on to the dialog (Enter, Escape, Tab keep working).
    QLabel::keyPressEvent(event);
}

void CStaticLink::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    update();
}

void CStaticLink::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}

void CStaticLink::closeEvent(QCloseEvent* event) {
    QLabel::closeEvent(event);
    if (event->isAccepted() && m_autoDelete) {
        deleteLater();
    }
}
