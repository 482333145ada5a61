/*
 * Keeps the installed window callbacks and forwards each call to them; an unset callback makes a
 * call do nothing, and CreateAll then gives null.
 */
#include "shell/AppWindows.h"

namespace AppWindows {
namespace {
Composition g_windows;
}

void Install(const Composition& windows)
{
    g_windows = windows;
}

QWidget* CreateAll()
{
    return g_windows.createAll ? g_windows.createAll() : nullptr;
}

void DestroyAll()
{
    if (g_windows.destroyAll)
        g_windows.destroyAll();
}

void RunBatchByIsbnUnattended()
{
    if (g_windows.runBatchByIsbnUnattended)
        g_windows.runBatchByIsbnUnattended();
}

}
