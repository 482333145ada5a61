#include "TestServer.h"

// A small HTTP/1.1 server of our own over sockets and OpenSSL: one thread accepts, one
// thread per connection answers (keep-alive), so latencies of parallel clients overlap.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <list>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A route-table entry: a stored response, or a handler whose result replaces it when one is set;
// hits counts the requests this entry answered since the last ClearLog.
struct Route {
    TestServer::Response response;
    TestServer::Handler handler;
    int hits = 0;
};

// Gives the phrase for the status line; codes not listed, such as 418, get the word Status.
const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Builds one X509v3 extension from OpenSSL config text and appends it to cert. The issuer is set
// in the context so that "keyid:always" can take the issuer's subject key identifier. Returns
// false if the text does not parse or the extension is not added.
bool AddExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Fills in an unsigned v3 certificate for key, valid from one hour back to 30 days ahead. The
// issuer name is the issuer's subject name, or the certificate's own name when issuer is null
// (self-signed). Extensions and X509_sign are left to the caller.
X509* MakeCert(EVP_PKEY* key, EVP_PKEY* signKey, X509* issuer, const char* cn, long serial)
{
    X509* cert = X509_new();
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Shelfora tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    (void)signKey;
    return cert;
}

}

// Scans the headers in the order they were received, so with a repeated name the first one wins. A
// missing header gives an empty array, the same as an empty value.
QByteArray TestServer::Request::Header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

struct TestServer::Impl {
    Options options;
    int listenFd = -1;
    // Writing one byte to wakePipe[1] makes AcceptLoop's poll return, so it sees the stop.
    int wakePipe[2] = {-1, -1};
    int port = 0;
    std::thread acceptThread;
    // running makes Stop run only once; once stopping is set, it ends every loop and every Pause.
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};

    SSL_CTX* sslCtx = nullptr;
    QTemporaryDir certDir;
    QString caFile;

    mutable std::mutex mutex;  // routes, log, latency, connections
    std::condition_variable stopCv;
    QMap<QString, Route> routes;
    QStringList log;
    int latencyMs = 0;
    // Sockets of live connections, kept so Stop can shut them down and unblock their reads.
    std::set<int> openFds;
    // Connection threads are joined only in Stop, so finished ones stay in this list until then.
    std::list<std::thread> connThreads;

    // Sleeps, but wakes at once when the server stops.
    void Pause(int ms)
    {
        if (ms <= 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        // The stopping predicate lets Stop's notify_all end the sleep early; a spurious wake
        // re-checks it and goes back to waiting.
        stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    // Makes fresh P-256 keys for a CA and a server and signs both certificates with the CA key.
    // Only the CA certificate is written out, for clients; the server certificate and key go into
    // sslCtx. The local objects are freed at the end because SSL_CTX_use_* take their own
    // references.
    bool MakeTls()
    {
        EVP_PKEY* caKey = EVP_EC_gen("P-256");
        EVP_PKEY* srvKey = EVP_EC_gen("P-256");
        if (!caKey || !srvKey)
            return false;
        X509* ca = MakeCert(caKey, caKey, nullptr, "Shelfora Test CA", 1);
        AddExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExt(ca, ca, NID_subject_key_identifier, "hash");
        X509_sign(ca, caKey, EVP_sha256());

        QStringList hosts = options.certHosts;
        if (hosts.isEmpty())
            hosts = {QStringLiteral("localhost"), QStringLiteral("www.localhost"), QStringLiteral("127.0.0.1")};
        QStringList san;
        for (const QString& h : hosts)
        {
            in_addr a4;
            in6_addr a6;
            const QByteArray hb = h.toLatin1();
            const bool ip = inet_pton(AF_INET, hb.constData(), &a4) == 1 || inet_pton(AF_INET6, hb.constData(), &a6) == 1;
            san << (ip ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + h;
        }
        // The first host becomes the subject CN; with the default list that is localhost.
        X509* srv = MakeCert(srvKey, caKey, ca, hosts.first().toLatin1().constData(), 2);
        AddExt(srv, ca, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(srv, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExt(srv, ca, NID_ext_key_usage, "serverAuth");
        AddExt(srv, ca, NID_subject_key_identifier, "hash");
        AddExt(srv, ca, NID_authority_key_identifier, "keyid:always");
        AddExt(srv, ca, NID_subject_alt_name, san.join(',').toLatin1().constData());
        X509_sign(srv, caKey, EVP_sha256());

        // certDir is a QTemporaryDir, so the CA file is removed when Impl is destroyed.
        bool ok = certDir.isValid();
        if (ok) {
            caFile = certDir.filePath(QStringLiteral("test-ca.pem"));
            FILE* f = fopen(QFile::encodeName(caFile).constData(), "wb");
            ok = f && PEM_write_X509(f, ca) == 1;
            if (f)
                fclose(f);
        }
        if (ok) {
            sslCtx = SSL_CTX_new(TLS_server_method());
            // check_private_key confirms that the key matches the certificate loaded just before
            // it.
            ok = sslCtx && SSL_CTX_use_certificate(sslCtx, srv) == 1
                 && SSL_CTX_use_PrivateKey(sslCtx, srvKey) == 1
                 && SSL_CTX_check_private_key(sslCtx) == 1;
        }
        X509_free(srv);
        X509_free(ca);
        EVP_PKEY_free(srvKey);
        EVP_PKEY_free(caKey);
        return ok;
    }

    bool Start()
    {
        signal(SIGPIPE, SIG_IGN);  // a client that hung up must not end the test process
        if (options.https && !MakeTls())
            return false;
        // No lock is needed here because no other thread exists yet.
        latencyMs = options.latencyMs;
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0)
            return false;
        int one = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below.
        addr.sin_port = 0;
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd, 64) != 0)
            return false;
        socklen_t len = sizeof addr;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // If this fails, running is still false, so the constructor's Stop does nothing and ~Impl
        // closes the socket.
        if (pipe2(wakePipe, O_CLOEXEC) != 0)
            return false;
        running = true;
        acceptThread = std::thread([this] { AcceptLoop(); });
        return true;
    }

    void AcceptLoop()
    {
        while (!stopping) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                // A signal that interrupts poll is retried; any other poll error ends accepting.
                if (errno == EINTR)
                    continue;
                break;
            }
            // A stop request wins over a connection that is waiting at the same time.
            if (stopping || (fds[1].revents & POLLIN))
                break;
            if (!(fds[0].revents & POLLIN))
                continue;
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // This stopping check runs under the same mutex as Stop's socket shutdown. Either Stop
            // finds this fd in openFds, or this loop sees stopping and closes the fd itself, so no
            // connection escapes the shutdown.
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                close(fd);
                break;
            }
            openFds.insert(fd);
            connThreads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // One connection: plain or TLS, requests one after another.
    void Serve(int fd)
    {
        SSL* ssl = nullptr;
        // The TLS handshake runs on the connection's own thread, so a slow one holds up only
        // itself; a failed handshake closes the socket.
        if (sslCtx) {
            ssl = SSL_new(sslCtx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                Close(fd);
                return;
            }
        }
        // Returns the bytes read, 0 when the peer closed, or a negative value on error; a plain
        // recv interrupted by a signal is retried.
        auto readSome = [&](char* buf, int n) -> int {
            if (ssl)
                return SSL_read(ssl, buf, n);
            for (;;) {
                const ssize_t r = recv(fd, buf, size_t(n), 0);
                if (r < 0 && errno == EINTR)
                    continue;
                return int(r);
            }
        };
        // Loops over partial writes. MSG_NOSIGNAL stops a plain socket whose peer hung up from
        // raising SIGPIPE, and any result of zero or less gives up.
        auto writeAll = [&](const QByteArray& data) -> bool {
            qsizetype done = 0;
            while (done < data.size()) {
                const int n = ssl ? SSL_write(ssl, data.constData() + done, int(data.size() - done))
                                  : int(send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL));
                if (n <= 0)
                    return false;
                done += n;
            }
            return true;
        };

        // buffer keeps any bytes past the current request, such as a pipelined next request, from
        // one loop pass to the next.
        QByteArray buffer;
        char chunk[16384];
        while (!stopping) {
            qsizetype headerEnd;
            // Reads until a blank line ends the headers; more than 1 MiB without one drops the
            // connection.
            while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0) {
                if (buffer.size() > 1024 * 1024)
                    goto done;
                const int n = readSome(chunk, sizeof chunk);
                if (n <= 0)
                    goto done;
                buffer.append(chunk, n);
            }
            {
                // Splitting on LF leaves each CR in place; trimmed() removes it later.
                const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
                buffer.remove(0, headerEnd + 4);
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                // The request line needs method, target and version, e.g. "GET /a?b=1 HTTP/1.1";
                // anything shorter closes the connection.
                if (first.size() < 3)
                    goto done;
                Request req;
                req.method = QString::fromLatin1(first[0]);
                const QByteArray target = first[1];
                // For the target /a?b=1, path is /a and query is b=1; only the first '?' splits.
                const qsizetype q = target.indexOf('?');
                req.path = QString::fromLatin1(q < 0 ? target : target.left(q));
                req.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
                // HTTP/1.0 defaults to close and anything else to keep-alive; a later Connection
                // header overrides either one.
                bool keepAlive = first[2].trimmed() != "HTTP/1.0";
                qsizetype contentLength = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const QByteArray& line = lines[i];
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    const QByteArray name = line.left(colon).trimmed();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    req.headers.emplace_back(name, value);
                    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                        contentLength = value.toLongLong();
                    if (name.compare("Connection", Qt::CaseInsensitive) == 0)
                        keepAlive = value.compare("close", Qt::CaseInsensitive) != 0;
                }
                if (contentLength < 0 || contentLength > 64 * 1024 * 1024)
                    goto done;
                while (buffer.size() < contentLength) {
                    const int n = readSome(chunk, sizeof chunk);
                    if (n <= 0)
                        goto done;
                    buffer.append(chunk, n);
                }
                // Bytes past Content-Length stay in buffer for the next request.
                req.body = buffer.left(contentLength);
                buffer.remove(0, contentLength);

                const Response resp = Answer(req);
                // A body without a length, or one cut short, ends with the connection.
                const bool closeAfter = resp.noContentLength || resp.dropAfterBytes >= 0;
                if (closeAfter)
                    keepAlive = false;
                // For example, status 404 gives the line "HTTP/1.1 404 Not Found".
                QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + Reason(resp.status) + "\r\n";
                if (!resp.contentType.isEmpty())
                    out += "Content-Type: " + resp.contentType + "\r\n";
                // The length counts the whole body, even for HEAD or when dropAfterBytes cuts it
                // short, so the client gets less than was announced.
                if (!resp.noContentLength)
                    out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
                for (const auto& h : resp.headers)
                    out += h.first + ": " + h.second + "\r\n";
                out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
                out += "\r\n";
                if (resp.lineGapMs > 0) {
                    // A slow server: one header line at a time.
                    qsizetype from = 0;
                    // Each pass sends one line with its LF, then pauses; the closing blank line
                    // counts as a line, so a pause follows it too.
                    for (qsizetype nl; (nl = out.indexOf('\n', from)) >= 0; from = nl + 1) {
                        if (stopping || !writeAll(out.mid(from, nl + 1 - from)))
                            goto done;
                        Pause(resp.lineGapMs);
                    }
                    // Every byte of out ended in a newline, so this empties it and leaves only the
                    // body to send.
                    out.remove(0, from);
                }
                QByteArray body = req.method != QLatin1String("HEAD") ? resp.body : QByteArray();
                if (resp.dropAfterBytes >= 0)
                    body.truncate(qsizetype(qMin<qint64>(resp.dropAfterBytes, body.size())));
                // There is a pause before every piece, the first included: 10 bytes with
                // trickleBytes 4 go out as 4, 4 and 2, after three pauses.
                if (resp.trickleBytes > 0) {
                    if (stopping || !writeAll(out))
                        goto done;
                    for (qsizetype pos = 0; pos < body.size(); pos += resp.trickleBytes) {
                        Pause(resp.trickleDelayMs);
                        if (stopping || !writeAll(body.mid(pos, resp.trickleBytes)))
                            goto done;
                    }
                    if (!keepAlive)
                        goto done;
                    // Goes on to read the next request on the kept connection.
                    continue;
                }
                out += body;
                if (stopping || !writeAll(out) || !keepAlive)
                    goto done;
            }
        }
    // Every exit, including a bad parse and Stop, runs the TLS shutdown and removes the socket
    // from openFds.
    done:
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        Close(fd);
    }

    // The fd is erased before it is closed, so Stop never shuts down a number the kernel has
    // already handed to another file.
    void Close(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            openFds.erase(fd);
        }
        close(fd);
    }

    // Logs the request and looks up its route under the lock. All waiting and the handler call
    // happen outside the lock, so other connections and the test thread are not held up.
    Response Answer(const Request& req)
    {
        Handler handler;
        Response resp;
        bool found = false;
        int latency = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The exact key wins: /a?b=1 is looked up first as /a?b=1, then as /a.
            const QString full = req.query.isEmpty() ? req.path : req.path + '?' + req.query;
            log << full;
            latency = latencyMs;
            auto it = routes.find(full);
            if (it == routes.end())
                it = routes.find(req.path);
            if (it != routes.end()) {
                found = true;
                ++it->hits;
                // These are copies, so a route changed or removed meanwhile does not affect this
                // answer.
                handler = it->handler;
                resp = it->response;
            }
        }
        Pause(latency);
        // An unknown path gets a 404 page. The global latency above still applies, but no
        // per-route delay does.
        if (!found) {
            resp = Response();
            resp.status = 404;
            resp.body = "<html><body>Not found</body></html>";
            return resp;
        }
        // The handler's Response replaces the stored one, its delayMs included; an exception from
        // the handler becomes a 500.
        if (handler) {
            try {
                resp = handler(req);
            } catch (...) {
                resp = Response();
                resp.status = 500;
                resp.body = "handler failed";
            }
        }
        // This delay comes after the latency: latency 50 plus delayMs 200 holds the answer for
        // about 250 ms.
        Pause(resp.delayMs);
        return resp;
    }

    // Only the first call does any work. It joins the accept thread before taking the thread list,
    // so no new connection thread can be added afterwards. It joins those threads outside the lock
    // because each exiting thread locks the mutex in Close.
    void Stop()
    {
        if (!running.exchange(false))
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            for (int fd : openFds)
                shutdown(fd, SHUT_RDWR);  // wakes connection threads blocked in a read
        }
        stopCv.notify_all();
        if (wakePipe[1] >= 0) {
            const char c = 'x';
            (void)!write(wakePipe[1], &c, 1);
        }
        if (acceptThread.joinable())
            acceptThread.join();
        std::list<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.swap(connThreads);
        }
        for (std::thread& t : threads)
            t.join();
    }

    // Stop runs first, so no thread is still using the descriptors or the SSL_CTX freed below.
    ~Impl()
    {
        Stop();
        if (listenFd >= 0)
            close(listenFd);
        for (int fd : wakePipe)
            if (fd >= 0)
                close(fd);
        if (sslCtx)
            SSL_CTX_free(sslCtx);
    }
};

TestServer::TestServer() : TestServer(Options()) {}

// A failed Start leaves IsRunning false, which tests can check.
TestServer::TestServer(const Options& options) : d(std::make_unique<Impl>())
{
    d->options = options;
    if (!d->Start())
        d->Stop();
}

// Stops the server before the unique_ptr destroys Impl; the Stop in ~Impl then returns at once.
TestServer::~TestServer()
{
    d->Stop();
}

bool TestServer::IsRunning() const { return d->running; }
int TestServer::Port() const { return d->port; }
bool TestServer::Https() const { return d->options.https; }
QString TestServer::BaseUrl() const { return BaseUrl(QStringLiteral("127.0.0.1")); }
QString TestServer::BaseUrl(const QString& host) const
{
    return (d->options.https ? QStringLiteral("https://") : QStringLiteral("http://")) + host + ':' + QString::number(d->port);
}
QString TestServer::CaFile() const { return d->caFile; }

// Replacing a route keeps its hit count and clears any handler, so the stored response is used
// again.
void TestServer::AddRoute(const QString& key, const Response& response)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Route& r = d->routes[key];
    r.response = response;
    r.handler = nullptr;
}

void TestServer::AddPage(const QString& key, const QByteArray& body, const QByteArray& contentType, int status)
{
    Response r;
    r.body = body;
    r.contentType = contentType;
    r.status = status;
    AddRoute(key, r);
}

void TestServer::AddRedirect(const QString& key, const QString& location, int status)
{
    Response r;
    r.status = status;
    r.body = "<html><body>Moved</body></html>";
    r.headers.emplace_back("Location", location.toUtf8());
    AddRoute(key, r);
}

// Sets only the handler. A new key also gets a default response, and an existing route keeps its
// response and hit count.
void TestServer::AddHandler(const QString& key, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Route& r = d->routes[key];
    r.handler = std::move(handler);
}

void TestServer::AddSlowRoute(const QString& key, int sleepMs, const QByteArray& body)
{
    Response r;
    r.body = body;
    r.delayMs = sleepMs;
    AddRoute(key, r);
}

// The hit count goes with the route, so Hits returns 0 for the key afterwards.
void TestServer::RemoveRoute(const QString& key)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->routes.remove(key);
}

void TestServer::SetLatency(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->latencyMs = ms;
}

// Gives 0 for a key never added. A request counts under the key that matched it: /a?b=1 counts
// under /a only when there is no /a?b=1 route.
int TestServer::Hits(const QString& key) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->routes.constFind(key);
    return it == d->routes.constEnd() ? 0 : it->hits;
}

QStringList TestServer::RequestLog() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log;
}

int TestServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->log.size());
}

// Routes stay in place; only the log and the counters are reset.
void TestServer::ClearLog()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
    for (Route& r : d->routes)
        r.hits = 0;
}

void TestServer::Stop()
{
    d->Stop();
}
