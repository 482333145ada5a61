#pragma once
// Lending a book to a reader, and its return: two small modal dialogs made for one use by the
// main window. Each works on the current book of the books data set.
#include <QDialog>
#include <QString>

class CatalogueHost;
class ClientDataSet;
class CatalogueOperations;
class EditRepositoryItem;
class QComboBox;
class QLabel;
class QPushButton;

class TfrmGiveBook : public QDialog
{
    Q_OBJECT
public:
    // books: the data set whose current book it acts on (null: none).
    explicit TfrmGiveBook(QWidget* owner = nullptr, ClientDataSet* books = nullptr);
    // Given at creation: the catalogue's writes.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    // Given at creation: the window whose new-reader command the dialog runs.
    void SetHost(CatalogueHost* host) { m_host = host; }
    ~TfrmGiveBook() override;

    virtual void FormCreate();
    virtual void cxButton_OkClick();
    void m_cxButton_AddNewReaderClick();

    // The reader or place typed or chosen.
    QString ListText() const;

protected:
    // Fills the list with the distinct values of one column ("SELECT DISTINCT c FROM t;").
    void FillList(const QString& column, const QString& table);
    void keyPressEvent(QKeyEvent* e) override;

    QLabel* m_Label_Book = nullptr; // the title of the book the dialog acts on
    QLabel* m_Label_List = nullptr;
    QComboBox* m_cxComboBox_List = nullptr;
    QPushButton* cxButton_Ok = nullptr;
    QPushButton* m_Button_Cancel = nullptr;
    QPushButton* m_cxButton_AddNewReader = nullptr;
    QLabel* m_Label_Date = nullptr;
    EditRepositoryItem* m_DateItem = nullptr;
    QWidget* m_cxDateEdit_Return = nullptr;
protected:
    CatalogueOperations* m_ops = nullptr;
    CatalogueHost* m_host = nullptr;
    ClientDataSet* m_cdsBooks = nullptr;
};

class TfrmReturnBook : public TfrmGiveBook
{
    Q_OBJECT
public:
    explicit TfrmReturnBook(QWidget* owner = nullptr, ClientDataSet* books = nullptr);
    void FormCreate() override;
    void cxButton_OkClick() override;
};
