#pragma once
// A named look for grid parts (content, group rows, headers, selection): background,
// text colour and font. Views keep pointers and repaint when a style changes.
#include <QColor>
#include <QFont>
#include <QObject>

class GridStyle : public QObject
{
    Q_OBJECT
public:
    explicit GridStyle(const QString& name = QString(), QObject* parent = nullptr);

    QColor Color() const { return m_color; }       // background; invalid = none
    QColor TextColor() const { return m_textColor; } // invalid = the view's default
    bool HasFont() const { return m_hasFont; }
    QFont Font() const { return m_font; }

    void SetColor(const QColor& c);
    void SetTextColor(const QColor& c);
    void SetFont(const QFont& f);
    void SetBold(bool on);
    void SetStrikeOut(bool on);
    void SetFontPointSize(int size);
    // Font relative to the base font: base with this style's weight/strike/size changes applied.
    QFont ResolveFont(const QFont& base) const;

signals:
    void changed();

private:
    QColor m_color;
    QColor m_textColor;
    QFont m_font;
    bool m_hasFont = false;
    bool m_bold = false;
    bool m_strike = false;
    int m_pointSize = 0;
};
