// Every window of the program on a real X server with a window manager (Xvfb 1280x800, openbox),
// at fonts 10 and 12 in the light and the dark look, with rows in its grids, as a person sees it:
// on the screen, no tab behind scroll arrows, no caption cut, no yes/no value written as a word,
// a busy bar that says what it waits for, a dialog in the middle of its owner from its first
// opening on. The pictures are kept in the build folder (gallery/*.png).
#include "BookCardTestSupport.h"
#include "DesktopChecks.h"
#include "Named.h"
#include "../engine/FixtureStore.h"
#include "TestServer.h"

#include "catalogue/Unit_frmAddNewAttribut.h"
#include "catalogue/WhatToReadPage.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_frmUpdateProcess.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <atomic>
#include <memory>

using namespace BookCardTest;
using namespace DesktopChecks;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

struct Style
{
    int font;
    const char* look;
};
const Style kStyles[] = {{10, "a_Action_Skin_Standard"},
                         {12, "a_Action_Skin_Standard"},
                         {10, "a_Action_Skin_Black"},
                         {12, "a_Action_Skin_Black"}};

const char* Shade(const Style& s)
{
    return QString::fromLatin1(s.look).endsWith(QStringLiteral("Black")) ? "dark" : "light";
}

void PrintTo(const Style& s, std::ostream* os)
{
    *os << Case(s.font, s.look).toStdString();
}

std::string StyleName(const ::testing::TestParamInfo<Style>& i)
{
    return "font" + std::to_string(i.param.font) + "_" + Shade(i.param);
}

// ---------------------------------------------------------------------------------------------
// The window manager

xcb_connection_t* X()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A window manager says so on the root window (EWMH).
bool WindowManagerRuns()
{
    xcb_connection_t* c = X();
    if (!c)
        return false;
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = r && xcb_get_property_value_length(r) == 4;
    free(r);
    free(atom);
    return runs;
}

// Pumps events until the window manager has framed the shown window and it stands still.
void WaitFramed(QWidget* w)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QApplication::processEvents();
        QWindow* h = w->windowHandle();
        if (h && h->isExposed() && (!h->frameMargins().isNull() || t.elapsed() > 1500))
            break;
        QThread::msleep(5);
    }
    QRect last;
    int still = 0;
    while (still < 6 && t.elapsed() < 8000) {
        QApplication::processEvents();
        QThread::msleep(10);
        const QRect now = w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

// Pumps events until done says so (false when ms have gone by first).
bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// What a person sees

// Every tab of a visible tab bar lies whole in the bar: no scroll arrows, no shortened caption.
void ExpectTabsWhole(QWidget* win, const QString& where)
{
    for (QTabBar* bar : win->findChildren<QTabBar*>()) {
        if (!bar->isVisible() || bar->window() != win)
            continue;
        QStringList tabs;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                tabs << bar->tabText(i);
        const QString id = where + " tabs '" + tabs.join("', '") + "'";
        for (QToolButton* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible()) << id.toStdString() << ": scroll arrows";
        // The bar's size hint puts every tab at its whole size.
        const bool across = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth ||
                            bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
        const int need = across ? bar->sizeHint().width() : bar->sizeHint().height();
        const int room = across ? bar->width() : bar->height();
        EXPECT_LE(need, room) << id.toStdString() << ": the tabs need " << need << " px and get " << room;
    }
}

// Captions that wrap show all their lines.
void ExpectCaptionsUncut(QWidget* win, const QString& where)
{
    for (QWidget* w : win->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != win)
            continue;
        const QString id = where + " " + w->objectName() + " " + w->metaObject()->className();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->wordWrap() && !l->text().isEmpty() && l->pixmap().isNull()) {
                const int need = l->heightForWidth(l->width());
                EXPECT_LE(need, l->height()) << id.toStdString() << " '" << l->text().toStdString() << "' needs " << need
                                             << " px high, has " << l->height();
            }
        }
    }
}

bool WordForYesNo(const QString& s)
{
    return s == QLatin1String("True") || s == QLatin1String("False") || s == QLatin1String("true") ||
           s == QLatin1String("false");
}

// No cell of a visible grid writes a yes/no value as a word; yesNoSeen counts the cells that
// hold one (a check box or a raw yes/no value).
void ExpectNoYesNoAsText(QWidget* win, const QString& where, int* yesNoSeen = nullptr)
{
    for (QAbstractItemView* v : win->findChildren<QAbstractItemView*>()) {
        // A header shows captions only; its model is the grid's.
        if (!v->isVisible() || v->window() != win || !v->model() || qobject_cast<QHeaderView*>(v))
            continue;
        QAbstractItemModel* m = v->model();
        auto* tree = qobject_cast<QTreeView*>(v);
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            const int rows = std::min(m->rowCount(parent), 300);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < m->columnCount(parent); ++c) {
                    if (tree && tree->isColumnHidden(c))
                        continue;
                    const QModelIndex i = m->index(r, c, parent);
                    if (yesNoSeen && (i.data(Qt::CheckStateRole).isValid() ||
                                      i.data(Qt::UserRole).typeId() == QMetaType::Bool))
                        ++*yesNoSeen;
                    const QString shown = i.data(Qt::DisplayRole).toString();
                    EXPECT_FALSE(WordForYesNo(shown))
                        << where.toStdString() << " " << v->objectName().toStdString() << " row " << r << " column '"
                        << m->headerData(c, Qt::Horizontal).toString().toStdString() << "' shows '"
                        << shown.toStdString() << "'";
                }
                const QModelIndex first = m->index(r, 0, parent);
                if (depth < 4 && m->hasChildren(first) && (!tree || tree->isExpanded(first)))
                    walk(first, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
    }
}

// A busy bar (no range) paints its text: its picture changes when the text goes.
void ExpectBusyBarsSpeak(QWidget* win, const QString& where)
{
    for (QProgressBar* bar : win->findChildren<QProgressBar*>()) {
        if (!bar->isVisible() || bar->window() != win || bar->minimum() != 0 || bar->maximum() != 0)
            continue;
        const QString format = bar->format();
        EXPECT_FALSE(format.isEmpty()) << where.toStdString() << " " << bar->objectName().toStdString();
        // Two pictures in one turn of the event loop: the bar's movement stands still between them.
        const QImage with = bar->grab().toImage();
        bar->setFormat(QString());
        const QImage without = bar->grab().toImage();
        bar->setFormat(format);
        EXPECT_TRUE(with != without) << where.toStdString() << " " << bar->objectName().toStdString() << ": '"
                                 << format.toStdString() << "' is not drawn";
    }
}

// The window with its frame as the X server has them.
QRect Frame(const QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry();
}

// The frame's centre on the owner's frame centre (where the screen leaves room for it).
void ExpectCentredOn(QWidget* w, const QWidget* owner, const QString& where)
{
    ASSERT_NE(owner, nullptr) << where.toStdString();
    const QRect frame = Frame(w);
    QRect want(QPoint(), frame.size());
    want.moveCenter(Frame(owner).center());
    const QRect room = w->screen()->availableGeometry();
    want.moveLeft(std::max(room.left(), std::min(want.left(), room.right() + 1 - want.width())));
    want.moveTop(std::max(room.top(), std::min(want.top(), room.bottom() + 1 - want.height())));
    const QPoint off = frame.topLeft() - want.topLeft();
    EXPECT_LE(std::abs(off.x()), 3) << where.toStdString() << ": " << off.x() << " px off the middle across";
    EXPECT_LE(std::abs(off.y()), 3) << where.toStdString() << ": " << off.y() << " px off the middle up and down";
}

// The window with its frame as the screen shows it, for a person to look at.
void KeepPicture(QWidget* w, const QString& name)
{
    const QRect f = Frame(w);
    const QPixmap shot = w->screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height());
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    const QString dir = QStringLiteral(SHELFORA_GALLERY_DIR);
    QDir().mkpath(dir);
    shot.save(dir + "/" + FileName(name));
}

enum class Place { Any, CentredOnOwner };

// The owner a dialog is centred on: its parent's window, else the window active before it.
const QWidget* OwnerOf(QWidget* w, const QWidget* before)
{
    return w->parentWidget() ? w->parentWidget()->window() : before;
}

struct Gallery
{
    Style style;

    QString Where(const QString& name) const { return name + " (" + Case(style.font, style.look) + ")"; }

    void Look(QWidget* w, const QString& name, Place place = Place::Any, const QWidget* owner = nullptr)
    {
        const QString where = Where(name);
        SCOPED_TRACE(where.toStdString());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        WaitFramed(w);
        const QRect screen = w->screen()->geometry();
        EXPECT_TRUE(screen.contains(Frame(w))) << where.toStdString() << ": the window lies off the screen";
        ExpectFitsAndReadable(w, where, ButtonRoom::Caption);
        ExpectCaptionsUncut(w, where);
        ExpectTabsWhole(w, where);
        ExpectNoYesNoAsText(w, where);
        ExpectBusyBarsSpeak(w, where);
        if (place == Place::CentredOnOwner)
            ExpectCentredOn(w, owner ? owner : OwnerOf(w, frmMain), where);
        KeepPicture(w, name + "_" + QString::number(style.font) + "_" + Shade(style));
    }

    // The modal window the command asks next (by its object name): looked at, then driven by
    // `then`, then closed if it is still open.
    void Expect(Dialogs::ScriptedAnswers& answers, const QString& name, const char* objectName, Place place,
                std::function<void(QDialog*)> then = {})
    {
        answers.PushAction([this, name, objectName, place, then](Dialogs::DialogRequest& req) {
            if (req.kind != Dialogs::Kind::Modal || !req.dialog || req.dialogName != QLatin1String(objectName)) {
                ADD_FAILURE() << Where(name).toStdString() << ": " << objectName << " was to open, asked was "
                              << req.dialogName.toStdString() << " '" << req.caption.toStdString() << "' "
                              << req.text.toStdString();
                return req.kind == Dialogs::Kind::Message ? int(QMessageBox::Ok) : int(QDialog::Rejected);
            }
            Look(req.dialog, name, place);
            if (then)
                then(req.dialog);
            if (req.dialog->isVisible())
                req.dialog->reject();
            return Dialogs::kDialogResult;
        });
    }
};

// A command as the user gives it: the menu that holds it opens (and sets what it offers), then
// the item is chosen.
bool Trigger(QWidget* root, const char* action)
{
    auto* a = root->findChild<QAction*>(QString::fromLatin1(action));
    EXPECT_NE(a, nullptr) << action;
    if (!a)
        return false;
    for (QObject* o : a->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            emit menu->aboutToShow();
    EXPECT_TRUE(a->isEnabled()) << action;
    if (!a->isEnabled())
        return false;
    a->trigger();
    return true;
}

void Press(QWidget* root, const char* button)
{
    auto* b = root->findChild<QPushButton*>(QString::fromUtf8(button));
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    b->click();
}

void FocusBook(qint64 id)
{
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", id)) << id;
    frmMain->BookView()->SetFocusedRecordIndex(dmData->m_cdsBooks->RecNo());
}

void ShowPage(int index)
{
    Named<QTabWidget>(frmMain, "cxPageControl1")->setCurrentIndex(index);
    Settle();
}

// A program with its main window shown in the style, a window manager around it, and no
// window's place kept from an earlier run.
struct Program
{
    std::unique_ptr<CardApp> app;
    explicit Program(const Style& s, bool demo = true, const QString& sql = QString())
    {
        for (const char* f : {"data/f_addnewreader.ini", "data/f_addbookmaster.ini", "data/f_addbooksearchresult.ini",
                              "data/f_editbooksearchresult.ini"})
            QFile::remove(TestEnv::Home() + f);
        app = std::make_unique<CardApp>(demo, sql);
        Named<QAction>(frmMain, s.look)->trigger();
        Named<QAction>(frmMain, QString("a_Action_SetAppFontSize_%1").arg(s.font).toLatin1())->trigger();
        frmMain->show();
        WaitFramed(frmMain);
    }
};

class GalleryTest : public ::testing::TestWithParam<Style>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(WindowManagerRuns()) << "run under a window manager (tests/desktop/with-window-manager.sh)";
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    }
    Gallery g{GetParam()};
};

using CatalogueWindows = GalleryTest;
using LookupWindows = GalleryTest;

// Two attributes of the user's: a yes/no one (read or not) and a list (the genre), with values.
void AddUserAttributes()
{
    CatalogueHost* host = frmMain;
    const QString read = AddUserAttribute(dmData->Operations(), host, U("Прочитана"), bftYesNo);
    const QString genre = AddUserAttribute(dmData->Operations(), host, U("Жанр"), bftList);
    dmData->m_conShelfora.ExecSQL("UPDATE books SET `" + read + "` = (id % 2), `" + genre +
                                  "` = CASE id % 3 WHEN 0 THEN 'Фантастика' WHEN 1 THEN 'Проза' ELSE 'Поэзия' END");
    dmData->m_cdsBooks->Refresh();
    Settle();
}

} // namespace

// The main window's pages, the card editors, lending, attributes, find, import, export, the
// settings, the about box and the update windows, the message and information boxes.
TEST_P(CatalogueWindows, EveryWindowAsAPersonSeesIt)
{
    Program p(g.style, true);
    AddUserAttributes();
    dmData->Operations().AddWish({{"name", U("Пикник на обочине")}, {"author", U("Стругацкие")}, {"my_comment", U("к лету")}});
    auto* pages = Named<QTabWidget>(frmMain, "cxPageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Settle();
        g.Look(frmMain, "main_page" + QString::number(i));
    }
    ShowPage(0);
    ExpectGridCaptionsWhole(frmMain->BookView(), g.Where("books grid"));
    // The yes/no attribute's cells were among those looked at.
    int yesNo = 0;
    ExpectNoYesNoAsText(frmMain, g.Where("books grid"), &yesNo);
    EXPECT_GE(yesNo, 10) << g.Where("books grid").toStdString();

    // One opening: the windows it asks, in order, each looked at.
    auto open = [&](const char* command, std::initializer_list<std::tuple<const char*, const char*, Place>> windows) {
        Dialogs::ScriptedAnswers answers;
        for (const auto& [name, objectName, place] : windows)
            g.Expect(answers, name, objectName, place);
        Trigger(frmMain, command);
    };
    // The card editors keep a place of their own; the reader's opens centred the first time.
    FocusBook(1);
    open("a_Action_AddBook_ByManual", {{"book_card_new", "frmAddNewBook", Place::Any}});
    open("a_Action_EditBook", {{"book_card_edit", "frmAddNewBook", Place::Any}});
    open("a_Action_AddNewReader", {{"reader_card_new", "frmAddNewReader", Place::CentredOnOwner}});

    // Lending: a book on the shelf, then a lent one (the first of the demonstration catalogue);
    // the program's own question box.
    FocusBook(3);
    open("a_Action_GiveBook", {{"give_book", "frmGiveBook", Place::CentredOnOwner}});
    FocusBook(1);
    open("a_Action_ReturnBook", {{"return_book", "frmReturnBook", Place::CentredOnOwner}});
    FocusBook(3);
    open("a_Action_DeleteBook", {{"question_box", "frmMsgDlg", Place::CentredOnOwner}});

    // Attributes: the new one after its help text.
    {
        Dialogs::ScriptedAnswers answers;
        answers.Push(QMessageBox::Ok);
        g.Expect(answers, "add_attribute", "frmAddNewAttribut", Place::CentredOnOwner);
        Trigger(frmMain, "a_Action_AddNewBookAttribut");
    }
    open("a_Action_DeleteBookAttribut", {{"delete_attribute", "frmDeleteUserAttribut", Place::CentredOnOwner}});
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "list_values", "frmEdiitAtributsValues_forTypeList", Place::CentredOnOwner, [&](QDialog* d) {
            auto* names = Named<QComboBox>(d, "m_ComboBox_AttributNames");
            ASSERT_NE(names, nullptr);
            names->setCurrentIndex(names->findText(U("Жанр")));
            Settle();
            g.Look(d, "list_values_chosen", Place::CentredOnOwner);
        });
        Trigger(frmMain, "a_Action_EdiitAtributsValues_forTypeList");
    }

    // Find, on the three pages; a reader's card.
    open("a_Action_FindBookInDB", {{"find_books", "frmFindBook", Place::CentredOnOwner}});
    ShowPage(1);
    open("a_Action_FindBookInHistory", {{"find_history", "frmFindBook", Place::CentredOnOwner}});
    ShowPage(2);
    open("a_Action_FindReader", {{"find_readers", "frmFindBook", Place::CentredOnOwner}});
    open("a_Action_EditReader", {{"reader_card_edit", "frmAddNewReader", Place::Any}});
    ShowPage(0);

    // Import: its help page, the file, the mapping and the preview.
    {
        const QString file = TestEnv::WriteFile(
            "gallery_import.txt",
            U("Название;Автор;ISBN\r\nПикник на обочине;Аркадий и Борис Стругацкие;978-5-17-090334-4\r\n"
              "Трудно быть богом и ещё одна очень длинная книга;Стругацкие;978-5-389-07435-0\r\n")
                .toUtf8());
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "info_import", "frmInfo", Place::CentredOnOwner);
        answers.PushFile(file);
        g.Expect(answers, "import", "frmImportFromTxt", Place::CentredOnOwner, [&](QDialog* d) {
            g.Expect(answers, "import_preview", "frmImportFromTxtPreView", Place::Any);
            Press(d, "m_cxButton_Next");
        });
        Trigger(frmMain, "a_Action_ImportBooksFromTxt");
    }

    open("a_Action_ExportBooks", {{"export", "frmExportDB", Place::CentredOnOwner}});
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "settings", "frmAppSettings", Place::CentredOnOwner, [&](QDialog* d) {
            g.Expect(answers, "search_sources_from_settings", "frmSetupBookWebSearch", Place::CentredOnOwner);
            QAbstractButton* setup = nullptr;
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                if (b->text().startsWith(U("Настройка поиска")))
                    setup = b;
            ASSERT_NE(setup, nullptr);
            setup->click();
        });
        Trigger(frmMain, "a_Action_AppSettings");
    }
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "about", "frmAbout", Place::CentredOnOwner, [&](QDialog* d) {
            g.Expect(answers, "update_history", "frmUpdateReadme", Place::CentredOnOwner);
            Press(d, "ь_cxButton_History");
        });
        Trigger(frmMain, "dxBarButton5");
    }
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "info", "frmInfo", Place::CentredOnOwner);
        frmMain->InfoWindow()->ShowInfo("info_groupbook.rtf");
    }

    // The wish list's own dialog, from its page.
    ShowPage(3);
    open("m_MenuItem_AddWishManual", {{"wish_manual", "frmAddNewWishManual", Place::CentredOnOwner}});
    ShowPage(0);

    // The update window while it downloads, then when it is done.
    {
        TfrmUpdateProcess update(frmMain);
        update.Reset();
        update.SetButtonCaption(U("Отмена"));
        update.show();
        g.Look(&update, "update_download", Place::CentredOnOwner);
        update.hide();
        update.SetStatusText(U("Обновление завершено корректно!"));
        update.SetButtonCaption(U("Перезапуск приложения"));
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "update_done", "frmUpdateProcess", Place::CentredOnOwner,
                 [](QDialog* d) { d->done(QDialog::Rejected); });
        Dialogs::ExecModal(&update);
    }
}

namespace {

// The user drags a window by its title bar: the window manager moves it (the program hears of
// it afterwards). Here the window asks the window manager itself, which comes to the same.
void MoveByTheWindowManager(QWidget* w, const QPoint& frameTopLeft)
{
    xcb_connection_t* c = X();
    ASSERT_NE(c, nullptr);
    const QMargins m = w->windowHandle()->frameMargins();
    const uint32_t values[] = {uint32_t(frameTopLeft.x() + m.left()), uint32_t(frameTopLeft.y() + m.top())};
    xcb_configure_window(c, xcb_window_t(w->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
    ASSERT_TRUE(WaitUntil([&] { return Frame(w).topLeft() == frameTopLeft; }, 5000))
        << Frame(w).x() << "," << Frame(w).y();
}

} // namespace

// A dialog kept for reuse opens centred on the main window the first time and every time after,
// also after the user has moved it; the reader card opens where the user left it.
TEST_P(CatalogueWindows, KeptDialogsOpenCentredEveryTimeAndTheReaderCardWhereLeft)
{
    Program p(g.style, true);
    auto openAbout = [&](int n, bool move) {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "about_opening" + QString::number(n), "frmAbout", Place::CentredOnOwner, [&](QDialog* d) {
            if (move)
                MoveByTheWindowManager(d, QPoint(50, 60));
        });
        Trigger(frmMain, "dxBarButton5");
    };
    openAbout(1, false);
    openAbout(2, true);
    openAbout(3, false);

    auto openReader = [&](int n, Place place, const QPoint& moveTo, QRect* at) {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "reader_card_opening" + QString::number(n), "frmAddNewReader", place, [&](QDialog* d) {
            *at = Frame(d);
            if (!moveTo.isNull())
                MoveByTheWindowManager(d, moveTo);
        });
        Trigger(frmMain, "a_Action_AddNewReader");
    };
    QRect first, again, left, back;
    openReader(1, Place::CentredOnOwner, QPoint(), &first);
    openReader(2, Place::Any, QPoint(40, 30), &again);
    EXPECT_EQ(again.topLeft(), first.topLeft());
    openReader(3, Place::Any, QPoint(), &left);
    EXPECT_EQ(left.topLeft(), QPoint(40, 30));
    openReader(4, Place::Any, QPoint(), &back);
    EXPECT_EQ(back.topLeft(), QPoint(40, 30));
}

namespace {

// A store whose result list waits until the test lets it go: the window is seen searching.
struct SlowStore
{
    fixture::Store store;
    std::shared_ptr<std::atomic<bool>> go = std::make_shared<std::atomic<bool>>(false);

    explicit SlowStore(const QString& query, const std::vector<int>& ids)
    {
        QByteArray items;
        for (int id : ids) {
            store.AddBook(id, id % 2 == 0, U("Мастер и Маргарита, издание %1").arg(id));
            items += fixture::Fill(fixture::Load("ozon_list_item.html"),
                                   {{"ID", QByteArray::number(id)}, {"HOST", store.host.toUtf8()}});
        }
        const QByteArray page =
            fixture::Fill(fixture::Load("ozon_list.html"),
                          {{"TOTAL", QByteArray::number(int(ids.size()))}, {"PERPAGE", "36"}, {"ITEMS", items}});
        auto go = this->go;
        store.server->AddHandler(fixture::Store::SearchKey(query), [go, page](const TestServer::Request&) {
            QElapsedTimer t;
            t.start();
            while (!*go && t.elapsed() < 12000)
                QThread::msleep(5);
            TestServer::Response r;
            r.body = page;
            return r;
        });
        store.AddBestSellers(3, {71, 72, 73});
        for (int id : {71, 72, 73})
            store.AddBook(id, false, U("Бестселлер %1").arg(id));
    }
};


// A result window: looked at while it searches (from inside its wait for the store), the store
// let go, looked at again with its rows, closed.
void LookWhileSearching(Gallery& g, SlowStore& slow, QDialog* w, const QString& name)
{
    auto* bar = Named<QProgressBar>(w, "m_cxProgressBar_Search");
    ASSERT_NE(bar, nullptr) << name.toStdString();
    bool seen = false;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen || !bar->isVisible() || bar->maximum() != 0)
            return;
        seen = true;
        probe.stop();
        g.Look(w, name + "_searching");
        *slow.go = true;
    });
    probe.start();
    auto* close = w->findChild<QPushButton*>("m_cxButton_Close");
    if (!close)
        close = w->findChild<QPushButton*>("m_cxButton_Prev");
    EXPECT_TRUE(WaitUntil([&] { return seen && bar->maximum() != 0 && close && close->isEnabled(); }))
        << name.toStdString() << (seen ? ": the search did not end" : ": never seen searching");
    *slow.go = true;
    probe.stop();
    g.Look(w, name);
}

} // namespace

// The add-book wizard and its result window, the batch chooser and its windows, the single
// card's step and its result window, the price comparison, the search sources, the page of
// suggestions and wishes.
TEST_P(LookupWindows, EveryWindowAsAPersonSeesIt)
{
    const QString query = U("Мастер");
    SlowStore slow(query, {41, 42, 43});
    Program p(g.style, true);
    fixture::SetSources(dmData->m_WebSearchSetup, {{slow.store.Key(), 1}}, 3);
    // Cards the batch offers: with an ISBN and no store page.
    for (int i = 0; i < 4; ++i)
        dmData->Operations().AddBook({{"name", U("Книга без описания %1").arg(i)},
                                      {"isbn", QStringLiteral("978-5-17-0000%1-1").arg(i)},
                                      {"author", U("Автор карточки")}});
    dmData->Operations().AddWish({{"name", U("Пикник на обочине")}, {"author", U("Стругацкие")}, {"my_comment", U("к лету")}});
    ASSERT_TRUE(WaitUntil([] { return !frmMain->WhatToReadPage()->BestSellersSearchRunning(); }));
    Settle();
    ShowPage(3);
    g.Look(frmMain, "what_to_read");
    ShowPage(0);

    // A result window the window before asks for: seen searching, then with its rows.
    auto results = [&](Dialogs::ScriptedAnswers& answers, const QString& name, const char* objectName) {
        answers.PushAction([&g = g, &slow, name, objectName](Dialogs::DialogRequest& req) {
            if (!req.dialog || req.dialogName != QLatin1String(objectName)) {
                ADD_FAILURE() << name.toStdString() << ": " << objectName << " was to open, asked was "
                              << req.dialogName.toStdString() << " " << req.text.toStdString();
                return int(QDialog::Rejected);
            }
            LookWhileSearching(g, slow, req.dialog, name);
            req.dialog->reject();
            return Dialogs::kDialogResult;
        });
    };

    // The wizard with its three tabs; by title, its result window (opened maximised).
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "wizard", "frmAddBookMaster", Place::CentredOnOwner, [&](QDialog* d) {
            auto* pages = Named<QTabWidget>(d, "cxPageControl1");
            ASSERT_NE(pages, nullptr);
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                Settle();
                g.Look(d, "wizard_tab" + QString::number(i), Place::CentredOnOwner);
            }
            pages->setCurrentWidget(Named<QWidget>(d, "cxTabSheet1"));
            Named<QLineEdit>(d, "m_cxTextEdit_Name")->setText(query);
            *slow.go = false;
            results(answers, "add_result", "frmAddBookSearchResult");
            Press(d, "m_cxButton_Next_Name");
        });
        Trigger(frmMain, "a_Action_AddBook");
    }

    // The batch: the chooser with its two tabs, by ISBN, by title.
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "batch_chooser", "frmAutoSearchBooksInWeb", Place::CentredOnOwner, [&](QDialog* d) {
            auto* pages = Named<QTabWidget>(d, "m_cxPageControl_1");
            ASSERT_NE(pages, nullptr);
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                Settle();
                g.Look(d, "batch_chooser_tab" + QString::number(i), Place::CentredOnOwner);
            }
            pages->setCurrentIndex(0);
            g.Expect(answers, "batch_by_isbn", "frmAutoSearchBooksInWeb_ByISBN", Place::Any);
            Press(d, "m_cxButton_Next_ISBN");
            pages->setCurrentIndex(1);
            g.Expect(answers, "batch_by_title", "frmAutoSearchBooksInWeb_ByName", Place::Any);
            Press(d, "m_cxButton_Next_Name");
        });
        Trigger(frmMain, "a_Action_AutoSearchBooksInWeb");
    }

    // One card's step and the refill result window.
    FocusBook(1);
    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "card_step", "frmAutoSearchBooksInWeb_ByName2", Place::Any, [&](QDialog* d) {
            Named<QLineEdit>(d, "m_cxTextEdit_Find")->setText(query);
            *slow.go = false;
            results(answers, "edit_result", "frmEditBookSearchResult");
            Press(d, "m_cxButton_StartSearch");
        });
        Trigger(frmMain, "a_Action_UpdateBookFromWeb");
    }

    // The price comparison from the page's search box.
    ShowPage(3);
    {
        Dialogs::ScriptedAnswers answers;
        *slow.go = false;
        Named<QLineEdit>(frmMain, "m_cxTextEdit_FindForBuy")->setText(query);
        results(answers, "price_comparison", "frmFindBookForBuySearchResult");
        Press(frmMain, "m_cxButton_FindForBuy");
    }
    ShowPage(0);

    {
        Dialogs::ScriptedAnswers answers;
        g.Expect(answers, "search_sources", "frmSetupBookWebSearch", Place::CentredOnOwner);
        Trigger(frmMain, "a_Action_ShowDlg_SetupBookWebSearch");
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, CatalogueWindows, ::testing::ValuesIn(kStyles), StyleName);
INSTANTIATE_TEST_SUITE_P(Styles, LookupWindows, ::testing::ValuesIn(kStyles), StyleName);
