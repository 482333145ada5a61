#include "platform/ui/WindowHints.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QRect>
#include <QScreen>
#include <QShowEvent>
#include <QSize>
#include <QTimer>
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

namespace {

// Where a window was last placed, and the frame that placement counted with. A window opened
// for the first time has no frame yet: its size is counted with the frame the last window got
// (else the owner's), and when the window manager has framed it, the placement is made again
// with the real frame, once, if that differs.
class Placement : public QObject
{
public:
    enum class Kind { None, At, Centre };

    static Placement* Of(QWidget* window)
    {
        for (QObject* c : window->children())
            if (auto* p = dynamic_cast<Placement*>(c))
                return p;
        return new Placement(window);
    }

    void Place(Kind kind, const QPoint& topLeft, const QWidget* owner)
    {
        m_kind = kind;
        m_autoCentred = false;
        m_placedInShow = true;
        m_topLeft = topLeft;
        m_owner = owner;
        Apply();
    }

    bool m_centreWhenShown = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_window) {
            switch (e->type()) {
            case QEvent::Show:
                WatchHandle();
                // Its own show handlers come next and may name a place; if none does, it is
                // centred when its native window is shown, just before it goes to the screen.
                m_unplacedAtShow = m_centreWhenShown && !static_cast<QShowEvent*>(e)->spontaneous() &&
                                   !m_window->testAttribute(Qt::WA_Moved);
                m_placedInShow = false;
                break;
            case QEvent::Hide:
                if (!static_cast<QHideEvent*>(e)->spontaneous() && m_autoCentred) {
                    // Not a place of the window's own: the next showing is centred again.
                    m_autoCentred = false;
                    m_window->setAttribute(Qt::WA_Moved, false);
                }
                break;
            case QEvent::WinIdChange:
                WatchHandle();
                break;
            default:
                break;
            }
        } else if (e->type() == QEvent::Show && m_window->windowHandle() == o) {
            if (m_unplacedAtShow && !m_placedInShow)
                CentreIfUnplaced();
            m_unplacedAtShow = false;
        } else if (e->type() == QEvent::Expose && m_window->windowHandle() == o && Exposed()) {
            // On the screen: whatever frame it has now is the one the window manager gave it.
            if (m_pending)
                FrameReported();
        }
        return false;
    }

private:
    explicit Placement(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        WatchHandle();
    }

    void WatchHandle()
    {
        QWindow* h = m_window->windowHandle();
        if (h == m_handle)
            return;
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = h;
        if (h)
            h->installEventFilter(this);
    }

    bool Exposed() const { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }

    // The frame the window manager has given the window on the screen (none yet: null).
    QMargins Framed() const
    {
        QWindow* h = m_window->windowHandle();
        return h ? h->frameMargins() : QMargins();
    }

    void CentreIfUnplaced()
    {
        // Qt's own centring has moved it meanwhile, but that is no place of the window's own.
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return;
        const QWidget* owner = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
        // A window without a parent opens over the window the user works in: the modal one that
        // opened it, the active one, else the program's main window (the activation may still be
        // on its way back from a window just closed).
        for (QWidget* other : {QApplication::activeModalWidget(), QApplication::activeWindow()})
            if (!owner && other && other != m_window && other->isVisible())
                owner = other->window();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!owner && top != m_window && top->isVisible() && qobject_cast<QMainWindow*>(top))
                owner = top;
        if (!owner || !owner->isVisible())
            return;
        Place(Kind::Centre, QPoint(), owner);
        m_autoCentred = true;
    }

    // The frame to count with: the one it has on the screen, else the one it had there last,
    // else the last one the window manager gave any window, else the owner's.
    QMargins FrameToCount() const
    {
        if (Exposed())
            return Framed();
        if (m_hadFrame)
            return m_lastFrame;
        if (s_anyFrame)
            return s_lastAnyFrame;
        QWindow* owner = m_owner ? m_owner->windowHandle() : nullptr;
        return owner && owner->isExposed() ? owner->frameMargins() : QMargins();
    }

    void Apply()
    {
        const QMargins frame = FrameToCount();
        QRect outer(QPoint(), m_window->size().grownBy(frame));
        if (m_kind == Kind::Centre) {
            if (!m_owner || !m_owner->isVisible())
                return;
            const QWindow* owner = m_owner->windowHandle();
            outer.moveCenter(owner ? owner->frameGeometry().center() : m_owner->frameGeometry().center());
        } else {
            outer.moveTopLeft(m_topLeft);
        }
        QScreen* screen = QGuiApplication::screenAt(outer.center());
        if (!screen)
            screen = m_window->screen();
        if (screen) {
            const QRect room = screen->availableGeometry();
            outer.moveLeft(std::max(room.left(), std::min(outer.left(), room.right() + 1 - outer.width())));
            outer.moveTop(std::max(room.top(), std::min(outer.top(), room.bottom() + 1 - outer.height())));
        }
        // The client area's place, which is what goes to the X server (Qt's own idea of the frame
        // of a window off the screen is not to be relied on). Not a size of the window's own.
        const bool resized = m_window->testAttribute(Qt::WA_Resized);
        m_window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), m_window->size()));
        m_window->setAttribute(Qt::WA_Resized, resized);
        m_used = frame;
        m_usedSize = m_window->size();
        m_pending = !Exposed();
    }

    void FrameReported()
    {
        m_pending = false;
        const QMargins real = Framed();
        m_lastFrame = real;
        m_hadFrame = true;
        if (!real.isNull()) {
            s_lastAnyFrame = real;
            s_anyFrame = true;
        }
        // Placed with another frame, or at another size (its own show handler resized it).
        if ((real == m_used && m_window->size() == m_usedSize) || m_kind == Kind::None)
            return;
        // After the events of the framing: the window manager's own moves come first.
        QTimer::singleShot(0, this, [this] {
            if (m_window->isVisible())
                Apply();
        });
    }

    QWidget* m_window;
    QPointer<QWindow> m_handle;
    Kind m_kind = Kind::None;
    QPoint m_topLeft;
    QPointer<const QWidget> m_owner;
    QMargins m_used;
    QSize m_usedSize;
    bool m_pending = false;
    bool m_autoCentred = false;
    bool m_unplacedAtShow = false;
    bool m_placedInShow = false;
    QMargins m_lastFrame;
    bool m_hadFrame = false;
    static inline QMargins s_lastAnyFrame;
    static inline bool s_anyFrame = false;
};

}

void WindowHints::PlaceAt(QWidget* window, const QPoint& topLeft)
{
    if (window)
        Placement::Of(window)->Place(Placement::Kind::At, topLeft, nullptr);
}

void WindowHints::CentreOn(QWidget* window, const QWidget* owner)
{
    const QWidget* o = owner ? owner->window() : nullptr;
    if (!window || !o || !o->isVisible())
        return;
    Placement::Of(window)->Place(Placement::Kind::Centre, QPoint(), o);
}

void WindowHints::CentreWhenShown(QWidget* window)
{
    if (window)
        Placement::Of(window)->m_centreWhenShown = true;
}
