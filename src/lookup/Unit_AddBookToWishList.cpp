/*
 * Adds a found book to the wish list, and holds the dialog where the user confirms a wish's title
 * and authors and writes a comment. AddBookToWishList first searches wish_list for the same title
 * and store page and stops if it finds one. It then runs the dialog modally with title and authors
 * locked, builds the column values from WishFoundColumns plus the dialog's texts, and passes them
 * to ops.AddWish. Any std::exception along the way is shown and gives false. OpenBookStorePage
 * rewrites an address and opens it only when it then has an http or https scheme.
 */
#include "lookup/Unit_AddBookToWishList.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/Shell.h"
#include "platform/core/SqlConnection.h"
#include "shell/Unit_helper.h"
#include "platform/ui/WindowHints.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAddNewWishManual::TfrmAddNewWishManual(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddNewWishManual"));
    setWindowTitle(QStringLiteral("Добавление книги в список желаний"));
    // A fixed dialog without a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    WindowHints::NoCloseBox(this);
    auto* root = new QVBoxLayout(this);
    // Each caption is set as plain text, so its characters are never read as rich-text markup.
    auto label = [this, root](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        root->addWidget(l);
    };
    label("cxLabel1", QStringLiteral("Название:"));
    m_cxTextEdit_Name = new QLineEdit(this);
    m_cxTextEdit_Name->setObjectName(QStringLiteral("m_cxTextEdit_Name"));
    root->addWidget(m_cxTextEdit_Name);
    label("cxLabel2", QStringLiteral("Авторы:"));
    m_cxTextEdit_Author = new QLineEdit(this);
    m_cxTextEdit_Author->setObjectName(QStringLiteral("m_cxTextEdit_Author"));
    root->addWidget(m_cxTextEdit_Author);
    label("cxLabel3", QStringLiteral("Мои комментарии:"));
    m_cxMemo_MyComment = new QPlainTextEdit(this);
    m_cxMemo_MyComment->setObjectName(QStringLiteral("m_cxMemo_MyComment"));
    // Stretch factor 1 gives the comment box whatever height the fixed size leaves after the line
    // edits and buttons.
    root->addWidget(m_cxMemo_MyComment, 1);
    auto* buttons = new QHBoxLayout;
    cxButton_Ok = new QPushButton(QStringLiteral("Ok"), this);
    cxButton_Ok->setObjectName(QStringLiteral("cxButton_Ok"));
    cxButton_Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cxButton_Cancel->setObjectName(QStringLiteral("cxButton_Cancel"));
    // With neither button auto-default and no default button set, Enter in a line edit presses no
    // button, so only a click closes the dialog.
    cxButton_Ok->setAutoDefault(false);
    cxButton_Cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cxButton_Ok);
    buttons->addWidget(cxButton_Cancel);
    root->addLayout(buttons);
    // Made for each use, in the look of the moment: the designed size, or what its fonts need,
    // and fixed, so the frame can be neither resized nor maximised.
    setFixedSize(QSize(420, 300).expandedTo(root->totalMinimumSize()));
    // Ok goes through the title check before accepting; Cancel rejects at once.
    connect(cxButton_Ok, &QPushButton::clicked, this, [this] { cxButton_OkClick(); });
    connect(cxButton_Cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmAddNewWishManual::SetFixedBook(const QString& name, const QString& author)
{
    m_cxTextEdit_Name->setText(name);
    m_cxTextEdit_Author->setText(author);
    // Disabled fields cannot be edited, so Name() and Author() later return exactly the texts
    // given here.
    m_cxTextEdit_Name->setEnabled(false);
    m_cxTextEdit_Author->setEnabled(false);
}

void TfrmAddNewWishManual::SetComment(const QString& comment)
{
    m_cxMemo_MyComment->setPlainText(comment);
}

QString TfrmAddNewWishManual::Name() const
{
    return m_cxTextEdit_Name->text();
}

QString TfrmAddNewWishManual::Author() const
{
    return m_cxTextEdit_Author->text();
}

QString TfrmAddNewWishManual::Comment() const
{
    return m_cxMemo_MyComment->toPlainText();
}

void TfrmAddNewWishManual::cxButton_OkClick()
{
    // Only the title is required; empty authors and an empty comment are accepted.
    if (m_cxTextEdit_Name->text().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Поле 'Название' не заполнено!"));
        return;
    }
    accept();
}

void TfrmAddNewWishManual::keyPressEvent(QKeyEvent* e)
{
    // Returning before QDialog::keyPressEvent skips its Escape handling, which would reject the
    // dialog.
    if (e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace {
// An empty text, never a null one: empty values are stored as empty texts.
QString NonNull(QString s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// A yes/no value in the catalogue's own form: "True" or "False" (empty stays empty).
QString YesNoText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    const QString t = VariantText(v).trimmed();
    if (t.isEmpty())
        return QString();
    // Matching ignores case, so "TRUE", "1" and "да" all give "True".
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")
        || t.compare(QStringLiteral("Да"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("True");
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")
        || t.compare(QStringLiteral("Нет"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("False");
    // Any other text comes back trimmed but unchanged, e.g. " yes " gives "yes".
    return t;
}
} // namespace

const QStringList& WishFoundColumns()
{
    // Built once on first call. The order of these names is the order of the insertion values,
    // before name, author and my_comment are appended.
    static const QStringList c = {
        QStringLiteral("cover"),     QStringLiteral("name"),      QStringLiteral("author"),
        QStringLiteral("content"),   QStringLiteral("annotation"), QStringLiteral("tags"),
        QStringLiteral("auth_collection"), QStringLiteral("publisher"), QStringLiteral("series"),
        QStringLiteral("language"),  QStringLiteral("isbn"),      QStringLiteral("pages"),
        QStringLiteral("format"),    QStringLiteral("circulation"), QStringLiteral("pereplet"),
        QStringLiteral("price"),     QStringLiteral("currency"),  QStringLiteral("year"),
        QStringLiteral("url_description")};
    return c;
}

bool AddBookToWishList(CatalogueOperations& ops, const WishValues& values, bool showSuccess)
{
    SqlConnection& con = ops.Connection();
    // Without a connection nothing is shown and no dialog opens.
    if (!con.Connected())
        return false;
    // A key missing from values reads as a default QVariant and, through NonNull, ends as an empty
    // text.
    auto text = [&](const QString& key) { return NonNull(VariantText(values.value(key))); };
    try {
        {
            SqlQuery q;
            q.SetConnection(&con);
            // A duplicate needs both the same title and the same store page; the same title with
            // another page is inserted.
            q.SetSQL(QStringLiteral("SELECT id FROM wish_list WHERE name = :name AND url_description = :url_description"));
            q.Bind(QStringLiteral("name"), text(QStringLiteral("name")));
            q.Bind(QStringLiteral("url_description"), text(QStringLiteral("url_description")));
            q.Open();
            const bool found = !q.Eof();
            q.Close();
            if (found) {
                Dialogs::ShowMessage(QStringLiteral("Данная книга уже есть в списке желаний!"));
                return false;
            }
        }

        // The dialog lives on the stack and is destroyed on every return path below.
        TfrmAddNewWishManual dlg(QApplication::activeWindow());
        dlg.SetFixedBook(text(QStringLiteral("name")), text(QStringLiteral("author")));
        // Cancel writes nothing and returns false.
        if (Dialogs::ExecModal(&dlg) != QDialog::Accepted)
            return false;

        BookValues params;
        for (const QString& name : WishFoundColumns()) {
            // The cover keeps its bytes so the wish card can show the picture; the rest is text.
            const QVariant v = values.value(name);
            // Title and author are skipped here and appended after the loop from the dialog, so
            // the list ends with name, author, my_comment.
            if (name == QLatin1String("name") || name == QLatin1String("author"))
                continue; // as the dialog gives them, below
            // The cover is kept as bytes only when it holds a QByteArray; any other cover value
            // goes through text() like the other columns.
            if (name == QLatin1String("cover") && v.typeId() == QMetaType::QByteArray)
                params.emplace_back(name, v);
            else if (name == QLatin1String("auth_collection"))
                params.emplace_back(name, QVariant(NonNull(YesNoText(v))));
            else
                params.emplace_back(name, QVariant(text(name)));
        }
        params.emplace_back(QStringLiteral("name"), NonNull(dlg.Name()));
        params.emplace_back(QStringLiteral("author"), NonNull(dlg.Author()));
        params.emplace_back(QStringLiteral("my_comment"), NonNull(dlg.Comment()));
        ops.AddWish(params);
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
        return false;
    }
    // Reached only when AddWish returned without throwing.
    if (showSuccess)
        Dialogs::ShowMessage(QStringLiteral("Ok! Книга успешно добавлена в список желаний"));
    return true;
}

void OpenBookStorePage(const QString& address)
{
    QString url = address;
    if (url.trimmed().isEmpty())
        return;
    // The scheme test below looks at url after this call, not at the address as given.
    RewriteStoreUrl(url);
    const QString t = url.trimmed();
    if (!t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return;
    Shell::Open(url);
}
