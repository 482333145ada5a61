#pragma once
// The application object. What an event handler lets escape (a click, a timer, a menu command)
// is caught here, shown in the application's error box, and the run goes on with the next event.
// Made before anything else reads the locale: Qt's desktop locale gets Russian dates and texts.
#include <QApplication>

#include <functional>

class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs fn; an exception it throws is shown with Dialogs::ShowException and false returned.
    static bool Guarded(const std::function<bool()>& fn);
};
