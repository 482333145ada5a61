#pragma once
class QWidget;

// The program's windows, made by the window units; the start-up only calls these, so the shell
// knows no catalogue or lookup window class.
namespace AppWindows {
// Creates the main window (after the data module); the other windows are made on first use.
// Returns the main window.
QWidget* CreateAll();
// Destroys the windows in the reverse order of their creation, the main window last.
void DestroyAll();
// The batch by ISBN over every candidate, without asking.
void RunBatchByIsbnUnattended();

// The window unit's own functions behind the three above: the program hands them over before
// the start-up runs, so that the shell links without the windows.
struct Composition
{
    QWidget* (*createAll)() = nullptr;
    void (*destroyAll)() = nullptr;
    void (*runBatchByIsbnUnattended)() = nullptr;
};
void Install(const Composition& windows);
}
