#pragma once
// Import of book cards from a delimited text file, second window: the data lines as they will be
// imported, and the import itself.
#include <QDialog>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

class ImportRecordsSource;
class GridTableView;
class QPushButton;
class CatalogueHost;
class CatalogueOperations;
class ImportText;

class TfrmImportFromTxtPreView : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportFromTxtPreView(QWidget* owner = nullptr);
    // Given at creation: the catalogue's writes.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    // Given before it opens: the window whose book fields and look the preview takes.
    void SetHost(CatalogueHost* host);
    ~TfrmImportFromTxtPreView() override;

    // Fills and shows the preview modal; false when a data line has another number of fields
    // than the first line (the preview is not shown) or when the user goes back.
    bool Execute(ImportText* importForm);
    // Fills the preview without showing it; false as above.
    bool Fill(ImportText* importForm);
    void m_cxButton_NextClick();

    GridTableView* PreviewView() const { return m_cxGrid_PreViewTableView1; }

    // Writes rowCount rows as books, each with its history row ("Добавление", "Импорт из файла"),
    // through one import session: one transaction for the file and one savepoint per book, so a
    // failing book takes only its own rows back and the books before it stay. fields are the
    // field names of the preview's columns (position 0, the key, is never written; names that
    // are not columns of books are left out), a row holds one text per field (empty: not
    // written). Returns the count; on an error throws after keeping the books before it (none
    // when SQLite rolled the import back), with *written the count the catalogue holds.
    // The rowCount rows' texts come from cell by row and field position; allWritten runs after
    // the last book is written and before the data sets are read again.
    static int ImportBooks(CatalogueOperations& ops, const QStringList& fields, int rowCount,
                           const std::function<QString(int row, int field)>& cell, const QSet<QString>& bookColumns,
                           int* written = nullptr, const std::function<void()>& allWritten = {});
    // The message after a failed import: what happened to the books, then the cause.
    static QString ImportFailedText(int written, const QString& cause);

    ImportText* m_pImportForm = nullptr;

private:
    QWidget* m_cxGrid_PreView = nullptr;
    GridTableView* m_cxGrid_PreViewTableView1 = nullptr;
    ImportRecordsSource* m_source = nullptr;
    QPushButton* m_cxButton_Next = nullptr;
    QPushButton* cxButton2 = nullptr;
    QStringList m_fieldNames; // field_name of every preview column, in m_BookFields order
    CatalogueOperations* m_ops = nullptr;
    CatalogueHost* m_host = nullptr;
};

