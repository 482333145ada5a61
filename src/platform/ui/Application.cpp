#include "Application.h"

#include "Dialogs.h"
#include "Errors.h"

#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return Guarded([&] { return QApplication::notify(receiver, event); });
}

bool Application::Guarded(const std::function<bool()>& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    } catch (...) {
        Dialogs::ShowException(QString());
    }
    return false;
}
