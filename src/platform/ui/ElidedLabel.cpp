/*
 * Paints a label's text on one line, cut with an ellipsis to the room the layout gives, while
 * keeping its size hints small. The minimum is one wide letter plus the ellipsis. The preferred
 * width is the text's own width, capped near forty average characters. ShownText does the cutting,
 * and paintEvent draws its result inside the frame and margins.
 */
#include "platform/ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace {
// The widest a label asks for by itself; the layout may give it more.
constexpr int kPreferredChars = 40;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidedLabel::ShownText() const
{
    // One line: a line break of the data would otherwise make the label two lines high.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Line breaks become spaces before measuring. The width is the contents rectangle less the
    // margin on both sides, clamped at zero.
    return fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    return QSize(fm.horizontalAdvance(QStringLiteral("W…")) + m.left() + m.right() + 2 * margin(),
                 fm.height() + m.top() + m.bottom() + 2 * margin());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int cap = fm.averageCharWidth() * kPreferredChars;
    // Example: with an average character width of 7 the cap is 280, so a 500-pixel line asks for
    // 280 and a 100-pixel line for 101.
    const int w = std::min(fm.horizontalAdvance(line) + 1, cap);
    return QSize(std::max(w, minimumSizeHint().width() - m.left() - m.right() - 2 * margin()) + m.left() + m.right() + 2 * margin(),
                 minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}
