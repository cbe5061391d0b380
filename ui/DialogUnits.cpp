#include "ui/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

#include <cstdint>

namespace {

// The average width is measured over the whole Latin alphabet, which gives steadier results than the font's own
// average-width field.
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// value * numerator / denominator, rounded to the nearest integer (halves away from zero).
int ScaleRounded(int value, int numerator, int denominator) {
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t half = denominator / 2;
    const std::int64_t rounded = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(rounded);
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(kAlphabet);
    m_baseWidth = (alphabetWidth / 26 + 1) / 2;
    m_baseHeight = metrics.height();
}

int CDialogUnits::ToPixelsX(int units) const {
    return ScaleRounded(units, m_baseWidth, 4);
}

int CDialogUnits::ToPixelsY(int units) const {
    return ScaleRounded(units, m_baseHeight, 8);
}

QSize CDialogUnits::Size(int width, int height) const {
    return {ToPixelsX(width), ToPixelsY(height)};
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
    // Convert the edges rather than the size, so that neighbouring controls meet where the template puts them.
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    return {left, top, ToPixelsX(x + width) - left, ToPixelsY(y + height) - top};
}
