/*
 * Enters the program through WinMain, passing arguments and exit code through.
 */
#include "Unit_WinMain.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
