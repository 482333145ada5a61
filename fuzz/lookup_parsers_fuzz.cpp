// Arbitrary bytes through the engine's text operations and both Ozon page parsers.
#include "MParserDll.h"
#include "SearchSetup.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

MParserDll& Engine()
{
    static MParserDll* e = [] {
        auto* engine = new MParserDll();
        // Covers named by the input go to a closed local port: refused at once, never the network.
        SEngineProxy p;
        p.m_bUseProxy = true;
        p.m_strProxyHost = QStringLiteral("127.0.0.1");
        p.m_iProxyPort = 1;
        engine->SetProxy(p);
        return engine;
    }();
    return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    MParserDll& e = Engine();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool flag = size > 0 && (data[0] & 1);

    (void)e.StripTags(text, flag);
    (void)e.DecodeHtmlEntities(text);
    (void)e.ExtractNumber(text, flag);

    MVector<QString*> list;
    e.m_OzoneData = MParser_OzoneData();
    e.ParseOzonList(list, text);

    e.m_sHtml = text;
    e.m_sDetailUrl = QStringLiteral("http://www.example/detail/");
    e.ParseOzonBook();
    e.ParseOzonBookNewLayout(text);
    for (MRecord* r : e.m_vResults)
        if (!r || !r->Get(QStringLiteral("url_description")))
            __builtin_trap();
    e.m_vResults.Clear();
    e.m_iFoundCount = 0;
    return 0;
}
