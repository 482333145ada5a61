#pragma once
// Adding a found book to the wish list: duplicate test on title and store page, a comment
// dialog, one bound insertion, refresh of the wish list. Also the dialog of a wish.
#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariant>

class CatalogueOperations;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The found values by wish_list column name ("cover" holds the picture's bytes).
using WishValues = QMap<QString, QVariant>;

// The nineteen wish_list columns a found book fills.
const QStringList& WishFoundColumns();

// True when a row was inserted; with showSuccess the success message follows. A database
// error is shown in the error box; nothing is written then. The duplicate test reads the
// operations' connection, the wish goes in through them, and their wish list goes to its last row.
bool AddBookToWishList(CatalogueOperations& ops, const WishValues& values, bool showSuccess);

// Opens a book's store page through the store's address rewrite; blank addresses and any
// scheme other than http and https open nothing.
void OpenBookStorePage(const QString& url);

// The dialog of a wish: title, authors and the owner's comment. Made for each use.
class TfrmAddNewWishManual : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddNewWishManual(QWidget* owner = nullptr);

    // A found or existing wish: title and author are shown and cannot be changed.
    void SetFixedBook(const QString& name, const QString& author);
    void SetComment(const QString& comment);
    QString Name() const;
    QString Author() const;
    QString Comment() const;

    void cxButton_OkClick();

protected:
    // No close box: Escape does not close it either.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLineEdit* m_cxTextEdit_Name = nullptr;
    QLineEdit* m_cxTextEdit_Author = nullptr;
    QPlainTextEdit* m_cxMemo_MyComment = nullptr;
    QPushButton* cxButton_Ok = nullptr;
    QPushButton* cxButton_Cancel = nullptr;
};
