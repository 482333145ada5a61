// Catalogue search on the main window: the three find windows, the reset buttons with their
// panels, the filter indicators and the quick-find box of the books page.
#include "catalogue/Unit_frmMain.h"

#include "catalogue/CardErrors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmFindBook.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

const QString kQuickFindText = QStringLiteral("Быстрый поиск...");

// Runs a function for the events of the watched objects.
class EventHook : public QObject
{
public:
    using Fn = std::function<bool(QObject*, QEvent*)>;
    EventHook(QObject* parent, Fn fn) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override { return m_fn(o, e) || QObject::eventFilter(o, e); }

private:
    Fn m_fn;
};

struct FilterUpdate
{
    GridFilter* f;
    explicit FilterUpdate(GridFilter* filter) : f(filter) { f->BeginUpdate(); }
    ~FilterUpdate() { f->EndUpdate(); }
};

void SetBold(QWidget* w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Components

void TfrmMain::CreateFindComponents()
{
    static const char* const buttonNames[] = {"m_cxButton_ResetFiltrBooks", "m_cxButton_ResetFiltrHistory",
                                              "m_cxButton_ResetFiltrReader"};
    static const char* const panelNames[] = {"m_Panel_ButtonReset_Book", "m_Panel_ButtonReset_BookHistory",
                                             "m_Panel_ButtonReset_Reader"};
    QPushButton** buttons[] = {&m_cxButton_ResetFiltrBooks, &m_cxButton_ResetFiltrHistory, &m_cxButton_ResetFiltrReader};
    QFrame** panels[] = {&m_Panel_ButtonReset_Book, &m_Panel_ButtonReset_BookHistory, &m_Panel_ButtonReset_Reader};
    QWidget* pages[] = {cxTabSheet_Books, cxTabSheet_History, cxTabSheet_Readers};
    for (int tag = 0; tag < 3; ++tag) {
        QPushButton* b = pages[tag]->findChild<QPushButton*>(QString::fromLatin1(buttonNames[tag]));
        *buttons[tag] = b;
        if (!b)
            continue;
        // The coloured panel lies behind the button and follows its place; shown while filtered.
        auto* panel = new QFrame(b->parentWidget());
        panel->setObjectName(QString::fromLatin1(panelNames[tag]));
        panel->setStyleSheet(QStringLiteral("background-color: #FF8040; border-radius: 3px;"));
        panel->setVisible(false);
        panel->lower();
        *panels[tag] = panel;
        auto* follow = new EventHook(panel, [b, panel](QObject*, QEvent* e) {
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                panel->setGeometry(b->geometry().adjusted(-3, -3, 3, 3));
                panel->lower();
            }
            return false;
        });
        b->installEventFilter(follow);
        panel->setGeometry(b->geometry().adjusted(-3, -3, 3, 3));
    }

    m_cxTextEdit_QuickFind->setEnabled(true);
    m_cxTextEdit_QuickFind->setToolTip(QStringLiteral("Введите текст для быстрого поиска по атрибуту"));
    m_cxTextEdit_QuickFind->setPlaceholderText(kQuickFindText);
    m_cxTextEdit_QuickFind->setText(kQuickFindText);
    m_cxLabel_QuickFind->setToolTip(QStringLiteral("Выбор атрибута для быстрого поиска"));
    m_cxLabel_QuickFind->setCursor(Qt::PointingHandCursor);
    m_cxLabel_QuickFind->setText(QString());

    // Keystrokes that arrive while the view rebuilds are merged into one search of the latest text.
    m_QuickFindTimer = new QTimer(this);
    m_QuickFindTimer->setObjectName(QStringLiteral("m_QuickFindTimer"));
    m_QuickFindTimer->setSingleShot(true);
    m_QuickFindTimer->setInterval(0);
    connect(m_QuickFindTimer, &QTimer::timeout, this, [this] { m_cxTextEdit_QuickFindPropertiesChange(); });
    connect(m_cxTextEdit_QuickFind, &QLineEdit::textChanged, this, [this] { m_QuickFindTimer->start(); });

    auto* hook = new EventHook(this, [this](QObject* o, QEvent* e) {
        if (o == m_cxTextEdit_QuickFind && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
            m_cxTextEdit_QuickFindFocusChanged(e->type() == QEvent::FocusIn);
        else if (o == m_cxLabel_QuickFind && e->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_cxLabel_QuickFindClick();
            return true;
        }
        return false;
    });
    hook->setObjectName(QStringLiteral("m_QuickFindHook"));
    m_cxTextEdit_QuickFind->installEventFilter(hook);
    m_cxLabel_QuickFind->installEventFilter(hook);
    m_EventHooks << hook;

    connect(m_cxGrid_BookDBTableView1, &GridTableView::groupingChanged, this,
            [this] { m_cxGrid_BookDBTableView1DataControllerGroupingChanged(); });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::filterChanged, this,
            [this] { m_cxGrid_BookDBTableView1DataControllerFilterChanged(); });
    connect(m_cxGrid_BookHistoryDBTableView1, &GridTableView::filterChanged, this,
            [this] { m_cxGrid_BookHistoryDBTableView1DataControllerFilterChanged(); });
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::filterChanged, this,
            [this] { m_cxGrid_ReaderDBTableView1DataControllerFilterChanged(); });

    connect(a_Action_FindBookInDB, &QAction::triggered, this, [this] { ShowFindWindow(0); });
    connect(a_Action_FindBookInHistory, &QAction::triggered, this, [this] { ShowFindWindow(1); });
    connect(a_Action_FindReader, &QAction::triggered, this, [this] { ShowFindWindow(2); });
}

namespace {
const char* const kFindTables[] = {"books", "h_books", "readers"};
}

void TfrmMain::ReadFindFieldLists()
{
    for (int i = 0; i < 3; ++i) {
        try {
            m_FindFieldLists[i] = TfrmFindBook::ReadFieldList(Data(), QString::fromLatin1(kFindTables[i]));
        } catch (const std::exception& e) {
            ReportCardError(e);
        }
    }
}

TfrmFindBook* TfrmMain::FindWindow(int i)
{
    if (i < 0 || i >= 3)
        return nullptr;
    if (!m_FindBookWindows[i]) {
        GridTableView* const views[] = {m_cxGrid_BookDBTableView1, m_cxGrid_BookHistoryDBTableView1,
                                        m_cxGrid_ReaderDBTableView1};
        // No owner, as the find windows had when the start made them; they go with the other windows.
        auto* w = new TfrmFindBook(nullptr);
        m_FindBookWindows[i] = w;
        m_OwnedWindows.emplace_back(w);
        w->SetData(Data());
        w->Setup(QString::fromLatin1(kFindTables[i]), views[i], m_FindFieldLists[i]);
        w->SetResetBold(views[i]->Filter()->IsFiltering());
    }
    return qobject_cast<TfrmFindBook*>(m_FindBookWindows[i].data());
}

void TfrmMain::ShowFindWindow(int i)
{
    TfrmFindBook* w = FindWindow(i);
    if (!w)
        return;
    try {
        Dialogs::ExecModal(w);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Reset buttons and filter indicators

void TfrmMain::m_cxButton_ResetFiltrBooksClick(QObject* sender)
{
    const int tag = sender ? sender->property("Tag").toInt() : 0;
    ResetViewFilter(tag < 0 || tag > 2 ? 0 : tag);
}

void TfrmMain::ShowFilterIndicator(int tag)
{
    GridTableView* v = ViewOfTag(tag);
    QPushButton* b = tag == 0 ? m_cxButton_ResetFiltrBooks : tag == 1 ? m_cxButton_ResetFiltrHistory : m_cxButton_ResetFiltrReader;
    QFrame* p = tag == 0 ? m_Panel_ButtonReset_Book : tag == 1 ? m_Panel_ButtonReset_BookHistory : m_Panel_ButtonReset_Reader;
    const bool filtering = v && v->Filter()->IsFiltering();
    if (b)
        SetBold(b, filtering);
    if (p) {
        p->setVisible(filtering);
        p->lower();
    }
    // A find window not made yet takes the state when it is made.
    if (auto* w = qobject_cast<TfrmFindBook*>(m_FindBookWindows[tag].data()))
        w->SetResetBold(filtering);
}

void TfrmMain::m_cxGrid_BookDBTableView1DataControllerFilterChanged()
{
    ShowFilterIndicator(0);
}

void TfrmMain::m_cxGrid_BookHistoryDBTableView1DataControllerFilterChanged()
{
    ShowFilterIndicator(1);
}

void TfrmMain::m_cxGrid_ReaderDBTableView1DataControllerFilterChanged()
{
    ShowFilterIndicator(2);
}

// ---------------------------------------------------------------------------------------------
// Quick find

void TfrmMain::SetupQuickFind()
{
    GridTableView* v = m_cxGrid_BookDBTableView1;
    m_QuickFindColumn = v->ColumnByField(QStringLiteral("id"));
    for (GridColumn* c : v->ColumnsInPositionOrder())
        if (c->GroupIndex() == 0) {
            m_QuickFindColumn = v->ColumnByField(c->DataField());
            break;
        }
    m_cxLabel_QuickFind->setText(m_QuickFindColumn ? m_QuickFindColumn->Caption() : QString());
    QSignalBlocker b(m_cxTextEdit_QuickFind);
    m_cxTextEdit_QuickFind->setText(kQuickFindText);
}

void TfrmMain::m_cxGrid_BookDBTableView1DataControllerGroupingChanged()
{
    SetupQuickFind();
}

void TfrmMain::m_cxTextEdit_QuickFindPropertiesChange()
{
    if (m_QuickFindTimer)
        m_QuickFindTimer->stop();
    const QString text = m_cxTextEdit_QuickFind->text();
    if (text == kQuickFindText)
        return;
    GridTableView* v = m_cxGrid_BookDBTableView1;
    try {
        if (text.isEmpty()) {
            v->Filter()->Clear();
            return;
        }
        GridColumn* c = m_QuickFindColumn.data();
        if (!c)
            return; // no column to search: typing filters nothing
        const QString pattern = '%' + text + '%';
        {
            FilterUpdate u(v->Filter());
            v->Filter()->Clear();
            v->Filter()->Root()->AddGroup(GridFilterBool::Or)->AddItem(c, GridFilterOperator::Like, pattern, pattern);
        }
        v->Filter()->SetActive(true);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TfrmMain::m_cxTextEdit_QuickFindFocusChanged(bool focused)
{
    QSignalBlocker b(m_cxTextEdit_QuickFind);
    if (focused && m_cxTextEdit_QuickFind->text() == kQuickFindText)
        m_cxTextEdit_QuickFind->clear();
    else if (!focused && m_cxTextEdit_QuickFind->text().isEmpty())
        m_cxTextEdit_QuickFind->setText(kQuickFindText);
}

void TfrmMain::m_cxLabel_QuickFindClick()
{
    m_cxComboBox_Group->showPopup();
}
