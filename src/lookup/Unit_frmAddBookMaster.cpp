/*
 * The add-book wizard offers three tabs: title, ISBN and by hand. Each "Далее >>" button, and
 * Enter in the title or ISBN field, goes through NextSteps. NextSteps clears the host's card
 * result, runs the stored std::function for that way, and if the host reports the card accepted,
 * clears the inputs, may confirm, and lists the card's id, title and place in an in-memory grid.
 * The speed-up box detaches the host's book and history views from their data sources while the
 * wizard is visible. They are reattached when the box is unticked or the dialog closes through
 * done. A LayoutStore restores that box's state from data/f_addbookmaster.ini at creation and
 * writes it back in the destructor.
 */
#include "lookup/Unit_frmAddBookMaster.h"

#include "platform/core/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "lookup/LookupHost.h"
#include "shell/Unit_frmMsgDlg.h"
#include "platform/ui/NamedWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {

// Lines are joined with newlines, centred, and can be selected with the mouse but not edited.
QLabel* HelpText(const QStringList& lines, QWidget* parent)
{
    auto* l = new QLabel(lines.join(QLatin1Char('\n')), parent);
    l->setAlignment(Qt::AlignCenter);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLineEdit* QueryEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    e->setFont(f);
    return e;
}

// A button bound to an action shows the action's caption and is enabled as the action is.
void BindToAction(QPushButton* b, QAction* a)
{
    if (!a)
        return;
    // apply runs once now and again on each changed signal of the action; with b as context, the
    // connection ends when the button is destroyed.
    auto apply = [b, a] {
        b->setText(a->text());
        b->setEnabled(a->isEnabled());
        b->setToolTip(a->toolTip());
    };
    apply();
    QObject::connect(a, &QAction::changed, b, apply);
}

} // namespace

TfrmAddBookMaster::TfrmAddBookMaster(QWidget* owner, const QString& programDir)
    : QDialog(owner), m_strProgramDir(programDir)
{
    setObjectName(QStringLiteral("frmAddBookMaster"));
    setWindowTitle(QStringLiteral("Добавление новой книги в Базу Данных"));
    m_bShowAddedMessage = true;
    // The "Далее >>" buttons run the host's commands.
    auto run = [this](EAddBookWay way) {
        return [this, way] {
            if (m_host)
                m_host->RunAddBook(way);
        };
    };
    // These members may be replaced later; NextSteps runs whichever function is stored at click
    // time.
    m_pRunByName = run(EAddBookWay::ByName);
    m_pRunByISBN = run(EAddBookWay::ByIsbn);
    m_pRunByManual = run(EAddBookWay::ByHand);

    auto* root = new QVBoxLayout(this);
    cxLabel1 = new QLabel(QStringLiteral("Выберите способ добавления новой книги в Базу Данных:"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    QFont bold = cxLabel1->font();
    bold.setBold(true);
    cxLabel1->setFont(bold);
    root->addWidget(cxLabel1);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setTabPosition(QTabWidget::West);
    // All three ways stay in sight: no scroll arrows, the bar is as long as its tabs.
    cxPageControl1->tabBar()->setUsesScrollButtons(false);
    cxPageControl1->tabBar()->setElideMode(Qt::ElideNone);

    // By title.
    cxTabSheet1 = new QWidget(cxPageControl1);
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    {
        auto* l = new QVBoxLayout(cxTabSheet1);
        l->addWidget(HelpText({QStringLiteral("При добавлении Вы указываете название книги (можно не полностью). "),
                               QStringLiteral("Далее  программа  сама ищет описание книги и другие ее атрибуты в "),
                               QStringLiteral("интернете, после чего автоматически заполняет данные.")},
                              cxTabSheet1));
        auto* cap = new QLabel(QStringLiteral("Введите название книги (например: Корпорация феникс)"), cxTabSheet1);
        cap->setAlignment(Qt::AlignCenter);
        l->addWidget(cap);
        m_cxTextEdit_Name = QueryEdit(QStringLiteral("m_cxTextEdit_Name"), cxTabSheet1);
        l->addWidget(m_cxTextEdit_Name);
        auto* b = new QHBoxLayout;
        // cxButton2 here and cxButton1 on the ISBN tab run the same search setup command and are
        // bound to the same host action.
        cxButton2 = NamedButton(QStringLiteral("cxButton2"), QStringLiteral("Настройка поиска..."), cxTabSheet1);
        m_cxButton_Next_Name = NamedButton(QStringLiteral("m_cxButton_Next_Name"), QStringLiteral("Далее >>"), cxTabSheet1);
        b->addWidget(cxButton2);
        b->addStretch();
        b->addWidget(m_cxButton_Next_Name);
        l->addLayout(b);
    }
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("По названию"));

    // By ISBN.
    cxTabSheet2 = new QWidget(cxPageControl1);
    cxTabSheet2->setObjectName(QStringLiteral("cxTabSheet2"));
    {
        auto* l = new QVBoxLayout(cxTabSheet2);
        l->addWidget(HelpText({QStringLiteral("При добавлении Вы указываете ISBN или штрих-код (код книги, обычно "),
                               QStringLiteral("находится на ее первой странице). Далее  программа  сама ищет название "),
                               QStringLiteral("книги и другие ее атрибуты в интернете, после чего автоматически "),
                               QStringLiteral("заполняет данные.")},
                              cxTabSheet2));
        auto* cap = new QLabel(QStringLiteral("Введите ISBN или штрих-код книги"), cxTabSheet2);
        cap->setAlignment(Qt::AlignCenter);
        auto* cap2 = new QLabel(QStringLiteral("(например: 978-5-699-27075-0)"), cxTabSheet2);
        cap2->setAlignment(Qt::AlignCenter);
        l->addWidget(cap);
        l->addWidget(cap2);
        m_cxTextEdit_ISBN = QueryEdit(QStringLiteral("m_cxTextEdit_ISBN"), cxTabSheet2);
        l->addWidget(m_cxTextEdit_ISBN);
        auto* b = new QHBoxLayout;
        cxButton1 = NamedButton(QStringLiteral("cxButton1"), QStringLiteral("Настройка поиска..."), cxTabSheet2);
        m_cxButton_Next_ISBN = NamedButton(QStringLiteral("m_cxButton_Next_ISBN"), QStringLiteral("Далее >>"), cxTabSheet2);
        b->addWidget(cxButton1);
        b->addStretch();
        b->addWidget(m_cxButton_Next_ISBN);
        l->addLayout(b);
    }
    cxPageControl1->addTab(cxTabSheet2, QStringLiteral("По ISBN"));
    // Index 1 is the ISBN tab, the second one added.
    cxPageControl1->setTabToolTip(1, QStringLiteral("По ISBN или штрих-коду"));

    // By hand.
    cxTabSheet3 = new QWidget(cxPageControl1);
    cxTabSheet3->setObjectName(QStringLiteral("cxTabSheet3"));
    {
        auto* l = new QVBoxLayout(cxTabSheet3);
        l->addWidget(HelpText({QStringLiteral("При добавлении Вы будете самостоятельно заполнять все атрибуты книги")}, cxTabSheet3));
        auto* b = new QHBoxLayout;
        m_cxButton_Next_Manual = NamedButton(QStringLiteral("m_cxButton_Next_Manual"), QStringLiteral("Далее >>"), cxTabSheet3);
        b->addStretch();
        b->addWidget(m_cxButton_Next_Manual);
        l->addLayout(b);
    }
    cxPageControl1->addTab(cxTabSheet3, QStringLiteral("Вручную"));
    root->addWidget(cxPageControl1);

    m_cxGrid_LastAddBooks = new QWidget(this);
    m_cxGrid_LastAddBooks->setObjectName(QStringLiteral("m_cxGrid_LastAddBooks"));
    {
        auto* l = new QVBoxLayout(m_cxGrid_LastAddBooks);
        l->setContentsMargins(0, 0, 0, 0);
        m_cxGrid_LastAddBooksTableView = new GridTableView(QStringLiteral("m_cxGrid_LastAddBooksTableView"), m_cxGrid_LastAddBooks);
        // Field order fixes the column indices AddToLastAddedBooks writes: 0 id, 1 name, 2
        // place_storage.
        auto* src = new GridMemorySource({}, m_cxGrid_LastAddBooksTableView);
        src->AddField(QStringLiteral("id"), GridDataSource::ValueKind::Integer);
        src->AddField(QStringLiteral("name"));
        src->AddField(QStringLiteral("place_storage"));
        m_cxGrid_LastAddBooksTableView->SetDataSource(src);
        m_cxGrid_LastAddBooksTableView->SetFilterBoxVisible(false);
        m_cxGrid_LastAddBooksTableView->SetGroupBoxVisible(false);
        m_cxGrid_LastAddBooksTableViewColumn_ID = m_cxGrid_LastAddBooksTableView->CreateColumn(QStringLiteral("m_cxGrid_LastAddBooksTableViewColumn_ID"));
        m_cxGrid_LastAddBooksTableViewColumn_ID->SetCaption(QStringLiteral("ID (№ Карточки)"));
        m_cxGrid_LastAddBooksTableViewColumn_ID->SetDataField(QStringLiteral("id"));
        // Descending id puts cards with larger ids above older ones.
        m_cxGrid_LastAddBooksTableViewColumn_ID->SetSortOrder(GridColumn::Sort::Descending);
        m_cxGrid_LastAddBooksTableViewColumn_ID->SetSortIndex(0);
        m_cxGrid_LastAddBooksTableViewColumn_Name = m_cxGrid_LastAddBooksTableView->CreateColumn(QStringLiteral("m_cxGrid_LastAddBooksTableViewColumn_Name"));
        m_cxGrid_LastAddBooksTableViewColumn_Name->SetCaption(QStringLiteral("Название книги"));
        m_cxGrid_LastAddBooksTableViewColumn_Name->SetDataField(QStringLiteral("name"));
        m_cxGrid_LastAddBooksTableViewColumn_Name->SetWidth(300);
        m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage = m_cxGrid_LastAddBooksTableView->CreateColumn(QStringLiteral("m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage"));
        m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage->SetCaption(QStringLiteral("Место хранения"));
        m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage->SetDataField(QStringLiteral("place_storage"));
        for (GridColumn* c : {m_cxGrid_LastAddBooksTableViewColumn_ID, m_cxGrid_LastAddBooksTableViewColumn_Name,
                              m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage}) {
            // Per-column filtering is off, matching the hidden filter box above.
            c->Filtering = false;
            m_cxGrid_LastAddBooksTableView->FitColumnToCaption(c);
        }
        l->addWidget(m_cxGrid_LastAddBooksTableView);
    }
    root->addWidget(m_cxGrid_LastAddBooks, 1);
    m_cxGrid_LastAddBooks->setMinimumHeight(120);

    m_cxCheckBox_SpeedUp = new QCheckBox(QStringLiteral("Режим добавления нескольких книг (ускоряет ввод для БД с большим количеством книг)"), this);
    m_cxCheckBox_SpeedUp->setObjectName(QStringLiteral("m_cxCheckBox_SpeedUp"));
    root->addWidget(m_cxCheckBox_SpeedUp);
    Button_Close = NamedButton(QStringLiteral("Button_Close"), QStringLiteral("Завершить добавление книг и закрыть окно"), this);
    root->addWidget(Button_Close, 0, Qt::AlignRight);

    cxPropertiesStore1 = new LayoutStore(QStringLiteral("cxPropertiesStore1"), this);
    // Only the speed-up box's Checked state is stored; the added-message choice is not.
    cxPropertiesStore1->Register(m_cxCheckBox_SpeedUp, {QStringLiteral("Checked")});

    // Same index-to-focus mapping as in FormShow.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 0)
            cxTabSheet1Show();
        else if (i == 1)
            cxTabSheet2Show();
        else if (i == 2)
            cxTabSheet3Show();
    });
    for (QPushButton* b : {cxButton1, cxButton2})
        connect(b, &QPushButton::clicked, this, [this] {
            if (m_host)
                m_host->RunSetupBookWebSearch();
        });
    connect(m_cxButton_Next_Name, &QPushButton::clicked, this, [this] { m_cxButton_Next_NameClick(); });
    connect(m_cxButton_Next_ISBN, &QPushButton::clicked, this, [this] { m_cxButton_Next_ISBNClick(); });
    connect(m_cxButton_Next_Manual, &QPushButton::clicked, this, [this] { m_cxButton_Next_ManualClick(); });
    connect(m_cxCheckBox_SpeedUp, &QCheckBox::clicked, this, [this] { m_cxCheckBox_SpeedUpClick(); });
    // Closing goes through done, so FormClose can reattach the main grids first.
    connect(Button_Close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The filter lets Enter in the two query fields run their next step.
    m_cxTextEdit_Name->installEventFilter(this);
    m_cxTextEdit_ISBN->installEventFilter(this);

    resize(640, 520);
    // Runs last because it restores the check box and switches tabs, which needs every widget to
    // exist.
    FormCreate();
}

TfrmAddBookMaster::~TfrmAddBookMaster()
{
    // Written here, while the check box still exists (children go before the store otherwise).
    if (cxPropertiesStore1->Active()) {
        cxPropertiesStore1->Store();
        cxPropertiesStore1->SetActive(false);
    }
}

void TfrmAddBookMaster::SetHost(LookupHost* host)
{
    m_host = host;
    if (m_host) {
        BindToAction(cxButton1, m_host->SetupBookWebSearchAction());
        BindToAction(cxButton2, m_host->SetupBookWebSearchAction());
    }
}

void TfrmAddBookMaster::ShowPage(int page)
{
    cxPageControl1->setCurrentIndex(page);
}

QString TfrmAddBookMaster::NameText() const
{
    return m_cxTextEdit_Name->text();
}

QString TfrmAddBookMaster::IsbnText() const
{
    return m_cxTextEdit_ISBN->text();
}

void TfrmAddBookMaster::FormCreate()
{
    // An empty programDir falls back to the program folder, e.g. "/opt/app" gives
    // "/opt/app/data/f_addbookmaster.ini".
    const QString dir = !m_strProgramDir.isEmpty() ? m_strProgramDir : AppPaths::ProgramDir();
    cxPropertiesStore1->SetFileName(QDir(dir).filePath(QStringLiteral("data/f_addbookmaster.ini")));
    // Restoring the tick emits no clicked signal, so the grids are only detached later, when
    // FormShow calls m_cxCheckBox_SpeedUpClick.
    cxPropertiesStore1->Restore();
    cxPropertiesStore1->SetActive(true);
    // The ISBN tab opens first; the change from tab 0 emits currentChanged, which focuses the ISBN
    // field.
    cxPageControl1->setCurrentIndex(1);
}

void TfrmAddBookMaster::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, so the list is not cleared then.
    if (!e->spontaneous())
        FormShow();
}

void TfrmAddBookMaster::FormShow()
{
    // The list of last added books starts empty on each show. The cast relies on the source set in
    // the constructor being a GridMemorySource.
    static_cast<GridMemorySource*>(m_cxGrid_LastAddBooksTableView->DataSource())->Clear();
    // Called after the dialog became visible, so the visibility test passes and a restored tick
    // detaches the grids.
    m_cxCheckBox_SpeedUpClick();
    switch (cxPageControl1->currentIndex()) {
    case 0: cxTabSheet1Show(); break;
    case 1: cxTabSheet2Show(); break;
    default: cxTabSheet3Show(); break;
    }
}

void TfrmAddBookMaster::cxTabSheet1Show() { m_cxTextEdit_Name->setFocus(); }
void TfrmAddBookMaster::cxTabSheet2Show() { m_cxTextEdit_ISBN->setFocus(); }
void TfrmAddBookMaster::cxTabSheet3Show() { m_cxButton_Next_Manual->setFocus(); }

bool TfrmAddBookMaster::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Return and keypad Enter both count; returning true consumes the key so QDialog's own
        // Enter handling never sees it.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == m_cxTextEdit_Name) {
                m_cxButton_Next_NameClick();
                return true;
            }
            if (o == m_cxTextEdit_ISBN) {
                m_cxButton_Next_ISBNClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmAddBookMaster::NextSteps(const std::function<void()>& run)
{
    // An OK of an earlier card must not count for this one.
    if (m_host)
        m_host->ForgetCardResult();
    // An empty function is skipped, but the card result is still checked.
    if (run)
        run();
    // Only an accepted card gets the message and a list row; otherwise the typed query stays in
    // place.
    if (m_host && m_host->CardAccepted()) {
        ShowBookAddedMessage();
        AddToLastAddedBooks();
    }
}

void TfrmAddBookMaster::m_cxButton_Next_NameClick() { NextSteps(m_pRunByName); }
void TfrmAddBookMaster::m_cxButton_Next_ISBNClick() { NextSteps(m_pRunByISBN); }
void TfrmAddBookMaster::m_cxButton_Next_ManualClick() { NextSteps(m_pRunByManual); }

void TfrmAddBookMaster::ShowBookAddedMessage()
{
    // The inputs are cleared even when the message is turned off, ready for the next book.
    m_cxTextEdit_Name->clear();
    m_cxTextEdit_ISBN->clear();
    if (!m_bShowAddedMessage)
        return;
    // The message dialog lives only for this call. Its check box becomes m_bShowAddedMessage, so
    // unticking it silences the message for the rest of this wizard's life.
    auto* dlg = new TfrmMsgDlg(this);
    dlg->SetCheckCaption(QStringLiteral("Вседа показывать это окно"));
    dlg->ShowInformation(QStringLiteral("Сообщение"), QStringLiteral("Книга успешно добавлена в базу данных!"), true, true);
    m_bShowAddedMessage = dlg->Checked();
    delete dlg;
}

void TfrmAddBookMaster::AddToLastAddedBooks()
{
    auto* src = static_cast<GridMemorySource*>(m_cxGrid_LastAddBooksTableView->DataSource());
    // BeginUpdate and EndUpdate bracket the append and the three writes.
    m_cxGrid_LastAddBooksTableView->BeginUpdate();
    const int row = src->AppendRow();
    // Without a host every cell gets an invalid QVariant.
    auto value = [this](const char* field) { return m_host ? m_host->CardValue(QString::fromLatin1(field)) : QVariant(); };
    const QVariant id = value("id");
    // An invalid or empty id leaves the cell empty; "42" becomes the integer 42 for the Integer
    // field, and non-numeric text becomes 0.
    src->SetValue(row, 0, id.isValid() && !id.toString().isEmpty() ? QVariant(id.toLongLong()) : QVariant());
    src->SetValue(row, 1, value("name"));
    src->SetValue(row, 2, value("place_storage"));
    m_cxGrid_LastAddBooksTableView->EndUpdate();
    m_cxGrid_LastAddBooksTableView->SetFocusedRowIndex(0);
}

void TfrmAddBookMaster::DetachMainGrids()
{
    // A second detach is a no-op, so the saved sources are never overwritten by the null ones set
    // below. Both views must exist.
    if (m_bDetached || !m_host || !m_host->BookView() || !m_host->HistoryView())
        return;
    // QPointer fields turn null if a source is destroyed while detached, and AttachMainGrids then
    // falls back to the host's data sets.
    m_savedBookSource = m_host->BookView()->DataSource();
    m_savedHistorySource = m_host->HistoryView()->DataSource();
    m_host->BookView()->SetDataSource(nullptr);
    m_host->HistoryView()->SetDataSource(nullptr);
    m_bDetached = true;
}

void TfrmAddBookMaster::AttachMainGrids()
{
    if (!m_bDetached || !m_host)
        return;
    // The flag is cleared first, so a later attach does nothing even if a view has gone.
    m_bDetached = false;
    const SCatalogueData d = m_host->Data();
    // History first, then the books.
    if (GridTableView* h = m_host->HistoryView()) {
        if (m_savedHistorySource)
            h->SetDataSource(m_savedHistorySource);
        else if (d.connection)
            h->SetDataSet(d.history);
    }
    if (GridTableView* b = m_host->BookView()) {
        if (m_savedBookSource)
            b->SetDataSource(m_savedBookSource);
        else if (d.connection)
            b->SetDataSet(d.books);
    }
}

void TfrmAddBookMaster::m_cxCheckBox_SpeedUpClick()
{
    // While the dialog is hidden, a click does nothing; FormShow applies the box's state once the
    // dialog is visible.
    if (!isVisible())
        return;
    if (m_cxCheckBox_SpeedUp->isChecked())
        DetachMainGrids();
    else
        AttachMainGrids();
}

void TfrmAddBookMaster::FormClose()
{
    // Only a ticked box can have detached the grids; AttachMainGrids is also a no-op when nothing
    // is detached.
    if (m_cxCheckBox_SpeedUp->isChecked())
        AttachMainGrids();
}

void TfrmAddBookMaster::done(int r)
{
    // Close, accept and reject all end in done, so every way out reattaches the grids before the
    // dialog closes.
    FormClose();
    QDialog::done(r);
}
