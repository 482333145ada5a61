#pragma once
// A window's part by its object name, as the user's clicks and the layout files know it.
#include <QObject>
#include <QString>

template <class T>
T* Named(const QObject* root, const char* name)
{
    return root ? root->findChild<T*>(QString::fromUtf8(name)) : nullptr;
}
