#pragma once
class QWidget;

// The program's windows, made by the window units; the start-up only calls these, so the shell
// knows no catalogue or lookup window class.
namespace AppWindows {
// Creates the main window and then the windows made at start, in that order (the dialogs read
// shared state from the main window). Returns the main window.
QWidget* CreateAll();
// Destroys them in the reverse order of their creation, the main window last.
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
