/*
 * Replaces one value of a list-type book attribute with another across all books and their history
 * rows. Opening the dialog reads the attributes of type bftList for the "books" table into the
 * first combo box, keeping their field names in m_AttrFieldNames at the same indexes. Choosing an
 * attribute reads that column's distinct values into the second box; choosing a value copies it
 * into the edit box as the starting text. Save checks all three choices, then hands the field name
 * with the old and new text to ReplaceAttributeValue.
 */
#include "catalogue/Unit_frmEdiitAtributsValues_forTypeList.h"

#include "catalogue/CardErrors.h"
#include "ops/CatalogueOperations.h"
#include "platform/ui/Dialogs.h"
#include "ops/MBookField.h"
#include "platform/core/SqlConnection.h"
#include "platform/ui/WindowHints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>


TfrmEdiitAtributsValues_forTypeList::TfrmEdiitAtributsValues_forTypeList(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmEdiitAtributsValues_forTypeList"));
    setWindowTitle(QStringLiteral("Редактирование значения атрибутов с типом «Список»"));
    setModal(true);
    resize(520, 440);

    auto* l = new QVBoxLayout(this);
    cxRichEdit_Help = new QTextEdit(this);
    cxRichEdit_Help->setObjectName(QStringLiteral("cxRichEdit_Help"));
    cxRichEdit_Help->setReadOnly(true);
    cxRichEdit_Help->setPlainText(QStringLiteral(
        "Здесь можно заменить одно значение атрибута с типом «Список» сразу во всех книгах.\n\n"
        "Например, у атрибута «Жанр» в одних книгах записано «Фантастика», а в других «фантастика». "
        "Выберите атрибут «Жанр», в списке значений выберите «фантастика», введите новое значение "
        "«Фантастика» и нажмите «Сохранить»: все книги и записи истории с прежним значением получат новое.\n\n"
        "Пустое значение в списке означает книги, у которых атрибут не заполнен."));
    l->addWidget(cxRichEdit_Help, 1);
    auto label = [this, l](const char* name, const char* text) {
        auto* w = new QLabel(QString::fromUtf8(text), this);
        w->setObjectName(QString::fromLatin1(name));
        l->addWidget(w);
    };
    label("Label1", "Выберите атрибут");
    m_ComboBox_AttributNames = new QComboBox(this);
    m_ComboBox_AttributNames->setObjectName(QStringLiteral("m_ComboBox_AttributNames"));
    l->addWidget(m_ComboBox_AttributNames);
    label("Label2", "Выберите значение атрибута в списке");
    m_ComboBox_AtributValuesList = new QComboBox(this);
    m_ComboBox_AtributValuesList->setObjectName(QStringLiteral("m_ComboBox_AtributValuesList"));
    l->addWidget(m_ComboBox_AtributValuesList);
    label("Label3", "Введите новое значение");
    m_Edit_NewValue = new QLineEdit(this);
    m_Edit_NewValue->setObjectName(QStringLiteral("m_Edit_NewValue"));
    l->addWidget(m_Edit_NewValue);
    m_CheckBox_NoCloseFormAfterSave =
        new QCheckBox(QStringLiteral("Не закрывать окно после нажатия кнопки \"Сохранить\""), this);
    m_CheckBox_NoCloseFormAfterSave->setObjectName(QStringLiteral("m_CheckBox_NoCloseFormAfterSave"));
    l->addWidget(m_CheckBox_NoCloseFormAfterSave);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Save = new QPushButton(QStringLiteral("Сохранить"), this);
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    Button_Save->setAutoDefault(false);
    buttons->addWidget(Button_Save);
    Button_Cancel = new QPushButton(QStringLiteral("Закрыть"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Cancel->setAutoDefault(false);
    buttons->addWidget(Button_Cancel);
    l->addLayout(buttons);

    // Only an item chosen from the lists counts (the lists are fixed: typed text must match an item).
    connect(m_ComboBox_AttributNames, &QComboBox::currentIndexChanged, this, [this] { m_ComboBox_AttributNamesChange(); });
    connect(m_ComboBox_AtributValuesList, &QComboBox::currentIndexChanged, this, [this] { m_ComboBox_AtributValuesListChange(); });
    connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TfrmEdiitAtributsValues_forTypeList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centred on the main window at every opening, on its frame as it is now.
    WindowHints::CentreOn(this, parentWidget());
    // FormShow runs at every opening, so attributes added or removed since the last opening
    // appear, and any earlier choice is cleared.
    FormShow();
}

void TfrmEdiitAtributsValues_forTypeList::FormShow()
{
    // Filled quietly: the first item added is current for a moment, but no attribute is chosen.
    const QSignalBlocker quiet(m_ComboBox_AttributNames);
    m_ComboBox_AttributNames->clear();
    m_AttrFieldNames.clear();
    try {
        // The table name and type are bound parameters; only the column name in ReadValues has to
        // be built into the SQL text.
        SqlQuery q(&m_ops->Connection());
        q.SetSQL(QStringLiteral(
            "SELECT field_name, field_caption FROM tables_fields WHERE table_name = :table_name AND field_type = :field_type"));
        q.Bind(QStringLiteral("table_name"), QStringLiteral("books"));
        q.Bind(QStringLiteral("field_type"), int(bftList));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            // Caption and field name are appended in the same step, so even if the query fails
            // partway the two lists keep the same length and matching indexes.
            m_ComboBox_AttributNames->addItem(q.FieldByName(QStringLiteral("field_caption")).AsString());
            m_AttrFieldNames << q.FieldByName(QStringLiteral("field_name")).AsString();
        }
        q.Close();
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
    // No attribute is chosen after filling, and the blocker keeps this from reading values; the
    // value list and new value box start empty.
    m_ComboBox_AttributNames->setCurrentIndex(-1);
    m_ComboBox_AtributValuesList->clear();
    m_Edit_NewValue->clear();
}

void TfrmEdiitAtributsValues_forTypeList::ReadValues()
{
    m_ComboBox_AtributValuesList->clear();
    m_Edit_NewValue->clear();
    // The index is checked against m_AttrFieldNames as well as the box, so a mismatch reads
    // nothing instead of indexing past the names.
    const int i = m_ComboBox_AttributNames->currentIndex();
    if (i < 0 || i >= m_AttrFieldNames.size())
        return;
    SqlQuery q(&m_ops->Connection());
    // A column name cannot be a bound parameter, so it is quoted as an identifier and joined into
    // the text; exceptions from here reach the callers, which report them.
    q.SetSQL(QStringLiteral("SELECT DISTINCT ") + SqlConnection::QuoteIdentifier(m_AttrFieldNames[i]) +
             QStringLiteral(" FROM books"));
    q.Open();
    // Null and '' both read as the empty item: the set keeps one of each text.
    QStringList values;
    QSet<QString> seen;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString v = q.Fields(0).AsString();
        // The set compares exact text, so case variants stay separate items: "фантастика" and
        // "Фантастика" both appear, which is the case the help text describes.
        if (seen.contains(v))
            continue;
        seen.insert(v);
        values << v;
    }
    q.Close();
    // The sort follows the locale's order rather than the database's, so the empty item, when
    // present, comes first.
    std::sort(values.begin(), values.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    {
        // Filling an empty list makes its first item current, which is no choice of the user's:
        // the new value box stays empty until a value is chosen.
        const QSignalBlocker quiet(m_ComboBox_AtributValuesList);
        m_ComboBox_AtributValuesList->addItems(values);
        m_ComboBox_AtributValuesList->setCurrentIndex(-1);
    }
    m_Edit_NewValue->clear();
}

void TfrmEdiitAtributsValues_forTypeList::m_ComboBox_AttributNamesChange()
{
    // An emptied or unchosen attribute box, index -1, reads no values and leaves the lists as they
    // are.
    if (m_ComboBox_AttributNames->currentIndex() < 0)
        return;
    try {
        ReadValues();
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TfrmEdiitAtributsValues_forTypeList::m_ComboBox_AtributValuesListChange()
{
    if (m_ComboBox_AtributValuesList->currentIndex() < 0)
        return;
    // Copying the chosen value gives the user text to edit; Save refuses while the new text still
    // equals it.
    m_Edit_NewValue->setText(m_ComboBox_AtributValuesList->currentText());
}

void TfrmEdiitAtributsValues_forTypeList::Button_SaveClick()
{
    const int i = m_ComboBox_AttributNames->currentIndex();
    if (i < 0 || i >= m_AttrFieldNames.size()) {
        Dialogs::ShowMessage(QStringLiteral("Не выбран атрибут!"));
        return;
    }
    if (m_ComboBox_AtributValuesList->currentIndex() < 0) {
        Dialogs::ShowMessage(QStringLiteral("Не выбрано значение атрибута в списке!"));
        return;
    }
    const QString oldValue = m_ComboBox_AtributValuesList->currentText();
    const QString newValue = m_Edit_NewValue->text();
    // Equal texts are refused before any write, also when both are empty.
    if (oldValue == newValue) {
        Dialogs::ShowMessage(QStringLiteral("Старое и новое значение атрибута одинаковы!"));
        return;
    }
    try {
        // Books and history rows change together or not at all.
        m_ops->ReplaceAttributeValue(m_AttrFieldNames[i], oldValue, newValue);
    } catch (const std::exception& e) {
        ReportCardError(e);
        return;
    }
    Dialogs::ShowMessage(QStringLiteral("Ok"));
    if (m_CheckBox_NoCloseFormAfterSave->isChecked()) {
        try {
            // Staying open re-reads the same attribute's values, so the replaced value leaves the
            // list and the new one appears; the value choice and the edit box start empty again.
            ReadValues();
        } catch (const std::exception& e) {
            ReportCardError(e);
        }
    } else {
        // Closing after a save gives Accepted; the close button gives Rejected.
        done(QDialog::Accepted);
    }
}
