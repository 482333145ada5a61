// The windows on a real X server (Xvfb, 1280x800, no window manager: frame-less geometry), at
// fonts 10 and 12 in every look: each fits the screen, no caption is cut, text stays readable.
// With SHELFORA_SCREENSHOT_DIR set the pictures are kept for a look.
#include "BookCardTestSupport.h"
#include "DesktopChecks.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableView.h"
#include "Named.h"
#include "platform/ui/RichTextView.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "shell/Unit_frmAppSettings.h"
#include "platform/ui/WrapButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QToolButton>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

using namespace BookCardTest;
using namespace DesktopChecks;

namespace {

const char* const kLooks[] = {"a_Action_Skin_Standard", "a_Action_Skin_Flat", "a_Action_Skin_UltraFlat",
                              "a_Action_Skin_Office11", "a_Action_Skin_Black"};
const int kFonts[] = {10, 12};

class Desktop : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), "xcb"); }
};

}

TEST_F(Desktop, TheMainWindowFitsTheScreenInEveryLookAndFont)
{
    CardApp app(true);
    ASSERT_EQ(frmMain->screen()->geometry().size(), QSize(1280, 800));
    frmMain->show();
    Settle();
    for (int font : kFonts) {
        for (const char* look : kLooks) {
            Named<QAction>(frmMain, look)->trigger();
            Named<QAction>(frmMain, QString("a_Action_SetAppFontSize_%1").arg(font).toLatin1())->trigger();
            auto* pages = Named<QTabWidget>(frmMain, "cxPageControl1");
            for (int p = 0; p < pages->count(); ++p) {
                pages->setCurrentIndex(p);
                Settle();
                const QString where = Case(font, look) + " page " + pages->tabText(p);
                ExpectFitsAndReadable(frmMain, where);
                TakePicture(frmMain, "main_" + Case(font, look) + "_page" + QString::number(p));
            }
            pages->setCurrentIndex(0);
            Settle();
            ExpectGridCaptionsWhole(frmMain->BookView(), Case(font, look));
        }
    }
}

// User data never widens the window: a grouping caption of a hundred letters in the quick-find
// label, a filter of thousands of characters, and the window after the filter is cleared.
TEST_F(Desktop, UserDataIsElidedAndNeverWidensTheMainWindow)
{
    CardApp app(true);
    frmMain->show();
    Settle();
    const int screenWidth = frmMain->screen()->geometry().width();
    GridTableView* v = frmMain->BookView();
    // Grouping by a column with a long caption names it in the quick-find label.
    GridColumn* author = v->ColumnByField("author");
    ASSERT_NE(author, nullptr);
    const QString longCaption(100, QChar(0x0416));
    author->SetCaption(longCaption);
    v->ClearGrouping();
    v->GroupByColumn(author, 0);
    Settle();
    auto* quick = Named<QLabel>(frmMain, "m_cxLabel_QuickFind");
    EXPECT_EQ(quick->text(), longCaption);
    EXPECT_LE(frmMain->frameGeometry().width(), screenWidth);
    EXPECT_LE(frmMain->minimumSizeHint().width(), screenWidth);

    // A filter of thousands of conditions, as a find-window search makes, and then none.
    GridFilter* f = v->Filter();
    f->BeginUpdate();
    GridFilterGroup* any = f->Root()->AddGroup(GridFilterBool::Or);
    for (int i = 0; i < 3000; ++i)
        any->AddItem(v->ColumnByField("id"), GridFilterOperator::Equal, i);
    f->EndUpdate();
    Settle();
    auto* filterLine = v->findChild<QLabel*>("FilterBoxText");
    ASSERT_NE(filterLine, nullptr);
    EXPECT_GT(filterLine->text().size(), 500);
    EXPECT_LE(frmMain->frameGeometry().width(), screenWidth);
    EXPECT_LE(frmMain->minimumSizeHint().width(), screenWidth);
    EXPECT_LE(filterLine->width(), screenWidth);
    f->BeginUpdate();
    f->Root()->Clear();
    f->EndUpdate();
    Settle();
    EXPECT_TRUE(filterLine->text().isEmpty());
    EXPECT_LE(frmMain->frameGeometry().width(), screenWidth);
}

TEST_F(Desktop, TheCardEditorFitsTheScreenAndItsRowsTheirText)
{
    CardApp app(true);
    frmMain->show();
    Settle();
    for (int font : kFonts) {
        for (const char* look : kLooks) {
            Named<QAction>(frmMain, look)->trigger();
            Named<QAction>(frmMain, QString("a_Action_SetAppFontSize_%1").arg(font).toLatin1())->trigger();
            Dialogs::ScriptedAnswers answers;
            bool shown = false;
            answers.PushAction([&](Dialogs::DialogRequest& req) {
                shown = true;
                Settle();
                const QString where = Case(font, look);
                ExpectFitsAndReadable(req.dialog, "card " + where);
                TakePicture(req.dialog, "card_" + where);
                Click(req.dialog, "cxButton_Cancel");
                return Dialogs::kDialogResult;
            });
            Named<QAction>(frmMain, "a_Action_AddBook_ByManual")->trigger();
            EXPECT_TRUE(shown) << Case(font, look).toStdString();
        }
    }
}

// A card opened on a book whose values are already there: the rows are measured once the
// editor has its width (two short lines of annotation take two lines, one author one line).
TEST_F(Desktop, AnOpenedCardsRowsFitTheirText)
{
    CardApp app(true, "UPDATE books SET annotation = 'Первая строка' || char(10) || 'Вторая строка', "
                      "author = 'Стругацкие'");
    frmMain->show();
    Settle();
    for (int font : kFonts) {
        Named<QAction>(frmMain, QString("a_Action_SetAppFontSize_%1").arg(font).toLatin1())->trigger();
        ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 1));
        frmMain->BookView()->SetFocusedRecordIndex(dmData->m_cdsBooks->RecNo());
        Dialogs::ScriptedAnswers answers;
        int annotationHeight = 0, authorHeight = 0, line = 0, rowHeight = 0;
        QString shownText;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            Settle();
            auto* annotation = Row("annotation")->Editor();
            shownText = RowText("annotation");
            line = annotation->fontMetrics().lineSpacing();
            annotationHeight = annotation->height();
            authorHeight = Row("author")->Editor()->height();
            rowHeight = req.dialog->findChild<VerticalGrid*>("m_cxVerticalGrid_RowEditor")->RowHeight();
            Click(req.dialog, "cxButton_Cancel");
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, "a_Action_EditBook")->trigger();
        ASSERT_GT(line, 0) << "font " << font;
        EXPECT_TRUE(shownText.contains("Вторая строка")) << shownText.toStdString();
        EXPECT_LE(annotationHeight, std::max(rowHeight, 3 * line + 14)) << "font " << font;
        EXPECT_GE(annotationHeight, 2 * line) << "font " << font;
        EXPECT_LE(authorHeight, std::max(rowHeight, line + 14)) << "font " << font;
    }
}

// What an X11 window manager reads: the function list without "close".
TEST_F(Desktop, TheWishAndSettingsDialogsOfferTheWindowManagerNoClose)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    auto hints = [c](QWidget* w) {
        static const char name[] = "_MOTIF_WM_HINTS";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
        std::vector<quint32> out;
        if (!atom)
            return out;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(w->winId()), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 5), nullptr);
        if (r) {
            auto* v = static_cast<const quint32*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
            free(r);
        }
        free(atom);
        return out;
    };
    constexpr quint32 kFunctions = 1, kClose = 32, kAll = 1;
    TestEnv::CopyDistToHome();
    auto expectNoClose = [&](QWidget* w) {
        w->show();
        Settle();
        const std::vector<quint32> h = hints(w);
        ASSERT_GE(h.size(), 2u) << w->objectName().toStdString();
        EXPECT_TRUE(h[0] & kFunctions) << w->objectName().toStdString();
        EXPECT_FALSE(h[1] & (kClose | kAll)) << w->objectName().toStdString();
        w->hide();
    };
    TfrmAddNewWishManual wish;
    expectNoClose(&wish);
    dmData = new TdmData;
    dmData->DataModuleCreate();
    {
        TfrmAppSettings settings;
        settings.SetHost(dmData);
        settings.FormCreate();
        expectNoClose(&settings);
    }
    delete dmData;
    dmData = nullptr;
}

namespace {

// Every run of a rich-text page against what lies behind it: its own background or the page.
void ExpectRichTextReadable(RichTextView* v, const QString& where)
{
    const QColor page = v->viewport()->palette().color(v->viewport()->backgroundRole());
    const QColor plain = v->palette().color(QPalette::Text);
    int runs = 0, coloured = 0;
    for (QTextBlock b = v->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (!fr.isValid() || fr.text().trimmed().isEmpty())
                continue;
            const QTextCharFormat f = fr.charFormat();
            const bool own = f.hasProperty(QTextFormat::ForegroundBrush);
            const QColor fg = own ? f.foreground().color() : plain;
            const QColor bg = f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : page;
            ++runs;
            coloured += own ? 1 : 0;
            EXPECT_GE(GridStyle::Contrast(fg, bg), 4.5) << where.toStdString() << " '" << fr.text().toStdString()
                                                      << "' " << fg.name().toStdString() << " on "
                                                      << bg.name().toStdString();
        }
    }
    EXPECT_GT(runs, 0) << where.toStdString();
    EXPECT_GT(coloured, 0) << where.toStdString() << ": a page with headings and links of their own colour";
}

} // namespace

// The licence (a navy heading and links) and a help page read in every look, the look changed
// while the box lives on as well as a page loaded in it.
TEST_F(Desktop, RichTextPagesStayReadableInEveryLook)
{
    CardApp app(true);
    frmMain->show();
    Settle();
    for (const char* look : kLooks) {
        Named<QAction>(frmMain, look)->trigger();
        Settle();
        for (const char* page : {"about", "info"}) {
            Dialogs::ScriptedAnswers answers;
            bool shown = false;
            answers.PushAction([&](Dialogs::DialogRequest& req) {
                shown = true;
                Settle();
                const QString where = QString("%1 %2").arg(page, look);
                auto* text = req.dialog->findChild<RichTextView*>();
                EXPECT_NE(text, nullptr) << where.toStdString();
                if (text)
                    ExpectRichTextReadable(text, where);
                req.dialog->reject();
                return Dialogs::kDialogResult;
            });
            if (QLatin1String(page) == QLatin1String("about"))
                Named<QAction>(frmMain, "dxBarButton5")->trigger();
            else
                frmMain->InfoWindow()->ShowInfo("info_groupbook.rtf");
            EXPECT_TRUE(shown) << page << " " << look;
        }
    }
}

// A lent book's place and reader cells lie on the row's colour, not on the look's base, and
// their text reads on it in the light and the dark look: on the model's colours and on the
// pixels the grid paints.
TEST_F(Desktop, ALentBooksCellsKeepTheRowsColourInEveryLook)
{
    CardApp app(true, "UPDATE books SET place_storage = 'Шкаф', place_storage2 = 'Иванов', date_return = '' "
                      "WHERE id = 1");
    frmMain->show();
    Settle();
    GridTableView* v = frmMain->BookView();
    ASSERT_TRUE(dmData->m_cdsBooks->Locate("id", 1));
    const int record = dmData->m_cdsBooks->RecNo();
    auto* tree = v->Tree();
    for (const char* look : {"a_Action_Skin_Standard", "a_Action_Skin_Black"}) {
        Named<QAction>(frmMain, look)->trigger();
        Settle();
        // Another book has the focus, so no cell of the lent one is painted as selected.
        for (int r = 0; r < dmData->m_cdsBooks->RecordCount(); ++r)
            if (r != record) {
                v->SetFocusedRecordIndex(r);
                break;
            }
        tree->clearSelection();
        Settle();
        const QColor rowColour = Named<GridStyle>(frmMain, "cxStyle_BooksContent")->Color();
        for (const char* field : {"place_storage", "place_storage2"}) {
            GridColumn* col = v->ColumnByField(field);
            ASSERT_NE(col, nullptr) << field;
            const QModelIndex cell = v->Model()->IndexOfDataRow(record, v->ItemIndex(col));
            ASSERT_TRUE(cell.isValid()) << field;
            tree->scrollTo(cell);
            Settle();
            const QImage shot = tree->viewport()->grab().toImage();
            const QVariant bgData = cell.data(Qt::BackgroundRole);
            const QVariant fgData = cell.data(Qt::ForegroundRole);
            const QColor bg = bgData.isValid() ? bgData.value<QColor>() : tree->palette().color(QPalette::Base);
            const QColor fg = fgData.isValid() ? fgData.value<QColor>() : tree->palette().color(QPalette::Text);
            const QString where = QString("%1 %2").arg(look, field);
            EXPECT_EQ(bg, rowColour) << where.toStdString() << " " << bg.name().toStdString();
            EXPECT_GE(GridStyle::Contrast(fg, bg), 4.5) << where.toStdString() << " " << fg.name().toStdString()
                                                      << " on " << bg.name().toStdString();
            const QRect r = tree->visualRect(cell);
            ASSERT_FALSE(r.isEmpty()) << where.toStdString();
            const QColor painted = shot.pixelColor(r.right() - 3, r.top() + 3);
            EXPECT_EQ(painted.rgb(), rowColour.rgb()) << where.toStdString() << " painted " << painted.name().toStdString();
        }
    }
}

// The link back from the demonstration catalogue lies whole on the 1280x800 screen at both
// fonts of the program.
TEST_F(Desktop, TheLinkThatLeavesTheDemonstrationFitsTheScreen)
{
    CardApp app(false);
    frmMain->show();
    Settle();
    const QRect screen = frmMain->screen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1280, 800));
    Named<QAction>(frmMain, "m_dxBarButton_OpenDemoDB")->trigger();
    Settle();
    auto* link = Named<QLabel>(frmMain, "m_cxLabel_CloseDemoDB");
    ASSERT_TRUE(link->isVisible());
    for (int font : kFonts) {
        Named<QAction>(frmMain, QString("a_Action_SetAppFontSize_%1").arg(font).toLatin1())->trigger();
        Settle();
        const QRect global(link->mapToGlobal(QPoint(0, 0)), link->size());
        const int textWidth = link->fontMetrics().horizontalAdvance(link->text());
        EXPECT_TRUE(screen.contains(global)) << "font " << font << " link at " << global.x() << "," << global.y()
                                             << " " << global.width() << "x" << global.height();
        EXPECT_GE(link->contentsRect().width(), textWidth) << "font " << font;
        // The right-aligned text ends inside the screen, clear of its edge.
        const int textEnd = global.x() + link->contentsRect().right();
        EXPECT_LE(textEnd, screen.right() - 4) << "font " << font << " text ends at " << textEnd;
        EXPECT_GE(textEnd - textWidth, screen.left()) << "font " << font;
        EXPECT_TRUE(screen.contains(frmMain->frameGeometry())) << "font " << font;
        ExpectFitsAndReadable(frmMain, QString("demo font %1").arg(font));
    }
}

namespace {

// What a window manager does when the user drags a window: the X server moves it, and the
// program hears of it afterwards.
void MoveLikeTheWindowManager(QWidget* w, const QPoint& to)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    const uint32_t values[] = {uint32_t(to.x()), uint32_t(to.y())};
    xcb_configure_window(c, xcb_window_t(w->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
    for (int i = 0; i < 100 && w->pos() != to; ++i) {
        QThread::msleep(10);
        Settle();
    }
    ASSERT_EQ(w->pos(), to);
}

} // namespace

// Opened, closed and opened again: the reader card comes back where it was (where the user
// left it, too), the list-value dialog centred on the main window each time.
TEST_F(Desktop, TheReaderCardAndTheListValueDialogOpenAtTheSamePlaceEachTime)
{
    CardApp app(true);
    QFile::remove(TestEnv::Home() + "data/f_addnewreader.ini");
    frmMain->show();
    Settle();
    const QRect screen = frmMain->screen()->geometry();
    auto open = [&](const char* action, const char* cancel, const QPoint& moveTo = QPoint()) {
        QRect at;
        Dialogs::ScriptedAnswers answers;
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            Settle();
            at = req.dialog->frameGeometry();
            if (!moveTo.isNull())
                MoveLikeTheWindowManager(req.dialog, moveTo);
            Click(req.dialog, cancel);
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, action)->trigger();
        EXPECT_FALSE(at.isNull()) << action;
        return at;
    };
    const struct
    {
        const char* action;
        const char* cancel;
    } windows[] = {{"a_Action_AddNewReader", "cxButton_Cancel"},
                   {"a_Action_EdiitAtributsValues_forTypeList", "Button_Cancel"}};
    for (const auto& w : windows) {
        const QRect first = open(w.action, w.cancel);
        EXPECT_TRUE(screen.contains(first)) << w.action;
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(open(w.action, w.cancel).topLeft(), first.topLeft()) << w.action << " opening " << again + 2;
    }
    const QRect list = open("a_Action_EdiitAtributsValues_forTypeList", "Button_Cancel");
    const QPoint off = list.center() - frmMain->frameGeometry().center();
    EXPECT_LE(std::abs(off.x()), 2) << off.x();
    EXPECT_LE(std::abs(off.y()), 2) << off.y();
    // Where the user leaves the card, it opens next time, and again.
    open("a_Action_AddNewReader", "cxButton_Cancel", QPoint(40, 30));
    EXPECT_EQ(open("a_Action_AddNewReader", "cxButton_Cancel").topLeft(), QPoint(40, 30));
    EXPECT_EQ(open("a_Action_AddNewReader", "cxButton_Cancel").topLeft(), QPoint(40, 30));
    // The list-value dialog moved by the user opens centred again.
    open("a_Action_EdiitAtributsValues_forTypeList", "Button_Cancel", QPoint(50, 60));
    EXPECT_EQ(open("a_Action_EdiitAtributsValues_forTypeList", "Button_Cancel").topLeft(), list.topLeft());
}
