#include "shell/Unit_WinMain.h"

#include "platform/core/AppPaths.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/CurlLibrary.h"
#include "platform/ui/AfterFirstPaint.h"
#include "platform/ui/Application.h"
#include "shell/AppWindows.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/Localizer.h"
#include "platform/ui/QuitWhenShown.h"
#include "shell/Unit_dmData.h"
#include "shell/Unit_thAppUpdate.h"
#include "shell/UpdateInstall.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QTextStream>
#include <QHelpEvent>
#include <QImageReader>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <clocale>
#include <exception>
#include <sys/resource.h>
#include <thread>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Hints stay visible for five minutes (Qt has no application-wide hint time).
class HintTimeFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::ToolTip)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w || w->toolTip().isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(ev)->globalPos(), w->toolTip(), w, QRect(), 300000);
        return true;
    }
};

// Headless runs of the real program (tests, screenshots) can have every dialog answered with
// its default and written to a file, and the main window closed after a while.
void InstallAutomationHooks()
{
    const QString log = qEnvironmentVariable("SHELFORA_DIALOG_LOG");
    // With SHELFORA_DIALOG_LOG_BUTTONS=1 each line also names the OK button as the box shows it.
    const bool buttons = qEnvironmentVariableIntValue("SHELFORA_DIALOG_LOG_BUTTONS") == 1;
    if (!log.isEmpty()) {
        Dialogs::SetHandler([log, buttons](Dialogs::DialogRequest& req) {
            QFile f(log);
            if (f.open(QIODevice::Append | QIODevice::Text)) {
                QTextStream out(&f);
                out << req.caption << '|' << req.text.simplified();
                if (buttons)
                    out << '|' << QCoreApplication::translate("QPlatformTheme", "OK");
                out << '\n';
            }
            if (req.kind == Dialogs::Kind::Message)
                return int(req.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
            // The finished update window's one way on is its restart button.
            if (req.kind == Dialogs::Kind::Modal && req.dialog && req.dialogName == QLatin1String("frmUpdateProcess")) {
                if (auto* b = req.dialog->findChild<QPushButton*>(QStringLiteral("m_cxButton")))
                    b->click();
                return Dialogs::kDialogResult;
            }
            return 0;
        });
    }
    // The tests of a start short of memory make the reads in ranges fail at one of their steps.
    const QString fault = qEnvironmentVariable("SHELFORA_RANGED_READ_FAULT");
    using Fault = ClientDataSet::RangedReadFault;
    static const std::pair<const char*, Fault> faults[] = {{"start", Fault::Start},
                                                           {"callers-range", Fault::CallersRange},
                                                           {"workers-range", Fault::WorkersRange},
                                                           {"worker-start", Fault::WorkerStart},
                                                           {"join", Fault::Join},
                                                           {"one-statement", Fault::OneStatement}};
    for (const auto& [name, f] : faults)
        if (fault == QLatin1String(name))
            ClientDataSet::SetRangedReadFault(f);
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("SHELFORA_UPDATE_DELAY_MS", &ok);
    if (ok)
        TThreadAppUpdate::SetAutoCheckDelayMs(delay);
}

// What the main window's first text and first image make Qt load, done by workers while the data
// module opens: the font database (fontconfig's configuration and font list; its functions are
// thread-safe), and every image-format plugin with its libraries, which Qt loads to ask which one
// reads the first PNG (the menu bar's own icon). Joined before the window shows.
class StartupPreload
{
public:
    StartupPreload()
        : m_fonts([] { QFontDatabase::families(); }), m_libraries([] { QImageReader::supportedImageFormats(); })
    {
    }
    ~StartupPreload() { Join(); }
    void Join()
    {
        for (std::thread* t : {&m_fonts, &m_libraries})
            if (t->joinable())
                t->join();
    }

private:
    std::thread m_fonts;
    std::thread m_libraries;
};

}

bool TakeSingleInstance()
{
    bool existed = false;
    NamedMutex::Handle first = NamedMutex::Create(QStringLiteral("Shelfora_unic_mutex"), true, &existed);
    // Only "it already exists" means another copy; a lock that cannot be made at all (no
    // lock folder, no rights) must not keep the program from starting.
    if (!first || !existed) {
        g_hUnicMutex = first;
        return true;
    }
    // The first handle stays open until the open has been tried: closed first, a holder that
    // ends in between would take the name with it and the open would fail.
    g_hUnicMutex = NamedMutex::Open(QStringLiteral("Shelfora_unic_mutex"));
    NamedMutex::Close(first);
    // The former holder has released it (a copy that asked for a restart is still ending).
    if (g_hUnicMutex && NamedMutex::Wait(g_hUnicMutex, 0) == NamedMutex::WaitResult::Signalled)
        return true;
    if (g_hUnicMutex)
        NamedMutex::Close(g_hUnicMutex);
    g_hUnicMutex = nullptr;

    bool existed2 = false;
    NamedMutex::Handle second = NamedMutex::Create(QStringLiteral("Shelfora_unic_mutex2"), true, &existed2);
    if (existed2) {
        NamedMutex::Close(second);
        return false;
    }
    Dialogs::MessageBox(nullptr, Dialogs::AppCaption(), QStringLiteral("Приложение Shelfora уже запущено!"), Dialogs::Icon::None);
    NamedMutex::Release(second);
    NamedMutex::Close(second);
    return false;
}

void SetNumberFormat()
{
    // Decimal numbers are written and read with '.' whatever the desktop's locale says (the C
    // library and Qt's own number conversions); everything else (month and day names in the
    // calendars, Qt's own texts) stays Russian.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// Under a limit of the address space (ulimit -v) each thread's own allocation arena reserves
// 64 MB of it, used or not, and keeps it when the thread ends: the threads of the start (the
// catalogue read in ranges among them) left no room for the rows or the main window. There the
// threads share the arenas. Before any thread is started.
void ShareAllocationArenasUnderAnAddressLimit()
{
#ifdef __GLIBC__
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 2);
#endif
}

int WinMain(int& argc, char** argv)
{
    ShareAllocationArenasUnderAnAddressLimit();
    Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Shelfora"));
    SetOwnExecutablePath(QCoreApplication::applicationFilePath());
    InstallAutomationHooks();

    if (!TakeSingleInstance())
        return 0;

    try {
        // An update installation cut off (power lost, process killed) is rolled back first.
        UpdateInstall::Recover(AppPaths::ProgramDir());
        if (InstallNewDistribution())
            throw EPlatformError(QStringLiteral("Из-за ошибки приложению Shelfora запуститься не удалось!"));

        SetNumberFormat();

        app.installEventFilter(new HintTimeFilter(&app));
        StartupPreload preload;
        // The bestseller worker's first request (libcurl and the libraries it brings) waits for
        // the first paint of a window.
        CurlLibrary::Hold();
        AfterFirstPaint::Run([] { CurlLibrary::Release(); });

        // Before the data module: its first boxes (a catalogue that cannot be opened) already
        // carry Russian buttons.
        Localizer::Install(&app, AppPaths::ProgramDir() + "localization.ini", 1049);
        dmData = new TdmData(&app);
        // The rows are read while the main window is built; a failed read is said before any
        // window shows, as a failed open is.
        dmData->DataModuleCreate(true);

        // After the data module; the other windows are made on first use and read shared
        // state from the main window then.
        QWidget* mainWindow = AppWindows::CreateAll();
        preload.Join();
        mainWindow->show();

        // Runs the batch by ISBN over every candidate without asking (the batch's crash test uses it).
        if (qEnvironmentVariableIsSet("SHELFORA_RUN_BATCH_BY_ISBN"))
            QTimer::singleShot(0, mainWindow, [] { AppWindows::RunBatchByIsbnUnattended(); });
        const int quitAfter = qEnvironmentVariableIntValue("SHELFORA_QUIT_AFTER_MS");
        if (quitAfter > 0) {
            auto* quitTimer = new QTimer(mainWindow);
            quitTimer->setInterval(quitAfter);
            QObject::connect(quitTimer, &QTimer::timeout, mainWindow, [quitTimer, mainWindow] {
                // An update being installed is let finish: it ends in its own restart.
                if (TThreadAppUpdate::InstallationRunning()) {
                    quitTimer->setInterval(50);
                    return;
                }
                quitTimer->stop();
                mainWindow->close();
            });
            quitTimer->start();
        }
        if (qEnvironmentVariableIntValue("SHELFORA_QUIT_WHEN_SHOWN") == 1)
            QuitWhenShown::Install(mainWindow);

        app.exec();
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    } catch (...) {
        Dialogs::ShowException(QString());
    }
    // A window that never painted holds no request any longer.
    CurlLibrary::Release();

    // No update worker outlives the windows it reports to.
    TThreadAppUpdate::StopAll();

    if (g_hUnicMutex)
        NamedMutex::Release(g_hUnicMutex);

    // Windows go in the reverse order of their creation, the data module last.
    AppWindows::DestroyAll();
    delete dmData;
    dmData = nullptr;
    return 0;
}
