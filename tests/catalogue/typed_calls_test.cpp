// The main window's calls that name a page or an export format take them typed; a value that
// names none (a number read back from a widget's Tag, or cast) is refused and does nothing.
#include "CatalogueFixture.h"
#include "Named.h"

#include "platform/core/Errors.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridFilter.h"

#include <QDir>
#include <QPushButton>

namespace {

// Shows only the row whose idField is id.
void FilterTo(GridTableView* v, const char* idField, qint64 id)
{
    GridFilter* f = v->Filter();
    f->BeginUpdate();
    f->Root()->Clear();
    f->Root()->AddItem(v->ColumnByField(idField), GridFilterOperator::Equal, id, QString::number(id));
    f->SetActive(true);
    f->EndUpdate();
}

QStringList Messages()
{
    QStringList out;
    for (const auto& r : Dialogs::Recorded())
        if (r.kind == Dialogs::Kind::Message)
            out << r.text;
    return out;
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files of a folder whose names begin with stem.
QStringList FilesOf(const QString& dir, const QString& stem)
{
    return QDir(dir).entryList({stem + "*"}, QDir::Files);
}

} // namespace

class TypedCalls : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        Start(true);
        FilterTo(frmMain->BookView(), "id", 1);
        FilterTo(frmMain->HistoryView(), "book_id", 1);
        ASSERT_TRUE(frmMain->BookView()->Filter()->IsFiltering());
        ASSERT_TRUE(frmMain->HistoryView()->Filter()->IsFiltering());
        Dialogs::ClearRecorded();
    }
};

// The reset buttons act on the page their Tag names; a Tag that names none resets nothing.
TEST_F(TypedCalls, AResetButtonWhoseTagNamesNoPageResetsNothing)
{
    QPushButton* history = Named<QPushButton>(frmMain, "m_cxButton_ResetFiltrHistory");
    const struct
    {
        int tag;
        bool booksFiltered, historyFiltered;
        const char* message; // null: none
    } cases[] = {
        {7, true, true, "Неизвестная страница каталога (номер 7): команда не выполнена."},
        {-1, true, true, "Неизвестная страница каталога (номер -1): команда не выполнена."},
        {1, true, false, nullptr},
        {0, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        Dialogs::ClearRecorded();
        history->setProperty("Tag", c.tag);
        history->click();
        EXPECT_EQ(frmMain->BookView()->Filter()->IsFiltering(), c.booksFiltered);
        EXPECT_EQ(frmMain->HistoryView()->Filter()->IsFiltering(), c.historyFiltered);
        EXPECT_EQ(Messages(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    }
}

// The export writes the grid of the page it is given in the format given; a page or a format
// that names none is refused before any file is made.
TEST_F(TypedCalls, TheExportWritesThePageItIsGivenAndRefusesAnUnknownOne)
{
    CatalogueHost* host = frmMain;
    const QString dir = TestEnv::Home();
    using GridExport::Format;
    const struct
    {
        EPageTag page;
        Format format;
        GridTableView* view; // null: refused
        const char* error;
    } cases[] = {
        {ptBooks, Format::Text, frmMain->BookView(), nullptr},
        {ptHistory, Format::Html, frmMain->HistoryView(), nullptr},
        {ptReaders, Format::Xml, frmMain->ReaderView(), nullptr},
        {static_cast<EPageTag>(3), Format::Text, nullptr, "Неизвестная страница каталога (номер 3): команда не выполнена."},
        {ptBooks, static_cast<Format>(4), nullptr, "Неизвестный формат файла для экспорта (номер 4): файл не создан."},
        {ptHistory, static_cast<Format>(-1), nullptr, "Неизвестный формат файла для экспорта (номер -1): файл не создан."},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString stem = QStringLiteral("typed_%1").arg(n++);
        SCOPED_TRACE(stem.toStdString());
        if (!c.view) {
            try {
                host->ExportGrid(c.page, dir + stem, c.format, true);
                ADD_FAILURE() << "not refused";
            } catch (const EPlatformError& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
            }
            EXPECT_EQ(FilesOf(dir, stem), QStringList{});
            continue;
        }
        const QString written = host->ExportGrid(c.page, dir + stem, c.format, true);
        const QString same = GridExport::ExportGridToFile(dir + stem + "_view", c.view, c.format, true, true);
        EXPECT_FALSE(Bytes(written).isEmpty());
        EXPECT_EQ(Bytes(written), Bytes(same));
    }
    // The filters the export read stay as they were.
    EXPECT_TRUE(frmMain->BookView()->Filter()->IsFiltering());
    EXPECT_TRUE(frmMain->HistoryView()->Filter()->IsFiltering());
}

// A find window is made for a page only; a value that names none makes nothing.
TEST_F(TypedCalls, AFindWindowIsMadeForAPageOnly)
{
    const QStringList before = frmMain->MadeWindowNames();
    EXPECT_THROW(frmMain->FindWindow(static_cast<EPageTag>(3)), EPlatformError);
    EXPECT_EQ(frmMain->MadeWindowNames(), before);
    EXPECT_NE(frmMain->FindWindow(ptReaders), nullptr);
}
