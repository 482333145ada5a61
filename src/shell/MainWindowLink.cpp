/*
 * Keeps the registered main window in a QPointer, so Window reads null once that widget is
 * destroyed, together with its status-text callback; Unregister clears both only for the window
 * that registered.
 */
#include "shell/MainWindowLink.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> g_window;
std::function<void(const QString&)> g_showStatusText;
}

namespace MainWindowLink {

void Register(QWidget* window, std::function<void(const QString&)> showStatusText)
{
    g_window = window;
    g_showStatusText = std::move(showStatusText);
}

void Unregister(QWidget* window)
{
    if (g_window != window)
        return;
    g_window = nullptr;
    g_showStatusText = nullptr;
}

QWidget* Window()
{
    return g_window;
}

void ShowStatusText(const QString& text)
{
    if (g_window && g_showStatusText)
        g_showStatusText(text);
}

}
