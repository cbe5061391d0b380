#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QCloseEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

// A text label that acts as a hyperlink: drawn in the link colour over its parent's background, with a
// pointing-hand cursor; a left click or the space key opens its target with the desktop's default handler.
class CStaticLink : public QLabel {
    Q_OBJECT

public:
    // Returns whether the desktop accepted the request to open the address.
    using Opener = std::function<bool(const QUrl& address)>;
    using Beeper = std::function<void()>;

    // A visited link keeps the look of an unvisited one on purpose.
    static constexpr QRgb kUnvisitedColor = qRgb(0, 0, 255);
    static constexpr QRgb kVisitedColor = qRgb(0, 0, 255);

    explicit CStaticLink(const QString& link = {}, bool autoDelete = false, QWidget* parent = nullptr);
    ~CStaticLink() override;

    // Opens the link, falling back to the link text registered for this control's object name and then to the
    // label's own text. Beeps and returns false when nothing could be opened.
    bool Navigate();
    // Opens m_target, or m_link when there is no explicit target. Fails when m_link is empty.
    bool OpenTarget();

    // Opens an address the way every link does, through the replaceable opener; false when the desktop refused.
    static bool OpenAddress(const QUrl& address);

    // Replace how addresses are opened (default: QDesktopServices::openUrl) and how a failure is sounded
    // (default: QApplication::beep). Each returns the previous function; an empty one restores the default.
    static Opener SetOpener(Opener opener);
    static Beeper SetBeeper(Beeper beeper);

    // Link texts by control object name, consulted by Navigate when m_link does not open.
    static QHash<QString, QString>& LinkTexts();

    QString m_link;
    QString m_target;
    QColor m_color;
    // Copy of the label's font with underlining off; made when the text is first drawn.
    std::optional<QFont> m_font;
    bool m_autoDelete;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool ShowsText() const;
    int TextFlags() const;
    QRect FocusRect() const;
};
