#pragma once
// HTTP/HTTPS client over libcurl (OpenSSL). One client per thread; a client keeps its
// connection, cookies and settings across requests.
//
// Error model: the Get operations return false on every failure (connection, time-out,
// TLS check, proxy, cancel, or an answer outside 2xx); the output argument is then left
// as it was. After every request the client tells what happened: ResponseCode() (0 when
// no answer came), Location() of that answer, ErrorText(), TimedOut(). The *OrThrow forms
// raise EHttpError instead, for callers that want an exception.
#include "platform/core/Errors.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

class EHttpError : public EPlatformError
{
public:
    EHttpError(const QString& message, int status) : EPlatformError(message), m_status(status) {}
    // HTTP status of the answer, 0 when none came (connect error, time-out, TLS failure).
    int Status() const noexcept { return m_status; }

private:
    int m_status;
};

class HttpClient
{
public:
    // Received so far, total announced (0 when unknown).
    using ProgressFn = std::function<void(qint64 received, qint64 total)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET; the body decoded by the charset the answer names (a BOM, else the header, else
    // the page's <meta>; a name Qt does not know counts as none), else as UTF-8 when it is
    // valid UTF-8, else as Windows-1251.
    bool GetText(const QString& url, QString& out);
    // GET; the body as bytes.
    bool GetBytes(const QString& url, QByteArray& out);
    QString GetTextOrThrow(const QString& url);
    QByteArray GetBytesOrThrow(const QString& url);

    // Settings (kept for every later request).
    void SetHandleRedirects(bool on);        // default on (at most 15 hops)
    bool HandleRedirects() const;
    // Only https:// addresses, for the request and every redirect hop; others fail.
    void SetHttpsOnly(bool on);              // default off
    bool HttpsOnly() const;
    void SetUserAgent(const QString& agent);
    QString UserAgent() const;
    void SetAccept(const QString& accept);   // default "text/html, */*"
    void SetConnectTimeout(int ms);          // 0 = library default
    void SetReadTimeout(int ms);             // longest wait without any byte; 0 = none
    // Longest a whole request may take (connect, redirects and body); past it the request
    // fails as a time-out. Default 10 minutes; 0 = none.
    void SetTotalTimeout(int ms);
    int ConnectTimeout() const;
    int ReadTimeout() const;
    int TotalTimeout() const;
    void SetProxy(const QString& host, int port);  // empty host: no proxy (the environment's is ignored too)
    QString ProxyHost() const;
    int ProxyPort() const;
    // Largest body accepted (after decompression); a bigger answer is a failed request.
    // Default 256 MiB.
    void SetMaxResponseBytes(qint64 bytes);
    qint64 MaxResponseBytes() const;
    void SetProgress(ProgressFn fn);
    // Checked while a request runs (at least every 50 ms); when it turns true the request
    // fails ("cancelled").
    // The flag belongs to the caller and must outlive the client's requests.
    void SetCancelFlag(const std::atomic<bool>* flag);

    // About the last request.
    int ResponseCode() const;         // status of the last answer (after redirects), 0 = no answer
    // The status of an error answer (outside 2xx) that ended the last request; 0 when it
    // succeeded or failed without such an answer (time-out, refused, TLS, cancel), also
    // when an earlier redirect hop had answered.
    int ErrorAnswerCode() const;
    QString Location() const;         // that answer's Location, made absolute; empty if none
    QString FinalUrl() const;         // address of the last request made (after redirects)
    QByteArray RawHeaders() const;    // header block of the last answer, as received
    QString ContentType() const;
    QString ErrorText() const;        // empty after success
    bool TimedOut() const;
    bool Cancelled() const;

    // Query-parameter encoding: letters, digits and -_.~!$'(),/:@? stay; every other
    // character becomes %XX of its UTF-8 bytes (a space is %20).
    static QString ParamsEncode(const QString& text);
    // Charset decoding as GetText does it (exposed for tests and for other byte sources).
    static QString DecodeBody(const QByteArray& body, const QString& contentType);
    // A failed request's text for the user: the sentence, then on its own line why libcurl
    // could not be loaded when that is the cause (no request can succeed then).
    static QString WithLibraryError(const QString& sentence);

private:
    struct Impl;
    Impl* d;
};
