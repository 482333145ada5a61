/*
 * Puts a found book into the wish_list table once the owner confirms it in a small dialog.
 * AddBookToWishList first needs an open catalogue connection. It then looks for a row with the
 * same name and url_description and stops with a message if one exists. Only after that does it
 * show TfrmAddNewWishManual, with title and author filled in and locked, so the owner can add a
 * comment. On acceptance it binds nineteen found columns, the dialog's three texts and the comment
 * into one INSERT, then re-reads the open wish list data set and moves to its last row.
 */
#include "Unit_AddBookToWishList.h"

#include "ClientDataSet.h"
#include "Dialogs.h"
#include "SqlConnection.h"
#include "Unit_dmData.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAddNewWishManual::TfrmAddNewWishManual(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddNewWishManual"));
    setWindowTitle(QStringLiteral("Список желаний"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_cxTextEdit_Name = new QLineEdit(this);
    m_cxTextEdit_Name->setObjectName(QStringLiteral("m_cxTextEdit_Name"));
    m_cxTextEdit_Author = new QLineEdit(this);
    m_cxTextEdit_Author->setObjectName(QStringLiteral("m_cxTextEdit_Author"));
    m_cxMemo_Comment = new QPlainTextEdit(this);
    m_cxMemo_Comment->setObjectName(QStringLiteral("m_cxMemo_Comment"));
    form->addRow(QStringLiteral("Название:"), m_cxTextEdit_Name);
    form->addRow(QStringLiteral("Автор:"), m_cxTextEdit_Author);
    form->addRow(QStringLiteral("Комментарий:"), m_cxMemo_Comment);
    root->addLayout(form);
    auto* buttons = new QHBoxLayout;
    m_cxButton_Ok = new QPushButton(QStringLiteral("OK"), this);
    m_cxButton_Ok->setObjectName(QStringLiteral("m_cxButton_Ok"));
    m_cxButton_Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cxButton_Cancel->setObjectName(QStringLiteral("m_cxButton_Cancel"));
    buttons->addStretch();
    buttons->addWidget(m_cxButton_Ok);
    buttons->addWidget(m_cxButton_Cancel);
    root->addLayout(buttons);
    // OK goes through m_cxButton_OkClick so that an empty title keeps the dialog open; Cancel
    // rejects at once.
    connect(m_cxButton_Ok, &QPushButton::clicked, this, [this] { m_cxButton_OkClick(); });
    connect(m_cxButton_Cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmAddNewWishManual::m_cxButton_OkClick()
{
    // A title of only spaces counts as empty: the message shows and accept() is not reached, so
    // the dialog stays open.
    if (m_cxTextEdit_Name->text().trimmed().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Поле 'Название' не заполнено!"));
        return;
    }
    accept();
}

namespace {
// An empty text, never a null one: empty values are stored as empty texts.
QString NonNull(QString s)
{
    // A missing key's toString() gives a null QString; this turns it into an empty one, so every
    // bound text is empty rather than null.
    return s.isNull() ? QString(QLatin1String("")) : s;
}
} // namespace

bool AddBookToWishList(const WishValues& values, bool showSuccess)
{
    // With no data module or no open connection, nothing is checked or inserted and the caller
    // gets false without any message.
    if (!dmData || !dmData->m_conShelfora.Connected())
        return false;
    // Reads one found value by column name; a key that is absent comes back as an empty text
    // through NonNull.
    auto text = [&](const char* key) { return NonNull(values.value(QString::fromLatin1(key)).toString()); };

    {
        SqlQuery q;
        q.SetConnection(&dmData->m_conShelfora);
        // Both the title and the store page must match: the same title found on another page
        // counts as a new wish.
        q.SetSQL(QStringLiteral("SELECT id FROM wish_list WHERE name = :name AND url_description = :url_description"));
        q.Bind(QStringLiteral("name"), text("name"));
        q.Bind(QStringLiteral("url_description"), text("url_description"));
        q.Open();
        const bool found = !q.Eof();
        q.Close();
        if (found) {
            Dialogs::ShowMessage(QStringLiteral("Данная книга уже есть в списке желаний!"));
            return false;
        }
    }

    TfrmAddNewWishManual dlg;
    dlg.m_cxTextEdit_Name->setText(text("name"));
    dlg.m_cxTextEdit_Author->setText(text("author"));
    // Title and author are locked, so the owner can only add a comment, and the inserted name is
    // the one the duplicate test used.
    dlg.m_cxTextEdit_Name->setEnabled(false);
    dlg.m_cxTextEdit_Author->setEnabled(false);
    // Cancel or closing the dialog leaves the table untouched and returns false.
    if (Dialogs::ExecModal(&dlg) != QDialog::Accepted)
        return false;

    static const char* const kColumns[] = {"cover", "name", "author", "content", "annotation", "tags", "auth_collection",
                                           "publisher", "series", "language", "isbn", "pages", "format", "circulation",
                                           "pereplet", "price", "currency", "year", "url_description"};
    QVariantMap params;
    for (const char* c : kColumns) {
        const QString name = QString::fromLatin1(c);
        // The cover keeps its bytes so the wish card can show the picture; the rest is text.
        if (name == QLatin1String("cover")) {
            const QVariant v = values.value(name);
            // A cover that arrives as bytes is bound unchanged; any other cover value goes in as
            // text, empty when missing.
            params[name] = v.typeId() == QMetaType::QByteArray ? v : QVariant(NonNull(v.toString()));
        } else {
            params[name] = QVariant(NonNull(values.value(name).toString()));
        }
    }
    // These overwrite the loop's name and author with the dialog's texts; my_comment exists only
    // in the dialog.
    params[QStringLiteral("name")] = NonNull(dlg.m_cxTextEdit_Name->text());
    params[QStringLiteral("author")] = NonNull(dlg.m_cxTextEdit_Author->text());
    params[QStringLiteral("my_comment")] = NonNull(dlg.m_cxMemo_Comment->toPlainText());
    dmData->m_conShelfora.ExecSQL(
        QStringLiteral("INSERT INTO wish_list (cover,name,author,content,annotation,tags,auth_collection,publisher,series,"
                       "language,isbn,pages,format,circulation,pereplet,price,currency,year,url_description,my_comment) "
                       "VALUES (:cover,:name,:author,:content,:annotation,:tags,:auth_collection,:publisher,:series,"
                       ":language,:isbn,:pages,:format,:circulation,:pereplet,:price,:currency,:year,:url_description,"
                       ":my_comment)"),
        params);
    // Only an open data set is re-read; Last() then moves it to its final row.
    if (ClientDataSet* ds = dmData->m_cdsWishList) {
        if (ds->Active()) {
            ds->Refresh();
            ds->Last();
        }
    }
    // With showSuccess false no message is shown, and reporting is left to the caller.
    if (showSuccess)
        Dialogs::ShowMessage(QStringLiteral("Ok! Книга успешно добавлена в список желаний"));
    return true;
}
