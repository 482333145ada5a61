#pragma once
// A fixture Ozon store on the loopback server: result pages, product pages of both layouts,
// covers. The store host setting points the engine at it.
#include "platform/core/HttpClient.h"
#include "platform/core/Jpeg.h"
#include "engine/MParserDll.h"
#include "platform/core/SystemSettings.h"
#include "TestServer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace fixture {

// A fixture file; its line ends become CR LF as the store sends them.
inline QByteArray Load(const QString& name)
{
    // Beside this header, so that the benchmarks find them too. The source folder comes first:
    // with ccache's base folder __FILE__ is relative to the build folder, not to the test's.
#ifdef SHELFORA_SOURCE_DIR
    const QString dir = QStringLiteral(SHELFORA_SOURCE_DIR "/tests/engine");
#else
    const QString dir = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath();
#endif
    QFile f(dir + QStringLiteral("/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray b = f.readAll();
    b.replace("\r\n", "\n");
    b.replace("\n", "\r\n");
    return b;
}

inline QByteArray Fill(QByteArray text, const std::map<QByteArray, QByteArray>& values)
{
    for (const auto& kv : values)
        text.replace("{" + kv.first + "}", kv.second);
    return text;
}

// A small real JPEG, made with the platform encoder.
inline QByteArray MakeJpeg(int w = 16, int h = 12)
{
    Jpeg::RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = static_cast<unsigned char>((i * 37) & 0xFF);
    return Jpeg::Encode(img, 85);
}

class Store
{
public:
    explicit Store(int latencyMs = 0)
    {
        TestServer::Options o;
        o.latencyMs = latencyMs;
        server = std::make_unique<TestServer>(o);
        host = QStringLiteral("localhost:") + QString::number(server->Port());
        SystemSettings::Set(SystemSetting::StoreHostOzon, host);
    }

    QString Key() const { return QStringLiteral("http://") + host; }
    QString Base() const { return QStringLiteral("http://www.") + host; }
    static QString SearchKey(const QString& query)
    {
        return QStringLiteral("/?context=search&text=") + HttpClient::ParamsEncode(query);
    }
    static QString PageKey(const QString& query, int p) { return SearchKey(query) + QStringLiteral("&page=") + QString::number(p); }
    static QString BookKey(int id) { return QStringLiteral("/context/detail/id/%1/").arg(id); }

    // A result list: page p holds the ids of pages[p].
    void AddSearch(const QString& query, int total, int perPage, const std::vector<std::vector<int>>& pages)
    {
        for (size_t p = 0; p < pages.size(); ++p) {
            QByteArray items;
            for (int id : pages[p])
                items += Fill(Load(QStringLiteral("ozon_list_item.html")), {{"ID", QByteArray::number(id)}, {"HOST", host.toUtf8()}});
            const QByteArray page = Fill(Load(QStringLiteral("ozon_list.html")),
                                         {{"TOTAL", QByteArray::number(total)}, {"PERPAGE", QByteArray::number(perPage)}, {"ITEMS", items}});
            server->AddPage(p == 0 ? SearchKey(query) : PageKey(query, int(p)), page);
        }
    }

    QByteArray BookPage(int id, bool newLayout, const QString& title) const
    {
        return Fill(Load(newLayout ? QStringLiteral("ozon_book_new.html") : QStringLiteral("ozon_book_old.html")),
                    {{"TITLE", title.toUtf8()}, {"HOST", host.toUtf8()}, {"COVER", QByteArray::number(id) + ".jpg"}});
    }

    // A product page with its JPEG cover (the newer layout asks for the c300 picture).
    void AddBook(int id, bool newLayout = false, const QString& title = QString())
    {
        const QString t = title.isEmpty() ? QStringLiteral("Книга %1").arg(id) : title;
        server->AddPage(BookKey(id), BookPage(id, newLayout, t));
        server->AddPage(CoverKey(id, newLayout), jpeg, "image/jpeg");
    }
    // The bestseller list page: "tilesTotalCount" says `count`, the links point to `ids`.
    static QString BestSellersKey() { return QStringLiteral("/context/best_books/"); }
    void AddBestSellers(int count, const std::vector<int>& ids)
    {
        QByteArray items;
        for (int id : ids)
            items += Fill(Load(QStringLiteral("ozon_list_item.html")), {{"ID", QByteArray::number(id)}, {"HOST", host.toUtf8()}});
        server->AddPage(BestSellersKey(), Fill(Load(QStringLiteral("ozon_list.html")),
                                               {{"TOTAL", QByteArray::number(count)}, {"PERPAGE", "36"}, {"ITEMS", items}}));
    }

    static QString CoverKey(int id, bool newLayout)
    {
        return (newLayout ? QStringLiteral("/multimedia/c300/") : QStringLiteral("/multimedia/")) + QString::number(id) + ".jpg";
    }

    std::unique_ptr<TestServer> server;
    QString host;
    QByteArray jpeg = MakeJpeg();
};

// One enabled source per key given.
inline void SetSources(SWebSourceSearchSetup& setup, const std::vector<std::pair<QString, int>>& sources, int maxResults = 3)
{
    setup.m_vSources.Clear();
    for (const auto& s : sources) {
        auto* src = new SBookSourceUrl;
        src->m_sUrl = s.first;
        src->m_iEnabled = s.second;
        setup.m_vSources.push_back(src);
    }
    setup.m_iMaxResults = maxResults;
}

inline QString Text(const MRecord& r, const char* key)
{
    const QVariant* v = r.Get(QString::fromLatin1(key));
    return v ? v->toString() : QString();
}
inline bool Has(const MRecord& r, const char* key) { return r.Get(QString::fromLatin1(key)) != nullptr; }

}  // namespace fixture
