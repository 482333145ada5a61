/*
 * Builds the dialog that edits the book web search: a checkable list of source addresses whose
 * order the Up and Down buttons change, and a spin box for the result limit. LoadSettings copies
 * the host's search setup into these widgets and then widens the window to fit them. Ok rebuilds
 * the in-memory setup from the list rows in their shown order, writes the same values to the
 * settings file and saves it. Both read through the host given by SetHost, so the host is set
 * before either runs.
 */
#include "lookup/Unit_frmSetupBookWebSearch.h"

#include "platform/ui/Dialogs.h"
#include "lookup/LookupHost.h"
#include "engine/SearchSetup.h"
#include "platform/core/MemIniFile.h"
#include "shell/ProgramParams.h"
#include "platform/ui/NamedWidgets.h"

#include <QGridLayout>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>



namespace {

// Ini section under which Ok writes the source count, each address with its check mark, and the
// result limit.
const char* const kSection = "SetupBookWebSearch";
// Room a title bar gives its close box, menu and frame.
constexpr int kTitleBarButtons = 110;

} // namespace

TfrmSetupBookWebSearch::TfrmSetupBookWebSearch(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSetupBookWebSearch"));
    setWindowTitle(QStringLiteral("Настройка Web-поиска"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Starting size only; FitToContents may widen it later but never makes it narrower.
    resize(258, 247);

    auto* root = new QVBoxLayout(this);
    cxLabel1 = new QLabel(QStringLiteral("Сайты для поиска описания книги:"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    root->addWidget(cxLabel1);

    auto* listRow = new QHBoxLayout;
    m_cxCheckListBox_SorceUrls = new QListWidget(this);
    m_cxCheckListBox_SorceUrls->setObjectName(QStringLiteral("m_cxCheckListBox_SorceUrls"));
    m_cxCheckListBox_SorceUrls->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stretch factor 1 gives the list all spare width, so the move buttons keep their hint width.
    listRow->addWidget(m_cxCheckListBox_SorceUrls, 1);
    auto* moves = new QVBoxLayout;
    cxButton_Up = NamedButton(QStringLiteral("cxButton_Up"), QStringLiteral("Вверх"), this);
    cxButton_Down = NamedButton(QStringLiteral("cxButton_Down"), QStringLiteral("Вниз"), this);
    moves->addWidget(cxButton_Up);
    moves->addWidget(cxButton_Down);
    moves->addStretch();
    listRow->addLayout(moves);
    root->addLayout(listRow, 1);

    cxLabel2 = new QLabel(QStringLiteral("Максимальное количество найденных результатов для отображения:"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setWordWrap(true);
    root->addWidget(cxLabel2);
    m_cxSpinEdit_MaxResultCount = new QSpinBox(this);
    m_cxSpinEdit_MaxResultCount->setObjectName(QStringLiteral("m_cxSpinEdit_MaxResultCount"));
    // The reader bounds the file's limit the same way, so a loaded limit survives a save.
    m_cxSpinEdit_MaxResultCount->setRange(1, kMaxResultLimit);
    root->addWidget(m_cxSpinEdit_MaxResultCount);

    auto* bottom = new QHBoxLayout;
    cxButton_Ok = NamedButton(QStringLiteral("cxButton_Ok"), QStringLiteral("Ok"), this);
    cxButton4 = NamedButton(QStringLiteral("cxButton4"), QStringLiteral("Отмена"), this);
    bottom->addStretch();
    bottom->addWidget(cxButton_Ok);
    bottom->addWidget(cxButton4);
    root->addLayout(bottom);

    connect(cxButton_Up, &QPushButton::clicked, this, [this] { cxButton_UpClick(); });
    connect(cxButton_Down, &QPushButton::clicked, this, [this] { cxButton_DownClick(); });
    connect(cxButton_Ok, &QPushButton::clicked, this, [this] { cxButton_OkClick(); });
    // Cancel writes nothing, so reordering and check marks made before it stay only in the list
    // widget.
    connect(cxButton4, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TfrmSetupBookWebSearch::LoadSettings()
{
    QListWidget* list = m_cxCheckListBox_SorceUrls;
    // Repaints and signals are off while the list is cleared and refilled, so the refill does not
    // repaint or emit change signals row by row.
    list->setUpdatesEnabled(false);
    list->blockSignals(true);
    const SCatalogueData d = DataOf(m_host);
    // On any exception the list gets its updates and signals back before the rethrow, so a failed
    // fill never leaves the widget frozen and silent.
    try {
        list->clear();
        if (d.searchSetup) {
            for (const SBookSourceUrl* s : d.searchSetup->m_vSources) {
                // Null entries are skipped, so the list can have fewer rows than the vector; Ok
                // then writes back only the rows shown.
                if (!s)
                    continue;
                auto* item = new QListWidgetItem(s->m_sUrl, list);
                // No ItemIsEditable flag: an address can be checked and moved but not retyped in
                // place.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                // Any nonzero m_iEnabled shows as checked; Ok writes back 1 or 0.
                item->setCheckState(s->m_iEnabled != 0 ? Qt::Checked : Qt::Unchecked);
            }
        }
        // Selecting the first row lets Up and Down work at once; an empty list leaves the current
        // row at -1, which both handlers reject.
        if (list->count() > 0)
            list->setCurrentRow(0);
    } catch (...) {
        list->blockSignals(false);
        list->setUpdatesEnabled(true);
        throw;
    }
    list->blockSignals(false);
    list->setUpdatesEnabled(true);
    // Without a setup the spin box keeps whatever value it already had.
    if (d.searchSetup)
        m_cxSpinEdit_MaxResultCount->setValue(d.searchSetup->m_iMaxResults);
    // Runs after the fill, because the width it computes depends on the longest address now in the
    // list.
    FitToContents();
}

void TfrmSetupBookWebSearch::FitToContents()
{
    QListWidget* list = m_cxCheckListBox_SorceUrls;
    // The longest address plus both list frames and a vertical scroll bar's width, so that address
    // still fits when the scroll bar shows.
    const int listWidth = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 8;
    // The spacing is clamped at 0 so that a negative layout value cannot shrink the sum.
    const int spacing = std::max(0, layout()->spacing());
    const QMargins m = layout()->contentsMargins();
    int want = listWidth + spacing + std::max(cxButton_Up->sizeHint().width(), cxButton_Down->sizeHint().width()) +
               m.left() + m.right();
    // The title bar holds the caption beside the window manager's buttons.
    QFont title = font();
    title.setBold(true);
    // The caption width in bold plus the room for the title bar buttons; a 150-pixel caption asks
    // for at least 260.
    want = std::max(want, QFontMetrics(title).horizontalAdvance(windowTitle()) + kTitleBarButtons);
    if (QScreen* sc = screen())
        want = std::min(want, sc->availableGeometry().width() * 9 / 10);
    resize(std::max(width(), want), height());
}

void TfrmSetupBookWebSearch::MoveItem(int from, int to)
{
    QListWidget* list = m_cxCheckListBox_SorceUrls;
    // takeItem gives null for a row out of range, so a bad index does nothing; the same item goes
    // back, keeping its text and check mark.
    QListWidgetItem* item = list->takeItem(from);
    if (!item)
        return;
    list->insertItem(to, item);
}

void TfrmSetupBookWebSearch::cxButton_UpClick()
{
    QListWidget* list = m_cxCheckListBox_SorceUrls;
    const int k = list->currentRow();
    // Covers both the first row and no selection (-1).
    if (k - 1 < 0)
        return;
    // The item above goes below the selected one: the two change places.
    MoveItem(k - 1, k);
    // Selection follows the moved address: with k = 2, row 1 goes to 2 and the selected item is
    // now row 1.
    list->setCurrentRow(k - 1);
}

void TfrmSetupBookWebSearch::cxButton_DownClick()
{
    QListWidget* list = m_cxCheckListBox_SorceUrls;
    const int k = list->currentRow();
    // Nothing to do without a selection or on the last row.
    if (k < 0 || k + 1 >= list->count())
        return;
    // Taking row k shifts the next row up into k, and inserting at k + 1 puts the taken row after
    // it: [A,B,C] with k = 0 becomes [B,A,C].
    MoveItem(k, k + 1);
    list->setCurrentRow(k + 1);
}

void TfrmSetupBookWebSearch::cxButton_OkClick()
{
    const SCatalogueData d = DataOf(m_host);
    // Without a setup or its file, Ok writes nothing and the dialog stays open.
    if (!d.searchSetup || !d.searchSetupFile)
        return;
    try {
        QListWidget* list = m_cxCheckListBox_SorceUrls;
        MemIniFile& ini = *d.searchSetupFile;
        SWebSourceSearchSetup& setup = *d.searchSetup;
        const QString s = QString::fromLatin1(kSection);
        // The count goes first; each entry's key is its name followed by its row index, from 0 to
        // count - 1.
        ini.WriteInteger(s, QStringLiteral("k_book_search_source_urls"), list->count());
        // The old entries are dropped and the vector emptied, so vector index i, file index i and
        // list row i all match after the loop.
        setup.m_vSources.DeleteAll();
        setup.m_vSources.clear();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            auto* src = new SBookSourceUrl;
            src->m_sUrl = item->text();
            ini.WriteString(s, QStringLiteral("book_search_source_url") + QString::number(i), src->m_sUrl);
            src->m_iEnabled = item->checkState() == Qt::Checked ? 1 : 0;
            ini.WriteInteger(s, QStringLiteral("book_enabled_search_source_url") + QString::number(i), src->m_iEnabled);
            setup.m_vSources.push_back(src);
        }
        // Bounded by the same rule the reader uses, so the value written is also one the next load
        // keeps.
        setup.m_iMaxResults = BoundedResultLimit(m_cxSpinEdit_MaxResultCount->value());
        ini.WriteInteger(s, QStringLiteral("max_book_search_result_items"), setup.m_iMaxResults);
        // The program parameters file is saved first, when there is one, and the search setup file
        // after it.
        if (d.params)
            d.params->UpdateFile();
        ini.UpdateFile();
    } catch (const std::exception& e) {
        // The dialog stays open; the setup in memory is already the new one.
        Dialogs::ShowException(e);
        return;
    }
    // Reached only when every write and both saves returned without an exception.
    done(QDialog::Accepted);
}
