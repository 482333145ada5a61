#pragma once
// Runs a function for the events of the objects it is installed on (the pages' small filters).
#include <QObject>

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
