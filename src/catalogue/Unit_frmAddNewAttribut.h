#pragma once
// The user's own book attributes: the kinds, the whole addition and removal (schema, field
// catalogue, grids and lists), and the dialog that adds one.
#include "catalogue/AttrKinds.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class CatalogueHost;
class CatalogueOperations;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Leading and trailing blanks and control characters removed.
QString TrimAttrName(const QString& s);

// Adds the attribute: the number is taken (and kept) first, then the columns and catalogue rows
// in one transaction; the grids and the sort and group lists follow (the host's views keep
// their filters; host may be null). Returns the column name.
QString AddUserAttribute(CatalogueOperations& ops, CatalogueHost* host, const QString& caption, int code);
// Removes a user_fieldN column with its values and catalogue rows; grids and lists follow.
void DeleteUserAttribute(CatalogueOperations& ops, CatalogueHost* host, const QString& column);

class TfrmAddNewAttribut : public QDialog
{
    Q_OBJECT
public:
    // programDir: the folder of attr_types.ini, the help of the types.
    explicit TfrmAddNewAttribut(QWidget* owner = nullptr, const QString& programDir = QString());
    // Given at creation: the catalogue's writes, and the window whose views follow the change.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    void SetHost(CatalogueHost* host) { m_host = host; }

    void FormCreate();
    void m_cxComboBox_AttrTypePropertiesChange();
    void cxButton_AddAttributClick();

    // Lines "caption=help text" of attr_types.ini.
    QStringList m_AttrTypeHelp;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLineEdit* m_cxTextEdit_AttrName = nullptr;
    QComboBox* m_cxComboBox_AttrType = nullptr;
    QLabel* m_cxLabel_Help = nullptr;
    QPushButton* cxButton_AddAttribut = nullptr;
    QPushButton* cxButton2 = nullptr;
    CatalogueOperations* m_ops = nullptr;
    CatalogueHost* m_host = nullptr;
    QString m_strProgramDir;
};

