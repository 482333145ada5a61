/*
 * Lists the book fields whose names contain "user_field" and deletes the chosen one through
 * DeleteUserAttribute, which the dialog's warning says removes the attribute's table column and so
 * its value in every book. Execute fills the list from the host's book fields, then runs the
 * dialog modally. The delete button reads the focused row, asks for confirmation, runs the
 * deletion with a wait text on the button, and refills the list only when the deletion succeeds.
 */
#include "catalogue/Unit_frmDeleteUserAttribut.h"

#include "catalogue/AttrKinds.h"
#include "catalogue/CardErrors.h"
#include "catalogue/CatalogueHost.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmAddNewAttribut.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>


TfrmDeleteUserAttribut::TfrmDeleteUserAttribut(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDeleteUserAttribut"));
    setWindowTitle(QStringLiteral("Удаление атрибута"));
    setModal(true);
    resize(460, 380);

    auto* l = new QVBoxLayout(this);
    auto* warn = new QLabel(QStringLiteral("Удаление атрибута приведет к удалению его значения из всех книг. Т.е. в БД "
                                           "будет удален соответствующий столбец таблицы."),
                            this);
    warn->setObjectName(QStringLiteral("cxLabel1"));
    warn->setWordWrap(true);
    warn->setFrameShape(QFrame::Box);
    QFont bold = warn->font();
    bold.setBold(true);
    warn->setFont(bold);
    l->addWidget(warn);
    auto* choose = new QLabel(QStringLiteral("Выберите пользовательский атрибут для удаления:"), this);
    choose->setObjectName(QStringLiteral("cxLabel2"));
    l->addWidget(choose);

    m_cxGrid_Attributs = new QWidget(this);
    m_cxGrid_Attributs->setObjectName(QStringLiteral("m_cxGrid_Attributs"));
    auto* gl = new QVBoxLayout(m_cxGrid_Attributs);
    gl->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_AttributsTableView1 = new GridTableView(QStringLiteral("m_cxGrid_AttributsTableView1"), m_cxGrid_Attributs);
    gl->addWidget(m_cxGrid_AttributsTableView1);
    l->addWidget(m_cxGrid_Attributs, 1);

    // The column order fixes the indexes the delete handler reads: column 0 is the caption named
    // in the question, column 2 the field name passed to the deletion.
    m_Rows = new GridMemorySource({QStringLiteral("caption"), QStringLiteral("type"), QStringLiteral("name")}, this);
    GridTableView* v = m_cxGrid_AttributsTableView1;
    v->SetDataSource(m_Rows);
    v->SetFilterBoxVisible(false);
    v->SetGroupBoxVisible(false);
    v->SetColumnAutoWidth(true);
    const char* const names[] = {"m_cxGrid_AttributsTableView1Column_Caption", "m_cxGrid_AttributsTableView1Column_Type",
                                 "m_cxGrid_AttributsTableView1Column_Name"};
    const char* const captions[] = {"Название", "Тип", ""};
    const char* const fields[] = {"caption", "type", "name"};
    for (int i = 0; i < 3; ++i) {
        GridColumn* c = v->CreateColumn(QString::fromLatin1(names[i]));
        c->SetCaption(QString::fromUtf8(captions[i]));
        c->SetDataField(QString::fromLatin1(fields[i]));
        c->Filtering = c->Sorting = c->Grouping = c->Moving = false;
        // Only the caption and the kind are shown; the name column stays in the source, hidden,
        // because the delete handler still reads it.
        c->SetVisible(i < 2);
    }
    v->Tree()->header()->setSectionsMovable(false);
    v->Tree()->header()->setSectionsClickable(false);

    auto* buttons = new QHBoxLayout;
    m_cxButton_DeleteAttribut = new QPushButton(QStringLiteral("Удалить атрибут"), this);
    m_cxButton_DeleteAttribut->setObjectName(QStringLiteral("m_cxButton_DeleteAttribut"));
    m_cxButton_DeleteAttribut->setAutoDefault(false);
    buttons->addWidget(m_cxButton_DeleteAttribut);
    buttons->addStretch(1);
    cxButton2 = new QPushButton(QStringLiteral("Закрыть"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton2->setAutoDefault(false);
    buttons->addWidget(cxButton2);
    l->addLayout(buttons);

    connect(m_cxButton_DeleteAttribut, &QPushButton::clicked, this, [this] { m_cxButton_DeleteAttributClick(); });
    // "Закрыть" gives the close result.
    connect(cxButton2, &QPushButton::clicked, this, [this] { done(2); });
}

TfrmDeleteUserAttribut::~TfrmDeleteUserAttribut()
{
    // Detaches the row source before Qt deletes the dialog's children, so the view holds no
    // pointer to m_Rows during that teardown, whatever order the children go in.
    m_cxGrid_AttributsTableView1->SetDataSource(nullptr);
}

void TfrmDeleteUserAttribut::FillList()
{
    GridTableView* v = m_cxGrid_AttributsTableView1;
    v->BeginUpdate();
    m_Rows->Clear();
    // Without a host the list stays empty; a null field entry is skipped, and a field is listed
    // when its name contains "user_field" anywhere, not only at the start.
    if (m_host)
        for (const MBookField* f : m_host->BookFields())
            if (f && f->field_name.contains(QLatin1String("user_field")))
                m_Rows->AppendRow({f->field_caption, AttrKindCaption(f->field_type), f->field_name});
    v->EndUpdate();
    // Focusing the first row gives the delete button a target at once; an empty list leaves no
    // focus, and the delete handler reports that case by message.
    if (m_Rows->RowCount() > 0)
        v->SetFocusedRecordIndex(0);
}

int TfrmDeleteUserAttribut::Execute()
{
    FillList();
    return Dialogs::ExecModal(this);
}

void TfrmDeleteUserAttribut::m_cxButton_DeleteAttributClick()
{
    GridTableView* v = m_cxGrid_AttributsTableView1;
    if (m_Rows->RowCount() == 0) {
        Dialogs::ShowMessage(QStringLiteral("В базе данных нет пользовательских атрибутов!"));
        return;
    }
    // A focus outside the rows, none at all or one left over from before a refill, falls back to
    // the first row instead of refusing the deletion.
    int row = v->FocusedRecordIndex();
    if (row < 0 || row >= m_Rows->RowCount())
        row = 0;
    const QString caption = m_Rows->Value(row, 0).toString();
    const QString name = m_Rows->Value(row, 2).toString();
    // The program's question box is used when one is given and returns non-null; otherwise a box
    // is made here and owned by the unique_ptr, freed on every return, while a supplied box is
    // never deleted.
    TfrmMsgDlg* ask = m_questionBox ? m_questionBox() : nullptr;
    std::unique_ptr<TfrmMsgDlg> own;
    if (!ask) {
        own = std::make_unique<TfrmMsgDlg>(this);
        ask = own.get();
    }
    // Only a reply of 1 goes on to the deletion; any other reply leaves the attribute in place.
    if (ask->ShowQuestion(QStringLiteral("Вопрос"), QStringLiteral("Вы действительно хотите удалить атрибут '") + caption +
                                                     QStringLiteral("' ?"),
                          false, false) != 1)
        return;
    Dialogs::ShowMessage(QStringLiteral(
        "Удаление атрибута в Базе Данных может занять некоторое время. Пожалуйста, дождитесь завершения операции!"));
    const QString buttonText = m_cxButton_DeleteAttribut->text();
    m_cxButton_DeleteAttribut->setText(QStringLiteral("Подождите..."));
    // The wait text is painted and pending events run, user input not handled now, before the
    // deletion blocks the event loop, so the button already shows the text while the database
    // works.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bool removed = false;
    try {
        DeleteUserAttribute(*m_ops, m_host, name);
        removed = true;
    } catch (const std::exception& e) {
        // A failed deletion is reported and the list is left as it was; the button's text is still
        // restored below.
        ReportCardError(e);
    }
    if (removed)
        FillList(); // the row leaves the list
    m_cxButton_DeleteAttribut->setText(buttonText);
    if (removed)
        Dialogs::ShowMessage(QStringLiteral("Ok"));
}
