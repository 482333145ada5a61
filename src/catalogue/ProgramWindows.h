#pragma once
// The composition of all the program's windows (AppWindows.cpp); main hands it to the start-up.
#include "shell/AppWindows.h"

namespace AppWindows::Program {
QWidget* CreateAll();
void DestroyAll();
void RunBatchByIsbnUnattended();
inline Composition Windows()
{
    return {&CreateAll, &DestroyAll, &RunBatchByIsbnUnattended};
}
}
