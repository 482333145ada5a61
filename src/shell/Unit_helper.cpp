/*
 * Text and file helpers: two pass straight to the engine, one finds the first letter, one guards a
 * shell copy or delete, and one appends a store's suffix to its address.
 */
#include "shell/Unit_helper.h"

#include "engine/EngineText.h"
#include "engine/MParserDll.h"
#include "platform/core/Shell.h"
#include "platform/core/SystemSettings.h"

int PosNth(const QString& sub, const QString& text, int start, bool backward, int n)
{
    return EngineText::PosNth(sub, text, start, backward, n);
}

QString NormalizeSpaces(const QString& text)
{
    return EngineText::NormalizeSpaces(text);
}

int FirstLetterPos(const QString& text)
{
    // Returns the 1-based index of the first ASCII letter or character in either fixed range; "12
    // ab" gives 4, and a text with no match gives 0.
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if ((c >= 0x0430 && c <= 0x044F) || (c >= 0x0410 && c <= 0x042F) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return i + 1;
    }
    return 0;
}

bool ShellFileOperation(const QString& source, const QString& destination, int operation)
{
    // The shell request holds each name in a buffer of 262 characters with two closing NULs:
    // a longer name cannot be passed and the operation fails.
    constexpr int kMaxName = 260;
    if (source.isEmpty() || source.size() > kMaxName || destination.size() > kMaxName)
        return false;
    switch (operation) {
    case FO_COPY:
        // Success is a 0 result from the shell call; any other operation code gives false.
        return Shell::CopyFiles(source, destination) == 0;
    case FO_DELETE:
        return Shell::DeleteFiles(source) == 0;
    default:
        return false;
    }
}

void RewriteStoreUrl(QString& url)
{
    url = url.toLower();
    if (!url.startsWith(QLatin1String("http")) && !url.startsWith(QLatin1String("www")))
        return;
    for (int k = 0; k < MParserDll::kStoreCount; ++k) {
        const MParserDll::SStoreDescriptor& store = MParserDll::Store(MParserDll::EStore(k));
        const QString host = MParserDll::StoreHost(store.store).toLower();
        if (host.isEmpty())
            continue;
        if (!url.contains('.' + host) && !url.contains('/' + host))
            continue;
        if (store.oldSite) {
            url.replace("www." + host, "old." + host);
            url.replace("//" + host, "//old." + host);
        }
        url += SystemSettings::Get(store.suffixSetting);
        return;
    }
}
