#pragma once
// Loopback HTTP/HTTPS server for tests and benchmarks (own small HTTP/1.1 server over
// sockets and OpenSSL), listening on 127.0.0.1
// on a free port. HTTPS uses a CA and a server certificate made when the server starts,
// written to a temporary folder; point the client's CA bundle at CaFile().
//
// Routes are keyed by path, or by path + "?" + query for an exact query match; a request is
// answered by the exact path+query route first, then by the path route, else 404.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TestServer
{
public:
    struct Options {
        bool https = false;
        // Names in the server certificate; empty: localhost, www.localhost, 127.0.0.1.
        // (An address-looking entry becomes an IP SAN, anything else a DNS SAN.)
        QStringList certHosts;
        // Added to every request before it is answered.
        int latencyMs = 0;
    };

    struct Request {
        QString method;
        QString path;
        QString query;   // without '?', as received (still encoded)
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray Header(const QByteArray& name) const;  // case-insensitive; empty if absent
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;  // the answer waits this long (slow routes)
        int lineGapMs = 0;  // the status and header lines go out one at a time, this far apart
        // Body shapes for download tests:
        bool noContentLength = false;  // no Content-Length: the body ends when the connection closes
        int trickleBytes = 0;          // > 0: the body goes out in pieces of this size ...
        int trickleDelayMs = 0;        // ... with this pause before each piece
        qint64 dropAfterBytes = -1;    // >= 0: the connection is cut after this many body bytes
    };

    using Handler = std::function<Response(const Request&)>;

    TestServer();  // plain HTTP
    explicit TestServer(const Options& options);
    ~TestServer();  // stops the server and waits for its thread
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool IsRunning() const;
    int Port() const;
    bool Https() const;
    // "http://127.0.0.1:PORT" (or https); with a host: "<scheme>://<host>:PORT".
    QString BaseUrl() const;
    QString BaseUrl(const QString& host) const;
    QString Url(const QString& pathAndQuery) const { return BaseUrl() + pathAndQuery; }
    // PEM file of the test CA (empty for plain HTTP).
    QString CaFile() const;

    void AddRoute(const QString& key, const Response& response);
    void AddPage(const QString& key, const QByteArray& body,
                 const QByteArray& contentType = "text/html; charset=utf-8", int status = 200);
    void AddRedirect(const QString& key, const QString& location, int status = 302);
    void AddHandler(const QString& key, Handler handler);
    void AddSlowRoute(const QString& key, int sleepMs, const QByteArray& body = "slow");
    void RemoveRoute(const QString& key);
    void SetLatency(int ms);

    // Requests answered by the route of this key so far.
    int Hits(const QString& key) const;
    // Every request as path, or path + "?" + query, in arrival order.
    QStringList RequestLog() const;
    int RequestCount() const;
    void ClearLog();  // also zeroes the hit counters

    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
