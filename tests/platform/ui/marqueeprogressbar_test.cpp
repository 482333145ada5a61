// The busy bar keeps its text: text() gives it while the band moves, and it is painted, readable,
// on the light and the dark palette and on one whose text and base colours are alike.
#include "platform/ui/LookAndFeel.h"
#include "platform/ui/MarqueeProgressBar.h"
#include "Pixels.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(MarqueeProgressBar, TextWhileBusyAndAfter)
{
    MarqueeProgressBar bar;
    bar.setFormat(U("Идет поиск книги в интернете..."));
    bar.setRange(0, 0);
    EXPECT_TRUE(bar.Busy());
    EXPECT_EQ(bar.text(), U("Идет поиск книги в интернете..."));
    // No value while busy: its place-holders go.
    bar.setFormat(U("Идет поиск: %v из %m"));
    EXPECT_EQ(bar.text(), U("Идет поиск:  из"));
    // Not busy: as every progress bar.
    bar.setRange(0, 1000);
    bar.setValue(500);
    EXPECT_FALSE(bar.Busy());
    EXPECT_EQ(bar.text(), U("Идет поиск: 500 из 1000"));
    bar.setFormat(U("Поиск завершен! Показано 3 из 12 описаний"));
    EXPECT_EQ(bar.text(), U("Поиск завершен! Показано 3 из 12 описаний"));
    EXPECT_TRUE(bar.BusyTextRect().isEmpty());
}

TEST(MarqueeProgressBar, BusyTextIsPaintedReadableOnEveryPalette)
{
    // The looks' palettes, applied to no widget here.
    QWidget aside;
    LookAndFeel light;
    light.SetTarget(&aside);
    light.SetKind(LookAndFeel::Kind::Standard);
    light.SetNativeStyle(false);
    light.SetUseSkins(false);
    LookAndFeel dark;
    dark.SetTarget(&aside);
    dark.SetNativeStyle(false);
    dark.SetSkinName(QStringLiteral("Black"));
    QPalette alike = light.Palette();
    alike.setColor(QPalette::Text, QColor(200, 200, 200));
    alike.setColor(QPalette::Base, QColor(220, 220, 220));
    struct Case
    {
        const char* what;
        QPalette palette;
        QColor ink;  // the colour the text must be painted in
    };
    const Case cases[] = {
        {"light", light.Palette(), light.Palette().color(QPalette::Text)},
        {"dark", dark.Palette(), dark.Palette().color(QPalette::Text)},
        {"text and base alike", alike, QColor(Qt::black)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarqueeProgressBar bar;
        bar.setPalette(c.palette);
        bar.resize(420, 26);
        bar.setFormat(U("Идет поиск книги в интернете..."));
        bar.setRange(0, 0);
        bar.show();
        QApplication::processEvents();
        const QRect r = bar.BusyTextRect();
        ASSERT_FALSE(r.isEmpty());
        EXPECT_GE(r.width(), bar.fontMetrics().horizontalAdvance(bar.text()));
        EXPECT_TRUE(bar.rect().contains(r));
        const int inked = PixelsNear(bar.grab().toImage(), r, c.ink);
        bar.setFormat(QString());
        EXPECT_TRUE(bar.BusyTextRect().isEmpty());
        EXPECT_GT(inked, 20);
        EXPECT_LT(PixelsNear(bar.grab().toImage(), r, c.ink), inked / 4);
    }
}
