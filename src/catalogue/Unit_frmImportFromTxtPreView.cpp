#include "Unit_frmImportFromTxtPreView.h"

#include "CatalogueOperations.h"
#include "DateText.h"
#include "DelimitedText.h"
#include "Dialogs.h"
#include "Errors.h"
#include "GridDataSource.h"
#include "GridTableView.h"
#include "SqlConnection.h"
#include "Unit_dmData.h"
#include "Unit_frmImportFromTxt.h"
#include "CatalogueHost.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>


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
    m_source = new GridMemorySource({}, this);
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
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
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

bool TfrmImportFromTxtPreView::Fill(TfrmImportFromTxt* importForm)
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
        m_source->SetFields(names);
        for (int i = 0; i < (int)fields.size(); ++i) {
            GridColumn* c = v->CreateColumn(v->objectName() + fields[i]->field_name);
            c->SetTag(i);
            c->SetCaption(fields[i]->field_caption);
            c->SetDataField(fields[i]->field_name);
            c->Sorting = c->Filtering = c->Grouping = c->Moving = false;
        }
    }
    m_fieldNames = names;

    const QString& data = importForm->DataText();
    const QChar sep = importForm->FieldsSeparator();
    const int headerCount = importForm->HeaderFieldCount();
    std::vector<int> target(headerCount);
    for (int j = 0; j < headerCount; ++j)
        target[j] = importForm->MappedField(j);
    std::vector<QVariant> row(names.size());
    qsizetype pos = 0;
    // i: the record's first line, 0-based with the header as line 0.
    for (int i = 1, span = 1; pos < data.size(); i += span) {
        const QStringList parts = DelimitedText::ReadRecord(data, pos, sep, &span);
        if (parts.size() != headerCount) {
            m_source->Clear();
            v->EndUpdate();
            Dialogs::ShowMessage("В " + QString::number(i + 1) +
                                 " строке файла ошибка! Кол-во колонок в этой строке не совпадает с кол-вом колонок в "
                                 "первой строке файла!!!");
            return false;
        }
        std::fill(row.begin(), row.end(), QVariant());
        // When two file columns go to one field, the later one wins.
        for (int j = 0; j < headerCount; ++j)
            if (target[j] >= 0 && target[j] < (int)row.size())
                row[target[j]] = parts[j];
        m_source->AppendRow(row);
    }
    v->EndUpdate();
    v->FitColumnsToContents();
    return true;
}

bool TfrmImportFromTxtPreView::Execute(TfrmImportFromTxt* importForm)
{
    if (!Fill(importForm))
        return false;
    setWindowState(windowState() | Qt::WindowMaximized);
    return Dialogs::ExecModal(this) == QDialog::Accepted;
}

void TfrmImportFromTxtPreView::FormClose()
{
    if (m_host)
        m_host->CollapseAfterImport();
}

int TfrmImportFromTxtPreView::ImportBooks(CatalogueOperations& ops, const QStringList& fields,
                                          const std::vector<std::vector<QString>>& rows, const QSet<QString>& bookColumns,
                                          int* written)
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
        for (const auto& row : rows) {
            values.clear();
            for (int i = 1; i < fields.size() && i < (int)row.size(); ++i)
                if (usable[i] && !row[i].isEmpty())
                    values.emplace_back(fields[i], row[i]);
            if (values.empty())
                continue;
            session.AddBook(values);
            if (written)
                *written = session.Count();
        }
    } catch (...) {
        // The books before the failing one stay, each with its history row, unless SQLite has
        // rolled the whole import back; the first error is the one reported.
        try {
            session.Commit();
        } catch (const EPlatformError&) {
        }
        if (written)
            *written = session.Count();
        throw;
    }
    session.Commit();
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
    if (!dmData)
        return;
    const bool wasEmpty = dmData->m_cdsBooks->IsEmpty();
    std::vector<std::vector<QString>> rows;
    rows.reserve(m_source->RowCount());
    for (int r = 0; r < m_source->RowCount(); ++r) {
        std::vector<QString> row(m_fieldNames.size());
        for (int c = 0; c < m_fieldNames.size(); ++c) {
            const QVariant& v = m_source->Value(r, c);
            if (v.isValid() && !v.isNull())
                row[c] = v.toString();
        }
        rows.push_back(std::move(row));
    }
    QSet<QString> bookColumns;
    for (int i = 0; i < dmData->m_cdsBooks->FieldCount(); ++i)
        bookColumns.insert(dmData->m_cdsBooks->FieldName(i).toLower());
    int written = 0;
    QString error;
    try {
        ImportBooks(*m_ops, m_fieldNames, rows, bookColumns, &written);
    } catch (const EPlatformError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The empty catalogue had no columns to show yet: its grids are built anew.
    try {
        if (written > 0 && wasEmpty) {
            dmData->ReopenDataSets();
        } else if (written > 0) {
            // The session has read both tables again.
            dmData->m_cdsBooks->Last();
            dmData->m_cdsHBooks->Last();
        }
    } catch (const EPlatformError& e) {
        if (error.isEmpty())
            error = e.Message();
    }
    if (!error.isEmpty()) {
        // The preview stays open; the books written before the error are in the catalogue.
        Dialogs::ShowException(ImportFailedText(written, error));
        return;
    }
    Dialogs::ShowMessage("Ok! В базу данных из файла успешно добавленно " + QString::number(written) + " записей.");
    accept();
}
