/*
 * Makes a check box whose caption wraps at word breaks, using WrapButton::Wrap. sizeHint asks for
 * a width of m_wrapChars average characters, or less for a short caption, and the height of the
 * lines the caption takes there. The layout then fixes that height. paintEvent wraps again at the
 * actual caption width, puts the indicator beside the first line and draws the focus frame around
 * only the painted text. CaptionLeft and CaptionRect keep painting, ShownLines and the size hint
 * in step.
 */
#include "platform/ui/WrapCheckBox.h"

#include "platform/ui/WrapButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

WrapCheckBox::WrapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    // A fixed vertical policy holds the height to sizeHint, which already counts the wrapped
    // lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WrapCheckBox::SetWrapChars(int chars)
{
    // Values below 8 are raised to 8.
    m_wrapChars = std::max(8, chars);
    updateGeometry();
}

int WrapCheckBox::CaptionLeft() const
{
    // The caption starts after the indicator, the style's label spacing and 2 more pixels.
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
           + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this) + 2;
}

QRect WrapCheckBox::CaptionRect() const
{
    const QRect r = rect();
    // Leaves 2 pixels on the right; a widget narrower than the caption's left edge gets a width of
    // 0, not a negative one.
    return QRect(CaptionLeft(), 0, std::max(0, r.width() - CaptionLeft() - 2), r.height());
}

QStringList WrapCheckBox::ShownLines() const
{
    return WrapButton::Wrap(fontMetrics(), text(), CaptionRect().width());
}

QSize WrapCheckBox::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QStringList words = text().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int widest = 0;
    for (const QString& w : words)
        widest = std::max(widest, fm.horizontalAdvance(w));
    // The caption on one line when it is short; else wrapped at the chosen width (never
    // narrower than its longest word).
    const int whole = fm.horizontalAdvance(words.join(QLatin1Char(' ')));
    // With an average character width of 7 and 60 characters, the limit is 420. A 300-pixel
    // caption stays on one line at 300, a 900-pixel one wraps at 420, and a 500-pixel word raises
    // the width to 500.
    const int width = std::max(widest, std::min(whole, fm.averageCharWidth() * m_wrapChars));
    const int lines = std::max<int>(1, int(WrapButton::Wrap(fm, text(), width).size()));
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // The height is at least the indicator's height, plus 4 pixels.
    return QSize(CaptionLeft() + width + 2, std::max(indicator, lines * fm.lineSpacing()) + 4);
}

bool WrapCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void WrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QFontMetrics fm = fontMetrics();
    const int lh = fm.lineSpacing();
    // The box beside the first line.
    const int ih = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    const int iw = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    QStyleOptionButton box = opt;
    // The indicator is centred on the first line, which starts 2 pixels down like the caption.
    box.rect = QRect(0, 2 + std::max(0, (lh - ih) / 2), iw, ih);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    const QStringList lines = ShownLines();
    const QRect r = CaptionRect();
    int y = 2;
    int right = r.left();
    for (const QString& l : lines) {
        p.drawItemText(QRect(r.left(), y, r.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), l,
                       QPalette::WindowText);
        right = std::max(right, r.left() + fm.horizontalAdvance(l));
        y += lh;
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame covers the widest painted line and all the lines, clipped to the widget.
        focus.rect = QRect(r.left() - 1, 1, right - r.left() + 2, y - 1).intersected(rect());
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
