/*
 * Shows the tail of a text file and keeps it current by polling. The constructor builds the
 * widgets, loads the tail with ReadFromLastLines and then starts the timer, whose ticks call
 * Follow. Both readers share m_readUpTo, the byte offset at which the next look goes on; a zero
 * there, or a file now shorter than it, makes Follow load the tail again. The file is opened anew
 * for each read and closed on return, so no handle is held between ticks.
 */
#include "ui/LogWindow.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kFollowPeriodMs = 1000;
// Enough bytes for the shown lines of any ordinary log; the first, cut line is dropped.
constexpr qint64 kTailBytes = 256 * 1024;

// Carriage returns are dropped so that lines ending in CR LF show like those ending in LF.
QString LinesOf(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

CLogWindow::CLogWindow(QString path, QWidget* parent) : QDialog(parent), m_path(std::move(path)) {
    setWindowTitle(QStringLiteral("Activity log"));
    setObjectName(QStringLiteral("LogWindow"));
    resize(720, 360);

    auto* pathLabel = new QLabel(m_path.isEmpty() ? QStringLiteral("The activity log is switched off.") : m_path);
    pathLabel->setObjectName(QStringLiteral("LogPath"));
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* open = new QPushButton(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("OpenLog"));
    open->setEnabled(!m_path.isEmpty());
    connect(open, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_path)); });
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("LogText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Qt discards the oldest lines beyond this count, so the text stays bounded however long the
    // log is followed.
    m_text->setMaximumBlockCount(kShownLines);
    m_text->setFont(QFont(QStringLiteral("monospace")));
    m_state = new QLabel;

    auto* top = new QHBoxLayout;
    top->addWidget(pathLabel, 1);
    top->addWidget(open);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_state, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_text, 1);
    layout->addLayout(bottom);

    ReadFromLastLines();
    m_timerId = startTimer(kFollowPeriodMs);
}

CLogWindow::~CLogWindow() = default;

void CLogWindow::ReadFromLastLines() {
    m_text->clear();
    // Stays zero when the open below fails, which makes Follow try the whole load again at the
    // next tick.
    m_readUpTo = 0;
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_state->setText(QStringLiteral("The log cannot be read (yet)."));
        return;
    }
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(0, size - kTailBytes);
    file.seek(from);
    QByteArray bytes = file.read(size - from);
    // A file of 300000 bytes is read from offset 37856, which may lie inside a line, so everything
    // through the first newline goes. Without a newline indexOf gives -1 and nothing is removed.
    if (from > 0) {
        bytes.remove(0, bytes.indexOf('\n') + 1);
    }
    m_readUpTo = size;
    m_state->clear();
    QString text = LinesOf(bytes);
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        m_text->setPlainText(text);
    }
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

void CLogWindow::Follow() {
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const qint64 size = file.size();
    if (size < m_readUpTo || m_readUpTo == 0) {
        ReadFromLastLines();
        return;
    }
    if (size == m_readUpTo) {
        return;
    }
    file.seek(m_readUpTo);
    const QByteArray bytes = file.read(size - m_readUpTo);
    // Only whole lines: a line still being written waits for the next look.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) {
        return;
    }
    // Counts the newline too. With 100 bytes read before, 30 new ones and the last newline at
    // index 19, this becomes 120; the remaining 10 bytes are read again next time.
    m_readUpTo += end + 1;
    QScrollBar* bar = m_text->verticalScrollBar();
    // Taken before the append, which can raise the maximum.
    const bool atEnd = bar->value() == bar->maximum();
    QString text = LinesOf(bytes.left(end));
    m_text->appendPlainText(text);
    // A reader who scrolled up to read keeps his place.
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

QString CLogWindow::ShownText() const {
    return m_text->toPlainText();
}

void CLogWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId) {
        Follow();
        return;
    }
    QDialog::timerEvent(event);
}
