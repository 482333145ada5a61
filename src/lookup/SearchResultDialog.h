#pragma once
// What the windows showing a running lookup's records share (the add-book results and the price
// comparison): the worker they were handed, the timer that starts the poll loop once the window
// shows, the progress bar, and a close asked for while the loop runs, which stops the worker and
// is done as soon as the loop has returned.
#include "platform/core/MContainers.h"

#include <QDialog>
#include <QString>
#include <functional>

class MParserDll;
class QProgressBar;
class QTimer;
class TThreadBookWebSearch;

class TSearchResultDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchResultDialog(QWidget* owner = nullptr);

    // Handed over started by the opener; stopped and freed when the window closes.
    TThreadBookWebSearch* m_pSearchThread = nullptr;
    QTimer* m_Timer_ShowForm = nullptr;

    // The text of the progress bar (its state text).
    QString ProgressText() const;
    // True while the polling loop runs.
    bool Searching() const { return m_bPolling; }

    // The timer starts the poll loop once the window is shown.
    void FormShow();
    // The timer stops, the worker is stopped and freed.
    void FormClose();
    // While the loop runs a close stops the worker and is done when the loop ends.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    // The window's progress bar, "Идет поиск..." until the loop starts.
    QProgressBar* CreateProgressBar();
    void SetProgressText(const QString& t);
    // A marquee while the worker runs, an empty bar after.
    void SetMarquee(bool on);
    // "Поиск завершен! Показано R из T описаний"; showMore: "Показать еще..." is offered (the stores
    // announced more than were shown and still find books). A connected run that found nothing
    // further counts only what it showed.
    static QString SearchSummary(int shown, const MParserDll& dll, bool& showMore);
    // A close while the loop runs: remembered, and the worker is asked to stop.
    void StopWhilePolling(int r);
    // After the poll loop: a close asked for while it ran takes effect now.
    void FinishPendingClose();
    // The poll loop over the handed worker, each record through take. A record that cannot be
    // copied ends it: the error is shown, the window stays in its searching state (closing it
    // stops the worker), a pending close is done, and the result is false. Otherwise the marquee
    // ends and the progress bar says how many were shown (showMore gets the offer of more).
    bool RunPollLoop(const std::function<void(MRecord&)>& take, int& shown, QWidget* showMore,
                     const std::function<int()>& rowCount);
    // The box for a run that reached no store (not while a close waits).
    void WarnNotConnected();

    QProgressBar* m_cxProgressBar_Search = nullptr;
    bool m_bPolling = false;
    bool m_bClosePending = false;
    int m_iPendingResult = QDialog::Rejected;
};
