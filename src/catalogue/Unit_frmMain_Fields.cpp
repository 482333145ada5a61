// Columns of the data-bound views built from tables_fields, the column lookups, the layout
// files and the shared editor items' handlers.
#include "catalogue/Unit_frmMain.h"

#include "ops/BookFieldKinds.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "platform/core/MemIniFile.h"
#include "platform/core/Shell.h"
#include "shell/Unit_dmData.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "shell/Unit_helper.h"
#include "platform/ui/VerticalGrid.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QSet>
#include <algorithm>

// Maps an editor kind to one of the shared edit items. Only the memo kind looks at readOnly: a
// read-only memo gets the auto-increment memo item, any other memo gets the text memo item.
EditRepositoryItem* TfrmMain::ItemForEditor(FieldKinds::Editor editor, bool readOnly) const
{
    using E = FieldKinds::Editor;
    switch (editor) {
    case E::Memo: return readOnly ? cxEditRepository1Memo_AutoInc : cxEditRepository1MemoItem_Text;
    case E::SpinInteger: return cxEditRepository1SpinItem_Integer;
    case E::SpinFloat: return cxEditRepository1SpinItem_Float;
    case E::Picture: return cxEditRepository1ImageItem_MyCover;
    case E::CheckBox: return cxEditRepository1CheckBox_Bool;
    case E::ComboList: return cxEditRepository1ComboBox_List;
    case E::ComboReadOnly: return cxEditRepository1ComboBox_List_ReadOnly;
    case E::DateTime: return cxEditRepository1Date_DateTime;
    case E::HyperLink: return cxEditRepository1HyperLinkItem_Url;
    }
    // Reached only for a value that none of the listed enumerators match; such a field edits as
    // plain text.
    return cxEditRepository1MemoItem_Text;
}

// Grid columns use the kind's gridEditor, while card rows use its cardEditor (see
// CardItemForField), so one field type can edit differently in the table and in the card.
EditRepositoryItem* TfrmMain::GridItemForType(int fieldType) const
{
    const SBookFieldKind& k = BookFieldKind(fieldType);
    return ItemForEditor(k.gridEditor, k.readOnly);
}

// A null field edits as text. place_storage2 always gets the read-only combo whatever its stored
// type, and the popup handler below fills that combo from the readers' names.
EditRepositoryItem* TfrmMain::CardItemForField(const MBookField* f) const
{
    if (!f)
        return cxEditRepository1MemoItem_Text;
    if (f->field_name == QLatin1String("place_storage2"))
        return cxEditRepository1ComboBox_List_ReadOnly;
    const SBookFieldKind& k = BookFieldKind(f->field_type);
    return ItemForEditor(k.cardEditor, k.readOnly);
}

GridStyle* TfrmMain::BooksContentStyle() const
{
    return cxStyle_BooksContent;
}

void TfrmMain::ApplyBookGridStyles(GridTableView* view) const
{
    view->SetContentStyle(cxStyle_BooksContent);
    view->SetInactiveStyle(cxStyle_Inactive);
    view->SetSelectionStyle(cxStyle_Selection);
}

GridStyle* TfrmMain::LentStorageStyle() const
{
    return cxStyle_PlaseStorageStrikeOut;
}

QAction* TfrmMain::SetupBookWebSearchAction() const
{
    return a_Action_ShowDlg_SetupBookWebSearch;
}

void TfrmMain::RunSetupBookWebSearch()
{
    if (a_Action_ShowDlg_SetupBookWebSearch)
        a_Action_ShowDlg_SetupBookWebSearch->trigger();
}

// Rebuilds a view's columns from the tables_fields rows of one table that have visible = 1, in
// order_num order. Each column's tag is its count among the kept rows, so when a field list is
// given, tag i matches fields[i]. The column lookups below and the card's row tags rely on that
// match.
static void BuildColumns(TfrmMain* form, LayoutStore* store, const QString& table, GridTableView* view,
                         MVector<MBookField*>* fields, bool dateFilterOff,
                         const std::function<EditRepositoryItem*(int)>& itemFor)
{
    GridUpdateGuard guard(view);
    // Columns leave the layout store before ClearColumns, so the store keeps no column that is
    // being removed.
    for (int i = 0; i < view->ColumnCount(); ++i)
        store->Unregister(view->Column(i));
    view->ClearColumns();
    if (fields) {
        // DeleteAll frees the old MBookField records and clear empties the vector, so the list and
        // the tags both restart from zero.
        fields->DeleteAll();
        fields->clear();
    }
    SqlQuery& q = dmData->m_qTablesFields;
    // The shared query may still hold another statement, so it is closed before its SQL is
    // replaced.
    q.Close();
    q.SetSQL(QStringLiteral("SELECT * FROM tables_fields WHERE table_name = :t AND visible = 1 ORDER BY order_num;"));
    q.Bind(QStringLiteral("t"), table);
    q.Open();
    QSet<QString> names;
    const QFontMetrics metrics(view->font());
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString fieldName = q.FieldByName(QStringLiteral("field_name")).AsString();
        // A repeated field name would give two columns one name; the first one wins.
        if (names.contains(fieldName))
            continue;
        names.insert(fieldName);
        const int type = int(q.FieldByName(QStringLiteral("field_type")).AsInteger());
        GridColumn* c = view->CreateColumn(view->objectName() + fieldName);
        // Only kept rows advance n; a skipped duplicate name leaves no gap between tags.
        c->SetTag(n);
        c->SetDataField(fieldName);
        c->SetCaption(q.FieldByName(QStringLiteral("field_caption")).AsString());
        c->SetEditItem(itemFor(type));
        // Room for the whole caption until the user's stored width is restored.
        c->SetWidth(std::max(100, metrics.horizontalAdvance(c->Caption()) + 24));
        // Only the book grids pass dateFilterOff, so DateTime columns lose filtering there and
        // keep it in the history grid.
        if (dateFilterOff && BookFieldKind(type).value == FieldKinds::Value::DateTime)
            c->Filtering = false;
        if (fields) {
            auto* f = new MBookField;
            f->field_name = fieldName;
            f->field_caption = c->Caption();
            f->field_type = type;
            f->visible = int(q.FieldByName(QStringLiteral("visible")).AsInteger());
            f->order_num = int(q.FieldByName(QStringLiteral("order_num")).AsInteger());
            fields->push_back(f);
        }
        // These four properties are what Store and Restore keep for each column.
        store->Register(c, {QStringLiteral("Width"), QStringLiteral("SortIndex"), QStringLiteral("SortOrder"),
                            QStringLiteral("GroupIndex")});
        ++n;
    }
    q.Close();
    (void)form;
}

void TfrmMain::BuildGridColumns(const QString& tableName, GridTableView* view, MVector<MBookField*>& fields)
{
    BuildColumns(this, cxPropertiesStore1, tableName, view, &fields, true,
                 [this](int t) { return GridItemForType(t); });
}

void TfrmMain::BuildHistoryGridColumns()
{
    // The history grid passes no field list, so its columns get tags but no MBookField records.
    BuildColumns(this, cxPropertiesStore1, QStringLiteral("h_books"), HistoryView(), nullptr, false,
                 [this](int t) { return GridItemForType(t); });
}

// Looks the name up in fields to get its tag, then returns the Index of the column carrying that
// tag. For example, with fields [title, author], "author" gives tag 1 and then the column whose
// Tag is 1. Returns -1 for an unknown name, a null view, or a tag that no column has.
int TfrmMain::GetColumnIndex(const QString& fieldName, GridTableView* view, const MVector<MBookField*>& fields) const
{
    int tag = -1;
    for (int i = 0; i < (int)fields.size(); ++i)
        if (fields[i] && fields[i]->field_name == fieldName) {
            tag = i;
            break;
        }
    if (tag < 0 || !view)
        return -1;
    for (GridColumn* c : view->ColumnsInPositionOrder())
        if (c->Tag() == tag)
            return c->Index();
    return -1;
}

int TfrmMain::GetBookColumnIndex(const QString& fieldName) const
{
    return GetColumnIndex(fieldName, BookView(), m_BookFields);
}

// Does the same as GetColumnIndex, but matches on the caption in m_BookFields; when captions
// repeat, the first one wins.
int TfrmMain::GetBookColumnIndexByCaption(const QString& caption) const
{
    int tag = -1;
    for (int i = 0; i < (int)m_BookFields.size(); ++i)
        if (m_BookFields[i] && m_BookFields[i]->field_caption == caption) {
            tag = i;
            break;
        }
    if (tag < 0)
        return -1;
    for (GridColumn* c : BookView()->ColumnsInPositionOrder())
        if (c->Tag() == tag)
            return c->Index();
    return -1;
}

// Store writes the registered column properties to FileName, and column positions go to a second
// file named with "2" appended.
void TfrmMain::SaveGridLayout()
{
    if (cxPropertiesStore1->FileName().isEmpty())
        return;
    // Without built columns (no catalogue, or a damaged one) the files keep the layout of the
    // last good run: a rewrite would drop every column's width, sorting and grouping.
    if (BookView()->ColumnCount() == 0)
        return;
    // The result is kept so that the positions file is still written before a failed Store is
    // reported as EFileError.
    const bool stored = cxPropertiesStore1->Store();
    MemIniFile ini(cxPropertiesStore1->FileName() + "2");
    LayoutStore::WriteColumnPositions(ini, BookView());
    LayoutStore::WriteColumnPositions(ini, HistoryView());
    LayoutStore::WriteColumnPositions(ini, ReaderView());
    ini.UpdateFile();
    if (!stored)
        throw EFileError(QStringLiteral("Не удалось записать файл '%1'.").arg(cxPropertiesStore1->FileName()));
}

// Reads the same two files that SaveGridLayout writes. The columns must already be built and
// registered, or their stored values have nowhere to go.
void TfrmMain::RestoreGridLayout()
{
    if (cxPropertiesStore1->FileName().isEmpty())
        return;
    cxPropertiesStore1->Restore();
    const MemIniFile ini(cxPropertiesStore1->FileName() + "2");
    LayoutStore::ReadColumnPositions(ini, BookView());
    LayoutStore::ReadColumnPositions(ini, HistoryView());
    LayoutStore::ReadColumnPositions(ini, ReaderView());
}

// Fills the list combo each time it opens. For place_storage2 the values are the readers' fio; for
// any other field they are the distinct values of that field's column in h_books. The combo is
// cleared first, so a missing row or a bad tag leaves it empty.
void TfrmMain::cxEditRepository1ComboBox_ListPropertiesInitPopup(QComboBox* combo)
{
    if (!combo)
        return;
    // The focused row of the book card editor (its Tag is the field's index in m_BookFields).
    VerticalGridRow* row = m_BookCard ? m_BookCard->FocusedRow() : nullptr;
    combo->clear();
    if (!row)
        return;
    const int tag = row->Tag();
    if (tag < 0 || tag >= (int)m_BookFields.size() || !m_BookFields[tag])
        return;
    const QString f = m_BookFields[tag]->field_name;
    SqlQuery& q = dmData->m_qTablesFields;
    q.Close();
    QString column;
    if (f == QLatin1String("place_storage2")) {
        q.SetSQL(QStringLiteral("SELECT DISTINCT fio FROM readers;"));
        column = QStringLiteral("fio");
    } else {
        // The field name comes from tables_fields data, so it is quoted as an identifier.
        q.SetSQL("SELECT DISTINCT " + SqlConnection::QuoteIdentifier(f) + " FROM h_books;");
        column = f;
    }
    q.Open();
    QStringList values;
    QSet<QString> seen;
    const int col = q.FieldIndex(column);
    for (q.First(); !q.Eof(); q.Next()) {
        // When the column is not found, every row yields an empty string, and the dedup reduces
        // these to one empty entry.
        const QString v = col >= 0 ? q.Fields(col).AsString() : QString();
        if (seen.contains(v))
            continue;
        seen.insert(v);
        values << v;
    }
    q.Close();
    values.sort(Qt::CaseInsensitive);
    combo->addItems(values);
}

// A blank or whitespace-only value opens nothing; any other value goes through RewriteStoreUrl
// before Shell::Open gets it.
void TfrmMain::cxEditRepository1HyperLinkItem_UrlPropertiesStartClick(const QString& value)
{
    QString v = value;
    if (v.trimmed().isEmpty())
        return;
    RewriteStoreUrl(v);
    Shell::Open(v);
}
// Returns false, leaving caption untouched, when the field has no column in the book view.
bool TfrmMain::GetBookColumnCaption(const QString& fieldName, QString& caption) const
{
    const int c = GetBookColumnIndex(fieldName);
    GridColumn* col = c >= 0 && BookView() ? BookView()->ColumnAtPosition(c) : nullptr;
    if (!col)
        return false;
    caption = col->Caption();
    return true;
}

