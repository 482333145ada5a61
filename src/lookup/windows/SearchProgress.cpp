/*
 * Drives the search progress bar and builds the end-of-search summary from the engine's counts.
 * AfterSearch reports the shown count against the larger of shown and total, and decides whether
 * more results can be offered.
 */
#include "SearchProgress.h"

#include "MParserDll.h"

#include <QProgressBar>
#include <algorithm>

namespace SearchProgress {

void SetMarquee(QProgressBar* bar, bool on)
{
    if (on) {
        // A range of 0 to 0 makes the bar show a busy indicator.
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 1000);
        bar->setValue(0);
    }
}

namespace {
QString SummaryText(int shown, int of)
{
    return QStringLiteral("Поиск завершен! Показано ") + QString::number(shown) + QStringLiteral(" из ") +
           QString::number(of) + QStringLiteral(" описаний");
}
}

Summary AfterSearch(int shown, const MParserDll& dll)
{
    const int total = dll.m_iTotalCount;
    Summary s;
    s.text = SummaryText(shown, std::max(total, shown));
    if (shown < total) {
        // With 10 shown of 40, more is offered once the engine found some; otherwise, when
        // connected, the text becomes "10 из 10".
        if (dll.m_iFoundCount.load() > 0)
            s.showMore = true;
        else if (dll.m_bConnected)
            s.text = SummaryText(shown, shown);
    }
    return s;
}

}
