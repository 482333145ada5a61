// The baseline of the program's start: the least Qt Widgets program that shows one main window.
// Like the program under SHELFORA_QUIT_WHEN_SHOWN, it writes "shown" after the first paint and closes.
#include "platform/ui/QuitWhenShown.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Shelfora"));
    w.resize(1024, 768);
    w.show();
    QuitWhenShown::Install(&w);
    return app.exec();
}
