// Arbitrary bytes through the engine's text operations and every store's page parsers.
#include "engine/EngineText.h"
#include "engine/MParserDll.h"
#include "engine/SearchSetup.h"
#include "platform/core/SystemSettings.h"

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
        // The StoreB list names its host in the heading: the fixture pages of the corpus write
        // "{HOST}" there.
        SystemSettings::Set(SystemSetting::StoreHostStoreB, QStringLiteral("{HOST}"));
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
    (void)EngineText::PosNth(text.left(3), text, size > 1 ? data[1] : 1, flag, size > 2 ? data[2] % 4 : 0);

    // Each list parser on a fresh paging state, then on the state the parse left (a later page).
    e.m_OzoneData = MParser_OzoneData();
    e.m_StoreBData = MParser_StoreBData();
    e.m_StoreZData = MParser_StoreZData();
    e.m_YakabooData = MParser_YakabooData();
    for (int round = 0; round < 2; ++round) {
        MVector<QString*> list;
        e.ParseOzonList(list, text);
        e.ParseStoreBList(list, text);
        e.ParseStoreZList(list, text);
        e.ParseYakabooList(list, text);
        for (const QString* s : list)
            if (!s || s->isEmpty())
                __builtin_trap();
    }

    e.m_sHtml = text;
    e.m_sDetailUrl = QStringLiteral("http://www.example/detail/");
    e.ParseOzonBook();
    e.ParseOzonBookNewLayout(text);
    e.ParseStoreBBook();
    e.ParseStoreZBook();
    e.ParseYakabooBook();
    for (MRecord* r : e.m_vResults)
        if (!r || !r->Get(QStringLiteral("url_description")))
            __builtin_trap();
    e.m_vResults.Clear();
    e.m_iFoundCount = 0;
    return 0;
}
