#pragma once
// The find window of one main-window grid (books, history or readers): a text searched in the
// ticked text fields, or a card number. It only sets the view's filter; no query touches the data.
#include "shell/CatalogueData.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class GridMemorySource;
class GridTableView;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmFindBook : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFindBook(QWidget* owner = nullptr);
    ~TfrmFindBook() override;

    // The catalogue the field lists are read from; given at creation.
    void SetData(const SCatalogueData& data) { m_data = data; }
    // Binds the window to a table ("books", "h_books" or "readers") and a view, and fills the field list.
    void Setup(const QString& tableName, GridTableView* gridView);
    void FillFieldList(const QString& tableName, GridTableView* list);
    // The same from a field list read earlier (caption and field name per row).
    void Setup(const QString& tableName, GridTableView* gridView, const QList<QStringList>& fields);
    // The searchable fields of a table as the catalogue lists them now; none without a catalogue.
    static QList<QStringList> ReadFieldList(const SCatalogueData& data, const QString& tableName);

    void FormCreate() {}
    void m_cxButton_FindClick();
    void m_cxButton_FindByIDClick();
    void m_cxButton_ResetClick();
    void m_cxButton_CloseClick();
    void m_cxTextEdit_StrRequestKeyPress(int key);
    void m_cxSpinEdit_idKeyPress(int key);
    void m_cxTextEdit_StrRequestFocusChanged(bool focused);
    void m_cxCheckBox_SellectAllPropertiesChange();
    // Bold while the bound view is filtered (the main window's filter indicators call it).
    void SetResetBold(bool bold);

    QString m_strTableName;
    QPointer<GridTableView> m_pGridView;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    SCatalogueData m_data;
    void ToggleFieldRow(int row);
    GridMemorySource* m_Fields = nullptr; // rows of the field list: caption, ticked, field name

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QSpinBox* m_cxSpinEdit_id = nullptr;
    QPushButton* m_cxButton_FindByID = nullptr;
    QLineEdit* m_cxTextEdit_StrRequest = nullptr;
    QPushButton* m_cxButton_Find = nullptr;
    QWidget* m_cxGrid_FieldSelect = nullptr;
    GridTableView* m_cxGrid_FieldSelectTableView1 = nullptr;
    QCheckBox* m_cxCheckBox_SellectAll = nullptr;
    QPushButton* m_cxButton_Close = nullptr;
    QPushButton* m_cxButton_Reset = nullptr;
};
