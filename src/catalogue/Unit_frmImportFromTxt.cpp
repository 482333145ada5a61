/*
 * Loads a delimited text file, shows its first line, guesses the column separator and builds one
 * mapping row per field of that line, each row with a drop-down of the host's book field captions.
 * Next turns the chosen captions into positions in that caption list and opens the preview, which
 * reads the text, data start, separator and mapping through ImportText. The whole text is held
 * once, in m_sText, and a generation counter grows on every load, reload or release so readers can
 * tell when text they read earlier is gone. SetHost must come before Execute or LoadText, since
 * the caption list is built while the text loads.
 */
#include "catalogue/Unit_frmImportFromTxt.h"

#include "platform/core/DelimitedText.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "catalogue/Unit_frmImportFromTxtPreView.h"
#include "catalogue/CatalogueHost.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>


namespace {
// The separator drop-down shows this caption in place of a tab; LoadText and
// m_cxButton_SetSeparatorClick both compare with it, so it maps back to '\t'.
const char* const kTab = "Символ табуляции";

// Where the data records begin: after the first line's end, if any; firstEnd gets that end.
qsizetype DataStartOf(const QString& text, qsizetype* firstEnd)
{
    // Scans to the first CR or LF; for "a;b\r\nc" end stops at 3.
    qsizetype end = 0;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    qsizetype start = end;
    if (start < text.size())
        start += QStringView(text).mid(start, 2) == QLatin1String("\r\n") ? 2 : 1;
    if (firstEnd)
        *firstEnd = end;
    return start;
}
}

// The header field list starts empty, so HeaderFieldCount reads 0 before any text is loaded.
TfrmImportFromTxt::TfrmImportFromTxt(QWidget* owner)
    : QDialog(owner), m_pFirstStringFields(std::make_unique<QStringList>())
{
    setObjectName("frmImportFromTxt");
    setWindowTitle(QStringLiteral("Импорт карточек книг в Базу Данных из текстового файла"));
    resize(640, 520);
    auto* lay = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Выберите столбцы в текстовом файле, которые должны соответствовать полям в БД"), this);
    title->setObjectName("cxLabel1");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    lay->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Если соответствующее поле в Базе Данных не выбрано, то оно заплняться из файла не будет."), this);
    hint->setObjectName("cxLabel2");
    hint->setWordWrap(true);
    lay->addWidget(hint);

    auto* l3 = new QLabel(QStringLiteral("Первая строка в файле:"), this);
    l3->setObjectName("cxLabel3");
    lay->addWidget(l3);
    m_cxTextEdit_FirstStringFromFile = new QLineEdit(this);
    m_cxTextEdit_FirstStringFromFile->setObjectName("m_cxTextEdit_FirstStringFromFile");
    m_cxTextEdit_FirstStringFromFile->setReadOnly(true);
    lay->addWidget(m_cxTextEdit_FirstStringFromFile);

    auto* sepRow = new QHBoxLayout;
    auto* l4 = new QLabel(QStringLiteral("Симол разделения колонок в текстовом файле:"), this);
    l4->setObjectName("cxLabel4");
    sepRow->addWidget(l4);
    m_cxComboBox_Separator = new QComboBox(this);
    m_cxComboBox_Separator->setObjectName("m_cxComboBox_Separator");
    m_cxComboBox_Separator->setEditable(true);
    m_cxComboBox_Separator->setInsertPolicy(QComboBox::NoInsert);
    m_cxComboBox_Separator->addItems({QString::fromUtf8(kTab), ";", "|", "@", "*", "~", "#", "$", "%", "^", "&",
                                      QString(QChar(0x60))});
    m_cxComboBox_Separator->setEditText(QString::fromUtf8(kTab));
    m_cxComboBox_Separator->setMinimumWidth(160);
    sepRow->addWidget(m_cxComboBox_Separator);
    m_cxButton_SetSeparator = new QPushButton(QStringLiteral("Установить"), this);
    m_cxButton_SetSeparator->setObjectName("m_cxButton_SetSeparator");
    sepRow->addWidget(m_cxButton_SetSeparator);
    sepRow->addStretch(1);
    lay->addLayout(sepRow);

    m_cxGrid_Import = new QWidget(this);
    m_cxGrid_Import->setObjectName("m_cxGrid_Import");
    auto* gl = new QVBoxLayout(m_cxGrid_Import);
    gl->setContentsMargins(0, 0, 0, 0);
    // Three columns: the file's field, a fixed 28-pixel arrow column, and the column of per-row
    // drop-downs for the catalogue field.
    m_cxGrid_ImportTableView1 = new QTableWidget(0, 3, m_cxGrid_Import);
    m_cxGrid_ImportTableView1->setObjectName("m_cxGrid_ImportTableView1");
    m_cxGrid_ImportTableView1->setHorizontalHeaderLabels(
        {QStringLiteral("Поле в текстовом файле"), QString(), QStringLiteral("Соответствующее поле в Базе Данных")});
    m_cxGrid_ImportTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cxGrid_ImportTableView1->setSelectionMode(QAbstractItemView::NoSelection);
    m_cxGrid_ImportTableView1->verticalHeader()->setVisible(false);
    m_cxGrid_ImportTableView1->setSortingEnabled(false);
    QHeaderView* h = m_cxGrid_ImportTableView1->horizontalHeader();
    h->setSectionsMovable(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    h->setSectionResizeMode(1, QHeaderView::Fixed);
    h->resizeSection(1, 28);
    h->setSectionResizeMode(2, QHeaderView::Stretch);
    gl->addWidget(m_cxGrid_ImportTableView1);
    lay->addWidget(m_cxGrid_Import, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cxButton_Next = new QPushButton(QStringLiteral("Далее >>"), this);
    m_cxButton_Next->setObjectName("m_cxButton_Next");
    cxButton1 = new QPushButton(QStringLiteral("Отмена"), this);
    cxButton1->setObjectName("cxButton1");
    buttons->addWidget(m_cxButton_Next);
    buttons->addWidget(cxButton1);
    lay->addLayout(buttons);

    connect(m_cxButton_SetSeparator, &QPushButton::clicked, this, [this] { m_cxButton_SetSeparatorClick(); });
    // Exceptions must not escape a Qt slot, so any std::exception from Next or the preview is
    // shown here.
    connect(m_cxButton_Next, &QPushButton::clicked, this, [this] {
        try {
            m_cxButton_NextClick();
        } catch (const std::exception& e) {
            Dialogs::ShowException(e);
        }
    });
    connect(cxButton1, &QPushButton::clicked, this, [this] { reject(); });
}

// The own preview is parented to this window's parent, not to this window, so it is deleted here;
// the QPointer is null if the preview is already gone, and deleting null does nothing.
TfrmImportFromTxt::~TfrmImportFromTxt()
{
    // A preview of its own goes before this window, the reverse of their making.
    delete m_ownPreview.data();
}

QChar TfrmImportFromTxt::DetectSeparator(const QString& firstLine)
{
    return DelimitedText::DetectSeparator(firstLine);
}

bool TfrmImportFromTxt::IsPlainChar(QChar c)
{
    return DelimitedText::IsPlainChar(c);
}

bool TfrmImportFromTxt::Execute(const QString& fileName)
{
    // Failures to open or read throw; a file that reads but has one line only returns false.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удалось открыть файл '") + fileName + "': " + f.errorString());
    // Read and decoded a piece at a time: the file's bytes and its text are never held together.
    QString text;
    QString error;
    if (!DelimitedText::ReadDecoded(f, text, &error))
        throw EFileError(QStringLiteral("Не удалось прочитать файл '") + fileName + "': " + error);
    f.close();
    // Kept before loading so ReloadRecords can read the same file again after an import releases
    // the text.
    m_fileName = fileName;
    if (!LoadText(std::move(text)))
        return false;
    return Dialogs::ExecModal(this) == QDialog::Accepted;
}

bool TfrmImportFromTxt::LoadText(QString text)
{
    // The old text goes and the generation grows first, so the old text is released even when the
    // new one is rejected.
    ReleaseRecords();
    qsizetype firstEnd = 0;
    // "a;b\n" is rejected (data would start at 4, its size), while "a;b\n\n" is kept with one
    // empty record line.
    const qsizetype dataStart = DataStartOf(text, &firstEnd);
    // Text after the first line end is a second line, even an empty one.
    if (dataStart >= text.size()) {
        Dialogs::ShowMessage(QStringLiteral("В файле должно быть минимум две строки!"));
        return false;
    }
    m_sFirstString = text.left(firstEnd);
    // Moved, not copied; the generation bump makes a preview still holding spans of the old text
    // stop reading them.
    m_sText = std::move(text);
    m_dataStart = dataStart;
    ++m_textGeneration;
    m_cxTextEdit_FirstStringFromFile->setText(m_sFirstString);
    m_cxTextEdit_FirstStringFromFile->setCursorPosition(0);
    const QChar sep = DetectSeparator(m_sFirstString);
    // A tab is shown by its caption; any other guess is shown as its character.
    m_cxComboBox_Separator->setEditText(sep == '\t' ? QString::fromUtf8(kTab) : QString(sep));
    // The captions must exist before the rows are rebuilt from the newly split header.
    RebuildFieldItems();
    m_cxButton_SetSeparatorClick();
    return true;
}

bool TfrmImportFromTxt::ReloadRecords()
{
    // Errors give false here, never an exception; only the text and its data start change, while
    // the header, separator and mapping stay.
    if (m_fileName.isEmpty())
        return false;
    QFile f(m_fileName);
    QString text;
    if (!f.open(QIODevice::ReadOnly) || !DelimitedText::ReadDecoded(f, text))
        return false;
    m_dataStart = DataStartOf(text, nullptr);
    m_sText = std::move(text);
    ++m_textGeneration;
    return true;
}

void TfrmImportFromTxt::ReleaseRecords()
{
    // Empties the text and moves the generation on, so spans the preview kept no longer resolve.
    m_sText = QString();
    m_dataStart = 0;
    ++m_textGeneration;
}

QString TfrmImportFromTxt::SeparatorText() const
{
    return m_cxComboBox_Separator->currentText();
}

void TfrmImportFromTxt::SetSeparatorText(const QString& text)
{
    m_cxComboBox_Separator->setEditText(text);
}

QString TfrmImportFromTxt::FirstLineText() const
{
    return m_cxTextEdit_FirstStringFromFile->text();
}

void TfrmImportFromTxt::m_cxButton_SetSeparatorClick()
{
    const QString text = m_cxComboBox_Separator->currentText();
    // An empty entry keeps the previous separator and rows.
    if (text.isEmpty())
        return;
    // Only the first character of a typed entry is used: "ab" separates on 'a'.
    m_cFieldsSeparator = text == QString::fromUtf8(kTab) ? QChar('\t') : text[0];
    // Re-splitting the header replaces every row, so all chosen mappings fall back to none.
    m_pFirstStringFields = std::make_unique<QStringList>(DelimitedText::SplitFields(m_sFirstString, m_cFieldsSeparator));
    RebuildMappingRows();
}

void TfrmImportFromTxt::RebuildFieldItems()
{
    // Without a host the list stays empty and every drop-down has no items.
    m_fieldItems.clear();
    if (m_host)
        for (const MBookField* f : m_host->BookFields())
            m_fieldItems << (f->field_name == QLatin1String("id") ? QString() : f->field_caption);
}

void TfrmImportFromTxt::RebuildMappingRows()
{
    QTableWidget* t = m_cxGrid_ImportTableView1;
    t->clearContents();
    // Dropping all rows takes the old drop-downs with them before new ones are made.
    t->setRowCount(0);
    const int n = int(m_pFirstStringFields->size());
    t->setRowCount(n);
    // One id per row, all -1 (no field) until Next reads the drop-downs.
    m_fieldIds.assign(n, -1);
    for (int r = 0; r < n; ++r) {
        auto* field = new QTableWidgetItem(m_pFirstStringFields->at(r));
        field->setFlags(Qt::ItemIsEnabled);
        t->setItem(r, 0, field);
        auto* arrows = new QTableWidgetItem(QStringLiteral("-->"));
        arrows->setFlags(Qt::ItemIsEnabled);
        arrows->setTextAlignment(Qt::AlignCenter);
        t->setItem(r, 1, arrows);
        auto* combo = new QComboBox(t);
        combo->setObjectName(QStringLiteral("m_cxGrid_ImportTableView1Column_DBField_%1").arg(r));
        combo->setEditable(false);
        combo->addItems(m_fieldItems);
        combo->setCurrentIndex(-1);
        combo->setMaxVisibleItems(20);
        t->setCellWidget(r, 2, combo);
    }
}

QComboBox* TfrmImportFromTxt::RowCombo(int row) const
{
    return qobject_cast<QComboBox*>(m_cxGrid_ImportTableView1->cellWidget(row, 2));
}

void TfrmImportFromTxt::SetMapping(int fileColumn, const QString& caption)
{
    if (QComboBox* c = RowCombo(fileColumn))
        c->setCurrentIndex(caption.isEmpty() && c->findText(caption) < 0 ? -1 : c->findText(caption));
}

QString TfrmImportFromTxt::Mapping(int fileColumn) const
{
    QComboBox* c = RowCombo(fileColumn);
    // No choice, or the id field's empty item, both give "" and so count as unmapped.
    return c && c->currentIndex() >= 0 ? c->currentText() : QString();
}

int TfrmImportFromTxt::MappedField(int fileColumn) const
{
    // A column outside the rows gives -1, the same as an unmapped one.
    return fileColumn >= 0 && fileColumn < (int)m_fieldIds.size() ? m_fieldIds[fileColumn] : -1;
}

void TfrmImportFromTxt::m_cxButton_NextClick()
{
    for (int r = 0; r < (int)m_fieldIds.size(); ++r) {
        const QString chosen = Mapping(r);
        // indexOf finds the first match: with captions "", "Title", "Author", choosing "Author"
        // stores 2; if two fields share a caption, the earlier one is taken.
        m_fieldIds[r] = chosen.isEmpty() ? -1 : int(m_fieldItems.indexOf(chosen));
    }
    // A preview from the callback is used when it gives one; otherwise this window's own is made
    // once and reused.
    TfrmImportFromTxtPreView* preview = m_previewWindow ? m_previewWindow() : nullptr;
    if (!preview) {
        if (!m_ownPreview) {
            m_ownPreview = new TfrmImportFromTxtPreView(parentWidget());
            m_ownPreview->SetCatalogueOperations(m_ops);
        }
        preview = m_ownPreview;
    }
    // The host is passed on each time, so the preview's fields follow this window's.
    preview->SetHost(m_host);
    if (preview->Execute(this))
        done(QDialog::Rejected); // a completed import closes this window too, without OK
}
