/*
 * Checks HttpClient against a local TestServer. The tests cover body decoding by the charset the
 * answer or page names, byte fidelity, request headers and cookies kept per client instance. They
 * also cover redirects handled by the client or left to the caller, error statuses and connect,
 * read, total and size limits. Cancellation, proxies and HTTPS trust through the CaBundle setting
 * follow. HttpClientTest gives each test a fresh server and client, with the CA setting cleared
 * and 14 s connect and read timeouts that tests shorten where they want a quick failure. The
 * static ParamsEncode and DecodeBody are checked with tables at the end.
 */
#include "platform/core/HttpClient.h"
#include "platform/core/SystemSettings.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringDecoder>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Encodes to windows-1251 bytes so a page can carry Cyrillic in a single-byte charset.
QByteArray Cp1251(const QString& s)
{
    QStringEncoder enc("windows-1251");
    return enc.encode(s);
}

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with no custom CA bundle, so one set by an HTTPS test cannot leak in.
        SystemSettings::Set(SystemSetting::CaBundle, "");
        ASSERT_TRUE(server.IsRunning());
        http.SetConnectTimeout(14000);
        http.SetReadTimeout(14000);
    }
    TestServer server;
    HttpClient http;
};

TEST_F(HttpClientTest, TextDecodedByTheCharsetTheAnswerNames)
{
    const QString ru = QString::fromUtf8("Книга «Война и мир»");
    server.AddPage("/utf8", ru.toUtf8(), "text/html; charset=utf-8");
    server.AddPage("/cp1251-header", Cp1251(ru), "text/html; charset=windows-1251");
    server.AddPage("/cp1251-meta",
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                   "</head><body>" + Cp1251(ru) + "</body></html>",
                   "text/html");
    server.AddPage("/cp1251-meta5", "<meta charset='windows-1251'>" + Cp1251(ru), "text/html");
    server.AddPage("/nocharset", ru.toUtf8(), "text/html");
    server.AddPage("/bogus", ru.toUtf8(), "text/html; charset=x-no-such-charset");

    struct Case { const char* path; bool whole; };
    // The charset is named by the header, by an http-equiv meta, by a meta charset, or nowhere; an
    // unknown header charset must still yield the UTF-8 text. The meta cases return the whole page
    // around the text, so only containment is checked.
    for (const Case c : {Case{"/utf8", true}, Case{"/cp1251-header", true}, Case{"/cp1251-meta", false},
                         Case{"/cp1251-meta5", false}, Case{"/nocharset", true}, Case{"/bogus", true}}) {
        QString text;
        ASSERT_TRUE(http.GetText(server.Url(c.path), text)) << c.path;
        if (c.whole)
            EXPECT_EQ(text, ru) << c.path;
        else
            EXPECT_TRUE(text.contains(ru)) << c.path << " " << text.toStdString();
        EXPECT_EQ(http.ResponseCode(), 200);
    }
}

TEST_F(HttpClientTest, BytesComeBackUnchanged)
{
    QByteArray blob;
    // Multiplying by 7, which is odd, runs every 256 consecutive values through all byte values,
    // so each byte, zero included, is sent.
    for (int i = 0; i < 70000; ++i)
        blob.append(char(i * 7));
    server.AddPage("/blob", blob, "application/octet-stream");
    QByteArray got;
    qint64 lastProgress = 0;
    http.SetProgress([&](qint64 received, qint64) { lastProgress = received; });
    ASSERT_TRUE(http.GetBytes(server.Url("/blob"), got));
    EXPECT_EQ(got, blob);
    // The last progress call reports the full length received.
    EXPECT_EQ(lastProgress, blob.size());
}

TEST_F(HttpClientTest, RequestCarriesUserAgentAndAccept)
{
    QByteArray agent, accept;
    server.AddHandler("/echo", [&](const TestServer::Request& r) {
        agent = r.Header("User-Agent");
        accept = r.Header("Accept");
        return TestServer::Response();
    });
    http.SetUserAgent("Mozilla/5.0 (Windows NT 5.1; rv:44.0) Gecko/20100101 Firefox/44.0");
    QString text;
    ASSERT_TRUE(http.GetText(server.Url("/echo"), text));
    EXPECT_EQ(agent, "Mozilla/5.0 (Windows NT 5.1; rv:44.0) Gecko/20100101 Firefox/44.0");
    EXPECT_EQ(accept, "text/html, */*");
}

TEST_F(HttpClientTest, CookiesLastForTheClientsLife)
{
    TestServer::Response set;
    set.body = "set";
    set.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
    server.AddRoute("/set", set);
    QByteArray seen;
    server.AddHandler("/check", [&](const TestServer::Request& r) {
        seen = r.Header("Cookie");
        return TestServer::Response();
    });
    QString text;
    ASSERT_TRUE(http.GetText(server.Url("/set"), text));
    ASSERT_TRUE(http.GetText(server.Url("/check"), text));
    // The cookie set on /set goes back on /check from the same client, while a new client starts
    // without it.
    EXPECT_EQ(seen, "session=abc");
    HttpClient other;
    ASSERT_TRUE(other.GetText(server.Url("/check"), text));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(HttpClientTest, QueryGoesOutAsWritten)
{
    server.AddPage("/search.php", "ok");
    // ParamsEncode encodes only the value. The request log shows that the whole query, brackets
    // included, reaches the server exactly as written.
    const QString q = "s[query]=" + HttpClient::ParamsEncode(QString::fromUtf8("Мир 2")) + "&x=0&s[go]=1";
    QString text;
    ASSERT_TRUE(http.GetText(server.Url("/search.php?" + q), text));
    EXPECT_EQ(server.RequestLog().last(), "/search.php?" + q);
}

TEST_F(HttpClientTest, RedirectFollowedOrSeen)
{
    server.AddPage("/target", "arrived");
    server.AddRedirect("/moved", "/target");

    QString text;
    ASSERT_TRUE(http.GetText(server.Url("/moved"), text));
    EXPECT_EQ(text, "arrived");
    EXPECT_EQ(http.ResponseCode(), 200);
    // With redirects handled, the answer is the target's, and FinalUrl names the target.
    EXPECT_EQ(http.FinalUrl(), server.Url("/target"));

    http.SetHandleRedirects(false);
    text = "before";
    EXPECT_FALSE(http.GetText(server.Url("/moved"), text));
    EXPECT_EQ(text, "before");
    // With handling off, GetText fails and leaves text as it was. It exposes the 302, its Location
    // made absolute and the raw status line, so the caller can follow the redirect by hand.
    EXPECT_EQ(http.ResponseCode(), 302);
    EXPECT_EQ(http.Location(), server.Url("/target"));  // made absolute
    EXPECT_TRUE(http.RawHeaders().startsWith("HTTP/1.1 302"));
    EXPECT_TRUE(http.GetText(http.Location(), text));
    EXPECT_EQ(text, "arrived");
}

TEST_F(HttpClientTest, EndlessRedirectFailsWithTheLast302)
{
    server.AddRedirect("/loop", "/loop");
    QString text = "kept";
    // A self-redirect runs until the client's hops run out. The last answer, a 302 to itself, is
    // what ResponseCode and Location report.
    EXPECT_FALSE(http.GetText(server.Url("/loop"), text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(http.ResponseCode(), 302);
    EXPECT_EQ(http.Location(), server.Url("/loop"));
}

TEST_F(HttpClientTest, ErrorStatusIsAFailedFetch)
{
    server.AddPage("/gone", "nothing here", "text/html", 500);
    struct Case { const char* path; int status; };
    for (const Case c : {Case{"/no-such-page", 404}, Case{"/gone", 500}}) {
        QString text = "kept";
        QByteArray bytes = "kept";
        EXPECT_FALSE(http.GetText(server.Url(c.path), text));
        EXPECT_EQ(http.ResponseCode(), c.status);
        EXPECT_FALSE(http.GetBytes(server.Url(c.path), bytes));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(bytes, "kept");
        // GetTextOrThrow reports the same failure as an EHttpError carrying the status.
        try {
            http.GetTextOrThrow(server.Url(c.path));
            ADD_FAILURE() << "no exception";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.Status(), c.status);
        }
    }
}

TEST_F(HttpClientTest, ConnectionRefusedHasNoStatus)
{
    int port;
    {
        // The server is destroyed at the end of the block, so its port refuses the connection.
        TestServer gone;
        port = gone.Port();
    }
    QString text;
    EXPECT_FALSE(http.GetText(QString("http://127.0.0.1:%1/").arg(port), text));
    // No answer arrived, so the code is 0 and only the error text explains the failure.
    EXPECT_EQ(http.ResponseCode(), 0);
    EXPECT_FALSE(http.ErrorText().isEmpty());
}

TEST_F(HttpClientTest, ReadTimeoutEndsASlowAnswer)
{
    server.AddSlowRoute("/slow", 8000);
    http.SetReadTimeout(300);
    QString text = "kept";
    EXPECT_FALSE(http.GetText(server.Url("/slow"), text));
    EXPECT_TRUE(http.TimedOut());
    EXPECT_EQ(text, "kept");
    // The client stays usable.
    server.AddPage("/fast", "fast");
    // After a timeout, the same client makes its next request normally.
    EXPECT_TRUE(http.GetText(server.Url("/fast"), text));
    EXPECT_EQ(text, "fast");
}

TEST_F(HttpClientTest, ReadTimeoutAlsoOnAKeptConnection)
{
    // The first request leaves its connection open; the second goes out on it and stalls.
    server.AddPage("/fast", "fast");
    server.AddSlowRoute("/stall", 8000);
    http.SetReadTimeout(300);
    QString text;
    ASSERT_TRUE(http.GetText(server.Url("/fast"), text));
    QElapsedTimer timer;
    timer.start();
    text = "kept";
    EXPECT_FALSE(http.GetText(server.Url("/stall"), text));
    EXPECT_LT(timer.elapsed(), 4000);  // well before the route answers
    EXPECT_TRUE(http.TimedOut());
    EXPECT_EQ(text, "kept");
    // No answer was read, so ErrorAnswerCode stays 0.
    EXPECT_EQ(http.ErrorAnswerCode(), 0);
}

TEST_F(HttpClientTest, HeaderLinesKeepTheReadTimeOutAway)
{
    // Nine header lines 80 ms apart: 0.7 s in all, never 400 ms without a byte.
    TestServer::Response r;
    r.body = "slowly";
    r.lineGapMs = 80;
    for (int i = 0; i < 4; ++i)
        r.headers.emplace_back("X-Line-" + QByteArray::number(i), "x");
    server.AddRoute("/trickle", r);
    http.SetReadTimeout(400);
    QString text;
    EXPECT_TRUE(http.GetText(server.Url("/trickle"), text)) << http.ErrorText().toStdString();
    EXPECT_EQ(text, "slowly");
    EXPECT_TRUE(http.GetText(server.Url("/trickle"), text)) << http.ErrorText().toStdString();  // kept connection
}

TEST_F(HttpClientTest, ErrorAnswerCodeOnlyForAnAnswer)
{
    server.AddRedirect("/to-slow", "/slow");
    server.AddSlowRoute("/slow", 8000);
    server.AddRedirect("/loop", "/loop");
    http.SetReadTimeout(300);
    QString text;
    // ErrorAnswerCode reports only a status that actually arrived. It is 0 for a timeout that
    // followed a redirect, 302 when the hops run out and 404 for a missing page. It returns to 0
    // after a success.
    EXPECT_FALSE(http.GetText(server.Url("/to-slow"), text));
    EXPECT_TRUE(http.TimedOut());
    EXPECT_EQ(http.ErrorAnswerCode(), 0);
    EXPECT_FALSE(http.GetText(server.Url("/loop"), text));
    EXPECT_EQ(http.ErrorAnswerCode(), 302);  // the hops ran out on an answer
    EXPECT_FALSE(http.GetText(server.Url("/no-such-page"), text));
    EXPECT_EQ(http.ErrorAnswerCode(), 404);
    server.AddPage("/fine", "fine");
    EXPECT_TRUE(http.GetText(server.Url("/fine"), text));
    EXPECT_EQ(http.ErrorAnswerCode(), 0);
}

TEST_F(HttpClientTest, CancelFlagStopsTheRequest)
{
    server.AddSlowRoute("/slow", 8000);
    // The flag is raised before the request starts, so the client gives up without waiting for the
    // slow route.
    std::atomic<bool> cancel{true};
    http.SetCancelFlag(&cancel);
    QByteArray bytes;
    EXPECT_FALSE(http.GetBytes(server.Url("/slow"), bytes));
    EXPECT_TRUE(http.Cancelled());
    http.SetCancelFlag(nullptr);
}

TEST_F(HttpClientTest, TotalTimeoutEndsATricklingAnswer)
{
    EXPECT_EQ(HttpClient().TotalTimeout(), 600000);  // a bound even when nobody sets one
    // One byte every 150 ms never trips the gap timer; the total limit ends it.
    TestServer::Response r;
    // 200 bytes at one every 150 ms would take 30 s; the 1 s total limit ends the answer, with 2.5
    // s allowed for slack.
    r.body = QByteArray(200, 'x');
    r.trickleBytes = 1;
    r.trickleDelayMs = 150;
    server.AddRoute("/trickle", r);
    http.SetTotalTimeout(1000);
    QElapsedTimer timer;
    timer.start();
    QString text = "kept";
    EXPECT_FALSE(http.GetText(server.Url("/trickle"), text));
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_TRUE(http.TimedOut());
    EXPECT_EQ(text, "kept");
    server.AddPage("/fast", "fast");
    EXPECT_TRUE(http.GetText(server.Url("/fast"), text));
    EXPECT_EQ(text, "fast");
}

TEST_F(HttpClientTest, AnAnswerPastTheSizeLimitFails)
{
    // The default limit is 256 MiB; here it is lowered to 1 MiB.
    EXPECT_EQ(HttpClient().MaxResponseBytes(), 256LL * 1024 * 1024);
    http.SetMaxResponseBytes(1024 * 1024);
    const QByteArray big(3 * 1024 * 1024, 'y');
    server.AddPage("/big", big, "application/octet-stream");
    TestServer::Response unannounced;
    unannounced.body = big;
    unannounced.noContentLength = true;
    server.AddRoute("/big-unannounced", unannounced);
    server.AddPage("/fits", QByteArray(1024 * 1024, 'z'), "application/octet-stream");
    // Both the answer announcing 3 MiB and the one without Content-Length fail as too large rather
    // than timing out, and the kept bytes survive.
    for (const char* path : {"/big", "/big-unannounced"}) {
        QByteArray bytes = "kept";
        EXPECT_FALSE(http.GetBytes(server.Url(path), bytes)) << path;
        EXPECT_EQ(bytes, "kept");
        EXPECT_TRUE(http.ErrorText().startsWith("Answer too large")) << http.ErrorText().toStdString();
        EXPECT_FALSE(http.TimedOut());
    }
    QByteArray bytes;
    // An answer of exactly 1 MiB still fits, so the limit is inclusive.
    EXPECT_TRUE(http.GetBytes(server.Url("/fits"), bytes)) << http.ErrorText().toStdString();
    EXPECT_EQ(bytes.size(), 1024 * 1024);
}

TEST_F(HttpClientTest, ACancelDuringAStalledAnswerEndsItAtOnce)
{
    server.AddSlowRoute("/slow", 8000);
    std::atomic<bool> cancel{false};
    http.SetCancelFlag(&cancel);
    // Raises the cancel flag from another thread after 300 ms, while the request waits on the
    // stalled route.
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    EXPECT_FALSE(http.GetBytes(server.Url("/slow"), bytes));
    // Under 600 ms shows the wait is cut at the cancel, not at a timeout.
    EXPECT_LT(timer.elapsed(), 600);
    EXPECT_TRUE(http.Cancelled());
    t.join();
    http.SetCancelFlag(nullptr);
}

TEST_F(HttpClientTest, WwwLocalhostReachesLoopback)
{
    server.AddPage("/", "home");
    QString text;
    ASSERT_TRUE(http.GetText(server.BaseUrl("www.localhost") + "/", text)) << http.ErrorText().toStdString();
    EXPECT_EQ(text, "home");
}

TEST_F(HttpClientTest, ProxyIsUsedWhenSet)
{
    // The test server plays the proxy: a proxied request carries the whole address.
    QByteArray seenHost;
    // The handler is registered under the full address, as a request through a proxy names it; the
    // Host header still carries the original host.
    server.AddHandler("http://shop.invalid/book", [&](const TestServer::Request& r) {
        seenHost = r.Header("Host");
        TestServer::Response resp;
        resp.body = "via proxy";
        return resp;
    });
    http.SetProxy("127.0.0.1", server.Port());
    QString text;
    ASSERT_TRUE(http.GetText("http://shop.invalid/book", text)) << http.ErrorText().toStdString();
    EXPECT_EQ(text, "via proxy");
    EXPECT_EQ(seenHost, "shop.invalid");
    // With the proxy cleared, the .invalid host cannot be reached directly.
    http.SetProxy("", 0);
    EXPECT_FALSE(http.GetText("http://shop.invalid/book", text));
}

class HttpsTest : public ::testing::Test
{
protected:
    // Options for an HTTPS server; hosts lists the names its certificate is issued for.
    static TestServer::Options Tls(QStringList hosts = {})
    {
        TestServer::Options o;
        o.https = true;
        o.certHosts = hosts;
        return o;
    }
    // Clears the CA setting so a trusted test CA cannot carry over into later tests.
    void TearDown() override { SystemSettings::Set(SystemSetting::CaBundle, ""); }
};

TEST_F(HttpsTest, TestCaIsTrustedThroughTheSetting)
{
    TestServer server(Tls());
    ASSERT_TRUE(server.IsRunning());
    server.AddPage("/p", QString::fromUtf8("защищено").toUtf8());
    SystemSettings::Set(SystemSetting::CaBundle, server.CaFile());
    HttpClient http;
    for (const char* host : {"127.0.0.1", "localhost", "www.localhost"}) {
        QString text;
        ASSERT_TRUE(http.GetText(server.BaseUrl(host) + "/p", text)) << host << " " << http.ErrorText().toStdString();
        EXPECT_EQ(text, QString::fromUtf8("защищено"));
    }
}

TEST_F(HttpsTest, UnknownCaFails)
{
    TestServer server(Tls());
    server.AddPage("/p", "secret");
    SystemSettings::Set(SystemSetting::CaBundle, "");
    HttpClient http;
    QString text = "kept";
    EXPECT_FALSE(http.GetText(server.Url("/p"), text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(http.ResponseCode(), 0);
    // The handshake fails before any request, so the server records no hit and no status comes
    // back.
    EXPECT_EQ(server.Hits("/p"), 0);
}

TEST_F(HttpsTest, ClearingTheBundleSettingIsSeenBySameClient)
{
    TestServer server(Tls());
    server.AddPage("/p", "secret");
    HttpClient http;
    QString text;
    SystemSettings::Set(SystemSetting::CaBundle, server.CaFile());
    ASSERT_TRUE(http.GetText(server.Url("/p"), text));
    // The same client reads the bundle setting anew for each request. Clearing it fails the next
    // request, and setting it again restores access.
    SystemSettings::Set(SystemSetting::CaBundle, "");
    EXPECT_FALSE(http.GetText(server.Url("/p"), text));
    SystemSettings::Set(SystemSetting::CaBundle, server.CaFile());
    EXPECT_TRUE(http.GetText(server.Url("/p"), text));
}

TEST_F(HttpsTest, WrongHostNameFails)
{
    // The certificate names only other.example, so neither the numeric address nor localhost
    // matches, and no request gets through.
    TestServer server(Tls({"other.example"}));
    server.AddPage("/p", "secret");
    SystemSettings::Set(SystemSetting::CaBundle, server.CaFile());
    HttpClient http;
    QString text;
    EXPECT_FALSE(http.GetText(server.Url("/p"), text));
    EXPECT_FALSE(http.GetText(server.BaseUrl("localhost") + "/p", text));
    EXPECT_EQ(server.Hits("/p"), 0);
}

TEST(ParamsEncode, Table)
{
    struct Case { const char* in; const char* out; };
    // Letters, digits and the characters - _ . ~ pass unchanged, as do those in the it's case. A
    // space becomes %20, and & + = # %, quotes and angle brackets are escaped. Non-ASCII text is
    // escaped byte by byte in UTF-8, so the five two-byte letters of Война give ten escapes.
    const Case cases[] = {
        {"", ""},
        {"978-5-17-090630-7", "978-5-17-090630-7"},
        {"War and Peace", "War%20and%20Peace"},
        {"Война", "%D0%92%D0%BE%D0%B9%D0%BD%D0%B0"},
        {"мир 2", "%D0%BC%D0%B8%D1%80%202"},
        {"Tom & Jerry", "Tom%20%26%20Jerry"},
        {"C++", "C%2B%2B"},
        {"a=b#c%d", "a%3Db%23c%25d"},
        {"\"<x>\"", "%22%3Cx%3E%22"},
        {"A_b.c~d", "A_b.c~d"},
        {"it's (1),/:@?!$", "it's%20(1),/:@?!$"},
        {"ё", "%D1%91"},
        {"€", "%E2%82%AC"},
        {"\t\n", "%09%0A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::ParamsEncode(QString::fromUtf8(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DecodeBody, UndeclaredCharsetIsUtf8WhenValidElseWindows1251)
{
    const QString ru = QString::fromUtf8("Война и мир");
    const QByteArray meta1251 = "<meta charset=\"windows-1251\">";
    struct Case { QByteArray body; const char* contentType; QString expected; };
    // Without a charset in the header, valid UTF-8 is read as UTF-8 and anything else as
    // windows-1251. An unknown header charset falls through to the page's meta when there is one,
    // and otherwise to the same guess.
    const Case cases[] = {
        {ru.toUtf8(), "text/html", ru},
        {Cp1251(ru), "text/html", ru},
        {Cp1251(ru), "", ru},
        {QByteArray("plain ascii"), "text/html", QStringLiteral("plain ascii")},
        // A header charset Qt does not know falls through to the page's <meta>.
        {meta1251 + Cp1251(ru), "text/html; charset=x-no-such-charset", QString::fromLatin1(meta1251) + ru},
        {Cp1251(ru), "text/html; charset=x-no-such-charset", ru},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::DecodeBody(c.body, QString::fromLatin1(c.contentType)), c.expected) << c.contentType;
}

TEST(DecodeBody, BomWinsAndUnknownFallsBackToUtf8)
{
    const QString ru = QString::fromUtf8("Пример");
    // A UTF-8 byte-order mark outweighs a windows-1251 header, and the mark does not appear in the
    // text.
    EXPECT_EQ(HttpClient::DecodeBody("\xEF\xBB\xBF" + ru.toUtf8(), "text/html; charset=windows-1251"), ru);
    EXPECT_EQ(HttpClient::DecodeBody(ru.toUtf8(), ""), ru);
    // A quoted charset value in the header is accepted.
    EXPECT_EQ(HttpClient::DecodeBody(Cp1251(ru), "text/html; charset=\"windows-1251\""), ru);
    // An empty body gives an empty string.
    EXPECT_EQ(HttpClient::DecodeBody(QByteArray(), "text/html"), QString());
}

}
