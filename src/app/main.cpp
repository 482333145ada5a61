/*
 * Installs the program's window catalogue, then hands the run to WinMain.
 */
#include "catalogue/ProgramWindows.h"
#include "shell/Unit_WinMain.h"

int main(int argc, char** argv)
{
    AppWindows::Install(AppWindows::Program::Windows());
    return WinMain(argc, argv);
}
