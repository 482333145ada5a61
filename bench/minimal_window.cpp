// The baseline of the program's start: the least Qt Widgets program that shows one main window.
// Like the program under SHELFORA_QUIT_WHEN_SHOWN, it writes "shown" after the first paint and closes.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {
class QuitWhenShown : public QObject
{
public:
    using QObject::QObject;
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
};
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Shelfora"));
    w.resize(1024, 768);
    w.show();
    w.installEventFilter(new QuitWhenShown(&w));
    return app.exec();
}
