#include "platform/ui/WindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

#if QT_CONFIG(xcb)
// The Motif window-manager hints every X11 window manager reads.
constexpr quint32 kHintsFunctions = 1, kHintsDecorations = 2;
constexpr quint32 kFuncResize = 2, kFuncMove = 4;
constexpr quint32 kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8;

void WriteHints(QWidget* w)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !w->windowHandle())
        return;
    xcb_connection_t* c = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return;
    const quint32 hints[5] = {kHintsFunctions | kHintsDecorations, kFuncMove | kFuncResize,
                              kDecorBorder | kDecorResizeHandle | kDecorTitle, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(w->winId()), atom->atom, atom->atom, 32, 5, hints);
    xcb_flush(c);
    free(atom);
}
#endif

class NoCloseFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Before the window is mapped (the show event comes first), and again whenever Qt
        // has rewritten the hints with new flags.
#if QT_CONFIG(xcb)
        if (e->type() == QEvent::Show || e->type() == QEvent::WinIdChange)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
                WriteHints(w);
#else
        Q_UNUSED(o);
        Q_UNUSED(e);
#endif
        return false;
    }
};

}

namespace WindowHints {

void NoCloseBox(QWidget* window)
{
    if (!window)
        return;
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint);
    window->installEventFilter(new NoCloseFilter(window));
}

}

void WindowHints::PlaceAt(QWidget* window, const QPoint& topLeft)
{
    QRect frame = window->frameGeometry();
    frame.moveTopLeft(topLeft);
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
    }
    window->move(frame.topLeft());
}

void WindowHints::CentreOn(QWidget* window, const QWidget* owner)
{
    const QWidget* o = owner ? owner->window() : nullptr;
    if (!o || !o->isVisible())
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(o->frameGeometry().center());
    PlaceAt(window, frame.topLeft());
}
