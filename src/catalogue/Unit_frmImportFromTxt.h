#pragma once
// Import of book cards from a delimited text file, first window: the first line of the file,
// the column separator and the mapping of the file's columns to the catalogue's fields.
#include "catalogue/ImportText.h"

#include <QChar>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class CatalogueHost;
class CatalogueOperations;
class TfrmImportFromTxtPreView;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

class TfrmImportFromTxt : public QDialog, public ImportText
{
    Q_OBJECT
public:
    explicit TfrmImportFromTxt(QWidget* owner = nullptr);
    // Given at creation: the catalogue's writes.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    // Given before it opens: the window whose book fields the file's columns go to (the
    // preview gets it too).
    void SetHost(CatalogueHost* host) { m_host = host; }
    // Given at creation: the preview window (without one this window makes its own).
    void SetPreviewWindow(std::function<TfrmImportFromTxtPreView*()> preview) { m_previewWindow = std::move(preview); }
    ~TfrmImportFromTxt() override;

    // Loads the file and shows the window modal; false for a file of fewer than two lines,
    // otherwise whether the window closed with OK. Throws EFileError when the file cannot be read.
    bool Execute(const QString& fileName);
    // Loads a decoded text (Execute's work without the file); the window keeps it as it is.
    bool LoadText(QString text);

    static QChar DetectSeparator(const QString& firstLine);
    static bool IsPlainChar(QChar c);

    void m_cxButton_SetSeparatorClick();
    void m_cxButton_NextClick();

    // What the preview reads (ImportText).
    QObject* TextOwner() override { return this; }
    // The file's text; the data records (a quoted field may span lines) begin at DataStart().
    // The one copy of the records: the preview reads them in place.
    const QString& Text() const override { return m_sText; }
    qsizetype DataStart() const override { return m_dataStart; }
    // Grows whenever the text is replaced or released: what was read of it before is gone.
    quint64 TextGeneration() const override { return m_textGeneration; }
    // After a completed import the text goes; the header and the mapping stay.
    void ReleaseRecords() override;
    // Reads the file of the last Execute again after its records went; false when there is none
    // or it cannot be read.
    bool ReloadRecords() override;
    int HeaderFieldCount() const override { return int(m_pFirstStringFields->size()); }
    QChar FieldsSeparator() const override { return m_cFieldsSeparator; }
    // Position in the main window's book fields chosen for a column of the file; -1 for none.
    int MappedField(int fileColumn) const override;
    // Chooses the drop-down item of a mapping row by its text ("" for none).
    void SetMapping(int fileColumn, const QString& caption);
    QString Mapping(int fileColumn) const;
    QString SeparatorText() const;
    void SetSeparatorText(const QString& text);
    QString FirstLineText() const;

    QString m_sFirstString;
    std::unique_ptr<QStringList> m_pFirstStringFields;

private:
    void RebuildMappingRows();
    void RebuildFieldItems();
    QComboBox* RowCombo(int row) const;

    QChar m_cFieldsSeparator = QChar('\t');
    QString m_fileName;
    QString m_sText;
    qsizetype m_dataStart = 0;
    quint64 m_textGeneration = 0;
    QStringList m_fieldItems;
    std::vector<int> m_fieldIds; // the hidden DB-field id column
    QLineEdit* m_cxTextEdit_FirstStringFromFile = nullptr;
    QComboBox* m_cxComboBox_Separator = nullptr;
    QPushButton* m_cxButton_SetSeparator = nullptr;
    QPushButton* m_cxButton_Next = nullptr;
    QPushButton* cxButton1 = nullptr;
    QWidget* m_cxGrid_Import = nullptr;
    QTableWidget* m_cxGrid_ImportTableView1 = nullptr;
    CatalogueOperations* m_ops = nullptr;
    CatalogueHost* m_host = nullptr;
    std::function<TfrmImportFromTxtPreView*()> m_previewWindow;
    QPointer<TfrmImportFromTxtPreView> m_ownPreview;
};
