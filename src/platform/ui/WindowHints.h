#pragma once
// Window decorations the desktop's window manager honours beyond Qt's flags.
class QWidget;

namespace WindowHints {
// The window gets a title bar without a close box (and no close in the window menu). Qt's
// flags alone leave an X11 window manager free to add one: without any button flag Qt writes
// no function list, which means "all functions".
void NoCloseBox(QWidget* window);
}
