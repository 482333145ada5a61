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
}
