// Who makes the windows: the start makes the main window only; every other window is made by the
// main window's command that opens it, once, reused after, and destroyed before the main window
// in the reverse order of the making.
#include "catalogue/ProgramWindows.h"
#include "CatalogueFixture.h"
#include "Named.h"
#include "platform/ui/GridFilter.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "catalogue/Unit_frmFindBook.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace {

// Every window the start made before they were made on first use.
const QStringList kFirstUseWindows = {
    "frmAddNewBook", "frmAddNewReader", "frmAbout", "frmAddBookMaster", "frmAddBookSearchResult",
    "frmSetupBookWebSearch", "frmInfo", "frmMsgDlg", "frmExportDB", "frmAppSettings", "frmUpdateProcess",
    "frmImportFromTxt", "frmImportFromTxtPreView", "frmAutoSearchBooksInWeb", "frmAutoSearchBooksInWeb_ByName2",
    "frmEditBookSearchResult", "frmAddNewAttribut", "frmDeleteUserAttribut", "frmEdiitAtributsValues_forTypeList",
    "frmFindBook"};

int WidgetsNamed(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name)
            ++n;
    return n;
}

QWidget* WidgetNamed(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// A child of the main window that, first of its children to go, runs a function from its
// destructor: after the window's own destructor, with its other children still there.
class FirstChildToGo : public QWidget
{
public:
    FirstChildToGo(QWidget* window, std::function<void()> fn) : QWidget(window), m_fn(std::move(fn)) { lower(); }
    ~FirstChildToGo() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

class OwnedWindows : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        TestEnv::CopyDistToHome();
        QFile::remove(TestEnv::Home() + "data/f_main.ini");
        QFile::remove(TestEnv::Home() + "main.sflr");
        ASSERT_TRUE(QFile::copy(TestEnv::Home() + "backup/demo.sflr", TestEnv::Home() + "main.sflr"));
        dmData = new TdmData;
        dmData->DataModuleCreate();
        AppWindows::Install(AppWindows::Program::Windows());
        AppWindows::CreateAll();
    }
    void TearDown() override
    {
        AppWindows::DestroyAll();
        delete dmData;
        dmData = nullptr;
    }
    // Triggers a main window action; every window it opens is closed at once.
    void Open(const char* action)
    {
        auto* a = frmMain->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        answers.PushSpare(QDialog::Rejected, 4);
        a->trigger();
    }
};

TEST_F(OwnedWindows, TheStartMakesNoneOfTheWindowsMadeOnFirstUse)
{
    for (const QString& name : kFirstUseWindows)
        EXPECT_EQ(WidgetsNamed(name), 0) << name.toStdString();
    EXPECT_TRUE(frmMain->MadeWindowNames().isEmpty());
    EXPECT_EQ(WidgetsNamed("frmMain"), 1);
}

TEST_F(OwnedWindows, EachWindowIsMadeOnItsFirstOpenAndReused)
{
    struct Case
    {
        const char* action;
        const char* window;
    };
    const Case cases[] = {
        {"a_Action_AddBook", "frmAddBookMaster"},
        {"dxBarButton5", "frmAbout"},
        {"a_Action_AppSettings", "frmAppSettings"},
        {"a_Action_ExportBooks", "frmExportDB"},
        {"a_Action_ShowDlg_SetupBookWebSearch", "frmSetupBookWebSearch"},
        {"a_Action_AutoSearchBooksInWeb", "frmAutoSearchBooksInWeb"},
        {"a_Action_UpdateBookFromWeb", "frmAutoSearchBooksInWeb_ByName2"},
        {"a_Action_EditBook", "frmAddNewBook"},
        {"a_Action_AddNewReader", "frmAddNewReader"},
        {"a_Action_AddNewBookAttribut", "frmAddNewAttribut"},
        {"a_Action_DeleteBookAttribut", "frmDeleteUserAttribut"},
        {"a_Action_EdiitAtributsValues_forTypeList", "frmEdiitAtributsValues_forTypeList"},
        {"a_Action_FindBookInDB", "frmFindBook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        Dialogs::ClearRecorded();
        Open(c.action);
        ASSERT_EQ(WidgetsNamed(c.window), 1);
        bool shown = false;
        for (const auto& r : Dialogs::Recorded())
            shown = shown || r.dialogName == QLatin1String(c.window);
        EXPECT_TRUE(shown);
        QPointer<QWidget> first = WidgetNamed(c.window);
        Open(c.action);
        EXPECT_EQ(WidgetsNamed(c.window), 1);
        EXPECT_EQ(WidgetNamed(c.window), first.data());
        EXPECT_EQ(frmMain->MadeWindow(c.window), first.data());
    }
    // Nothing else came with them but the windows they ask (the about box asks none).
    for (const char* name : {"frmAddBookSearchResult", "frmEditBookSearchResult", "frmImportFromTxt",
                             "frmImportFromTxtPreView"})
        EXPECT_EQ(WidgetsNamed(name), 0) << name;
}

TEST_F(OwnedWindows, ACardMadeLateShowsTheFontSizeChosenBefore)
{
    frmMain->findChild<QAction*>("a_Action_SetAppFontSize_12")->trigger();
    EXPECT_EQ(Named<GridStyle>(frmMain->BookCard(), "cxStyle_Content")->Font().pointSize(), 12);
    // And one already made follows a later change.
    frmMain->findChild<QAction*>("a_Action_SetAppFontSize_9")->trigger();
    EXPECT_EQ(Named<GridStyle>(frmMain->BookCard(), "cxStyle_Content")->Font().pointSize(), 9);
}

TEST_F(OwnedWindows, AFindWindowMadeLateListsTheFieldsTheStartRead)
{
    QStringList atStart;
    for (const QStringList& f : TfrmFindBook::ReadFieldList(frmMain->Data(), "books"))
        atStart << f.value(0);
    ASSERT_TRUE(atStart.contains(QString("Название")));
    Exec("UPDATE tables_fields SET visible = 0 WHERE table_name = 'books' AND field_name = 'name'");
    // Bold reset button: the books view is filtered before the window exists.
    GridFilter* filter = frmMain->BookView()->Filter();
    filter->Root()->AddItem(frmMain->BookView()->ColumnByField("name"), GridFilterOperator::Like, "%а%");
    filter->SetActive(true);
    Open("a_Action_FindBookInDB");
    TfrmFindBook* w = frmMain->FindWindow(ptBooks);
    GridDataSource* rows = Named<GridTableView>(w, "m_cxGrid_FieldSelectTableView1")->DataSource();
    QStringList listed;
    for (int r = 0; r < rows->RowCount(); ++r)
        listed << rows->Value(r, 0).toString();
    EXPECT_EQ(listed, atStart);
    EXPECT_TRUE(Named<QPushButton>(w, "m_cxButton_Reset")->font().bold());
}

TEST_F(OwnedWindows, WindowsGoInTheReverseOrderOfTheirMakingAndTheMainWindowLast)
{
    Open("a_Action_ExportBooks");
    Open("a_Action_AddBook");
    Open("dxBarButton5");
    QStringList gone;
    for (const QString& name : frmMain->MadeWindowNames() + QStringList{"frmMain"}) {
        QWidget* w = WidgetNamed(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QObject::connect(w, &QObject::destroyed, [&gone, name] { gone << name; });
    }
    EXPECT_EQ(frmMain->MadeWindowNames(), (QStringList{"frmExportDB", "frmAddBookMaster", "frmAbout"}));
    AppWindows::DestroyAll();
    EXPECT_EQ(gone, (QStringList{"frmAbout", "frmAddBookMaster", "frmExportDB", "frmMain"}));
}

TEST_F(OwnedWindows, AWindowNeverMadeLeavesItsLayoutFileAsItWas)
{
    const QString file = TestEnv::Home() + "data/f_addbookmaster.ini";
    TestEnv::WriteFile("data/f_addbookmaster.ini", "[frmAddBookMaster]\nkept=1\n");
    AppWindows::DestroyAll();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[frmAddBookMaster]\nkept=1\n"));
}

// The window at quit while the user still types and clicks: its event filters that call into it
// are gone before its members end, so input reaching its children as they are deleted stays
// with the children (the sanitized run reports any call into the ended window).
TEST_F(OwnedWindows, InputWhileTheMainWindowsChildrenGoReachesNoneOfItsHooks)
{
    struct Case {
        const char* target;
        const char* hook;
        QEvent::Type type; // a key press, a left release or a resize
        int key;
    };
    const Case cases[] = {
        {"m_cxTextEdit_QuickFind", "m_QuickFindHook", QEvent::KeyPress, Qt::Key_A},
        {"m_cxLabel_QuickFind", "m_QuickFindHook", QEvent::MouseButtonRelease, 0},
        {"m_cxTextEdit_FindForBuy", "m_FindForBuyHook", QEvent::KeyPress, Qt::Key_Return},
        {"m_cxLabel_CloseDemoDB", "m_CloseDemoDBHook", QEvent::MouseButtonRelease, 0},
        {"Panel_WishList", "m_WishListResizeHook", QEvent::Resize, 0},
    };
    frmMain->show();
    QWidget* box = Named<QWidget>(frmMain, "m_cxTextEdit_QuickFind");
    box->setFocus();
    QCoreApplication::processEvents();
    struct Late {
        QPointer<QWidget> target;
        QPointer<QObject> hook;
    };
    std::vector<Late> late;
    for (const Case& c : cases) {
        auto* target = frmMain->findChild<QWidget*>(c.target);
        ASSERT_NE(target, nullptr) << c.target;
        auto* hook = frmMain->findChild<QObject*>(c.hook);
        ASSERT_NE(hook, nullptr) << c.hook;
        late.push_back({target, hook});
    }
    int sent = 0;
    new FirstChildToGo(frmMain, [&] {
        for (size_t i = 0; i < late.size(); ++i) {
            const Case& c = cases[i];
            EXPECT_TRUE(late[i].hook.isNull()) << c.hook;
            QWidget* w = late[i].target.data();
            if (!w)
                continue;
            if (c.type == QEvent::KeyPress) {
                QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_A ? "a" : "\r");
                QApplication::sendEvent(w, &press);
            } else if (c.type == QEvent::MouseButtonRelease) {
                const QPointF p = QRectF(w->rect()).center();
                QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(w, &release);
            } else {
                QResizeEvent resize(w->size() + QSize(10, 10), w->size());
                QApplication::sendEvent(w, &resize);
            }
            ++sent;
        }
    });
    AppWindows::DestroyAll();
    EXPECT_EQ(sent, int(std::size(cases)));
}

} // namespace
