#pragma once
// Start-up timing: after the window's first paint writes "shown" to standard output and closes
// the window, which ends the run as the user's close would. Header-only, so that the
// benchmark's minimal program shares it without linking the program's libraries.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class QuitWhenShown : public QObject
{
public:
    // Watches window, which also owns the filter.
    static void Install(QWidget* window) { window->installEventFilter(new QuitWhenShown(window)); }

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::Paint && obj == parent()) {
            obj->removeEventFilter(this);
            QTimer::singleShot(0, obj, [w = static_cast<QWidget*>(obj)] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                w->close();
            });
        }
        return false;
    }

private:
    using QObject::QObject;
};
