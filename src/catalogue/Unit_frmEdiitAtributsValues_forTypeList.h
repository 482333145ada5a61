#pragma once
// The dialog that replaces one value of a list-type field in every book and history row at once.
#include <QDialog>
#include <QStringList>

class CatalogueOperations;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TfrmEdiitAtributsValues_forTypeList : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEdiitAtributsValues_forTypeList(QWidget* owner = nullptr);
    // Given at creation: the catalogue's writes.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }

    void FormShow();
    void m_ComboBox_AttributNamesChange();
    void m_ComboBox_AtributValuesListChange();
    void Button_SaveClick();

    // Field names of the offered attributes, at the positions of their captions.
    QStringList m_AttrFieldNames;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ReadValues();

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QTextEdit* cxRichEdit_Help = nullptr;
    QComboBox* m_ComboBox_AttributNames = nullptr;
    QComboBox* m_ComboBox_AtributValuesList = nullptr;
    QLineEdit* m_Edit_NewValue = nullptr;
    QCheckBox* m_CheckBox_NoCloseFormAfterSave = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_Cancel = nullptr;
    CatalogueOperations* m_ops = nullptr;
};

