// The main thread's first request goes out at once while the start holds libcurl: it is the
// thread that lets the hold go.
#include "platform/core/CurlLibrary.h"
#include "platform/core/HttpClient.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(CurlHold, TheMainThreadNeverWaits)
{
    CurlLibrary::Hold();
    QElapsedTimer t;
    t.start();
    HttpClient http;
    http.SetConnectTimeout(5000);
    QByteArray out;
    EXPECT_FALSE(http.GetBytes(QStringLiteral("http://127.0.0.1:1/"), out));
    EXPECT_TRUE(CurlLibrary::Loaded());
    EXPECT_LT(t.elapsed(), CurlLibrary::kHoldBoundMs);
    CurlLibrary::Release();
}
