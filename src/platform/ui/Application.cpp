#include "platform/ui/Application.h"

#include "platform/ui/Guarded.h"

#include <QLocale>

#include <vector>

namespace {

// Qt's widgets that follow the desktop's locale rather than the program's (the dates and sizes
// of the file dialog's list) speak Russian too. Qt reads the desktop's locale from the
// environment once: it is read here with Russian times and messages, then the environment is put
// back as it was for the programs this one starts. Numbers, money and collation stay the desktop's.
int& WithRussianDesktopLocale(int& argc)
{
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT", "LC_COLLATE"})
        saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        // LC_ALL would win over the two; the other categories keep what it says.
        for (const char* name : {"LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT", "LC_COLLATE"})
            qputenv(name, all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "ru_RU.UTF-8");
    qputenv("LC_MESSAGES", "ru_RU.UTF-8");
    (void)QLocale::system();
    for (const Saved& v : saved) {
        if (v.set)
            qputenv(v.name, v.value);
        else
            qunsetenv(v.name);
    }
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(WithRussianDesktopLocale(argc), argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
