#pragma once
// Fixture StoreB, StoreZ and Yakaboo stores on loopback servers of their own (StoreB and StoreZ
// over HTTPS with the test CA): result pages, product pages, covers. Each points its host
// setting at its server, so the four stores have four different keys.
#include "FixtureStore.h"

#include <QDir>
#include <QTemporaryDir>

namespace fixture {

// Adds a server's CA to the bundle the engine trusts (one bundle for every HTTPS fixture; a new
// file each time, so that no client keeps a store it read before).
inline void TrustTestCa(const QString& caFile)
{
    static QTemporaryDir dir;
    static QByteArray pem;
    static int n = 0;
    QFile in(caFile);
    if (in.open(QIODevice::ReadOnly))
        pem += in.readAll();
    const QString path = dir.path() + QStringLiteral("/ca%1.pem").arg(++n);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(pem);
    SystemSettings::Set(SystemSetting::CaBundle, path);
}

// What the three stores share: a server, a host setting, fixture pages with {…} fields.
class OtherStore
{
public:
    OtherStore(MParserDll::EStore store, const char* prefix, bool https, int latencyMs)
        : store(store), prefix(QString::fromLatin1(prefix))
    {
        TestServer::Options o;
        o.https = https;
        o.latencyMs = latencyMs;
        server = std::make_unique<TestServer>(o);
        host = QStringLiteral("localhost:") + QString::number(server->Port());
        SystemSettings::Set(MParserDll::Store(store).hostSetting, host);
        if (https)
            TrustTestCa(server->CaFile());
    }
    virtual ~OtherStore() = default;

    QString Key() const { return QStringLiteral("http://") + host; }
    QString Base() const { return MParserDll::RequestBase(store); }

    // Path and query of the first result page (p = 1) or of page p, as the server sees them.
    virtual QString SearchKey(const QString& query, bool isbn, int p = 1) const = 0;
    virtual QString BookKey(int id) const = 0;
    QString BookUrl(int id) const { return Base() + BookKey(id); }
    static QString CoverKey(int id) { return QStringLiteral("/covers/%1.jpg").arg(id); }

    QByteArray Page(const char* what, std::map<QByteArray, QByteArray> values) const
    {
        values["HOST"] = host.toUtf8();
        values["BASE"] = Base().toUtf8();
        return Fill(Load(prefix + QString::fromLatin1(what) + QStringLiteral(".html")), values);
    }

    // A result list over several pages: page p (from 1) holds the ids of pages[p - 1].
    void AddSearch(const QString& query, bool isbn, int total, const std::vector<std::vector<int>>& pages)
    {
        for (size_t p = 0; p < pages.size(); ++p)
            server->AddPage(SearchKey(query, isbn, int(p) + 1), ListPage(total, pages[p]));
    }
    QByteArray ListPage(int total, const std::vector<int>& ids) const
    {
        QByteArray items;
        for (int id : ids)
            items += Page("_list_item", {{"ID", QByteArray::number(id)}});
        return Page("_list", {{"TOTAL", QByteArray::number(total)}, {"ITEMS", items}});
    }
    QByteArray BookPage(int id, const QString& title) const
    {
        return Page("_book", {{"ID", QByteArray::number(id)}, {"TITLE", title.toUtf8()},
                              {"COVER", (Base() + CoverKey(id)).toUtf8()}});
    }
    // A product page with its JPEG cover.
    void AddBook(int id, const QString& title = QString())
    {
        server->AddPage(BookKey(id), BookPage(id, title.isEmpty() ? DefaultTitle(id) : title));
        server->AddPage(CoverKey(id), jpeg, "image/jpeg");
    }
    QString DefaultTitle(int id) const { return prefix + QStringLiteral(" %1").arg(id); }

    MParserDll::EStore store;
    QString prefix;
    std::unique_ptr<TestServer> server;
    QString host;
    QByteArray jpeg = MakeJpeg();
};

class StoreBStore : public OtherStore
{
public:
    explicit StoreBStore(int latencyMs = 0) : OtherStore(MParserDll::kStoreStoreB, "storeb", true, latencyMs) {}
    QString SearchKey(const QString& query, bool isbn, int p = 1) const override
    {
        const QString q = HttpClient::ParamsEncode(query);
        QString k = isbn ? QStringLiteral("/search.php?s[scope]=everywhere&s[isbn]=") + q
                               + QStringLiteral("&s[presence]=all&s[exact]=Y&x=0&y=0&s[go]=1&passing=1")
                         : QStringLiteral("/search.php?s[query]=") + q + QStringLiteral("&x=0&y=0&s[go]=1&s[type_of_addon]=books");
        return p == 1 ? k : k + QStringLiteral("&page=") + QString::number(p);
    }
    QString BookKey(int id) const override { return QStringLiteral("/product/%1/").arg(id); }
};

class StoreZStore : public OtherStore
{
public:
    explicit StoreZStore(int latencyMs = 0) : OtherStore(MParserDll::kStoreStoreZ, "storez", true, latencyMs) {}
    QString SearchKey(const QString& query, bool isbn, int p = 1) const override
    {
        const QString q = HttpClient::ParamsEncode(query);
        QString k = isbn ? QStringLiteral("/search/?c=1101523&q=") + q : QStringLiteral("/search/?q=") + q;
        return p == 1 ? k : k + QStringLiteral("&page=") + QString::number(p);
    }
    QString BookKey(int id) const override { return QStringLiteral("/product/%1/").arg(id); }
};

class YakabooStore : public OtherStore
{
public:
    explicit YakabooStore(int latencyMs = 0) : OtherStore(MParserDll::kStoreYakaboo, "yakaboo", false, latencyMs) {}
    QString SearchKey(const QString& query, bool isbn, int p = 1) const override
    {
        const QString cat = isbn ? QStringLiteral("4723") : QString();
        const QString q = HttpClient::ParamsEncode(query);
        if (p == 1)
            return QStringLiteral("/search/?cat=") + cat + QStringLiteral("&q=") + q;
        return QStringLiteral("/search/?cat=") + cat + QStringLiteral("&p=") + QString::number(p) + QStringLiteral("&q=") + q;
    }
    QString BookKey(int id) const override { return QStringLiteral("/ru/book-%1.html").arg(id); }
};

}  // namespace fixture
