#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTimerEvent;

// The activity log's last lines in a window of their own, following new lines as they are appended, with the
// log's path and a button that opens the file in the user's editor.
//
// It only reads the file: from its end backwards once, then what has been appended since, once a second. A log
// that is replaced or cut shorter is read again from its last lines.
class CLogWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CLogWindow)

public:
    // How many of the log's last lines the window shows at most.
    static constexpr int kShownLines = 500;

    explicit CLogWindow(QString path, QWidget* parent = nullptr);
    ~CLogWindow() override;

    // Reads what has been appended since the last look (called once a second by the window itself).
    void Follow();
    // The text shown, for tests.
    QString ShownText() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void ReadFromLastLines();

    const QString m_path;
    qint64 m_readUpTo = 0; // bytes of the file already shown
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_state = nullptr;
    int m_timerId = 0;
};
