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
    } catch (const EPlatformError& e) {
        Dialogs::ShowException(e.Message());
    } catch (const std::exception& e) {
        Dialogs::ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        Dialogs::ShowException(QString());
    }
    return false;
}
