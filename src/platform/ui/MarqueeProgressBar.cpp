/*
 * Paints the text of a busy progress bar itself. While busy, text() removes the value
 * place-holders from the format, and BusyTextRect centres a padded plate sized to that text.
 * paintEvent draws the style's band with no text, then the plate in the palette's base colour,
 * then the text on top of it. When the bar is not busy, or its text is hidden, QProgressBar paints
 * as usual. The text colour is switched to black or white when its contrast with the plate is
 * below 4.5:1.
 */
#include "platform/ui/MarqueeProgressBar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace {

// Padding in pixels on each side of the text inside the plate.
constexpr int kPlatePad = 6;

// The relative luminance of a colour (sRGB), for the contrast of the text on its plate.
double Luminance(const QColor& c)
{
    // Linearises each sRGB channel. The result runs from 0 for black to 1 for white.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

MarqueeProgressBar::MarqueeProgressBar(QWidget* parent) : QProgressBar(parent) {}

QString MarqueeProgressBar::text() const
{
    if (!Busy())
        return QProgressBar::text();
    // No value to show: its place-holders go.
    QString t = format();
    // For example, the format "Reading %p" becomes "Reading" once the place-holder is removed and
    // the result trimmed.
    for (const char* ph : {"%p", "%v", "%m"})
        t.remove(QLatin1String(ph));
    return t.trimmed();
}

QRect MarqueeProgressBar::BusyTextRect() const
{
    const QString t = text();
    if (!Busy() || !isTextVisible() || t.isEmpty())
        return QRect();
    const QFontMetrics fm = fontMetrics();
    // The plate is as wide as the text plus both paddings, capped at the bar's width less 4. An
    // 80-pixel text on a 60-pixel bar gets a 56-pixel plate, and the text is elided when it is
    // drawn.
    const int w = std::min(width() - 4, fm.horizontalAdvance(t) + 2 * kPlatePad);
    const int h = std::min(height() - 4, fm.height() + 2);
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void MarqueeProgressBar::paintEvent(QPaintEvent* e)
{
    if (!Busy() || !isTextVisible()) {
        QProgressBar::paintEvent(e);
        return;
    }
    // The style's busy band, without a text of its own (a style that draws one would draw it twice).
    QStylePainter p(this);
    QStyleOptionProgressBar opt;
    initStyleOption(&opt);
    // The text is saved before it is cleared from the option, so it can still be drawn on the
    // plate.
    const QString t = opt.text;
    opt.text.clear();
    opt.textVisible = false;
    p.drawControl(QStyle::CE_ProgressBar, opt);
    const QRect plate = BusyTextRect();
    if (plate.isEmpty())
        return;
    QColor back = palette().color(QPalette::Base);
    QColor fore = palette().color(QPalette::Text);
    // Below 4.5:1 the palette's text colour is replaced: black on a base whose luminance is above
    // 0.4, white otherwise.
    if (Contrast(fore, back) < 4.5)
        fore = Luminance(back) > 0.4 ? QColor(Qt::black) : QColor(Qt::white);
    // An alpha of 225 out of 255 lets the band show faintly through the plate.
    back.setAlpha(225);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(plate), 3, 3);
    p.setPen(fore);
    // Elides the text to the plate's width minus its padding, keeping 2 pixels of the padding as
    // slack.
    p.drawText(plate, Qt::AlignCenter, fontMetrics().elidedText(t, Qt::ElideRight, plate.width() - 2 * kPlatePad + 2));
}
