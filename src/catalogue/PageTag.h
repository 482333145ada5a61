#pragma once
// The three grid pages of the main window, as the pages, their buttons' Tag and the hosts' calls
// name them.
#include "platform/core/Errors.h"

#include <QString>

enum EPageTag : int { ptBooks = 0, ptHistory = 1, ptReaders = 2 };

// A value that names no page (a number cast to EPageTag) is refused: the command acts on no page
// rather than on another one.
[[noreturn]] inline void RefuseUnknownPage(int tag)
{
    throw EPlatformError(QStringLiteral("Неизвестная страница каталога (номер %1): команда не выполнена.").arg(tag));
}

// The page a number read back from a widget (a button's Tag) names; any other number is refused.
inline EPageTag PageTagOf(int tag)
{
    const auto page = static_cast<EPageTag>(tag);
    switch (page) {
    case ptBooks:
    case ptHistory:
    case ptReaders:
        return page;
    }
    RefuseUnknownPage(tag);
}
