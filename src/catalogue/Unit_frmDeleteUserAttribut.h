#pragma once
// The dialog that removes one of the user's own attributes with all its values.
#include <QDialog>
#include <functional>

class CatalogueHost;
class CatalogueOperations;
class TfrmMsgDlg;
class GridMemorySource;
class GridTableView;
class QPushButton;

class TfrmDeleteUserAttribut : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDeleteUserAttribut(QWidget* owner = nullptr);
    // Given at creation: the catalogue's writes, and the window whose book fields are listed.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    void SetHost(CatalogueHost* host) { m_host = host; }
    // Given at creation: the program's question box (without one the dialog makes its own).
    void SetQuestionBox(std::function<TfrmMsgDlg*()> box) { m_questionBox = std::move(box); }
    ~TfrmDeleteUserAttribut() override;

    // Fills the list from the main window's book fields and shows the dialog modally.
    int Execute();
    void FillList();
    void m_cxButton_DeleteAttributClick();

private:
    GridMemorySource* m_Rows = nullptr; // caption, kind, field name

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QWidget* m_cxGrid_Attributs = nullptr;
    GridTableView* m_cxGrid_AttributsTableView1 = nullptr;
    QPushButton* m_cxButton_DeleteAttribut = nullptr;
    QPushButton* cxButton2 = nullptr;
    CatalogueOperations* m_ops = nullptr;
    CatalogueHost* m_host = nullptr;
    std::function<TfrmMsgDlg*()> m_questionBox;
};
