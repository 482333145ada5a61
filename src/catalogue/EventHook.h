#pragma once
// Runs a function for the events of the objects it is installed on (the pages' small filters),
// and what a window needs to let go of its hooks and of its children's connections.
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

class EventHook : public QObject
{
public:
    using Fn = std::function<bool(QObject*, QEvent*)>;
    EventHook(QObject* parent, Fn fn) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override { return m_fn(o, e) || QObject::eventFilter(o, e); }

private:
    Fn m_fn;
};

// The hooks a window has put on widgets, deleted together when it closes: the widgets outlive
// the window's members and still get events while they are deleted.
class EventHooks
{
public:
    EventHooks& operator<<(QObject* hook)
    {
        m_hooks << hook;
        return *this;
    }
    void DeleteAll()
    {
        for (const QPointer<QObject>& hook : std::as_const(m_hooks))
            delete hook.data();
        m_hooks.clear();
    }

private:
    QList<QPointer<QObject>> m_hooks;
};

// Cuts what owner's descendants have connected to owner: they still emit while they are deleted.
inline void DisconnectChildren(QObject* owner)
{
    for (QObject* child : owner->findChildren<QObject*>())
        QObject::disconnect(child, nullptr, owner, nullptr);
}
