#pragma once
// The bestseller worker: reads the store's bestseller list and product pages on a thread of its
// own, then fills the suggestion cards through one synchronised call. The main window owns it:
// it starts it once and, when it goes, stops it (the request in flight is cut short) and waits
// for its end, so the filling never reaches a window that is gone.
#include "platform/core/Thread.h"

#include <QPointer>

class GridCardView;
class MParserDll;

class TThreadBookBestSellersSearch : public Thread
{
public:
    explicit TThreadBookBestSellersSearch(bool createSuspended);
    ~TThreadBookBestSellersSearch() override;

    MParserDll* m_pDll = nullptr;
    // The suggestion view the cards go to (the main window's m_cxGrid_WhatReadCardView1).
    QPointer<GridCardView> m_pCardView;

    // Main thread: appends one card per record (the search has ended by then).
    void ShowBestSellers();
    // Asks the worker to end: the request in flight is cancelled, no card is filled.
    void Stop();
    // Stop, then wait for the thread; the pointer becomes null.
    static void StopAndFree(TThreadBookBestSellersSearch*& thread);

protected:
    void Execute() override;

private:
    bool Stopping() const;
};
