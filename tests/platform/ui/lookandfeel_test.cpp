/*
 * Tests that a look-and-feel object switches the application's style and palette as its kind,
 * native-style flag and skin change, and that a font size set on a widget reaches its children
 * too.
 */
#include "platform/ui/LookAndFeel.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

TEST(LookAndFeel, NativeStyleRuleAndDarkSkin)
{
    const QString native = qApp->style()->name();
    LookAndFeel look("dxSkinController1");
    // "Темный": kind unchanged, native style off, skin "Black".
    look.SetNativeStyle(false);
    look.SetSkinName("Black");
    // Native style off with the Black skin counts as dark: the Fusion style and a window colour
    // with lightness under 100.
    EXPECT_TRUE(look.IsDark());
    EXPECT_EQ(qApp->style()->name().toLower(), "fusion");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    // "Плоский": flat, native style on: the desktop style, a light palette.
    look.SetKind(LookAndFeel::Kind::Flat);
    look.SetNativeStyle(true);
    EXPECT_FALSE(look.IsDark());
    EXPECT_EQ(qApp->style()->name().toLower(), native.toLower());
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    // "Офис 11" tints the window blue.
    look.SetKind(LookAndFeel::Kind::Office11);
    const QColor w = QApplication::palette().color(QPalette::Window);
    EXPECT_GT(w.blue(), w.red());
    // KindValue reports Office11 as 3.
    EXPECT_EQ(look.KindValue(), 3);
}

TEST(LookAndFeel, FontSizes)
{
    EXPECT_EQ(LookAndFeel::FontSizes(), (QList<int>{8, 9, 10, 11, 12}));
    QWidget root;
    auto* child = new QLabel("x", &root);
    LookAndFeel::SetFontSize(&root, 11);
    EXPECT_EQ(root.font().pointSize(), 11);
    EXPECT_EQ(child->font().pointSize(), 11);
}

}
