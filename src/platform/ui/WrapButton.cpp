/*
 * Wraps a push button's caption at word breaks and paints it centred, line by line. The static
 * Wrap does the line filling and is shared with the wrapping check box. sizeHint picks the width
 * at which the caption splits into two lines of about the same width. ShownLines and paintEvent
 * wrap again at the button's actual caption width, so a wider button shows fewer lines.
 */
#include "platform/ui/WrapButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// Inset of the caption from the button's edge: the full value on the left and right, half of it at
// the top and bottom.
constexpr int kPad = 6;
}

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QStringList WrapButton::Wrap(const QFontMetrics& fm, const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The first word of a line is always taken, so a word wider than width gets a line of its
        // own instead of being dropped.
        if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QRect WrapButton::CaptionRect(const QRect& r) const
{
    return r.adjusted(kPad, kPad / 2, -kPad, -kPad / 2);
}

QStringList WrapButton::ShownLines() const
{
    return Wrap(fontMetrics(), text(), CaptionRect(rect()).width());
}

QSize WrapButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QStringList words = text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Two lines as even as the blanks allow (one for a single word).
    int width = fm.horizontalAdvance(words.join(QLatin1Char(' ')));
    // Tries every break between words and keeps the narrower of the two halves' maximum. For words
    // A B C it compares "A"|"B C" and "A B"|"C".
    for (qsizetype k = 1; k < words.size(); ++k)
        width = std::min(width, std::max(fm.horizontalAdvance(words.mid(0, k).join(QLatin1Char(' '))),
                                         fm.horizontalAdvance(words.mid(k).join(QLatin1Char(' ')))));
    const int n = std::max<int>(1, int(Wrap(fm, text(), width).size()));
    // The 16 extra pixels exceed the 12 that CaptionRect takes off, so painting at this size wraps
    // at no less than width and gives the same n lines.
    return QSize(width + 2 * kPad + 4, n * fm.lineSpacing() + kPad + 6);
}

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Without its text, the style draws only the button's panel; the caption is drawn line by line
    // below.
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    const QStringList lines = ShownLines();
    const QRect r = CaptionRect(rect());
    const int lh = fontMetrics().lineSpacing();
    // Centres the block of lines; if they are taller than the caption area, they start at its top
    // instead.
    int y = r.top() + std::max(0, (r.height() - int(lines.size()) * lh) / 2);
    for (const QString& l : lines) {
        p.drawItemText(QRect(r.left(), y, r.width(), lh), Qt::AlignCenter, palette(), isEnabled(), l, QPalette::ButtonText);
        y += lh;
    }
}
