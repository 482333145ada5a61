// The main window's catalogue-file commands (backups, another file, the demonstration catalogue,
// making an opened file the working one), and the openers of the import and export dialogs.
#include "catalogue/Unit_frmMain.h"
#include "catalogue/WhatToReadPage.h"

#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridCardView.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridTableView.h"
#include "platform/core/SqlBackup.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmExportDB.h"
#include "catalogue/Unit_frmImportFromTxt.h"
#include "shell/Unit_frmInfo.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <functional>
#include <sqlite3.h>
#include <utility>

namespace {

// Runs its step once: when Now() is called, at the latest when it goes out of scope (the
// views come back after a catalogue switch on every way out).
class ReattachOnExit
{
public:
    explicit ReattachOnExit(std::function<void()> step) : m_step(std::move(step)) {}
    ~ReattachOnExit() { Now(); }
    ReattachOnExit(const ReattachOnExit&) = delete;
    ReattachOnExit& operator=(const ReattachOnExit&) = delete;
    void Now()
    {
        if (m_step)
            std::exchange(m_step, nullptr)();
    }

private:
    std::function<void()> m_step;
};

const char* const kConnectFailed = "Не удалось подключиться к файлу Базы Данных!";

// A left click on the label that closes the demonstration catalogue.
class LabelClick : public QObject
{
public:
    LabelClick(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_fn();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

QString Stamp()
{
    return Clock::Now().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

QString FileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

void ShowConnectFailed()
{
    Dialogs::MessageBox(frmMain, Dialogs::AppCaption(), QString::fromUtf8(kConnectFailed), Dialogs::Icon::Error);
}

// Runs a command and shows what it throws.
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

} // namespace

// A file that can be opened as a catalogue: an intact SQLite file with the four base tables. A
// write-protected file qualifies: it is opened for reading only.
bool TfrmMain::IsCatalogueFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile() || !fi.isReadable())
        return false;
    try {
        SqlConnection con;
        con.Open(path, true);
        for (const char* t : {"books", "h_books", "readers", "tables_fields"})
            if (!con.TableExists(QString::fromLatin1(t)))
                return false;
        // A damaged file may still open: its pages are checked before anyone relies on it.
        return con.QuickCheck() == QLatin1String("ok");
    } catch (const EPlatformError&) {
        return false;
    }
}

void TfrmMain::ConnectFileCommands()
{
    connect(m_dxBarButton_CreateBackupDB, &QAction::triggered, this, [this] { m_dxBarButton_CreateBackupDBClick(); });
    connect(m_dxBarButton_OpenDBFromBackup, &QAction::triggered, this, [this] { m_dxBarButton_OpenDBFromBackupClick(); });
    connect(m_dxBarButton_OpenDemoDB, &QAction::triggered, this, [this] { m_dxBarButton_OpenDemoDBClick(); });
    connect(m_dxBarButton_DoBackupAsMainDB, &QAction::triggered, this, [this] { m_dxBarButton_DoBackupAsMainDBClick(); });
    connect(m_dxBarButton_CloseCureentDB, &QAction::triggered, this, [this] { m_dxBarButton_CloseCureentDBClick(); });
    m_dxBarButton_CloseDemoDB = new QAction(QStringLiteral("Закрыть демонстрационную Базу Данных"), ActionManager1);
    m_dxBarButton_CloseDemoDB->setObjectName("m_dxBarButton_CloseDemoDB");
    connect(m_dxBarButton_CloseDemoDB, &QAction::triggered, this, [this] { m_dxBarButton_CloseCureentDBClick(); });
    auto* closeDemo = new LabelClick(m_cxLabel_CloseDemoDB, [this] { m_dxBarButton_CloseCureentDBClick(); });
    closeDemo->setObjectName(QStringLiteral("m_CloseDemoDBHook"));
    m_cxLabel_CloseDemoDB->installEventFilter(closeDemo);
    m_EventHooks << closeDemo;
    connect(a_Action_ExportBooks, &QAction::triggered, this, [this] { a_Action_ExportBooksExecute(); });
    connect(a_Action_ImportBooksFromTxt, &QAction::triggered, this, [this] { a_Action_ImportBooksFromTxtExecute(); });
}

// ---------------------------------------------------------------------------------------------
// Views and the connection

void TfrmMain::DetachViews()
{
    BookView()->SetDataSet(nullptr);
    HistoryView()->SetDataSet(nullptr);
    ReaderView()->SetDataSet(nullptr);
    m_pageWhatRead->SetWishListData(nullptr);
}

void TfrmMain::AttachViews()
{
    if (dmData) {
        BookView()->SetDataSet(dmData->m_cdsBooks);
        HistoryView()->SetDataSet(dmData->m_cdsHBooks);
        ReaderView()->SetDataSet(dmData->m_cdsReaders);
        m_pageWhatRead->SetWishListData(dmData->m_cdsWishList);
    }
    RefreshMenus();
}

void TfrmMain::CloseCatalogue()
{
    dmData->m_cdsBooks->Close();
    dmData->m_cdsHBooks->Close();
    dmData->m_cdsReaders->Close();
    dmData->m_cdsWishList->Close();
    dmData->m_qTablesFields.Close();
    dmData->m_conShelfora.Close();
}

bool TfrmMain::SwitchCatalogue(const QString& path)
{
    const QString previous = dmData->m_strDbFile;
    CloseCatalogue();
    if (dmData->OpenDatabase(path))
        return true;
    ShowConnectFailed();
    // The catalogue that was open stays open.
    CloseCatalogue();
    if (!previous.isEmpty() && dmData->OpenDatabase(previous))
        dmData->ReopenDataSets();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMain::m_dxBarButton_CreateBackupDBClick()
{
    Guarded([this] {
        if (!dmData)
            return;
        const QString dir = dmData->m_strAppDir + "backup";
        QDir().mkpath(dir);
        const QString chosen = Dialogs::GetSaveFileName(this, QString(), dir + "/" + Stamp() + ".sflr", QString());
        if (chosen.isEmpty())
            return;
        if (!dmData->m_conShelfora.Connected()) {
            ShowConnectFailed();
            return;
        }
        if (SameFile(chosen, dmData->m_strDbFile)) {
            Dialogs::MessageBox(this, Dialogs::AppCaption(),
                                QStringLiteral("Резервную копию нельзя сохранить в открытый файл Базы Данных '") + chosen + "'.",
                                Dialogs::Icon::Error);
            return;
        }
        try {
            RemoveAbandonedCopies(dir);
            SqlBackupTo(dmData->m_conShelfora, chosen);
        } catch (const EPlatformError& e) {
            Dialogs::MessageBox(this, Dialogs::AppCaption(),
                                QStringLiteral("Не удалось создать резервную копию Базы Данных в файле '") + chosen + "': " +
                                    e.Message(),
                                Dialogs::Icon::Error);
        }
    });
}

void TfrmMain::m_dxBarButton_OpenDBFromBackupClick()
{
    Guarded([this] {
        if (!dmData)
            return;
        const QString p = Dialogs::GetOpenFileName(this, QString(), dmData->m_strAppDir + "backup", QString());
        if (p.isEmpty())
            return;
        // A file that cannot serve as a catalogue is refused before anything is closed.
        if (!IsCatalogueFile(p)) {
            ShowConnectFailed();
            return;
        }
        if (GetDatabaseVersion(p) < 3) {
            const int answer = Dialogs::MessageBox(
                this, Dialogs::AppCaption(),
                QStringLiteral("Открываемый файл был создан в старой версии Shelfora. После открытия его структура будет "
                               "обновлена для работы с новой версией. Желаете продолжить?"),
                Dialogs::Icon::Question, QMessageBox::Ok | QMessageBox::Cancel);
            if (answer != QMessageBox::Ok)
                return;
            if (UpgradeDatabase(p) == 1) {
                Dialogs::ShowMessage(QStringLiteral("Произошла ошибка обновления структуры файла '") + p + "'");
                return;
            }
        }
        DetachViews();
        // The views come back on every way out, errors included.
        ReattachOnExit reattach([this] { AttachViews(); });
        m_cxLabel_CloseDemoDB->setVisible(false);
        if (!SwitchCatalogue(p))
            return;
        dmData->m_strDbFile = p;
        setWindowTitle(dmData->m_strAppVersion + " [" + p + "]");
        const QString name = FileName(p);
        m_dxBarButton_DoBackupAsMainDB->setText("Сделать Базу Данных <" + name + "> основной");
        m_dxBarButton_DoBackupAsMainDB->setVisible(true);
        m_dxBarButton_CloseCureentDB->setText("Закрыть Базу Данных <" + name + ">");
        m_dxBarButton_CloseCureentDB->setVisible(true);
        dmData->ReopenDataSets();
        reattach.Now();
        Dialogs::ShowMessage("Если вы хотите сделать Базу Данных '" + name +
                             "' основной, выберите соответствующий пункт в главном меню.");
        dmData->ReportReadOnly();
    });
}

void TfrmMain::m_dxBarButton_OpenDemoDBClick()
{
    OpenDemoDB(true);
}

void TfrmMain::OpenDemoDB(bool fromMenu)
{
    Guarded([this, fromMenu] {
        m_cxLabel_CloseDemoDB->setVisible(false);
        if (!dmData)
            return;
        if (!fromMenu && dmData->m_iniParams->ReadInt(ProgramParam::ShowDemoDb) == 0)
            return;
        if (!fromMenu) {
            // The question comes over the maximised window, not before it: a window shown
            // only after a modal box came up at its own size, past the screen's edge.
            if (!isVisible()) {
                Maximise();
                show();
            }
            // The desktop has no "minimise all" keystroke to send: the program comes forward.
            activateWindow();
            raise();
            TfrmMsgDlg dlg(this);
            dlg.SetCheckCaption(QStringLiteral("Больше не показывать это окно"));
            const int answer = dlg.ShowQuestion(
                QStringLiteral("Сообщение"),
                QStringLiteral("Хотите открыть демонстрационную Базу Данных, чтобы посмотреть, как выглядит заполненный "
                               "каталог книг?\r\n\r\nЕе можно будет закрыть в любой момент и начать добавлять свои книги."),
                false, true);
            if (dlg.Checked()) {
                dmData->m_iniParams->WriteInt(ProgramParam::ShowDemoDb, 0);
                try {
                    dmData->m_iniParams->UpdateFile();
                } catch (const EPlatformError& e) {
                    Dialogs::ShowException(e.Message());
                }
            }
            if (answer == 2)
                return;
        }
        const QString p = dmData->m_strAppDir + "backup/demo.sflr";
        if (!IsCatalogueFile(p)) {
            ShowConnectFailed();
            return;
        }
        if (GetDatabaseVersion(p) < 3 && UpgradeDatabase(p) == 1) {
            Dialogs::ShowMessage(QStringLiteral("Произошла ошибка обновления структуры файла '") + p + "'");
            return;
        }
        DetachViews();
        // The views come back on every way out, errors included.
        ReattachOnExit reattach([this] { AttachViews(); });
        if (!SwitchCatalogue(p))
            return;
        dmData->m_strDbFile = p;
        setWindowTitle(dmData->m_strAppVersion + " [" + p + "]");
        m_dxBarButton_DoBackupAsMainDB->setVisible(false);
        m_dxBarButton_CloseCureentDB->setText("Закрыть Базу Данных <" + FileName(p) + ">");
        m_dxBarButton_CloseCureentDB->setVisible(true);
        m_cxLabel_CloseDemoDB->setVisible(true);
        dmData->ReopenDataSets();
        reattach.Now();
        dmData->ReportReadOnly();
    });
}

void TfrmMain::m_dxBarButton_CloseCureentDBClick()
{
    Guarded([this] {
        if (!dmData)
            return;
        const QString p = dmData->m_strAppDir + "main.sflr";
        if (!IsCatalogueFile(p)) {
            ShowConnectFailed();
            return;
        }
        if (!SwitchCatalogue(p))
            return;
        dmData->m_strDbFile = p;
        setWindowTitle(dmData->m_strAppVersion);
        m_dxBarButton_DoBackupAsMainDB->setVisible(false);
        m_dxBarButton_CloseCureentDB->setVisible(false);
        dmData->ReopenDataSets();
        m_cxLabel_CloseDemoDB->setVisible(false);
        Dialogs::ShowMessage(QStringLiteral("Вы перешли в основную Базу Данных!"));
        dmData->ReportReadOnly();
    });
}

void TfrmMain::m_dxBarButton_DoBackupAsMainDBClick()
{
    Guarded([this] {
        if (!dmData || !dmData->m_conShelfora.Connected())
            return;
        const QString old = dmData->m_strDbFile;
        const QString main = dmData->m_strAppDir + "main.sflr";
        const bool replaced = !SameFile(old, main);
        if (replaced && !ReplaceMainFile(old, main))
            return;
        // main.sflr already holds the copy: a failure to open it must not read as if nothing was done.
        auto openFailed = [&](const QString& cause) {
            if (!replaced) {
                ShowConnectFailed();
                return;
            }
            Dialogs::MessageBox(this, Dialogs::AppCaption(),
                                QString::fromUtf8(kConnectFailed) + "\r\nБаза Данных программы уже восстановлена из файла '" +
                                    old + "', но открыть её сейчас не удалось." + (cause.isEmpty() ? QString() : "\r\n" + cause),
                                Dialogs::Icon::Error);
        };
        CloseCatalogue();
        dmData->m_strDbFile = main;
        if (!dmData->OpenDatabase(main)) {
            openFailed(QString());
            return;
        }
        setWindowTitle(dmData->m_strAppVersion);
        m_dxBarButton_DoBackupAsMainDB->setVisible(false);
        m_dxBarButton_CloseCureentDB->setVisible(false);
        try {
            dmData->ReopenDataSets();
        } catch (const EPlatformError& e) {
            CloseCatalogue();
            openFailed(e.Message());
            return;
        }
        m_cxLabel_CloseDemoDB->setVisible(false);
        Dialogs::ShowMessage("Выполнено!\r\nБаза Данных программы восстановлена из файла '" + old + "'.");
        dmData->ReportReadOnly();
    });
}

// The open file's content goes into main.sflr through SQLite, after the former content was kept
// under backup/. main.sflr is never renamed or replaced: another program may have it open, and
// its locks decide whether the copy may go in. False (with a message) leaves everything as it was.
bool TfrmMain::ReplaceMainFile(const QString& old, const QString& main)
{
    const QString kept = dmData->m_strAppDir + "backup/main_" + Stamp() + ".sflr";
    const bool hadMain = QFileInfo::exists(main);
    SqlConnection target;
    // One write lock on main.sflr from the kept copy to the end of the new content: a row another
    // program commits meanwhile is in one of the two files.
    SqlLockedCopy copy(dmData->m_conShelfora, target);
    // Another program's lock is the one reason told apart: nothing was touched, it can be retried.
    auto fail = [&](const QString& text, const EPlatformError* e = nullptr) {
        copy.Cancel();
        target.Close();
        if (!hadMain)
            QFile::remove(main);
        QFile::remove(kept);
        const QString shown = dynamic_cast<const ESqlBusyError*>(e)
            ? "Основная База Данных '" + main + "' занята другой программой. Ничего не изменено."
            : text;
        Dialogs::MessageBox(this, Dialogs::AppCaption(), e ? shown + "\r\n" + e->Message() : shown, Dialogs::Icon::Error);
        return false;
    };
    // The file may have been damaged since it was opened.
    if (!IsCatalogueFile(old)) {
        ShowConnectFailed();
        return false;
    }
    try {
        target.Open(main, false);
    } catch (const EPlatformError& e) {
        return fail("Не удалось открыть основную Базу Данных '" + main + "'. Ничего не изменено.", &e);
    }
    if (target.ReadOnly())
        return fail("Основная База Данных '" + main + "' доступна только для чтения. Ничего не изменено.");
    const QString copyFailed = "Не удалось скопировать файл '" + old + "' в '" + main + "'. Основная База Данных осталась прежней.";
    try {
        copy.Lock();
    } catch (const EPlatformError& e) {
        return fail(copyFailed, &e);
    }
    if (hadMain) {
        try {
            RemoveAbandonedCopies(QFileInfo(kept).absolutePath());
            copy.KeepFormer(kept);
        } catch (const EPlatformError& e) {
            return fail("Не удалось сохранить основную Базу Данных '" + main + "' в '" + kept + "'. Ничего не изменено.", &e);
        }
    }
    try {
        copy.Finish();
    } catch (const EPlatformError& e) {
        return fail(copyFailed, &e);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Export and import

void TfrmMain::a_Action_ExportBooksExecute()
{
    Guarded([this] {
        Dialogs::ExecModal(ExportWindow());
    });
}

QString TfrmMain::ExportGrid(int table, const QString& fileName, int format, bool saveAll, int* cutCells)
{
    GridTableView* v = table == 0 ? BookView() : HistoryView();
    static const GridExport::Format formats[] = {GridExport::Format::Xls, GridExport::Format::Html,
                                                 GridExport::Format::Xml, GridExport::Format::Text};
    return GridExport::ExportGridToFile(fileName, v, formats[qBound(0, format, 3)], true, saveAll, cutCells);
}

void TfrmMain::a_Action_ImportBooksFromTxtExecute()
{
    Guarded([this] {
        if (!dmData)
            return;
        InfoWindow()->ShowInfo(QStringLiteral("info_import.rtf"));
        const QString file = Dialogs::GetOpenFileName(this, QString(), dmData->m_strAppDir, QString());
        if (file.isEmpty())
            return;
        TfrmImportFromTxt* import = ImportWindow();
        // However the two import windows end, the catalogue's window has the keyboard again.
        struct Reactivate
        {
            QWidget* w;
            ~Reactivate()
            {
                w->raise();
                w->activateWindow();
            }
        } reactivate{this};
        import->Execute(file);
    });
}

const MVector<MBookField*>& TfrmMain::BookFields() const
{
    return m_BookFields;
}
