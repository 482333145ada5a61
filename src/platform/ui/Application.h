#pragma once
// The application object. What an event handler lets escape (a click, a timer, a menu command)
// is caught here and shown (Guarded), and the run goes on with the next event.
// Made before anything else reads the locale: Qt's desktop locale gets Russian dates and texts.
#include <QApplication>

class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
