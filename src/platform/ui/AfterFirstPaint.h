#pragma once
// Runs a function once, after the first paint of any of the application's windows has been put
// on the screen: work the first look does not need waits until the user has something to look at.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

class AfterFirstPaint : public QObject
{
public:
    // The watcher belongs to the application object; without one fn runs at once.
    static void Run(std::function<void()> fn)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            fn();
            return;
        }
        app->installEventFilter(new AfterFirstPaint(app, std::move(fn)));
    }

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::Paint && m_fn && obj->isWidgetType() && static_cast<QWidget*>(obj)->isWindow()) {
            parent()->removeEventFilter(this);
            // The paint, its flush and what the paint's own turn posted come first: one turn
            // of the event loop later.
            QTimer::singleShot(0, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    auto fn = std::move(m_fn);
                    m_fn = nullptr;
                    deleteLater();
                    fn();
                });
            });
        }
        return false;
    }

private:
    AfterFirstPaint(QObject* app, std::function<void()> fn) : QObject(app), m_fn(std::move(fn)) {}
    std::function<void()> m_fn;
};
