#pragma once
// The one road of an error a command lets escape: it is caught, shown in the application's error
// box with its own text (Dialogs::ShowException) and the program goes on with the next event.
#include <functional>

// Runs fn; false when it threw.
bool Guarded(const std::function<void()>& fn);

// A slot that runs an object's handler guarded.
template <class O>
std::function<void()> GuardedSlot(O* object, void (O::*handler)())
{
    return [object, handler] { Guarded([object, handler] { (object->*handler)(); }); };
}
