/*
 * Holds the state shared by the lookup result windows. The poll loop pumps the event queue, so
 * done and closeEvent can arrive while it runs. They then only stop the worker and remember the
 * result, and FinishPendingClose performs the close once the loop has returned. A close outside
 * the loop stops the timer, then stops and frees the worker.
 */
#include "lookup/SearchResultDialog.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/MarqueeProgressBar.h"
#include "platform/core/Errors.h"
#include "platform/core/HttpClient.h"
#include "engine/MParserDll.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

TSearchResultDialog::TSearchResultDialog(QWidget* owner) : QDialog(owner)
{
}

QString TSearchResultDialog::ProgressText() const
{
    return m_cxProgressBar_Search ? m_cxProgressBar_Search->format() : QString();
}

void TSearchResultDialog::FormShow()
{
    // m_Timer_ShowForm must be set before the window is shown.
    m_Timer_ShowForm->start();
}

void TSearchResultDialog::FormClose()
{
    m_Timer_ShowForm->stop();
    if (m_pSearchThread)
        TThreadBookWebSearch::StopAndFree(m_pSearchThread);
}

void TSearchResultDialog::StopWhilePolling(int r)
{
    m_bClosePending = true;
    m_iPendingResult = r;
    // The worker ends its request and its run; the loop sees it idle at once and the close
    // follows when the loop returns.
    if (m_pSearchThread)
        m_pSearchThread->Stop();
}

void TSearchResultDialog::done(int r)
{
    if (m_bPolling) {
        StopWhilePolling(r);
        return;
    }
    FormClose();
    QDialog::done(r);
}

void TSearchResultDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a show made by the program starts the timer. A show from the window system, such as a
    // restore, does not start a second loop.
    if (!e->spontaneous())
        FormShow();
}

void TSearchResultDialog::closeEvent(QCloseEvent* e)
{
    if (m_bPolling) {
        StopWhilePolling(QDialog::Rejected);
        // The event is ignored, so the window stays until the loop has ended.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

QProgressBar* TSearchResultDialog::CreateProgressBar()
{
    // Its state text shows also while the band moves.
    m_cxProgressBar_Search = new MarqueeProgressBar(this);
    m_cxProgressBar_Search->setObjectName(QStringLiteral("m_cxProgressBar_Search"));
    m_cxProgressBar_Search->setRange(0, 1000);
    m_cxProgressBar_Search->setTextVisible(true);
    m_cxProgressBar_Search->setFormat(QStringLiteral("Идет поиск..."));
    return m_cxProgressBar_Search;
}

void TSearchResultDialog::SetProgressText(const QString& t)
{
    m_cxProgressBar_Search->setFormat(t);
}

void TSearchResultDialog::SetMarquee(bool on)
{
    if (on) {
        // A 0..0 range makes the bar an endless busy band.
        m_cxProgressBar_Search->setRange(0, 0);
    } else {
        m_cxProgressBar_Search->setRange(0, 1000);
        m_cxProgressBar_Search->setValue(0);
    }
}

namespace {
QString SummaryText(int shown, int of)
{
    return QStringLiteral("Поиск завершен! Показано ") + QString::number(shown) + QStringLiteral(" из ") +
           QString::number(of) + QStringLiteral(" описаний");
}
}

// Take a total of 40 with 10 shown. With a found count above 0, more is offered and the text says
// "10 из 40". A connected run with none found says "10 из 10", and an unconnected one "10 из 40".
// Showing 12 against a total of 5 says "12 из 12".
QString TSearchResultDialog::SearchSummary(int shown, const MParserDll& dll, bool& showMore)
{
    const int total = dll.m_iTotalCount;
    showMore = false;
    if (shown < total) {
        if (dll.m_iFoundCount.load() > 0)
            showMore = true;
        else if (dll.m_bConnected)
            return SummaryText(shown, shown);
    }
    return SummaryText(shown, std::max(total, shown));
}

void TSearchResultDialog::FinishPendingClose()
{
    if (m_bClosePending) {
        // Cleared before done, so a second call closes nothing more.
        m_bClosePending = false;
        done(m_iPendingResult);
    }
}

bool TSearchResultDialog::RunPollLoop(const std::function<void(MRecord&)>& take, int& shown, QWidget* showMore,
                                      const std::function<int()>& rowCount)
{
    m_bPolling = true;
    MParserDll* dll = m_pSearchThread->m_pDll;
    try {
        TThreadBookWebSearch::PollLoop(m_pSearchThread, take, [] { QApplication::processEvents(); });
    } catch (const std::exception& e) {
        m_bPolling = false;
        Dialogs::ShowException(e);
        FinishPendingClose();
        return false;
    }
    SetMarquee(false);
    // shown comes from the window's own row count, not from the worker.
    shown = rowCount();
    bool more = false;
    SetProgressText(SearchSummary(shown, *dll, more));
    showMore->setVisible(more);
    m_bPolling = false;
    return true;
}

void TSearchResultDialog::WarnNotConnected()
{
    if (!m_bClosePending)
        Dialogs::MessageBox(this, Dialogs::AppCaption(),
                            HttpClient::WithLibraryError(QStringLiteral(
                                "Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!")),
                            Dialogs::Icon::Warning);
}
