/*
 * Turns a look kind, a native-style flag and a skin name into a Qt style name and palette, and
 * applies them to the whole application or to one widget tree. Each setter stores its value and
 * calls Apply at once, so every change takes effect immediately, in the order the changes are
 * made. The desktop's style name is recorded once, in a static that all instances share. StyleName
 * falls back to Fusion when no desktop style name was recorded. Palette starts from the chosen
 * style's standard palette and then either replaces its colours with the dark set or tints it
 * according to the kind.
 */
#include "platform/ui/LookAndFeel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

// Empty until a constructor finds an application style, and shared by every instance.
QString LookAndFeel::s_nativeStyle;

LookAndFeel::LookAndFeel(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
    // Only the first instance that finds a style records its name, so a later Apply that switches
    // the application to Fusion does not overwrite the desktop's name.
    if (s_nativeStyle.isEmpty() && qApp && qApp->style())
        s_nativeStyle = qApp->style()->name();
}

void LookAndFeel::SetKind(Kind k)
{
    m_kind = k;
    Apply();
}

void LookAndFeel::SetKindValue(int v)
{
    // Values outside 0..3 fall back to Standard; for example 7 gives Kind::Standard.
    SetKind(v >= 0 && v <= 3 ? Kind(v) : Kind::Standard);
}

void LookAndFeel::SetNativeStyle(bool on)
{
    m_native = on;
    Apply();
}

void LookAndFeel::SetSkinName(const QString& s)
{
    m_skin = s;
    Apply();
}

void LookAndFeel::SetUseSkins(bool on)
{
    m_useSkins = on;
    Apply();
}

bool LookAndFeel::IsDark() const
{
    // Dark only when native style is off, skins are on and the skin is named "Black" in any letter
    // case; every other combination gives a light palette.
    return !m_native && m_useSkins && m_skin.compare(QLatin1String("Black"), Qt::CaseInsensitive) == 0;
}

QString LookAndFeel::StyleName() const
{
    if (m_native && !s_nativeStyle.isEmpty())
        return s_nativeStyle;
    return QStringLiteral("Fusion");
}

QPalette LookAndFeel::Palette() const
{
    // A temporary style instance supplies the base palette and is deleted at once. A name the
    // factory does not know gives Qt's default QPalette.
    QStyle* st = QStyleFactory::create(StyleName());
    QPalette p = st ? st->standardPalette() : QPalette();
    delete st;
    // The dark palette returns early, so the kind tints below apply only to light palettes.
    if (IsDark()) {
        const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::AlternateBase, QColor(55, 55, 60));
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, window);
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::ToolTipBase, window);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::Highlight, QColor(70, 110, 170));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        // Links of the rich-text pages: the standard blue does not read on the dark base.
        p.setColor(QPalette::Link, QColor(110, 170, 255));
        p.setColor(QPalette::LinkVisited, QColor(180, 140, 255));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        return p;
    }
    // Disabled captions stay readable (3:1) on the light faces and windows of every look: the
    // style's own grey all but vanishes on its button face.
    for (QPalette::ColorRole r : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(QPalette::Disabled, r, QColor(110, 110, 110));
    // Flat gives buttons the window colour. UltraFlat gives buttons the base colour and makes the
    // window 4% lighter (lighter(104)).
    switch (m_kind) {
    case Kind::Office11:
        p.setColor(QPalette::Window, QColor(0xC3, 0xDA, 0xF9));
        p.setColor(QPalette::Button, QColor(0xDD, 0xEC, 0xFE));
        p.setColor(QPalette::AlternateBase, QColor(0xE8, 0xF1, 0xFC));
        break;
    case Kind::Flat:
        p.setColor(QPalette::Button, p.color(QPalette::Window));
        break;
    case Kind::UltraFlat:
        p.setColor(QPalette::Button, p.color(QPalette::Base));
        p.setColor(QPalette::Window, p.color(QPalette::Window).lighter(104));
        break;
    case Kind::Standard:
        break;
    }
    return p;
}

void LookAndFeel::Apply()
{
    if (!qApp)
        return;
    const QString name = StyleName();
    const QPalette pal = Palette();
    if (m_target) {
        // The new style is parented to the target widget, so it is deleted with that widget. If
        // the factory does not know the name, the widget keeps its current style but still
        // receives the palette.
        if (QStyle* st = QStyleFactory::create(name)) {
            st->setParent(m_target);
            m_target->setStyle(st);
        }
        m_target->setPalette(pal);
        return;
    }
    // The style is replaced only when its name differs, compared without regard to case, so
    // repeating Apply does not install an identical style again. The palette is set every time.
    if (!qApp->style() || qApp->style()->name().compare(name, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(name);
    QApplication::setPalette(pal);
}

void LookAndFeel::SetFontSize(QWidget* root, int pointSize)
{
    if (!root)
        return;
    QFont f = root->font();
    // The size is clamped to 6..24 points, so 30 becomes 24 and 4 becomes 6. Children that have no
    // font of their own inherit the font of root.
    f.setPointSize(std::clamp(pointSize, 6, 24));
    root->setFont(f);
}
