// The state text of the lookup windows while their search runs: the bar's band moves and the text
// "Идет поиск книги в интернете..." is painted on it, in the light and the dark look.
#include "WindowsFixture.h"
#include "Named.h"
#include "Pixels.h"

#include "lookup/Unit_frmFindBookForBuySearchResult.h"

#include <QImage>
#include <QProgressBar>

using namespace wf;

namespace {

int PixelsDiffering(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    const QRect r = rect.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

// Waits (pumping events) until the window's first timer tick has put the bar into its searching state.
bool WaitSearching(QProgressBar* bar)
{
    for (int i = 0; i < 2000; ++i) {
        QApplication::processEvents();
        if (bar->maximum() == 0 && bar->format() == U("Идет поиск книги в интернете..."))
            return true;
        Thread::Sleep(1);
    }
    return false;
}

// Checks the bar of a window shown modally without a worker: it stays searching.
void CheckBusyText(QDialog* w, const QString& shotName)
{
    Dialogs::ScriptedAnswers answers;
    answers.PushAction([&](Dialogs::DialogRequest&) {
        auto* bar = Named<QProgressBar>(w, "m_cxProgressBar_Search");
        EXPECT_TRUE(bar != nullptr);
        if (!bar)
            return int(QDialog::Rejected);
        EXPECT_TRUE(WaitSearching(bar));
        // A busy bar: the band moves, and its text is the state text.
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 0);
        EXPECT_EQ(bar->text(), U("Идет поиск книги в интернете..."));

        const QString text = bar->format();
        const QFontMetrics fm(bar->font());
        const int tw = std::min(bar->width(), fm.horizontalAdvance(text));
        const QRect textRect((bar->width() - tw) / 2, (bar->height() - fm.height()) / 2, tw, fm.height());
        const QImage withText = bar->grab().toImage();
        bar->setFormat(QString());
        const QImage without = bar->grab().toImage();
        bar->setFormat(text);
        KeepScreenshot(w->grab().toImage(), shotName);

        // The text's own colour is there where the text goes, and only with the text.
        const QColor ink = bar->palette().color(QPalette::Text);
        const int inked = PixelsNear(withText, textRect, ink);
        EXPECT_GT(inked, 20) << shotName.toStdString();
        EXPECT_LT(PixelsNear(without, textRect, ink), inked / 4) << shotName.toStdString();
        EXPECT_GT(PixelsDiffering(withText, without, textRect), 20) << shotName.toStdString();
        return int(QDialog::Rejected);
    });
    Dialogs::ExecModal(w);
}

} // namespace

class StateText : public WindowsTest {};

TEST_F(StateText, BusyBarsShowTheirTextInBothLooks)
{
    for (const bool dark : {false, true}) {
        for (const int font : {10, 12}) {
            const QString suffix = QStringLiteral("_%1_%2").arg(dark ? "dark" : "light").arg(font);
            SCOPED_TRACE(suffix.toStdString());
            LookAndFont look(dark, font);

            TfrmFindBookForBuySearchResult comparison(host, &dmData->Operations());
            comparison.resize(1016, 550);
            CheckBusyText(&comparison, QStringLiteral("comparison_searching") + suffix);

            frmAddBookSearchResult->CreateResultColumns();
            frmAddBookSearchResult->resize(1016, 550);
            CheckBusyText(frmAddBookSearchResult, QStringLiteral("add_result_searching") + suffix);

            frmEditBookSearchResult->CreateResultColumns();
            frmEditBookSearchResult->resize(1016, 550);
            CheckBusyText(frmEditBookSearchResult, QStringLiteral("edit_result_searching") + suffix);
        }
    }
}
