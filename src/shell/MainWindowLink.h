#pragma once
#include <QString>
#include <functional>

class QWidget;

// What the shell's own windows and workers need of the main window, set by the main window
// while it exists (the shell knows no catalogue window).
namespace MainWindowLink {
void Register(QWidget* window, std::function<void(const QString&)> showStatusText);
void Unregister(QWidget* window);
// The main window, or null before it is made and after it is gone.
QWidget* Window();
// The text in the main window's status bar; nothing without a main window.
void ShowStatusText(const QString& text);
}
