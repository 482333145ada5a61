/*
 * Two dialogs act on the current row of a books dataset. TfrmGiveBook lends the book. It lists
 * distinct reader names in an editable combo box and requires an exact listed name and a valid
 * date. It then writes place_storage2 and date_return, with a lending history event, through
 * CatalogueOperations. TfrmReturnBook reuses the same layout with the reader button and the date
 * hidden. It lists the storage places in use, clears the lending fields and writes the place only
 * when it changed. Both dialogs have an empty list until the virtual FormCreate fills it.
 */
#include "catalogue/Unit_frmGiveBook.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/Guarded.h"
#include "platform/core/SqlConnection.h"
#include "catalogue/CatalogueHost.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Returns an empty string when there is no active, non-empty dataset, so callers need no
// current-row check.
QString CurrentBookText(ClientDataSet* books, const QString& field)
{
    if (!books || !books->Active() || books->IsEmpty())
        return QString();
    return books->FieldByName(field).AsString();
}

// Writes the current book's change with its history row; false (error shown) when it failed.
bool ChangeCurrentBook(CatalogueOperations* ops, ClientDataSet* books, const BookValues& values,
                       const SHistoryEvent& event)
{
    // Returns false before any write when there are no operations or no current row.
    if (!ops || !books || !books->Active() || books->IsEmpty())
        return false;
    // The row id is read at call time from the current record. Guarded returns false when the
    // write throws.
    return Guarded([&] { ops->ChangeBook(books->FieldByName(QStringLiteral("id")).AsInteger(), values, event); });
}

} // namespace

TfrmGiveBook::TfrmGiveBook(QWidget* owner, ClientDataSet* books) : QDialog(owner), m_cdsBooks(books)
{
    setObjectName("frmGiveBook");
    setWindowTitle(QStringLiteral("Отдать книгу почитать"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* outer = new QVBoxLayout(this);
    // A fixed dialog frame: as large as its contents (the book's title wraps), and no larger or
    // smaller; the window manager offers neither resizing nor maximising.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    m_Label_Book = new QLabel(this);
    m_Label_Book->setObjectName("cxLabel_Book");
    m_Label_Book->setWordWrap(true);
    // Plain text, so a title containing markup is shown literally.
    m_Label_Book->setTextFormat(Qt::PlainText);
    {
        QFont f = m_Label_Book->font();
        f.setBold(true);
        m_Label_Book->setFont(f);
    }
    // The title is read once, at construction.
    m_Label_Book->setText(QStringLiteral("Книга: ") + CurrentBookText(m_cdsBooks, QStringLiteral("name")));
    outer->addWidget(m_Label_Book);
    auto* grid = new QGridLayout();
    m_Label_List = new QLabel(QStringLiteral("Кому передается книга:"), this);
    m_Label_List->setObjectName("cxLabel1");
    grid->addWidget(m_Label_List, 0, 0);
    m_cxComboBox_List = new QComboBox(this);
    m_cxComboBox_List->setObjectName("m_cxComboBox_List");
    m_cxComboBox_List->setEditable(true);
    // NoInsert keeps typed text out of the items, so the Ok check with findText matches only
    // listed names.
    m_cxComboBox_List->setInsertPolicy(QComboBox::NoInsert);
    m_cxComboBox_List->setMinimumWidth(260);
    grid->addWidget(m_cxComboBox_List, 0, 1);
    m_cxButton_AddNewReader = new QPushButton(QStringLiteral("Добавить нового читателя"), this);
    m_cxButton_AddNewReader->setObjectName("m_cxButton_AddNewReader");
    grid->addWidget(m_cxButton_AddNewReader, 1, 1);
    m_Label_Date = new QLabel(QStringLiteral("До какого числа:"), this);
    m_Label_Date->setObjectName("cxLabel2");
    grid->addWidget(m_Label_Date, 2, 0);
    m_DateItem = new EditRepositoryItem(EditRepositoryItem::Kind::DateTime, QStringLiteral("DateItem_Return"), this);
    // The editor comes from the repository item; its value and text are later read through
    // EditRepositoryItem's static functions.
    m_cxDateEdit_Return = m_DateItem->CreateEditor(this);
    m_cxDateEdit_Return->setObjectName("m_cxDateEdit_Return");
    grid->addWidget(m_cxDateEdit_Return, 2, 1);
    outer->addLayout(grid);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cxButton_Ok = new QPushButton(QStringLiteral("Ok"), this);
    cxButton_Ok->setObjectName("cxButton_Ok");
    cxButton_Ok->setDefault(true);
    buttons->addWidget(cxButton_Ok);
    m_Button_Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_Button_Cancel->setObjectName(QStringLiteral("Отмена"));
    buttons->addWidget(m_Button_Cancel);
    outer->addLayout(buttons);

    // Virtual handlers: the return dialog's own run for its buttons.
    connect(cxButton_Ok, &QPushButton::clicked, this, GuardedSlot(this, &TfrmGiveBook::cxButton_OkClick));
    // Cancel closes without writing.
    connect(m_Button_Cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_cxButton_AddNewReader, &QPushButton::clicked, this,
            GuardedSlot(this, &TfrmGiveBook::m_cxButton_AddNewReaderClick));
}

TfrmGiveBook::~TfrmGiveBook() = default;

void TfrmGiveBook::keyPressEvent(QKeyEvent* e)
{
    // Enter in the list must not close the dialog behind the Ok check.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Runs the same virtual Ok handler as the button, so the return dialog's check applies
        // too.
        cxButton_Ok->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

QString TfrmGiveBook::ListText() const
{
    return m_cxComboBox_List->currentText();
}

void TfrmGiveBook::FillList(const QString& column, const QString& table)
{
    // Cleared first, so the list stays empty when no query is available.
    m_cxComboBox_List->clear();
    SqlQuery* const query = DataOf(m_host).tablesFields;
    if (!query)
        return;
    QStringList items;
    QSet<QString> seen;
    SqlQuery& q = *query;
    q.Close();
    // Both identifiers go through QuoteIdentifier rather than being spliced into the SQL raw.
    q.SetSQL(QStringLiteral("SELECT DISTINCT ") + SqlConnection::QuoteIdentifier(column) + QStringLiteral(" FROM ")
             + SqlConnection::QuoteIdentifier(table) + QStringLiteral(";"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const QString v = q.Fields(0).AsString();
        // Keeps only the first of equal texts.
        if (seen.contains(v))
            continue;
        seen.insert(v);
        items << v;
    }
    q.Close();
    // Sorts by the user's locale rather than by code point, so names sort as the user reads them.
    std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    m_cxComboBox_List->addItems(items);
}

void TfrmGiveBook::FormCreate()
{
    // The reader names come from the fio column of readers.
    FillList(QStringLiteral("fio"), QStringLiteral("readers"));
    // Only a listed reader may be chosen.
    if (m_cxComboBox_List->count() > 0)
        m_cxComboBox_List->setCurrentIndex(0);
    else
        m_cxComboBox_List->setEditText(QString());
}

void TfrmGiveBook::m_cxButton_AddNewReaderClick()
{
    if (m_host)
        m_host->RunAddNewReader();
    // Refills the list after adding a reader, so the new name becomes choosable; the first item is
    // selected again.
    FormCreate();
}

void TfrmGiveBook::cxButton_OkClick()
{
    const QString reader = ListText();
    // The match is exact: text with an extra trailing space, for example, is rejected.
    if (reader.trimmed().isEmpty() || m_cxComboBox_List->findText(reader, Qt::MatchExactly) < 0) {
        // The typed text must be one of the readers.
        Dialogs::ShowMessage(QStringLiteral("Вы не ввели данные!"));
        return;
    }
    // Exactly the date the box shows; a text that is no whole date is named, not dropped.
    if (!EditRepositoryItem::TakeShownValue(m_cxDateEdit_Return)) {
        Dialogs::ShowMessage(EditRepositoryItem::BadDateMessage(EditRepositoryItem::ShownText(m_cxDateEdit_Return)));
        m_cxDateEdit_Return->setFocus();
        return;
    }
    // When the date text does not parse, the stored date stays empty and the history gets the
    // placeholder text instead.
    const QDateTime t = DateText::Parse(EditRepositoryItem::EditorValue(m_cxDateEdit_Return).toString());
    QString dateStored;
    QString dateShown;
    if (!t.isValid()) {
        dateShown = QStringLiteral("(дата не указана)");
    } else {
        dateStored = DateText::FormatDateTime(t);
        dateShown = EditRepositoryItem::ShownText(m_cxDateEdit_Return);
    }
    // Both the holder and the return date are written in one change with the history row.
    const BookValues values{{QStringLiteral("place_storage2"), reader}, {QStringLiteral("date_return"), dateStored}};
    if (!ChangeCurrentBook(m_ops, m_cdsBooks, values, HistoryEvent::BookLent(reader, dateShown)))
        return; // the error was shown; nothing was written and the dialog stays
    done(QDialog::Accepted);
}

TfrmReturnBook::TfrmReturnBook(QWidget* owner, ClientDataSet* books) : TfrmGiveBook(owner, books)
{
    setObjectName("frmReturnBook");
    setWindowTitle(QStringLiteral("Вернуть ранее отданную книгу"));
    m_Label_List->setText(QStringLiteral("Место хранения:"));
    m_cxButton_AddNewReader->hide();
    m_Label_Date->hide();
    m_cxDateEdit_Return->hide();
}

void TfrmReturnBook::FormCreate()
{
    // Lists the storage places already used in books.
    FillList(QStringLiteral("place_storage"), QStringLiteral("books"));
    // Set after FillList, which clears the box, so it shows the book's current place.
    m_cxComboBox_List->setEditText(CurrentBookText(m_cdsBooks, QStringLiteral("place_storage")));
}

void TfrmReturnBook::cxButton_OkClick()
{
    const QString place = ListText();
    // Unlike lending, any non-empty text is accepted, so a new place may be typed.
    if (place.trimmed().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Вы не ввели данные!"));
        return;
    }
    // The previous holder is read before the write, for the history event.
    const QString previous = CurrentBookText(m_cdsBooks, QStringLiteral("place_storage2"));
    // Returning always clears the holder and the return date.
    BookValues values{{QStringLiteral("place_storage2"), QString()}, {QStringLiteral("date_return"), QString()}};
    // The place is written only when it changes.
    if (CurrentBookText(m_cdsBooks, QStringLiteral("place_storage")) != place)
        values.emplace_back(QStringLiteral("place_storage"), place);
    if (!ChangeCurrentBook(m_ops, m_cdsBooks, values, HistoryEvent::BookReturned(place, previous)))
        return;
    done(QDialog::Accepted);
}
