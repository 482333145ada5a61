/*
 * Holds a style's background, text colour and font overrides, and each setter emits changed() so
 * views can repaint. ResolveFont layers the overrides onto a caller's base font. The static
 * helpers compute the luminance contrast ratio of two colours and fall back to black or white text
 * when a colour reads poorly. MakeReadable applies that to a palette's active and inactive groups
 * first, then derives the disabled text from the already fixed active text.
 */
#include "platform/ui/GridStyle.h"

#include <algorithm>
#include <cmath>

GridStyle::GridStyle(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void GridStyle::SetColor(const QColor& c)
{
    m_color = c;
    emit changed();
}

void GridStyle::SetTextColor(const QColor& c)
{
    m_textColor = c;
    emit changed();
}

void GridStyle::SetFont(const QFont& f)
{
    m_font = f;
    m_hasFont = true;
    m_bold = f.bold();
    m_strike = f.strikeOut();
    // A non-positive point size, as for pixel-sized fonts, is stored as 0, which ResolveFont
    // treats as no size override.
    m_pointSize = f.pointSize() > 0 ? f.pointSize() : 0;
    emit changed();
}

void GridStyle::SetBold(bool on)
{
    m_bold = on;
    m_hasFont = true;
    m_font.setBold(on);
    emit changed();
}

void GridStyle::SetStrikeOut(bool on)
{
    m_strike = on;
    m_hasFont = true;
    m_font.setStrikeOut(on);
    emit changed();
}

void GridStyle::SetFontPointSize(int size)
{
    m_pointSize = size;
    m_hasFont = true;
    if (size > 0)
        m_font.setPointSize(size);
    emit changed();
}

QFont GridStyle::ResolveFont(const QFont& base) const
{
    if (!m_hasFont)
        return base;
    QFont f = base;
    // Flags only switch bold or strike on, so a false flag keeps whatever the base font has.
    if (m_bold)
        f.setBold(true);
    if (m_strike)
        f.setStrikeOut(true);
    if (m_pointSize > 0)
        f.setPointSize(m_pointSize);
    return f;
}

namespace {
double Luminance(const QColor& c)
{
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
}

double GridStyle::Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 offset keeps the ratio finite for black: white on black gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor GridStyle::ReadableOn(const QColor& text, const QColor& background, double least)
{
    if (!text.isValid() || !background.isValid() || Contrast(text, background) >= least)
        return text;
    return Contrast(Qt::black, background) >= Contrast(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
}

void GridStyle::MakeReadable(QPalette& p, QPalette::ColorRole background, QPalette::ColorRole text)
{
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, text, ReadableOn(p.color(group, text), p.color(group, background)));
    const QColor bg = p.color(QPalette::Disabled, background);
    const QColor on = p.color(QPalette::Active, text);
    // The midpoint of active text and disabled background, e.g. black on white gives (127, 127,
    // 127).
    const QColor dimmed((on.red() + bg.red()) / 2, (on.green() + bg.green()) / 2, (on.blue() + bg.blue()) / 2);
    const QColor was = p.color(QPalette::Disabled, text);
    // An existing disabled colour reaching 3:1 is kept; otherwise the dimmed colour is used if it
    // reaches 3:1, else black or white.
    p.setColor(QPalette::Disabled, text, Contrast(was, bg) >= 3.0 ? was : ReadableOn(dimmed, bg, 3.0));
}
