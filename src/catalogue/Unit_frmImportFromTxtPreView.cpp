#include "catalogue/Unit_frmImportFromTxtPreView.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/core/DelimitedText.h"
#include "platform/core/LargePages.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/Swallowed.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/ImportText.h"
#include "platform/core/SqlConnection.h"
#include "catalogue/CatalogueHost.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>


// The preview's rows read in place from the import window's text: per row only where its
// mapped cells stand, so the records are held once.
class ImportRecordsSource : public GridDataSource
{
public:
    explicit ImportRecordsSource(QObject* parent) : GridDataSource(parent) {}

    // Drops the rows; each field takes the file column whose cells it shows (-1: none).
    void Reset(ImportText* form, const QStringList& fields, const std::vector<int>& columnOfField)
    {
        Clear(false);
        m_form = form;
        m_owner = form ? form->TextOwner() : nullptr;
        m_generation = form ? form->TextGeneration() : 0;
        m_fields = fields;
        m_slotOfField.assign(size_t(fields.size()), -1);
        m_columnOfSlot.clear();
        for (int f = 0; f < fields.size(); ++f)
            if (f < int(columnOfField.size()) && columnOfField[f] >= 0) {
                m_slotOfField[f] = int(m_columnOfSlot.size());
                m_columnOfSlot.push_back(columnOfField[f]);
            }
    }
    // One record's field spans, in file column order.
    void AppendRow(const std::vector<DelimitedText::FieldSpan>& spans)
    {
        DelimitedText::FieldSpan* at = m_cells.grow(m_columnOfSlot.size());
        for (int column : m_columnOfSlot)
            *at++ = spans[size_t(column)];
        ++m_rows;
    }
    // Every row and what they hold go.
    void Clear(bool tell = true)
    {
        m_rows = 0;
        m_current = 0;
        PodArray<DelimitedText::FieldSpan>().swap(m_cells);
        m_form = nullptr;
        m_owner = nullptr;
        if (tell)
            emit reset();
    }
    void Filled() { emit reset(); }
    // Whether a file column goes to the field: a field none goes to has no text in any row.
    bool Shows(int field) const { return field >= 0 && field < int(m_slotOfField.size()) && m_slotOfField[size_t(field)] >= 0; }
    // The cell's text; a null text for a field no file column goes to. No copy when the span
    // stands as it is: the text then refers to the import window's, so it is read only while the
    // rows are held (the import's books are written before the rows go, nothing reads them after).
    QString CellText(int row, int col) const
    {
        QStringView raw;
        if (!Raw(row, col, raw))
            return QString();
        return DelimitedText::IsPlainField(raw) ? QString::fromRawData(raw.data(), raw.size())
                                                : DelimitedText::FieldText(raw);
    }

    int RowCount() const override { return m_rows; }
    int FieldCount() const override { return int(m_fields.size()); }
    QString FieldName(int col) const override { return m_fields.value(col); }
    QVariant Value(int row, int col) const override
    {
        QStringView raw;
        return Raw(row, col, raw) ? QVariant(DelimitedText::FieldText(raw)) : QVariant();
    }
    bool TextAt(int row, int col, QStringView& out) const override
    {
        QStringView raw;
        if (!Raw(row, col, raw) || !DelimitedText::IsPlainField(raw))
            return false;
        out = raw;
        return true;
    }
    int Current() const override { return m_rows ? m_current : -1; }
    void SetCurrent(int row) override
    {
        if (row < 0 || row >= m_rows || row == m_current)
            return;
        m_current = row;
        emit currentChanged(row);
    }

private:
    bool Raw(int row, int col, QStringView& raw) const
    {
        if (row < 0 || row >= m_rows || col < 0 || col >= int(m_slotOfField.size()) || m_slotOfField[size_t(col)] < 0)
            return false;
        // A text the import window has replaced or let go is not read.
        if (!m_owner || !m_form || m_form->TextGeneration() != m_generation)
            return false;
        const DelimitedText::FieldSpan& s = m_cells[size_t(row) * m_columnOfSlot.size() + size_t(m_slotOfField[size_t(col)])];
        raw = QStringView(m_form->Text()).mid(s.begin, s.end - s.begin);
        return true;
    }

    ImportText* m_form = nullptr;
    QPointer<QObject> m_owner; // null once the text's owner is gone
    quint64 m_generation = 0;
    QStringList m_fields;
    std::vector<int> m_slotOfField;  // per field: its place among the mapped cells of a row, or -1
    std::vector<int> m_columnOfSlot; // per mapped cell: the file column it shows
    // rows x mapped cells: tens of megabytes for a large file, grown without copies
    PodArray<DelimitedText::FieldSpan> m_cells;
    int m_rows = 0;
    int m_current = 0;
};

TfrmImportFromTxtPreView::TfrmImportFromTxtPreView(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmImportFromTxtPreView");
    setWindowTitle(QStringLiteral("Предварительный просмотрт импортируемых карточек книг из файла"));
    resize(900, 600);
    auto* lay = new QVBoxLayout(this);
    m_cxGrid_PreView = new QWidget(this);
    m_cxGrid_PreView->setObjectName("m_cxGrid_PreView");
    auto* gl = new QVBoxLayout(m_cxGrid_PreView);
    gl->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_PreViewTableView1 = new GridTableView("m_cxGrid_PreViewTableView1", m_cxGrid_PreView);
    m_source = new ImportRecordsSource(this);
    m_cxGrid_PreViewTableView1->SetDataSource(m_source);
    m_cxGrid_PreViewTableView1->SetNavigatorVisible(true);
    m_cxGrid_PreViewTableView1->SetFilterBoxVisible(false);
    m_cxGrid_PreViewTableView1->SetGroupBoxVisible(false);
    gl->addWidget(m_cxGrid_PreViewTableView1);
    lay->addWidget(m_cxGrid_PreView, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cxButton2 = new QPushButton(QStringLiteral("<< Назад"), this);
    cxButton2->setObjectName("cxButton2");
    m_cxButton_Next = new QPushButton(QStringLiteral("Готово >>"), this);
    m_cxButton_Next->setObjectName("m_cxButton_Next");
    buttons->addWidget(cxButton2);
    buttons->addWidget(m_cxButton_Next);
    lay->addLayout(buttons);
    connect(cxButton2, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_cxButton_Next, &QPushButton::clicked, this, [this] { m_cxButton_NextClick(); });
}

void TfrmImportFromTxtPreView::SetHost(CatalogueHost* host)
{
    m_host = host;
    if (m_host && m_host->BooksContentStyle())
        m_cxGrid_PreViewTableView1->SetContentStyle(m_host->BooksContentStyle());
}

TfrmImportFromTxtPreView::~TfrmImportFromTxtPreView()
{
}

bool TfrmImportFromTxtPreView::Fill(ImportText* importForm)
{
    m_pImportForm = importForm;
    GridTableView* v = m_cxGrid_PreViewTableView1;
    v->BeginUpdate();
    v->ClearColumns();
    m_source->Clear();
    m_fieldNames.clear();
    QStringList names;
    if (m_host) {
        const auto& fields = m_host->BookFields();
        for (int i = 0; i < (int)fields.size(); ++i)
            names << fields[i]->field_name;
        for (int i = 0; i < (int)fields.size(); ++i) {
            GridColumn* c = v->CreateColumn(v->objectName() + fields[i]->field_name);
            c->SetTag(i);
            c->SetCaption(fields[i]->field_caption);
            c->SetDataField(fields[i]->field_name);
            c->Sorting = c->Filtering = c->Grouping = c->Moving = false;
        }
    }
    m_fieldNames = names;

    const QString& text = importForm->Text();
    const QChar sep = importForm->FieldsSeparator();
    const int headerCount = importForm->HeaderFieldCount();
    // When two file columns go to one field, the later one wins.
    std::vector<int> columnOfField(size_t(names.size()), -1);
    for (int j = 0; j < headerCount; ++j) {
        const int target = importForm->MappedField(j);
        if (target >= 0 && target < names.size())
            columnOfField[size_t(target)] = j;
    }
    m_source->Reset(importForm, names, columnOfField);
    std::vector<DelimitedText::FieldSpan> spans;
    qsizetype pos = importForm->DataStart();
    // i: the record's first line, 0-based with the header as line 0.
    for (int i = 1, span = 1; pos < text.size(); i += span) {
        DelimitedText::ReadRecordSpans(text, pos, sep, spans, &span);
        if (int(spans.size()) != headerCount) {
            m_source->Clear();
            v->EndUpdate();
            Dialogs::ShowMessage("В " + QString::number(i + 1) +
                                 " строке файла ошибка! Кол-во колонок в этой строке не совпадает с кол-вом колонок в "
                                 "первой строке файла!!!");
            return false;
        }
        m_source->AppendRow(spans);
    }
    m_source->Filled();
    v->EndUpdate();
    v->FitColumnsToContents();
    return true;
}

bool TfrmImportFromTxtPreView::Execute(ImportText* importForm)
{
    if (!Fill(importForm))
        return false;
    setWindowState(windowState() | Qt::WindowMaximized);
    return Dialogs::ExecModal(this) == QDialog::Accepted;
}

int TfrmImportFromTxtPreView::ImportBooks(CatalogueOperations& ops, const QStringList& fields, int rowCount,
                                          const std::function<QString(int row, int field)>& cell,
                                          const QSet<QString>& bookColumns, int* written,
                                          const std::function<void()>& allWritten)
{
    // Only columns that books has are written; the key is never imported.
    std::vector<bool> usable(fields.size());
    for (int i = 0; i < fields.size(); ++i)
        usable[i] = fields[i].compare(QLatin1String("id"), Qt::CaseInsensitive) != 0 && bookColumns.contains(fields[i].toLower());
    if (written)
        *written = 0;
    CatalogueOperations::ImportSession session(ops);
    BookValues values;
    try {
        for (int r = 0; r < rowCount; ++r) {
            values.clear();
            for (int i = 1; i < fields.size(); ++i) {
                if (!usable[i])
                    continue;
                QString text = cell(r, i);
                if (!text.isEmpty())
                    values.emplace_back(fields[i], std::move(text));
            }
            if (values.empty())
                continue;
            session.AddBook(std::move(values));
            values = BookValues(); // the session keeps the last one
            values.reserve(size_t(std::count(usable.begin(), usable.end(), true)));
            if (written)
                *written = session.Count();
        }
    } catch (...) {
        // The books before the failing one stay, each with its history row, unless SQLite has
        // rolled the whole import back; the first error is the one reported.
        try {
            session.Commit();
        } catch (const EPlatformError& e) {
            qCWarning(lcSwallowed).noquote() << "the books before the failing line not committed:" << e.Message();
        }
        if (written)
            *written = session.Count();
        throw;
    }
    // What the rows held goes before the data sets take the new books.
    if (allWritten)
        allWritten();
    try {
        session.Commit();
    } catch (...) {
        // A failed commit keeps none of the books.
        if (written)
            *written = session.Count();
        throw;
    }
    if (written)
        *written = session.Count();
    return session.Count();
}

QString TfrmImportFromTxtPreView::ImportFailedText(int written, const QString& cause)
{
    const QString kept = written == 0
        ? QStringLiteral("Ни одна книга не добавлена в Базу Данных.")
        : QStringLiteral("В Базу Данных добавлены книги до ошибки: %1.").arg(written);
    return QStringLiteral("Импорт прерван ошибкой. ") + kept + QStringLiteral("\r\n") + cause;
}

void TfrmImportFromTxtPreView::m_cxButton_NextClick()
{
    const SCatalogueData d = DataOf(m_host);
    if (!d.connection)
        return;
    QSet<QString> bookColumns;
    for (int i = 0; i < d.books->FieldCount(); ++i)
        bookColumns.insert(d.books->FieldName(i).toLower());
    int written = 0;
    bool released = false;
    QString error;
    try {
        // Fields no file column goes to are left out of the rows: their cells are all empty.
        QStringList fields = m_fieldNames;
        for (int i = 0; i < fields.size(); ++i)
            if (!m_source->Shows(i))
                fields[i] = QString();
        // The written rows go at once: the catalogue reads the new books next.
        ImportBooks(
            *m_ops, fields, m_source->RowCount(), [this](int r, int c) { return m_source->CellText(r, c); },
            bookColumns, &written, [this, &released] {
                released = true;
                m_source->Clear();
                if (m_pImportForm)
                    m_pImportForm->ReleaseRecords();
            });
    } catch (const EPlatformError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The views follow the import's booksChanged (the data module's and the pages' answers).
    if (!error.isEmpty()) {
        // The preview stays open; the books written before the error are in the catalogue. Rows
        // let go before a failed commit are read from the file again.
        if (released && m_pImportForm && m_pImportForm->ReloadRecords())
            Fill(m_pImportForm);
        Dialogs::ShowException(ImportFailedText(written, error));
        return;
    }
    Dialogs::ShowMessage("Ok! В базу данных из файла успешно добавленно " + QString::number(written) + " записей.");
    accept();
}
