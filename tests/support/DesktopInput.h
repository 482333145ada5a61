#pragma once
// Input the way the desktop delivers it: to the top-level window, which routes it as Qt does for a
// real mouse and keyboard (the widget under the pointer, the open popup, the focused widget) and
// makes the context-menu event of a right press.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace DesktopInput {

inline void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button)
{
    QWidget* top = target->window();
    QWindow* w = top->windowHandle();
    const QPoint local = target->mapTo(top, pos);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, local, top->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A right press and release at pos of target; a menu the press opened is closed before the release.
inline void RightClick(QWidget* target, const QPoint& pos)
{
    SendMouse(target, QEvent::MouseButtonPress, pos, Qt::RightButton);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    SendMouse(target, QEvent::MouseButtonRelease, pos, Qt::RightButton);
}

// A left click at the middle of target.
inline void Click(QWidget* target)
{
    const QPoint p = target->rect().center();
    SendMouse(target, QEvent::MouseButtonPress, p, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

// A key pressed and released on the keyboard while window has the focus (text: what it types).
inline void Key(QWidget* window, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWindow* w = window->window()->windowHandle();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Types digits and letters as single keys.
inline void Type(QWidget* window, const QString& text)
{
    for (QChar c : text)
        Key(window, c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : int(c.toUpper().unicode()), QString(c));
}

} // namespace DesktopInput
