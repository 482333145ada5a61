#pragma once
// Export of the books grid and the history grid into XLS, HTML, XML or text files.
#include <QDialog>

class CatalogueHost;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TfrmExportDB : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExportDB(QWidget* owner = nullptr);
    // Given before it opens: the window whose grids are written.
    void SetHost(CatalogueHost* host) { m_host = host; }
    ~TfrmExportDB() override;

    void m_cxCheckGroup_TablesForSavePropertiesChange();
    void m_cxButton_NextClick();

    // Chosen items (0-based), as the groups show them.
    int FileFormatIndex() const;
    void SetFileFormatIndex(int i);
    int TypeSaveIndex() const;
    void SetTypeSaveIndex(int i);
    bool TableChecked(int i) const;
    void SetTableChecked(int i, bool on);

    // Caption of a format item, its extension and its save-dialog filter.
    static QString FormatCaption(int i);
    static QString FormatExtension(int i);
    static QString FormatFilter(int i);
    // The two output names for a chosen name: S.E and S_history.E.
    static QString BooksFileName(const QString& chosen, const QString& ext);
    static QString HistoryFileName(const QString& chosen, const QString& ext);

private:
    CatalogueHost* m_host = nullptr;
    QGroupBox* m_cxRadioGroup_FileFormat = nullptr;
    QGroupBox* m_cxCheckGroup_TablesForSave = nullptr;
    QGroupBox* m_cxRadioGroup_TypeSave = nullptr;
    QButtonGroup* m_formatGroup = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QCheckBox* m_tables[2] = {nullptr, nullptr};
    QPushButton* m_cxButton_Next = nullptr;
    QPushButton* cxButton2 = nullptr;
};

