/*
 * Builds the attribute kinds once, on the first call, from the book field kinds that have a
 * caption, and finds a kind's caption by a linear scan of that list, returning the first match.
 */
#include "catalogue/AttrKinds.h"

#include "ops/BookFieldKinds.h"

const std::vector<SAttrKind>& AttrKinds()
{
    // The kinds with a caption, in the order of their codes.
    static const std::vector<SAttrKind> kinds = [] {
        std::vector<SAttrKind> list;
        for (const SBookFieldKind& k : BookFieldKinds())
            if (!k.caption.isEmpty())
                list.push_back({k.caption, int(k.code), k.sqlType});
        return list;
    }();
    return kinds;
}

QString AttrKindCaption(int code)
{
    for (const SAttrKind& k : AttrKinds())
        if (k.code == code)
            return k.caption;
    return QString();
}
