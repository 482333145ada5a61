#include "ProgramWindows.h"
#include "Unit_WinMain.h"

int main(int argc, char** argv)
{
    AppWindows::Install(AppWindows::Program::Windows());
    return WinMain(argc, argv);
}
