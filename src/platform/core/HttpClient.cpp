#include "platform/core/HttpClient.h"

#include "platform/core/CurlLibrary.h"
#include "platform/core/SystemSettings.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <chrono>

namespace {

using SteadyClock = std::chrono::steady_clock;

QString CharsetOf(const QString& contentType)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(contentType);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The charset a page declares in its first bytes: <meta charset=...> or the
// http-equiv Content-Type form.
QString MetaCharset(const QByteArray& body)
{
    const QString head = QString::fromLatin1(body.left(8192));
    static const QRegularExpression metaTag(QStringLiteral("<meta\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression direct(
        QStringLiteral("\\bcharset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = metaTag.globalMatch(head);
    while (it.hasNext()) {
        const QString tag = it.next().captured(0);
        const QRegularExpressionMatch m = direct.match(tag);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

// Addresses in plain printable ASCII go out exactly as given; others (blanks, Cyrillic)
// are percent-encoded first.
QByteArray EncodedUrl(const QString& url)
{
    bool plain = true;
    for (const QChar c : url)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) {
            plain = false;
            break;
        }
    return plain ? url.toLatin1() : QUrl(url.trimmed()).toEncoded();
}

bool IsSafeParamChar(ushort c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '_': case '.': case '~': case '!': case '$': case '\'':
    case '(': case ')': case ',': case '/': case ':': case '@': case '?':
        return true;
    default:
        return false;
    }
}

}

constexpr qint64 kDefaultMaxBytes = 256LL * 1024 * 1024;
constexpr int kDefaultTotalTimeoutMs = 10 * 60 * 1000;
// How often a running request looks at the cancel flag and the gap timer.
constexpr int kPollMs = 50;

struct HttpClient::Impl {
    const CurlLibrary* api = nullptr; // set by the first request
    CURL* curl = nullptr;
    // The request runs on a multi handle of its own, so that the client looks at the cancel
    // flag at short intervals (the easy interface waits up to a second) and keeps connections.
    CURLM* multi = nullptr;

    bool followRedirects = true;
    bool httpsOnly = false;
    QString userAgent;
    QString accept = QStringLiteral("text/html, */*");
    int connectTimeoutMs = 0;
    int readTimeoutMs = 0;
    int totalTimeoutMs = kDefaultTotalTimeoutMs;
    QString proxyHost;
    int proxyPort = 0;
    qint64 maxBytes = kDefaultMaxBytes;
    ProgressFn progress;
    const std::atomic<bool>* cancelFlag = nullptr;

    QByteArray appliedCaBundle;
    char errbuf[CURL_ERROR_SIZE] = {0};

    // Per request.
    QByteArray body;
    QByteArray headers;
    int status = 0;
    QString location;
    QString finalUrl;
    QString contentType;
    QString errorText;
    bool timedOut = false;
    bool cancelled = false;
    bool tooBig = false;
    bool answered = false;  // a whole answer came (its status line and headers)
    // The read time-out: bytes of headers and body so far, the count the gap timer saw last,
    // and whether the request went out on a connection (new or kept from an earlier request).
    qint64 bytesSeen = 0;
    qint64 lastSeen = -1;
    bool requestSent = false;
    SteadyClock::time_point lastActivity;

    static size_t OnBody(char* ptr, size_t size, size_t n, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const size_t len = size * n;
        if (self->body.size() + qint64(len) > self->maxBytes) {
            self->tooBig = true;
            return 0;
        }
        self->body.append(ptr, qsizetype(len));
        self->bytesSeen += qint64(len);
        return len;
    }

    static size_t OnHeader(char* ptr, size_t size, size_t n, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const size_t len = size * n;
        // Each answer (redirect hops, 100 Continue, proxy CONNECT) starts with its status
        // line: keep only the last answer's block.
        if (len >= 5 && qstrncmp(ptr, "HTTP/", 5) == 0)
            self->headers.clear();
        self->headers.append(ptr, qsizetype(len));
        self->bytesSeen += qint64(len);
        return len;
    }

    // True when the request must end now: the cancel flag, or the read time-out.
    bool MustStop()
    {
        if (cancelFlag && cancelFlag->load(std::memory_order_acquire)) {
            cancelled = true;
            return true;
        }
        if (readTimeoutMs > 0) {
            // The read time-out counts once the request is on its way, on a new connection
            // or a kept one alike (before that the connect time-out rules); every byte of
            // the answer, header lines included, restarts it.
            const auto now = SteadyClock::now();
            if (!requestSent || bytesSeen != lastSeen) {
                lastSeen = bytesSeen;
                lastActivity = now;
            } else if (now - lastActivity > std::chrono::milliseconds(readTimeoutMs)) {
                timedOut = true;
                return true;
            }
        }
        return false;
    }
    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Impl*>(user);
        if (self->MustStop())
            return 1;
        if (self->progress && dlnow > 0)
            self->progress(qint64(dlnow), qint64(dltotal));
        return 0;
    }

    // Called once a connection (new or kept) is ready and the request is about to go out.
    static int OnRequestReady(void* user, char*, char*, int, int)
    {
        auto* self = static_cast<Impl*>(user);
        self->requestSent = true;
        self->lastActivity = SteadyClock::now();
        return CURL_PREREQFUNC_OK;
    }

    // curl_easy_perform on the client's multi handle, looking at MustStop every kPollMs.
    CURLcode Run()
    {
        if (!multi)
            multi = api->multi_init();
        if (!multi || api->multi_add_handle(multi, curl) != CURLM_OK)
            return api->easy_perform(curl);
        CURLcode rc = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            if (api->multi_perform(multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* m = api->multi_info_read(multi, &queued))
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
                    rc = m->data.result;
                    done = true;
                }
            if (done)
                break;
            if (running == 0) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (MustStop()) {
                rc = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            api->multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
        api->multi_remove_handle(multi, curl);
        return rc;
    }
    QString HeaderValue(const char* name) const
    {
        const QList<QByteArray> lines = headers.split('\n');
        for (const QByteArray& raw : lines) {
            const int colon = raw.indexOf(':');
            if (colon <= 0)
                continue;
            if (raw.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(raw.mid(colon + 1).trimmed());
        }
        return QString();
    }

    bool Perform(const QString& url)
    {
        QString loadError;
        if (!api)
            api = CurlLibrary::Get(&loadError, cancelFlag);
        const QByteArray caBundle = SystemSettings::Get(SystemSetting::CaBundle).toLocal8Bit();
        // curl has no clean way back to its default trust store once a bundle was set:
        // a handle that used one is rebuilt when the setting goes back to empty.
        if (curl && caBundle.isEmpty() && !appliedCaBundle.isEmpty()) {
            api->easy_cleanup(curl);
            curl = nullptr;
        }
        bool fresh = false;
        if (!curl && api) {
            curl = api->easy_init();
            fresh = true;
            appliedCaBundle.clear();
        }
        body.clear();
        headers.clear();
        status = 0;
        location.clear();
        finalUrl = url;
        contentType.clear();
        errorText.clear();
        timedOut = cancelled = tooBig = answered = false;
        bytesSeen = 0;
        lastSeen = -1;
        requestSent = false;
        lastActivity = SteadyClock::now();
        if (!curl) {
            errorText = api ? QStringLiteral("HTTP client could not be created") : loadError;
            return false;
        }

        // Every option that can differ between requests is set on every request; the
        // handle is not reset (that would cost the kept connections and, in this libcurl,
        // leak the cookie engine's file list).
        errbuf[0] = 0;
        const QByteArray urlBytes = EncodedUrl(url);
        const QByteArray agent = userAgent.toUtf8();
        const QByteArray acceptHeader = "Accept: " + accept.toUtf8();
        const QByteArray proxy = proxyHost.toUtf8();

        api->easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
        if (fresh) {
            api->easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
            api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            api->easy_setopt(curl, CURLOPT_AUTOREFERER, 1L);
            api->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
            api->easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // in-memory cookies for the client's life
            // Certificates are always checked: chain against the trusted roots, and host name.
            api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
            api->easy_setopt(curl, CURLOPT_WRITEDATA, this);
            api->easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
            api->easy_setopt(curl, CURLOPT_HEADERDATA, this);
            api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
            api->easy_setopt(curl, CURLOPT_XFERINFODATA, this);
            api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            api->easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Impl::OnRequestReady);
            api->easy_setopt(curl, CURLOPT_PREREQDATA, this);
        }
        if (httpsOnly && !url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            errorText = QStringLiteral("Only https addresses are allowed: ") + url;
            return false;
        }
        api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, httpsOnly ? "https" : "http,https");
        api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, httpsOnly ? "https" : "http,https");
        api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
        api->easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
        api->easy_setopt(curl, CURLOPT_USERAGENT, agent.isEmpty() ? nullptr : agent.constData());
        curl_slist* reqHeaders = nullptr;
        if (!accept.isEmpty())
            reqHeaders = api->slist_append(reqHeaders, acceptHeader.constData());
        api->easy_setopt(curl, CURLOPT_HTTPHEADER, reqHeaders);
        api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));  // 0: library default
        if (!caBundle.isEmpty())
            api->easy_setopt(curl, CURLOPT_CAINFO, caBundle.constData());
        appliedCaBundle = caBundle;

        // An empty proxy string also stops curl from using http_proxy of the environment.
        api->easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        api->easy_setopt(curl, CURLOPT_PROXYPORT, proxy.isEmpty() ? 0L : long(qMax(0, proxyPort)));

        api->easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalTimeoutMs));  // 0: none
        // An announced size past the limit fails before the body comes.
        api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
        const CURLcode rc = Run();
        api->easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        api->slist_free_all(reqHeaders);

        long code = 0;
        api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        status = int(code);
        char* eff = nullptr;
        if (api->easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
            finalUrl = QString::fromUtf8(eff);
        char* ct = nullptr;
        if (api->easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
            contentType = QString::fromLatin1(ct);
        char* redirect = nullptr;
        if (api->easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
            location = QString::fromUtf8(redirect);
        if (location.isEmpty()) {
            const QString raw = HeaderValue("Location");
            if (!raw.isEmpty())
                location = QUrl(finalUrl).resolved(QUrl(raw)).toString();
        }

        // A status with a transport failure belongs to an earlier hop, not to an answer.
        answered = rc == CURLE_OK || rc == CURLE_TOO_MANY_REDIRECTS;
        if (rc != CURLE_OK) {
            if (timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
                timedOut = true;
                errorText = QStringLiteral("Time-out: ") + url;
            } else if (cancelled) {
                errorText = QStringLiteral("Cancelled");
            } else if (tooBig || rc == CURLE_FILESIZE_EXCEEDED) {
                errorText = QStringLiteral("Answer too large: ") + url;
            } else {
                errorText = QString::fromUtf8(errbuf[0] ? errbuf : api->easy_strerror(rc));
            }
            // ResponseCode() keeps the last answer's status (a 302 when the hops ran out).
            return false;
        }
        if (status < 200 || status > 299) {
            errorText = QStringLiteral("HTTP/1.1 %1").arg(status);
            return false;
        }
        return true;
    }
};

HttpClient::HttpClient() : d(new Impl) {}

HttpClient::~HttpClient()
{
    if (d->curl)
        d->api->easy_cleanup(d->curl);
    if (d->multi)
        d->api->multi_cleanup(d->multi);
    delete d;
}

bool HttpClient::GetBytes(const QString& url, QByteArray& out)
{
    if (!d->Perform(url))
        return false;
    out = d->body;
    d->body.clear();
    return true;
}

bool HttpClient::GetText(const QString& url, QString& out)
{
    if (!d->Perform(url))
        return false;
    out = DecodeBody(d->body, d->contentType);
    d->body.clear();
    return true;
}

QString HttpClient::GetTextOrThrow(const QString& url)
{
    QString text;
    if (!GetText(url, text))
        throw EHttpError(d->errorText, d->status);
    return text;
}

QByteArray HttpClient::GetBytesOrThrow(const QString& url)
{
    QByteArray bytes;
    if (!GetBytes(url, bytes))
        throw EHttpError(d->errorText, d->status);
    return bytes;
}

void HttpClient::SetHandleRedirects(bool on) { d->followRedirects = on; }
bool HttpClient::HandleRedirects() const { return d->followRedirects; }
void HttpClient::SetHttpsOnly(bool on) { d->httpsOnly = on; }
bool HttpClient::HttpsOnly() const { return d->httpsOnly; }
void HttpClient::SetUserAgent(const QString& agent) { d->userAgent = agent; }
QString HttpClient::UserAgent() const { return d->userAgent; }
void HttpClient::SetAccept(const QString& accept) { d->accept = accept; }
void HttpClient::SetConnectTimeout(int ms) { d->connectTimeoutMs = qMax(0, ms); }
void HttpClient::SetReadTimeout(int ms) { d->readTimeoutMs = qMax(0, ms); }
void HttpClient::SetTotalTimeout(int ms) { d->totalTimeoutMs = qMax(0, ms); }
int HttpClient::TotalTimeout() const { return d->totalTimeoutMs; }
int HttpClient::ConnectTimeout() const { return d->connectTimeoutMs; }
int HttpClient::ReadTimeout() const { return d->readTimeoutMs; }
void HttpClient::SetProxy(const QString& host, int port)
{
    d->proxyHost = host.trimmed();
    d->proxyPort = port;
}
QString HttpClient::ProxyHost() const { return d->proxyHost; }
int HttpClient::ProxyPort() const { return d->proxyPort; }
void HttpClient::SetMaxResponseBytes(qint64 bytes) { d->maxBytes = bytes > 0 ? bytes : kDefaultMaxBytes; }
qint64 HttpClient::MaxResponseBytes() const { return d->maxBytes; }
void HttpClient::SetProgress(ProgressFn fn) { d->progress = std::move(fn); }
void HttpClient::SetCancelFlag(const std::atomic<bool>* flag) { d->cancelFlag = flag; }

int HttpClient::ResponseCode() const { return d->status; }
int HttpClient::ErrorAnswerCode() const
{
    return d->answered && (d->status < 200 || d->status > 299) ? d->status : 0;
}
QString HttpClient::Location() const { return d->location; }
QString HttpClient::FinalUrl() const { return d->finalUrl; }
QByteArray HttpClient::RawHeaders() const { return d->headers; }
QString HttpClient::ContentType() const { return d->contentType; }
QString HttpClient::ErrorText() const { return d->errorText; }

QString HttpClient::WithLibraryError(const QString& sentence)
{
    const QString why = CurlLibrary::LoadError();
    return why.isEmpty() ? sentence : sentence + QLatin1Char('\n') + why;
}
bool HttpClient::TimedOut() const { return d->timedOut; }
bool HttpClient::Cancelled() const { return d->cancelled; }

QString HttpClient::ParamsEncode(const QString& text)
{
    QString out;
    out.reserve(text.size() * 3);
    const QByteArray utf8 = text.toUtf8();
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && IsSafeParamChar(c)) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return out;
}

QString HttpClient::DecodeBody(const QByteArray& body, const QString& contentType)
{
    // A byte order mark says it all.
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
        QStringDecoder bom = QStringDecoder::decoderForHtml(body);
        if (bom.isValid())
            return bom.decode(body);
    }
    // The header's charset first, then the page's <meta>; a name Qt does not know counts as none.
    for (const QString& charset : {CharsetOf(contentType), MetaCharset(body)}) {
        if (charset.isEmpty())
            continue;
        QStringDecoder dec(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
        if (dec.isValid()) {
            QString s = dec.decode(body);
            if (!dec.hasError() || !s.isEmpty())
                return s;
        }
    }
    // Nothing declared: UTF-8 when the bytes are valid UTF-8, else the Cyrillic code page the
    // stores' older pages are written in.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1251("windows-1251", QStringDecoder::Flag::Stateless);
    if (cp1251.isValid())
        return cp1251.decode(body);
    return text;
}
