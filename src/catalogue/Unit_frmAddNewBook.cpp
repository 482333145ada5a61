/*
 * A dialog that shows one book or reader record as a vertical card, with one grid row per column
 * of the host's book view, and writes the changed values back through CatalogueOperations.
 * FormCreate reads the host's view, field list and datasets, so it must run after the host is set.
 * PrepareCard then picks the title, the edit or add mode and the source of the values: the current
 * record, a search result, a wish-list record or a fresh id. Saving compares every row with its
 * base value and passes only the differences. Across cards, a row's header style records whether
 * it is required, read-only, plain or marked for remembering. m_SavedValues carries the values of
 * marked rows from one added card to the next.
 */
#include "catalogue/Unit_frmAddNewBook.h"

#include "catalogue/CardErrors.h"
#include "catalogue/CatalogueHost.h"
#include "ops/CatalogueOperations.h"
#include "ops/BookFieldKinds.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "platform/core/SqlConnection.h"
#include "platform/core/Swallowed.h"
#include "shell/Unit_frmInfo.h"
#include "platform/ui/VerticalGrid.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// The grid is named with this prefix, and so is every row built for a field, as prefix plus field
// name; for example, the "name" field's row becomes "m_cxVerticalGrid_RowEditorname".
const QString kRowPrefix = QStringLiteral("m_cxVerticalGrid_RowEditor");

// Delphi colours are BGR numbers.
QColor FromTColor(int c)
{
    // Red is the low byte and blue the high one, so 0xF0CAA6 gives red 0xA6, green 0xCA and blue
    // 0xF0, which is (166, 202, 240).
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

// Decides whether a field is handled as raw bytes (a picture) or as text, both when loading a row
// and when comparing it for saving.
bool HoldsBytes(const MBookField* f)
{
    return BookFieldKind(f->field_type).value == FieldKinds::Value::Bytes;
}

// The current record's value of a field for a card row: pictures keep their bytes, every
// other field gives its text (an absent field or an empty table gives the empty text).
QVariant RecordValue(ClientDataSet* ds, const MBookField* f)
{
    // A null dataset or field, an inactive or empty dataset, or a field the dataset lacks all give
    // a blank value: an invalid variant for byte fields, and empty text otherwise (a null field
    // also gets empty text).
    if (!ds || !f || !ds->Active() || ds->IsEmpty() || ds->FieldIndex(f->field_name) < 0)
        return f && HoldsBytes(f) ? QVariant() : QVariant(QString());
    Field fld = ds->FieldByName(f->field_name);
    if (HoldsBytes(f))
        return fld.IsNull() ? QVariant() : QVariant(fld.AsBytes());
    return QVariant(fld.AsString());
}

// Navigator buttons take no focus, so a click does not pull focus out of the grid row being
// edited. They are not auto-default, so a focused one never becomes the dialog's default button.
QPushButton* NavButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setFixedWidth(40);
    return b;
}

} // namespace

TfrmAddNewBook::TfrmAddNewBook(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddNewBook"));
    setWindowTitle(QStringLiteral("Добавление новой книги"));
    resize(885, 587);

    // First child: destroyed first, while the window and the grid it stores still exist.
    cxPropertiesStore1 = new LayoutStore(QStringLiteral("cxPropertiesStore1"), this);

    // The header styles are compared by pointer later on (HeaderStyle() == cxStyle_SaveHeader and
    // so on), so each row's state is held by which of these objects its header uses; they must
    // stay separate objects.
    cxStyle_RequiredField = new GridStyle(QStringLiteral("cxStyle_RequiredField"), this);
    cxStyle_RequiredField->SetBold(true);
    cxStyle_RequiredField->SetTextColor(QColor(0, 0, 255));
    cxStyle_RequiredField->SetColor(FromTColor(0xF0CAA6));
    cxStyle_ReadOnly = new GridStyle(QStringLiteral("cxStyle_ReadOnly"), this);
    cxStyle_ReadOnly->SetBold(true);
    cxStyle_ReadOnly->SetTextColor(QColor(0, 0, 0));
    cxStyle_ReadOnly->SetColor(FromTColor(0xF0CAA6));
    cxStyle_Headers = new GridStyle(QStringLiteral("cxStyle_Headers"), this);
    cxStyle_Headers->SetColor(FromTColor(0xF0CAA6)); // sky blue
    // The header colour of rows marked for remembering is the same colour as the top panel's
    // background, which ties the panel's explanation to the marked rows.
    cxStyle_SaveHeader = new GridStyle(QStringLiteral("cxStyle_SaveHeader"), this);
    cxStyle_SaveHeader->SetColor(FromTColor(12112369));
    cxStyle_SaveHeader->SetTextColor(QColor(0, 0, 0));
    cxStyle_ComboBox = new GridStyle(QStringLiteral("cxStyle_ComboBox"), this);
    cxStyle_ComboBox->SetColor(QColor(255, 255, 255));
    // The content style's point size is later set from the host's application font size in
    // SetContentFontSize.
    cxStyle_Content = new GridStyle(QStringLiteral("cxStyle_Content"), this);
    cxStyle_Content->SetTextColor(QColor(0, 0, 128)); // navy
    cxStyle_Content->SetColor(QColor(0xFB, 0xFB, 0xF4));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    // Top panel: remembering values for the next card.
    m_Panel_InfoAboutSaveAttribut = new QWidget(this);
    m_Panel_InfoAboutSaveAttribut->setObjectName(QStringLiteral("m_Panel_InfoAboutSaveAttribut"));
    m_Panel_InfoAboutSaveAttribut->setAutoFillBackground(true);
    {
        QPalette p = m_Panel_InfoAboutSaveAttribut->palette();
        p.setColor(QPalette::Window, FromTColor(12112369));
        GridStyle::MakeReadable(p, QPalette::Window, QPalette::WindowText);
        m_Panel_InfoAboutSaveAttribut->setPalette(p);
    }
    auto* top = new QHBoxLayout(m_Panel_InfoAboutSaveAttribut);
    top->setContentsMargins(6, 4, 6, 4);
    m_Label_InfoAboutSave = new QLabel(
        QStringLiteral("Чтобы каждый раз не вводить одно и тоже значение атрибута - используйте сохранение"),
        m_Panel_InfoAboutSaveAttribut);
    m_Label_InfoAboutSave->setObjectName(QStringLiteral("m_Label_InfoAboutSave"));
    m_Label_InfoAboutSave->setWordWrap(true);
    {
        QFont f = m_Label_InfoAboutSave->font();
        f.setBold(true);
        m_Label_InfoAboutSave->setFont(f);
    }
    top->addWidget(m_Label_InfoAboutSave, 1);
    cxButton_InfoAboutSave = new QPushButton(QStringLiteral("Узнать подробности..."), m_Panel_InfoAboutSaveAttribut);
    cxButton_InfoAboutSave->setObjectName(QStringLiteral("cxButton_InfoAboutSave"));
    cxButton_InfoAboutSave->setAutoDefault(false);
    top->addWidget(cxButton_InfoAboutSave);
    m_cxButton_SelectAllAttributsForSave = new QPushButton(QStringLiteral("Выделить всё"), m_Panel_InfoAboutSaveAttribut);
    m_cxButton_SelectAllAttributsForSave->setObjectName(QStringLiteral("m_cxButton_SelectAllAttributsForSave"));
    m_cxButton_SelectAllAttributsForSave->setAutoDefault(false);
    // The "Tag" property holds the select-all toggle: 0 means the next click marks every row, 1
    // means it unmarks them. BuildRows resets it to 0 for each new card.
    m_cxButton_SelectAllAttributsForSave->setProperty("Tag", 0);
    top->addWidget(m_cxButton_SelectAllAttributsForSave);
    root->addWidget(m_Panel_InfoAboutSaveAttribut);

    // The rows.
    m_cxVerticalGrid_RowEditor = new VerticalGrid(kRowPrefix, this);
    m_cxVerticalGrid_RowEditor->SetRowHeaderWidth(127);
    m_cxVerticalGrid_RowEditor->SetRowHeight(37);
    m_cxVerticalGrid_RowEditor->SetMaxLines(22);
    m_cxVerticalGrid_RowEditor->SetContentStyle(cxStyle_Content);
    // The grid asks this handler for each row's content style; only the storage place row of the
    // book card gets a style from it (see m_cxVerticalGrid_RowEditorStylesGetContentStyle).
    m_cxVerticalGrid_RowEditor->SetContentStyleHandler(
        [this](VerticalGridRow* r) { return m_cxVerticalGrid_RowEditorStylesGetContentStyle(r); });
    root->addWidget(m_cxVerticalGrid_RowEditor, 1);

    // Navigator panel: the change comment and the moves through the books.
    m_Panel_Navigator = new QWidget(this);
    m_Panel_Navigator->setObjectName(QStringLiteral("m_Panel_Navigator"));
    auto* nav = new QHBoxLayout(m_Panel_Navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    auto* commentLabel = new QLabel(QStringLiteral("Комментарий к изменению:"), m_Panel_Navigator);
    commentLabel->setObjectName(QStringLiteral("m_Label_EditComment"));
    nav->addWidget(commentLabel);
    m_cxTextEdit_EditComment = new QLineEdit(m_Panel_Navigator);
    m_cxTextEdit_EditComment->setObjectName(QStringLiteral("m_cxTextEdit_EditComment"));
    nav->addWidget(m_cxTextEdit_EditComment, 1);
    m_Panel_NavigatorButtons = new QWidget(m_Panel_Navigator);
    m_Panel_NavigatorButtons->setObjectName(QStringLiteral("m_Panel_NavigatorButtons"));
    auto* navButtons = new QHBoxLayout(m_Panel_NavigatorButtons);
    navButtons->setContentsMargins(0, 0, 0, 0);
    m_cxButton_GoFirst = NavButton(m_Panel_NavigatorButtons, "m_cxButton_GoFirst", QStringLiteral("<<"));
    m_cxButton_GoPrior = NavButton(m_Panel_NavigatorButtons, "m_cxButton_GoPrior", QStringLiteral("<"));
    m_cxButton_GoNext = NavButton(m_Panel_NavigatorButtons, "m_cxButton_GoNext", QStringLiteral(">"));
    m_cxButton_GoLast = NavButton(m_Panel_NavigatorButtons, "m_cxButton_GoLast", QStringLiteral(">>"));
    navButtons->addWidget(m_cxButton_GoFirst);
    navButtons->addWidget(m_cxButton_GoPrior);
    navButtons->addWidget(m_cxButton_GoNext);
    navButtons->addWidget(m_cxButton_GoLast);
    // This box is honoured only while both the navigator and its buttons are shown (see
    // m_cxButton_OkClick).
    m_cxCheckBox_GoToNextAfterSave = new QCheckBox(
        QStringLiteral("Переходить к след. записи при нажатии \"Сохранить\""), m_Panel_NavigatorButtons);
    m_cxCheckBox_GoToNextAfterSave->setObjectName(QStringLiteral("m_cxCheckBox_GoToNextAfterSave"));
    navButtons->addWidget(m_cxCheckBox_GoToNextAfterSave);
    nav->addWidget(m_Panel_NavigatorButtons);
    root->addWidget(m_Panel_Navigator);

    // Lowest panel.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_cxButton_Ok = new QPushButton(QStringLiteral("Сохранить"), this);
    m_cxButton_Ok->setObjectName(QStringLiteral("m_cxButton_Ok"));
    m_cxButton_Ok->setAutoDefault(false);
    bottom->addWidget(m_cxButton_Ok);
    cxButton_Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cxButton_Cancel->setObjectName(QStringLiteral("cxButton_Cancel"));
    cxButton_Cancel->setAutoDefault(false);
    bottom->addWidget(cxButton_Cancel);
    root->addLayout(bottom);

    connect(m_cxButton_Ok, &QPushButton::clicked, this, [this] { m_cxButton_OkClick(); });
    // reject() ends in the overridden done(), so FormClose runs for Cancel just as it does for
    // Save's accept().
    connect(cxButton_Cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_cxButton_GoFirst, &QPushButton::clicked, this, [this] { m_cxButton_GoFirstClick(); });
    connect(m_cxButton_GoPrior, &QPushButton::clicked, this, [this] { m_cxButton_GoPriorClick(); });
    connect(m_cxButton_GoNext, &QPushButton::clicked, this, [this] { m_cxButton_GoNextClick(); });
    connect(m_cxButton_GoLast, &QPushButton::clicked, this, [this] { m_cxButton_GoLastClick(); });
    connect(m_cxButton_SelectAllAttributsForSave, &QPushButton::clicked, this,
            [this] { m_cxButton_SelectAllAttributsForSaveClick(); });
    connect(cxButton_InfoAboutSave, &QPushButton::clicked, this, [this] { cxButton_InfoAboutSaveClick(); });
    // A mouse release on a row and a right click caught on a row's caption by eventFilter both end
    // in the same toggle handler.
    connect(m_cxVerticalGrid_RowEditor, &VerticalGrid::rowMouseUp, this,
            [this](VerticalGridRow* r, Qt::MouseButton b) { m_cxVerticalGrid_RowEditorMouseUp(r, b); });
    connect(m_cxVerticalGrid_RowEditor, &VerticalGrid::rowDoubleClicked, this,
            [this](VerticalGridRow* r) { m_cxVerticalGrid_RowEditorDblClick(r); });
    connect(m_cxVerticalGrid_RowEditor, &VerticalGrid::editStarted, this,
            [this](VerticalGridRow* r, QWidget* e) { m_cxVerticalGrid_RowEditorInitEdit(r, e); });
    // Called here as well as in showEvent, so the minimum size already holds before the first
    // show; showEvent takes it again with the fonts current at that time.
    KeepRowsUsable();
}

TfrmAddNewBook::~TfrmAddNewBook()
{
    // The store is active only after RestoreCardLayout has restored from a file name, so a window
    // that never got a file writes nothing.
    if (cxPropertiesStore1 && cxPropertiesStore1->Active()) {
        cxPropertiesStore1->Store();
        cxPropertiesStore1->SetActive(false);
    }
}

void TfrmAddNewBook::RestoreCardLayout(const QString& fileName)
{
    // The file name is set only when the host has a connection; without one the name stays empty,
    // nothing is restored, and the store never becomes active.
    const SCatalogueData d = DataOf(m_host);
    if (d.connection)
        cxPropertiesStore1->SetFileName(d.programDir + fileName);
    cxPropertiesStore1->Clear();
    // The registrations are rebuilt on each call: the window's geometry and state, and the width
    // of the grid's row captions.
    cxPropertiesStore1->Register(this, {QStringLiteral("Height"), QStringLiteral("Left"), QStringLiteral("Top"),
                                        QStringLiteral("Width"), QStringLiteral("WindowState")});
    cxPropertiesStore1->Register(m_cxVerticalGrid_RowEditor, {QStringLiteral("RowHeaderWidth")});
    if (!cxPropertiesStore1->FileName().isEmpty()) {
        cxPropertiesStore1->Restore();
        cxPropertiesStore1->SetActive(true);
    }
}

void TfrmAddNewBook::FormCreate()
{
    // The saved layout is restored before the host's data is read.
    RestoreCardLayout(QStringLiteral("data/f_addnewbook.ini"));
    if (m_host) {
        m_GridView = m_host->BookView();
        // Keeps a pointer to the host's field list, not a copy of it; FieldOfRow indexes it by
        // each row's tag.
        m_Fields = &m_host->BookFields();
        SetContentFontSize(m_host->AppFontSize());
    }
    const SCatalogueData d = DataOf(m_host);
    if (d.connection) {
        // Without a connection m_cdsData stays null, and m_cxButton_OkClick then returns without
        // saving.
        m_cdsData = d.books;
        m_cdsHistory = d.history;
    }
}

void TfrmAddNewBook::showEvent(QShowEvent* e)
{
    // The minimum size is set before the base class shows the window; FormShow runs afterwards,
    // once the window is visible.
    KeepRowsUsable();
    QDialog::showEvent(e);
    FormShow();
}

void TfrmAddNewBook::KeepRowsUsable()
{
    // However narrow or low the card is made, the change comment keeps room for a phrase and the
    // grid for a few rows: the window's minimum size follows from them (and from the look's
    // fonts at this opening).
    m_cxTextEdit_EditComment->setMinimumWidth(m_cxTextEdit_EditComment->fontMetrics().averageCharWidth() * 25);
    m_cxVerticalGrid_RowEditor->setMinimumHeight(3 * m_cxVerticalGrid_RowEditor->RowHeight() + 8);
    layout()->activate(); // the window takes the minimum before it is shown
}

bool TfrmAddNewBook::event(QEvent* e)
{
    // The base class handles the event first. Each activation of the window then sends focus to
    // the grid.
    const bool r = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return r;
}

bool TfrmAddNewBook::eventFilter(QObject* o, QEvent* e)
{
    // A right-button release on one of the row captions (filtered since BuildRows) is matched to
    // its row by a linear search. The event is consumed, so the toggle happens once.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        VerticalGrid* g = m_cxVerticalGrid_RowEditor;
        for (int i = 0; i < g->RowCount(); ++i) {
            if (g->Row(i)->Header() == o) {
                m_cxVerticalGrid_RowEditorMouseUp(g->Row(i), Qt::RightButton);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmAddNewBook::done(int r)
{
    // Every way of closing (Save's accept, Cancel and Escape through reject) passes here, so the
    // marked rows' values are taken while the rows still hold this card's values.
    FormClose();
    m_iMoveWishId = -1; // the move ends with the card, saved or not
    QDialog::done(r);
}

void TfrmAddNewBook::FormShow()
{
    // The panel about remembering values is shown only when the card is not being edited.
    m_Panel_InfoAboutSaveAttribut->setVisible(m_EditMode != 1);
    // The window is reused: no card, new or edited, opens where the last one was scrolled to.
    m_cxVerticalGrid_RowEditor->GoToFirstRow();
}

void TfrmAddNewBook::FormActivate()
{
    m_cxVerticalGrid_RowEditor->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmAddNewBook::FormClose()
{
    // A check against 1 means the card is being edited; right-click marking is ignored then, so
    // the values remembered from the last added card stay.
    if (m_EditMode == 1)
        return; // nothing can be marked while editing; the remembered values stay
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        VerticalGridRow* row = g->Row(i);
        const MBookField* f = FieldOfRow(row);
        if (!f)
            continue;
        // A marked row stores a fresh copy of its current value under the field name. An unmarked
        // row drops any value remembered earlier, and since the map holds pointers the old value
        // is deleted before its entry is erased.
        if (row->HeaderStyle() == cxStyle_SaveHeader) {
            m_SavedValues.Set(f->field_name, new QVariant(row->Value()));
        } else {
            auto it = m_SavedValues.find(f->field_name);
            if (it != m_SavedValues.end()) {
                delete it->second;
                m_SavedValues.erase(it);
            }
        }
    }
}

// ---------------------------------------------------------------- rows

const MBookField* TfrmAddNewBook::FieldOfRow(const VerticalGridRow* row) const
{
    // A row's tag is the index of its field in the host's field list. A negative or out-of-range
    // tag, or a missing list, gives no field; BuildRows sets -1-like or unmatched tags only for
    // columns without a field.
    if (!row || !m_Fields)
        return nullptr;
    const int tag = row->Tag();
    if (tag < 0 || tag >= int(m_Fields->size()))
        return nullptr;
    return (*m_Fields)[tag];
}

VerticalGridRow* TfrmAddNewBook::RowOfField(const QString& fieldName) const
{
    // Linear search in row order; the first row whose field has this name wins. Rows without a
    // field never match.
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        const MBookField* f = FieldOfRow(g->Row(i));
        if (f && f->field_name == fieldName)
            return g->Row(i);
    }
    return nullptr;
}

void TfrmAddNewBook::SetRowValue(int index, const QVariant& v)
{
    // An index with no row is ignored.
    if (VerticalGridRow* r = m_cxVerticalGrid_RowEditor->Row(index))
        r->SetValue(v);
}

VerticalGridRow* TfrmAddNewBook::FocusedRow() const
{
    return m_cxVerticalGrid_RowEditor->FocusedRow();
}

QVariant TfrmAddNewBook::RowValue(int index) const
{
    VerticalGridRow* r = m_cxVerticalGrid_RowEditor->Row(index);
    return r ? r->Value() : QVariant();
}

EditRepositoryItem* TfrmAddNewBook::EditorItemFor(const MBookField* f) const
{
    // Without a host the row keeps the grid's own editor.
    return m_host ? m_host->CardItemForField(f) : nullptr;
}

GridStyle* TfrmAddNewBook::GetRowHeaderStyle(const QString& fieldName) const
{
    // Required: name and place_storage. Read-only: id and place_storage2. Every other name,
    // including the empty name of a row without a field, gets the plain header.
    if (fieldName == QLatin1String("name") || fieldName == QLatin1String("place_storage"))
        return cxStyle_RequiredField;
    if (fieldName == QLatin1String("id") || fieldName == QLatin1String("place_storage2"))
        return cxStyle_ReadOnly;
    return cxStyle_Headers;
}

void TfrmAddNewBook::SetContentFontSize(int size)
{
    cxStyle_Content->SetFontPointSize(size);
}

void TfrmAddNewBook::BuildRows()
{
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    // The rows are rebuilt for every card, so all marks are lost here; RestoreSavedValues puts
    // them back on the rows that have a remembered value.
    g->ClearRows();
    if (!m_GridView)
        return;
    // Position order keeps card row i lined up with view column i, which FillFromSearchResult and
    // Navigate's refocusing depend on.
    const std::vector<GridColumn*> cols = m_GridView->ColumnsInPositionOrder();
    for (GridColumn* c : cols) {
        const int tag = c->Tag();
        const MBookField* f = (m_Fields && tag >= 0 && tag < int(m_Fields->size())) ? (*m_Fields)[tag] : nullptr;
        // A row for every column, so that row i stays column i even for a column without a field.
        VerticalGridRow* row = g->AddRow(f ? kRowPrefix + f->field_name : QString());
        // The column's tag is copied so FieldOfRow can map the row back to its field.
        row->SetTag(tag);
        row->SetCaption(f ? f->field_caption : c->Caption());
        // A row is hidden when it has no field or its field's visible flag is 0.
        row->SetVisible(f && f->visible != 0);
        if (EditRepositoryItem* item = EditorItemFor(f))
            row->SetEditItem(item);
        row->SetHeaderStyle(GetRowHeaderStyle(f ? f->field_name : QString()));
        // A right click on a caption is one toggle: the grid would also see it again as a
        // click on its own area once the caption passed it on.
        row->Header()->installEventFilter(this);
    }
    // Every new row starts unmarked, so the select-all button goes back to marking.
    m_cxButton_SelectAllAttributsForSave->setProperty("Tag", 0);
}

void TfrmAddNewBook::LoadCurrentRecord()
{
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i)
        g->Row(i)->SetValue(RecordValue(m_cdsData, FieldOfRow(g->Row(i))));
    g->RefreshStyles();
}

// Takes the larger of the counter's next id and the table's highest id plus one. For example, a
// counter at 41 with MAX(id) 57 gives 58, and a counter at -1 on a table with MAX(id) 57 also
// gives 58. Without a connection the answer is always 1.
int TfrmAddNewBook::NewBookId() const
{
    const SCatalogueData d = DataOf(m_host);
    if (!d.connection)
        return 1;
    // The dataset's own table is used, so a readers card asks the readers table; the name "books"
    // is used only when there is no dataset.
    const QString table = m_cdsData ? m_cdsData->TableName() : QStringLiteral("books");
    const int last = d.lastInsertId(table);
    int id = last == -1 ? 1 : last + 1;
    // A table whose counter row is missing or behind its rows still gets a free id.
    try {
        SqlQuery q(d.connection);
        q.SetSQL(QStringLiteral("SELECT MAX(id) FROM ") + SqlConnection::QuoteIdentifier(table));
        q.Open();
        q.First();
        // An empty table gives a null MAX, so the counter's id stands.
        if (!q.Eof() && !q.Fields(0).IsNull())
            id = std::max<qint64>(id, q.Fields(0).AsInteger() + 1);
    } catch (const EPlatformError& e) {
        // A failed query is only logged, and the counter's id is returned.
        qCWarning(lcSwallowed).noquote() << "the highest id of" << table
                                         << "not read, the counter's next id is offered:" << e.Message();
    }
    return id;
}

void TfrmAddNewBook::FillFromSearchResult(const SearchResultSource& w)
{
    GridTableView* rg = w.m_cxGrid_ResultTableView1;
    if (!rg)
        return;
    // Card row i is filled from result column i in position order. The loop stops at whichever of
    // the two runs out first. With no focused result record, those rows get an invalid value.
    const int r = rg->FocusedRecordIndex();
    const std::vector<GridColumn*> rcols = rg->ColumnsInPositionOrder();
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    const bool refill = w.m_iFormMode == rfmRefillBook;
    for (int i = 0; i < int(rcols.size()) && i < g->RowCount(); ++i) {
        const MBookField* f = FieldOfRow(g->Row(i));
        const QString n = f ? f->field_name : QString();
        // When refilling, id keeps the current record's value; when adding, it gets a fresh id.
        if (n == QLatin1String("id")) {
            if (refill)
                SetRowValue(i, RecordValue(m_cdsData, f));
            else
                SetRowValue(i, QVariant(NewBookId()));
        } else if (refill
                   && (n == QLatin1String("place_storage") || n == QLatin1String("place_storage2")
                       || n == QLatin1String("my_comment") || n.startsWith(QLatin1String("user_field")))) {
            // The book keeps its storage place, its reader, the owner's comment and its attributes.
            SetRowValue(i, RecordValue(m_cdsData, f));
        } else {
            SetRowValue(i, r >= 0 ? rg->Value(r, rcols[i]) : QVariant());
        }
    }
    // Remembered values are applied only when a new book is added from the result, not when a book
    // is refilled.
    if (w.m_iFormMode == rfmNewBook)
        RestoreSavedValues();
    g->RefreshStyles();
}

void TfrmAddNewBook::PrepareManualCard(const QString& wizardName, const QString& wizardIsbn)
{
    // The id is chosen first because the default name uses it. For example, id 58 and an empty
    // wizard name give a name ending in "#58".
    const int id = NewBookId();
    if (VerticalGridRow* r = RowOfField(QStringLiteral("id")))
        r->SetValue(QVariant(id));
    const QString t = wizardName.trimmed();
    if (VerticalGridRow* r = RowOfField(QStringLiteral("name")))
        r->SetValue(QVariant(t.isEmpty() ? QStringLiteral("Название книги #") + QString::number(id) : t));
    const QString s = wizardIsbn.trimmed();
    // A blank ISBN from the wizard leaves the ISBN row as it is.
    if (!s.isEmpty())
        if (VerticalGridRow* r = RowOfField(QStringLiteral("isbn")))
            r->SetValue(QVariant(s));
    // Remembered values come last, so a remembered name replaces both the wizard's name and the
    // default one. The name row is required, not read-only, so it can be remembered.
    RestoreSavedValues();
    m_cxVerticalGrid_RowEditor->RefreshStyles();
}

void TfrmAddNewBook::FillFromWish()
{
    // With no wish list, RecordValue gives every row its blank value.
    ClientDataSet* wish = DataOf(m_host).wishList;
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        const MBookField* f = FieldOfRow(g->Row(i));
        const QString n = f ? f->field_name : QString();
        if (n == QLatin1String("id"))
            SetRowValue(i, QVariant(NewBookId()));
        else if (n.startsWith(QLatin1String("user_field")))
            SetRowValue(i, QVariant(QString())); // the wish list has no user attributes
        else
            SetRowValue(i, RecordValue(wish, f));
    }
    RestoreSavedValues();
    g->RefreshStyles();
}

// Each restored row is also marked again, so unless the user unmarks it, closing this card
// remembers its value for the next one.
void TfrmAddNewBook::RestoreSavedValues()
{
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        VerticalGridRow* row = g->Row(i);
        const MBookField* f = FieldOfRow(row);
        const QVariant* v = f ? m_SavedValues.Get(f->field_name) : nullptr;
        if (!v)
            continue;
        // Read-only rows are skipped whatever was stored under their name.
        if (GetRowHeaderStyle(f ? f->field_name : QString()) == cxStyle_ReadOnly)
            continue; // such rows are never remembered (the field list may have changed since)
        row->SetValue(*v);
        row->SetHeaderStyle(cxStyle_SaveHeader);
    }
}

// ---------------------------------------------------------------- opening

void TfrmAddNewBook::FillNewRecord(const SCardOpening& with)
{
    PrepareManualCard(with.wizardName, with.wizardIsbn);
}

void TfrmAddNewBook::PrepareCard(ECardCaller caller, const SCardOpening& with)
{
    // Only the WishToBooks case below sets a move id, so no other card can move a wish.
    m_iMoveWishId = -1;
    const bool edit = caller == ECardCaller::EditBook || caller == ECardCaller::EditBookResult || caller == ECardCaller::EditReader;
    if (caller == ECardCaller::EditReader)
        setWindowTitle(QStringLiteral("Редактирование карточки читателя"));
    else if (caller == ECardCaller::NewReader)
        setWindowTitle(QStringLiteral("Добавление нового читателя"));
    else
        setWindowTitle(edit ? QStringLiteral("Редактирование книги") : QStringLiteral("Добавление новой книги"));
    m_EditMode = edit ? cmEdit : cmAdd;
    // The navigator, with the change comment and the record moves, is shown only when editing.
    m_Panel_Navigator->setVisible(edit);
    if (edit) {
        // The batch result window's card is always a single card.
        if (with.single || caller == ECardCaller::EditBookResult) {
            // Unticking the box keeps m_cxButton_OkClick from moving to the next record while the
            // buttons are hidden.
            m_cxCheckBox_GoToNextAfterSave->setChecked(false);
            m_Panel_NavigatorButtons->hide();
        } else {
            m_Panel_NavigatorButtons->show();
        }
    }

    // The rows must exist before any filler writes to them by row.
    BuildRows();
    switch (caller) {
    case ECardCaller::EditBook:
    case ECardCaller::EditReader: LoadCurrentRecord(); break;
    case ECardCaller::AddBookResult:
    case ECardCaller::EditBookResult: FillFromSearchResult(with.result); break;
    case ECardCaller::ManualNewBook:
    case ECardCaller::NewReader: FillNewRecord(with); break;
    case ECardCaller::WishToBooks:
        FillFromWish();
        // Set after filling; SaveCard sees an id of 0 or more and moves the wish instead of adding
        // a plain book.
        m_iMoveWishId = with.wishId;
        break;
    }
}

// ---------------------------------------------------------------- saving

bool TfrmAddNewBook::CheckRequiredFields()
{
    // The first empty required field in row order is reported and stops the save. A value made
    // only of blanks counts as empty.
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        const MBookField* f = FieldOfRow(g->Row(i));
        if (!f)
            continue;
        const QString& n = f->field_name;
        if (n == QLatin1String("name")) {
            if (VariantText(RowValue(i)).trimmed().isEmpty()) {
                Dialogs::ShowMessage(QStringLiteral("Обязательное поле 'Книга' не заполнено!"));
                return false;
            }
        } else if (n == QLatin1String("place_storage")) {
            if (VariantText(RowValue(i)).trimmed().isEmpty()) {
                Dialogs::ShowMessage(QStringLiteral("Обязательное поле 'Место хранения' не заполнено!"));
                return false;
            }
        }
    }
    return true;
}

bool TfrmAddNewBook::TakeShownDates()
{
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        VerticalGridRow* row = g->Row(i);
        // Each row's editor text is taken into its value. At the first row whose text is not
        // accepted, a message names the shown text and the row caption, that row gets focus, and
        // the save stops.
        if (EditRepositoryItem::TakeShownValue(row->Editor()))
            continue;
        Dialogs::ShowMessage(EditRepositoryItem::BadDateMessage(EditRepositoryItem::ShownText(row->Editor()), row->Caption()));
        g->SetFocusedRow(row);
        return false;
    }
    return true;
}

void TfrmAddNewBook::m_cxButton_OkClick()
{
    // The editors' texts are taken before the required fields are checked, so the check sees what
    // is shown.
    if (!TakeShownDates() || !CheckRequiredFields())
        return;
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    // -2 means no usable id: either there is no id row, or its text is not an integer.
    int id = -2;
    for (int i = 0; i < g->RowCount(); ++i) {
        const MBookField* f = FieldOfRow(g->Row(i));
        if (!f)
            continue;
        const QString& n = f->field_name;
        if (n == QLatin1String("id")) {
            bool ok = false;
            id = VariantText(RowValue(i)).trimmed().toInt(&ok);
            if (!ok)
                id = -2;
        }
    }
    // Without a dataset nothing is saved and the dialog stays open.
    if (!m_cdsData)
        return;

    try {
        if (m_EditMode == 0) {
            // This branch runs when adding. An empty table with a positive card id is passed to
            // PrimeEmptyTable, with a flag telling whether it is the readers table.
            if (m_cdsData->IsEmpty() && id > 0)
                m_ops->PrimeEmptyTable(m_cdsData->TableName() == QLatin1String("readers"), id);
        }
        // Without an id row the file gives the next id itself.
        m_iNewId = id;
        // Its result (false when nothing changed) is not used, so an unchanged card closes or
        // moves on just like a saved one.
        SaveCard();
    } catch (const std::exception& e) {
        // Nothing was written; the card stays open with its values.
        ReportCardError(e);
        return;
    }

    // The dialog moves to the next record instead of closing only when the navigator and its
    // buttons are both shown and the box is ticked.
    if (!m_Panel_Navigator->isHidden() && !m_Panel_NavigatorButtons->isHidden()
        && m_cxCheckBox_GoToNextAfterSave->isChecked())
        m_cxButton_GoNextClick();
    else
        accept();
    // The page's answer to the write enables the actions and shows the saved row.
}

bool TfrmAddNewBook::SaveCard()
{
    const bool editMode = m_EditMode == 1;
    const bool readers = m_cdsData->TableName() == QLatin1String("readers");
    // What the card is compared with: the current record when editing, an empty one when adding
    // (whose id the save has already chosen).
    auto baseText = [&](const QString& field) -> QString {
        if (editMode)
            return m_cdsData->FieldByName(field).AsString();
        return field == QLatin1String("id") && m_iNewId > 0 ? QString::number(m_iNewId) : QString();
    };
    auto baseBytes = [&](const QString& field) -> QByteArray {
        return editMode ? m_cdsData->FieldByName(field).AsBytes() : QByteArray();
    };

    BookValues values;
    // When adding with a positive id, the id goes first into values; changed below does not count
    // this entry.
    if (!editMode && m_iNewId > 0)
        values.emplace_back(QStringLiteral("id"), QString::number(m_iNewId));
    QStringList captions;
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        const MBookField* f = FieldOfRow(g->Row(i));
        // Rows without a field, or whose field the dataset does not have, are never written.
        if (!f || m_cdsData->FieldIndex(f->field_name) < 0)
            continue;
        const QVariant value = RowValue(i);
        if (HoldsBytes(f)) {
            // A picture travels as its bytes: its "text" would not survive the round trip.
            const QByteArray bytes = EditRepositoryItem::PictureBytes(value);
            // An unchanged picture is skipped. An emptied picture is sent as a null variant.
            if (bytes == baseBytes(f->field_name))
                continue;
            values.emplace_back(f->field_name, bytes.isEmpty() ? QVariant() : QVariant(bytes));
        } else {
            QString v = VariantText(value);
            // An empty boolean is treated as "False". For example, editing a record that stores
            // "False" with the box unticked compares equal and writes nothing.
            if (BookFieldKind(f->field_type).value == FieldKinds::Value::Boolean && v.isEmpty())
                v = QStringLiteral("False");
            if (v == baseText(f->field_name))
                continue;
            values.emplace_back(f->field_name, v);
        }
        // The captions of the changed fields go into the history event only when editing and a
        // history dataset exists.
        if (m_cdsHistory && editMode)
            captions << f->field_caption;
    }
    // When adding, the id entry alone does not count as a change. For example, an add card whose
    // only entry is id 58 has size 1, and nothing is written.
    const bool changed = values.size() > ((!editMode && m_iNewId > 0) ? 1u : 0u);
    if (!changed)
        return false;

    CatalogueOperations& ops = *m_ops;
    // The record's id is read only when editing; adding passes 0 and the id, if any, travels in
    // values.
    const qint64 id = editMode ? m_cdsData->FieldByName(QStringLiteral("id")).AsInteger() : 0;
    // Readers go through the reader calls. Edited books carry the change comment and captions. A
    // book from a wish is moved; any other book is added. Exceptions reach m_cxButton_OkClick,
    // which keeps the card open.
    if (readers) {
        if (editMode)
            ops.ChangeReader(id, values);
        else
            ops.AddReader(values);
    } else if (editMode) {
        ops.ChangeBook(id, values, HistoryEvent::CardChanged(m_cxTextEdit_EditComment->text(), captions));
    } else if (m_iMoveWishId >= 0) {
        ops.MoveWishToBooks(m_iMoveWishId, values);
    } else {
        ops.AddBook(values);
    }
    return true;
}

// ---------------------------------------------------------------- navigation

void TfrmAddNewBook::Navigate(int kind)
{
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    // The focused card row is noted so the same field has focus again after the reload.
    const int focusedRow = g->FocusedRow() ? g->FocusedRow()->Index() : -1;
    // The open editor is closed before the record under the card changes.
    g->CloseEditor();
    if (GridTableView* v = m_GridView) {
        const int last = v->VisibleRowCount() - 1;
        // A view without a focused row starts from the record the card shows.
        if (v->FocusedRowIndex() < 0 && m_cdsData && !m_cdsData->IsEmpty())
            v->SetFocusedRecordIndex(m_cdsData->RecNo());
        int r = v->FocusedRowIndex();
        if (last >= 0) {
            // Kinds: 0 first, 1 prior, 2 next, 3 last. First and last take the edge rows as they
            // are, without skipping group rows.
            switch (kind) {
            case 0: r = 0; break;
            case 3: r = last; break;
            // Prior steps back past group rows. For example, from row 5 with row 4 a group row and
            // row 3 a data row, it lands on 3. It stops at 0 even if 0 is a group row.
            case 1: // prior
                if (r < 0)
                    r = 0;
                while (r > 0) {
                    --r;
                    if (!v->IsGroupRow(r))
                        break;
                }
                break;
            // Next first leaves any group row it stands on, then steps forward past group rows.
            // For example, from data row 2 with row 3 a group row, it lands on 4. It stops at the
            // last row.
            case 2: // next
                if (r < 0)
                    r = 0;
                while (v->IsGroupRow(r) && r < last)
                    ++r;
                while (r < last) {
                    ++r;
                    if (!v->IsGroupRow(r))
                        break;
                }
                break;
            }
            // With no visible rows (last is -1), the view's focus is left unchanged.
            v->SetFocusedRowIndex(r);
        }
    }
    // The card is reloaded from the dataset's current record after the view's focus has moved.
    LoadCurrentRecord();
    if (VerticalGridRow* row = g->Row(focusedRow))
        g->SetFocusedRow(row);
}

void TfrmAddNewBook::m_cxButton_GoFirstClick() { Navigate(0); }
void TfrmAddNewBook::m_cxButton_GoPriorClick() { Navigate(1); }
void TfrmAddNewBook::m_cxButton_GoNextClick() { Navigate(2); }
void TfrmAddNewBook::m_cxButton_GoLastClick() { Navigate(3); }

// ---------------------------------------------------------------- remembered values

void TfrmAddNewBook::m_cxVerticalGrid_RowEditorMouseUp(VerticalGridRow* row, Qt::MouseButton button)
{
    // Marking is only possible while adding, only with the right button, and never on read-only
    // rows.
    if (m_EditMode == 1 || button != Qt::RightButton || !row)
        return;
    GridStyle* s = row->HeaderStyle();
    if (s == cxStyle_ReadOnly)
        return;
    if (s == cxStyle_SaveHeader) {
        const MBookField* f = FieldOfRow(row);
        // Unmarking gives the row back the style its field name calls for: required or plain.
        row->SetHeaderStyle(GetRowHeaderStyle(f ? f->field_name : QString()));
    } else {
        row->SetHeaderStyle(cxStyle_SaveHeader);
    }
}

void TfrmAddNewBook::m_cxButton_SelectAllAttributsForSaveClick()
{
    // Flips the toggle: 0 becomes 1, which marks every non-read-only row, and 1 becomes 0, which
    // gives them back their normal styles.
    const int tag = m_cxButton_SelectAllAttributsForSave->property("Tag").toInt() == 0 ? 1 : 0;
    m_cxButton_SelectAllAttributsForSave->setProperty("Tag", tag);
    VerticalGrid* g = m_cxVerticalGrid_RowEditor;
    for (int i = 0; i < g->RowCount(); ++i) {
        VerticalGridRow* row = g->Row(i);
        if (row->HeaderStyle() == cxStyle_ReadOnly)
            continue;
        const MBookField* f = FieldOfRow(row);
        row->SetHeaderStyle(tag == 1 ? cxStyle_SaveHeader : GetRowHeaderStyle(f ? f->field_name : QString()));
    }
}

void TfrmAddNewBook::cxButton_InfoAboutSaveClick()
{
    try {
        // Without an info window callback, or when it gives no window, nothing is shown. Errors
        // are reported, and the grid gets focus back either way.
        if (TfrmInfo* info = m_infoWindow ? m_infoWindow() : nullptr)
            info->ShowInfo(QStringLiteral("info_saveattributforrestore.rtf"));
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
    m_cxVerticalGrid_RowEditor->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- looks and conveniences

GridStyle* TfrmAddNewBook::m_cxVerticalGrid_RowEditorStylesGetContentStyle(VerticalGridRow* row)
{
    const MBookField* f = FieldOfRow(row);
    // Only the storage place row gets a style here, and only on the book card (whose view is the
    // host's book view). Every other case gives no style.
    if (!f || f->field_name != QLatin1String("place_storage") || !m_host)
        return nullptr;
    GridTableView* books = m_host->BookView();
    if (!books || m_GridView != books)
        return nullptr; // the rule is the book card's
    // When adding, the row uses the book view's own content style.
    if (m_EditMode != 1)
        return books->ContentStyle();
    const int rec = books->FocusedRecordIndex();
    ClientDataSet* ds = m_host->Data().books;
    // When editing, the focused record's place_storage2 is read from the books dataset. A missing
    // record or column, or a null value, gives no style. Empty text gives the view's style; any
    // other text gives the host's style for lent books.
    if (rec < 0 || !ds || rec >= ds->RecordCount())
        return nullptr;
    const int col = ds->FieldIndex(QStringLiteral("place_storage2"));
    if (col < 0)
        return nullptr;
    const QVariant& v = ds->Value(rec, col);
    if (!v.isValid() || v.isNull())
        return nullptr;
    // A lent book shows its storage place struck out.
    return VariantText(v).isEmpty() ? books->ContentStyle() : m_host->LentStorageStyle();
}

void TfrmAddNewBook::m_cxVerticalGrid_RowEditorDblClick(VerticalGridRow* row)
{
    // Rows without a field or without an open editor do nothing.
    const MBookField* f = FieldOfRow(row);
    if (!f || !row->Editor())
        return;
    const FieldKinds::Editor editor = BookFieldKind(f->field_type).cardEditor;
    if (editor == FieldKinds::Editor::Picture) {
        // A picture row opens the host's cover editor, or, without a host, the editor's picture
        // menu.
        if (m_host)
            m_host->CoverEditorButtonClick(row->Editor());
        else
            EditRepositoryItem::PopupPictureMenu(row->Editor());
    } else if (editor == FieldKinds::Editor::ComboList) {
        // The list fills itself from the focused row's field.
        if (m_cxVerticalGrid_RowEditor->FocusedRow() != row)
            m_cxVerticalGrid_RowEditor->SetFocusedRow(row);
        EditRepositoryItem::DropDown(row->Editor());
    }
}

// Connected to the grid's editStarted signal; it does nothing with the row or the editor.
void TfrmAddNewBook::m_cxVerticalGrid_RowEditorInitEdit(VerticalGridRow*, QWidget*) {}
