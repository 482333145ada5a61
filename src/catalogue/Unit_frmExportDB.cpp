/*
 * Builds a fixed-size dialog that exports the books grid, the history grid or both, then asks for
 * one file name and derives the output names from it. There are three groups: format radio
 * buttons, two table check boxes and save-mode radio buttons. Next asks the host to write each
 * ticked grid in the chosen format. It then warns when workbook cells were cut, and accepts. The
 * static helpers turn a format index into a caption, an extension, a save-dialog filter and the
 * two file names. Next is disabled while neither table is ticked.
 */
#include "catalogue/Unit_frmExportDB.h"

#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "catalogue/CatalogueHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


namespace {
// The two arrays are parallel, and index i is also the id of the i-th format button. The helpers
// clamp with qBound(0, i, 3), so both arrays must keep exactly four entries in the same order.
const char* const kFormats[] = {"XLS (Microsoft Excel)", "HTML (Web page)", "XML (Extensible format)", "TXT (Text format)"};
const char* const kExtensions[] = {"xls", "html", "xml", "txt"};
}

TfrmExportDB::TfrmExportDB(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmExportDB");
    setWindowTitle(QStringLiteral("Экспорт БД в файл"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* lay = new QVBoxLayout(this);
    m_cxRadioGroup_FileFormat = new QGroupBox(QStringLiteral("Формат файла для сохранения:"), this);
    m_cxRadioGroup_FileFormat->setObjectName("m_cxRadioGroup_FileFormat");
    m_formatGroup = new QButtonGroup(this);
    auto* fl = new QVBoxLayout(m_cxRadioGroup_FileFormat);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(kFormats[i]), m_cxRadioGroup_FileFormat);
        b->setObjectName(QStringLiteral("m_cxRadioGroup_FileFormat_%1").arg(i));
        // The button id equals the array index, so checkedId() can be used directly as an index
        // into kFormats and kExtensions.
        m_formatGroup->addButton(b, i);
        fl->addWidget(b);
    }
    // One button is checked from the start, so checkedId() is not -1 when the dialog opens.
    m_formatGroup->button(0)->setChecked(true);
    lay->addWidget(m_cxRadioGroup_FileFormat);

    m_cxCheckGroup_TablesForSave = new QGroupBox(QStringLiteral("Что необходимо сохранить:"), this);
    m_cxCheckGroup_TablesForSave->setObjectName("m_cxCheckGroup_TablesForSave");
    auto* tl = new QVBoxLayout(m_cxCheckGroup_TablesForSave);
    const char* const tables[] = {"Таблица книг", "Таблица истории"};
    for (int i = 0; i < 2; ++i) {
        m_tables[i] = new QCheckBox(QString::fromUtf8(tables[i]), m_cxCheckGroup_TablesForSave);
        m_tables[i]->setObjectName(QStringLiteral("m_cxCheckGroup_TablesForSave_%1").arg(i));
        // Both tables start ticked, so Next starts enabled.
        m_tables[i]->setChecked(true);
        tl->addWidget(m_tables[i]);
        // Every tick change re-evaluates whether Next may be pressed.
        connect(m_tables[i], &QCheckBox::toggled, this, [this] { m_cxCheckGroup_TablesForSavePropertiesChange(); });
    }
    lay->addWidget(m_cxCheckGroup_TablesForSave);

    m_cxRadioGroup_TypeSave = new QGroupBox(QStringLiteral("Способ сохранения:"), this);
    m_cxRadioGroup_TypeSave->setObjectName("m_cxRadioGroup_TypeSave");
    m_typeGroup = new QButtonGroup(this);
    auto* sl = new QVBoxLayout(m_cxRadioGroup_TypeSave);
    const char* const types[] = {"Сохранить все данные", "Сохранить только одну выделенную запись"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(types[i]), m_cxRadioGroup_TypeSave);
        b->setObjectName(QStringLiteral("m_cxRadioGroup_TypeSave_%1").arg(i));
        m_typeGroup->addButton(b, i);
        sl->addWidget(b);
    }
    m_typeGroup->button(0)->setChecked(true);
    lay->addWidget(m_cxRadioGroup_TypeSave);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cxButton_Next = new QPushButton(QStringLiteral("Далее >>"), this);
    m_cxButton_Next->setObjectName("m_cxButton_Next");
    m_cxButton_Next->setDefault(true);
    cxButton2 = new QPushButton(QStringLiteral("Отмена"), this);
    cxButton2->setObjectName("cxButton2");
    buttons->addWidget(m_cxButton_Next);
    buttons->addWidget(cxButton2);
    lay->addLayout(buttons);
    connect(m_cxButton_Next, &QPushButton::clicked, this, [this] { m_cxButton_NextClick(); });
    // Cancel only rejects; nothing is written.
    connect(cxButton2, &QPushButton::clicked, this, [this] { reject(); });
}

TfrmExportDB::~TfrmExportDB()
{
}

// Returns -1 when no button in the group is checked.
int TfrmExportDB::FileFormatIndex() const { return m_formatGroup->checkedId(); }
// An index with no button (for example 5) is ignored, because button(i) then returns null.
void TfrmExportDB::SetFileFormatIndex(int i) { if (auto* b = m_formatGroup->button(i)) b->setChecked(true); }
int TfrmExportDB::TypeSaveIndex() const { return m_typeGroup->checkedId(); }
void TfrmExportDB::SetTypeSaveIndex(int i) { if (auto* b = m_typeGroup->button(i)) b->setChecked(true); }
bool TfrmExportDB::TableChecked(int i) const { return m_tables[i]->isChecked(); }
void TfrmExportDB::SetTableChecked(int i, bool on) { m_tables[i]->setChecked(on); }

// Out-of-range indexes are clamped: FormatCaption(7) gives the text caption (index 3) and
// FormatCaption(-1) gives the XLS caption.
QString TfrmExportDB::FormatCaption(int i) { return QString::fromUtf8(kFormats[qBound(0, i, 3)]); }
QString TfrmExportDB::FormatExtension(int i) { return QString::fromLatin1(kExtensions[qBound(0, i, 3)]); }
// For example, FormatFilter(1) is "HTML (Web page)|*.html": a caption and pattern pair for
// Dialogs::FilterFromPairs.
QString TfrmExportDB::FormatFilter(int i) { return FormatCaption(i) + "|*." + FormatExtension(i); }

namespace {
// The chosen name without the extension of its last component.
QString Stem(const QString& chosen)
{
    // The last separator of either kind, or -1 when there is none. A dot counts only after it, so
    // "out/books.xls" becomes "out/books", while "out.v2/list" stays whole.
    const qsizetype slash = qMax(chosen.lastIndexOf('/'), chosen.lastIndexOf('\\'));
    const qsizetype dot = chosen.lastIndexOf('.');
    return dot > slash ? chosen.left(dot) : chosen;
}
}

// For example, a chosen name "d/cat.txt" with ext "xml" gives "d/cat.xml", and "d/cat" gives
// "d/cat.xml" too.
QString TfrmExportDB::BooksFileName(const QString& chosen, const QString& ext) { return Stem(chosen) + "." + ext; }
// The same stem with "_history" appended: "d/cat.txt" and "xml" give "d/cat_history.xml".
QString TfrmExportDB::HistoryFileName(const QString& chosen, const QString& ext) { return Stem(chosen) + "_history." + ext; }

void TfrmExportDB::m_cxCheckGroup_TablesForSavePropertiesChange()
{
    // Next is enabled when at least one of the two tables is ticked.
    m_cxButton_Next->setEnabled(m_tables[0]->isChecked() || m_tables[1]->isChecked());
}

void TfrmExportDB::m_cxButton_NextClick()
{
    try {
        // qMax turns -1 (no format checked) into 0, the XLS item.
        const int format = qMax(0, FileFormatIndex());
        const QString chosen = Dialogs::GetSaveFileName(this, QString(), QString(), Dialogs::FilterFromPairs(FormatFilter(format)),
                                                        false);
        // An empty name means the save dialog was cancelled; the export dialog stays open.
        if (chosen.isEmpty())
            return;
        const QString ext = FormatExtension(format);
        // Every index except 1 (including -1) saves all rows; only the second item restricts the
        // export to the selected record.
        const bool saveAll = TypeSaveIndex() != 1;
        // A failed book export stops here: the history file is not made and the dialog stays.
        int cut = 0, historyCut = 0;
        // The format items are in the order of the formats; the host refuses a value that names none.
        const auto kind = static_cast<GridExport::Format>(format);
        // Each export runs only when its table is ticked and a host is set. The host adds the
        // number of truncated cells to its counter.
        if (m_tables[0]->isChecked() && m_host)
            m_host->ExportGrid(ptBooks, BooksFileName(chosen, ext), kind, saveAll, &cut);
        if (m_tables[1]->isChecked() && m_host)
            m_host->ExportGrid(ptHistory, HistoryFileName(chosen, ext), kind, saveAll, &historyCut);
        // A workbook cell holds 32 767 characters: the user learns what was left out.
        if (cut + historyCut > 0)
            Dialogs::MessageBox(this, Dialogs::AppCaption(),
                                QStringLiteral("Экспорт выполнен, но в ячейку Excel помещается не больше 32 767 символов: "
                                               "обрезано ячеек с более длинным текстом: %1.")
                                    .arg(cut + historyCut),
                                Dialogs::Icon::Warning);
        // Reached only after both exports returned without throwing.
        accept();
    } catch (const std::exception& e) {
        // An exception from the save dialog or from either export is shown, and the dialog stays
        // open without accepting.
        Dialogs::ShowException(e);
    }
}
