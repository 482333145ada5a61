/*
 * Runs a callable and shows any exception it throws through Dialogs::ShowException, returning
 * whether it threw.
 */
#include "platform/ui/Guarded.h"

#include "platform/ui/Dialogs.h"

#include <exception>

bool Guarded(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    } catch (...) {
        Dialogs::ShowException(QString());
    }
    return false;
}
