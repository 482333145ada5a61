#include "GridStyle.h"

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
    if (m_bold)
        f.setBold(true);
    if (m_strike)
        f.setStrikeOut(true);
    if (m_pointSize > 0)
        f.setPointSize(m_pointSize);
    return f;
}
