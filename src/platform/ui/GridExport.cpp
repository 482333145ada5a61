#include "platform/ui/GridExport.h"

#include "platform/core/ClientDataSet.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridTableView.h"

#include <cmath>
#include <functional>

namespace GridExport {

QString PictureText()
{
    return QStringLiteral("(изображение)");
}

namespace {

using CellRule = FieldKinds::Export;

CellRule RuleOf(GridColumn* c)
{
    EditRepositoryItem* item = c->EditItem();
    if (!item)
        return FieldKinds::ExportOfValue(c->ValueKind());
    // The card number is shown through a read-only memo: its values are numbers still.
    if (item->EditKind() == EditRepositoryItem::Kind::Memo) {
        GridDataSource* source = c->View() ? c->View()->DataSource() : nullptr;
        if (source && c->FieldIndex() >= 0
            && source->FieldValueKind(c->FieldIndex()) == GridDataSource::ValueKind::Integer)
            return CellRule::Integer;
    }
    return FieldKinds::EditorRow(item->EditKind()).exportRule;
}

// A number cell only when the value is a number or a text that is one as a whole (yes/no values
// and other kinds stay texts; "inf" and "nan" are no numbers here).
bool NumberOf(const QVariant& v, double& out)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return VariantNumber(v, out);
    case QMetaType::QString: return VariantNumber(v, out) && std::isfinite(out);
    default: return false;
    }
}

TableFileWriter::Cell Cell(GridTableView* view, int record, GridColumn* c, CellRule rule)
{
    TableFileWriter::Cell cell;
    const QVariant v = view->Value(record, c);
    switch (rule) {
    case CellRule::Picture:
        if (v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty())
            && !(v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            cell.text = PictureText();
        break;
    case CellRule::Boolean:
    case CellRule::Plain: cell.text = VariantText(v); break;
    case CellRule::Integer:
    case CellRule::Float:
        cell.text = GridTableView::DisplayText(v, c);
        cell.isNumber = NumberOf(v, cell.number);
        break;
    case CellRule::Text: cell.text = GridTableView::DisplayText(v, c); break;
    }
    return cell;
}

// Whether a text value shows as it is stored: then the export takes it from the source's store
// without making the value (a date edit and a plain column show a text unchanged).
bool ShowsStoredText(GridColumn* c, CellRule rule)
{
    if (rule == CellRule::Plain)
        return true;
    if (rule != CellRule::Text)
        return false;
    EditRepositoryItem* item = c->EditItem();
    return !item || item->EditKind() == EditRepositoryItem::Kind::DateTime;
}

} // namespace

TableFileWriter::Cell CellOf(GridTableView* view, int recordIndex, GridColumn* column)
{
    return Cell(view, recordIndex, column, RuleOf(column));
}

QString ExportGridToFile(const QString& fileName, GridTableView* view, Format format, bool /*expandAll*/, bool saveAll,
                         int* cutCells)
{
    const QString path = TableFileWriter::ReplaceExtension(fileName, TableFileWriter::Extension(format));
    std::vector<GridColumn*> cols;
    for (GridColumn* c : view->ColumnsInPositionOrder())
        if (c->Visible())
            cols.push_back(c);
    QStringList captions, fields;
    std::vector<TableFileWriter::ColumnKind> kinds;
    std::vector<CellRule> rules;
    std::vector<bool> stored;
    for (GridColumn* c : cols) {
        captions << c->Caption();
        fields << c->DataField();
        const CellRule r = RuleOf(c);
        rules.push_back(r);
        stored.push_back(ShowsStoredText(c, r));
        kinds.push_back(r == CellRule::Float ? TableFileWriter::ColumnKind::Float
                        : r == CellRule::Integer ? TableFileWriter::ColumnKind::Integer
                                                 : TableFileWriter::ColumnKind::Text);
    }

    // A page is titled as the workbook names the table's sheet, not with the view's component name.
    const QString title = format == Format::Html ? TableFileWriter::SheetName(0) : view->objectName();
    TableFileWriter w(format, path, title);
    w.SetColumns(captions, kinds, fields);
    std::vector<TableFileWriter::Cell> cells(cols.size());
    GridDataSource* source = view->DataSource();
    QStringView text;
    auto row = [&](int record) {
        for (size_t i = 0; i < cols.size(); ++i) {
            const int field = cols[i]->FieldIndex();
            if (stored[i] && source && field >= 0 && source->TextAt(record, field, text)) {
                // Into the cell's own buffer: no allocation per cell once it is large enough.
                cells[i].text.resize(0);
                cells[i].text.append(text);
                cells[i].isNumber = false;
            } else {
                cells[i] = Cell(view, record, cols[i], rules[i]);
            }
        }
        w.AddRow(cells);
    };
    if (saveAll) {
        // Every group expanded: each group row, then what lies below it.
        GridModel* model = view->Model();
        std::function<void(const GridGroupNode*)> walk = [&](const GridGroupNode* n) {
            if (n->leaf) {
                for (int r : n->rows)
                    row(r);
                return;
            }
            for (const auto& g : n->groups) {
                w.AddGroupRow(g->level, model->GroupText(g.get()));
                walk(g.get());
            }
        };
        if (model->Root())
            walk(model->Root());
    } else {
        std::vector<int> selected = view->SelectedRecordIndexes();
        if (selected.empty() && view->FocusedRecordIndex() >= 0)
            selected.push_back(view->FocusedRecordIndex());
        for (int r : selected)
            row(r);
    }
    w.Finish();
    if (cutCells)
        *cutCells = w.CutCells();
    return path;
}

}
