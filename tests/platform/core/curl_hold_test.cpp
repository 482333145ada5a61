// The start's hold on libcurl: a worker's first request waits for the release (or its cancel
// flag), the main thread's never waits. Each case needs libcurl not yet loaded: one process.
#include "platform/core/CurlLibrary.h"
#include "platform/core/HttpClient.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A request to a port nothing listens on, as the bestseller worker's first one would go.
void Request(std::atomic<bool>* cancel, std::atomic<bool>* done)
{
    HttpClient http;
    http.SetConnectTimeout(5000);
    if (cancel)
        http.SetCancelFlag(cancel);
    QByteArray out;
    http.GetBytes(QStringLiteral("http://127.0.0.1:1/"), out);
    done->store(true);
}

}

TEST(CurlHold, AWorkersFirstRequestWaitsForTheReleaseOrItsCancel)
{
    CurlLibrary::Hold();

    std::atomic<bool> cancel{false}, cancelledDone{false};
    std::thread cancelled(Request, &cancel, &cancelledDone);
    std::atomic<bool> done{false};
    std::thread held(Request, nullptr, &done);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(CurlLibrary::Loaded());
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(cancelledDone.load());

    // A cancelled request stops waiting at once; the other still waits.
    QElapsedTimer t;
    t.start();
    cancel.store(true);
    cancelled.join();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(done.load());

    CurlLibrary::Release();
    held.join();
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(CurlLibrary::Loaded());
}
