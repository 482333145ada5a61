#pragma once
// Window decorations the desktop's window manager honours beyond Qt's flags, and where windows
// open: the place is the frame's, which an X11 window manager reports only once the window is
// on the screen.
class QPoint;
class QWidget;

namespace WindowHints {
// The window gets a title bar without a close box (and no close in the window menu). Qt's
// flags alone leave an X11 window manager free to add one: without any button flag Qt writes
// no function list, which means "all functions".
void NoCloseBox(QWidget* window);
// Moves a window so that its frame's top-left corner is at topLeft, kept on the screen there.
// An explicit position: the window manager does not place the window anew when it opens.
void PlaceAt(QWidget* window, const QPoint& topLeft);
// Centres a window's frame on the owner's window frame, kept on the screen.
void CentreOn(QWidget* window, const QWidget* owner);
// Every showing of the window that names no place of its own centres it on its owner (the
// parent's window; without a parent the modal or active window, else the main window), as a
// dialog opens by default, the first showing too.
void CentreWhenShown(QWidget* window);
}
