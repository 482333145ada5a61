#pragma once
// Libraries loaded on first use instead of with the program (libcurl, libzip, libcrypto): opened
// once and never closed, their functions taken one by one.
#include <QString>

#include <dlfcn.h>

namespace LoadedLibrary {

// The library by its soname; null, with "<what> could not be loaded: <reason>" in *error, when
// it cannot be.
inline void* Open(const char* soname, const char* what, QString* error)
{
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib && error)
        *error = QString::fromLatin1(what) + QStringLiteral(" could not be loaded: ") + QString::fromLocal8Bit(dlerror());
    return lib;
}

// Takes the functions of one library; a missing one gives "<what> lacks <name>" in *error.
class Binder
{
public:
    Binder(void* lib, const char* what, QString* error) : m_lib(lib), m_what(what), m_error(error) {}

    template <typename Fn>
    bool operator()(const char* name, Fn& fn) const
    {
        fn = reinterpret_cast<Fn>(dlsym(m_lib, name));
        if (!fn && m_error)
            *m_error = QString::fromLatin1(m_what) + QStringLiteral(" lacks ") + QString::fromLatin1(name);
        return fn != nullptr;
    }

private:
    void* m_lib;
    const char* m_what;
    QString* m_error;
};

}
