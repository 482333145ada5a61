#pragma once
// A named look for grid parts (content, group rows, headers, selection): background,
// text colour and font. Views keep pointers and repaint when a style changes.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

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

    // The contrast ratio of two colours (1 = none, 21 = black on white).
    static double Contrast(const QColor& a, const QColor& b);
    // text when it reads on background; otherwise black or white, whichever reads better.
    static QColor ReadableOn(const QColor& text, const QColor& background, double least = 4.5);
    // Makes the text role of a palette read on its background role in every colour group; the
    // disabled text stays dimmer than the enabled one.
    static void MakeReadable(QPalette& p, QPalette::ColorRole background, QPalette::ColorRole text);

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
