#pragma once
// Adding a found book to the wish list: duplicate test on title and store page, a comment
// dialog, one bound insertion, refresh of the wish list.
#include <QDialog>
#include <QMap>
#include <QString>
#include <QVariant>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The found values by wish_list column name ("cover" holds the picture's bytes).
using WishValues = QMap<QString, QVariant>;

// True when a row was inserted; with showSuccess the success message follows.
bool AddBookToWishList(const WishValues& values, bool showSuccess);

// The small dialog of a wish: title, author and the owner's comment.
class TfrmAddNewWishManual : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddNewWishManual(QWidget* owner = nullptr);

    QLineEdit* m_cxTextEdit_Name = nullptr;
    QLineEdit* m_cxTextEdit_Author = nullptr;
    QPlainTextEdit* m_cxMemo_Comment = nullptr;
    QPushButton* m_cxButton_Ok = nullptr;
    QPushButton* m_cxButton_Cancel = nullptr;

    void m_cxButton_OkClick();
};
