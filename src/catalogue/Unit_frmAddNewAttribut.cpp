/*
 * Adds a user-defined book attribute of a chosen type and shows each type's help text, read from
 * attr_types.ini in the program folder. The constructor builds the widgets and calls FormCreate,
 * which loads the help lines; each change of type then looks up that type's line by its caption.
 * The add button trims the typed name, checks that the params table holds last_user_field_id, and
 * only then calls AddUserAttribute. When a host is set, AddUserAttribute and DeleteUserAttribute
 * run the column change inside the host's ChangeBookColumns. The dialog's m_ops and m_host must be
 * set before the add button is used.
 */
#include "catalogue/Unit_frmAddNewAttribut.h"

#include "catalogue/CardErrors.h"
#include "catalogue/CatalogueHost.h"
#include "ops/CatalogueOperations.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "ops/MBookField.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


QString TrimAttrName(const QString& s)
{
    // Drops characters with code 0x20 or less from both ends, which covers spaces and control
    // characters. For example, "\t Name \r\n" gives "Name", and an all-blank name gives an empty
    // string.
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 0x20)
        ++a;
    while (b > a && s[b - 1].unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

QString AddUserAttribute(CatalogueOperations& ops, CatalogueHost* host, const QString& caption, int code)
{
    const SAttrKind* kind = nullptr;
    // Of kinds sharing a code, the last one wins. An unknown code throws before anything changes.
    for (const SAttrKind& k : AttrKinds())
        if (k.code == code)
            kind = &k;
    if (!kind)
        throw ESqlError(QStringLiteral("Unknown attribute type: %1").arg(code));
    // The operation reopens the data sets, which rebuilds the grids from the field catalogue.
    QString column;
    auto add = [&] { column = ops.AddUserAttribute(caption, kind->code, kind->sqlType); };
    // With a host, the operation runs inside its ChangeBookColumns.
    if (host)
        host->ChangeBookColumns(add);
    else
        add();
    return column;
}

void DeleteUserAttribute(CatalogueOperations& ops, CatalogueHost* host, const QString& column)
{
    // The operation's reopen of the data sets also collapses the groups.
    auto drop = [&] { ops.DeleteUserAttribute(column); };
    // Same wrapping as for adding.
    if (host)
        host->ChangeBookColumns(drop);
    else
        drop();
}

// ---------------------------------------------------------------------------------------------

TfrmAddNewAttribut::TfrmAddNewAttribut(QWidget* owner, const QString& programDir)
    : QDialog(owner), m_strProgramDir(programDir)
{
    setObjectName(QStringLiteral("frmAddNewAttribut"));
    setWindowTitle(QStringLiteral("Добавление нового атрибута"));
    setModal(true);
    // A fixed dialog frame: no maximise button, and the size is fixed when the dialog opens.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The designed size; showEvent may enlarge it once the fonts are known.
    setFixedSize(420, 300);

    auto* l = new QVBoxLayout(this);
    auto* nameLabel = new QLabel(QStringLiteral("Название атрибута:"), this);
    nameLabel->setObjectName(QStringLiteral("cxLabel1"));
    l->addWidget(nameLabel);
    m_cxTextEdit_AttrName = new QLineEdit(this);
    m_cxTextEdit_AttrName->setObjectName(QStringLiteral("m_cxTextEdit_AttrName"));
    l->addWidget(m_cxTextEdit_AttrName);
    auto* typeLabel = new QLabel(QStringLiteral("Тип атрибута:"), this);
    typeLabel->setObjectName(QStringLiteral("cxLabel2"));
    l->addWidget(typeLabel);
    m_cxComboBox_AttrType = new QComboBox(this);
    m_cxComboBox_AttrType->setObjectName(QStringLiteral("m_cxComboBox_AttrType"));
    for (const SAttrKind& k : AttrKinds())
        m_cxComboBox_AttrType->addItem(k.caption, k.code);
    m_cxComboBox_AttrType->setCurrentIndex(0);
    l->addWidget(m_cxComboBox_AttrType);
    m_cxLabel_Help = new QLabel(this);
    m_cxLabel_Help->setObjectName(QStringLiteral("m_cxLabel_Help"));
    m_cxLabel_Help->setFrameShape(QFrame::Box);
    m_cxLabel_Help->setAlignment(Qt::AlignCenter);
    m_cxLabel_Help->setWordWrap(true);
    l->addWidget(m_cxLabel_Help, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cxButton_AddAttribut = new QPushButton(QStringLiteral("Добавить"), this);
    cxButton_AddAttribut->setObjectName(QStringLiteral("cxButton_AddAttribut"));
    // No button is the default, so Return in the name field presses neither.
    cxButton_AddAttribut->setAutoDefault(false);
    buttons->addWidget(cxButton_AddAttribut);
    cxButton2 = new QPushButton(QStringLiteral("Закрыть"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton2->setAutoDefault(false);
    buttons->addWidget(cxButton2);
    l->addLayout(buttons);

    // Connected after the items are added, so filling the list fires no change; FormCreate shows
    // the first type's help.
    connect(m_cxComboBox_AttrType, &QComboBox::currentIndexChanged, this, [this] { m_cxComboBox_AttrTypePropertiesChange(); });
    connect(cxButton_AddAttribut, &QPushButton::clicked, this, [this] { cxButton_AddAttributClick(); });
    // Closing rejects the dialog.
    connect(cxButton2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    FormCreate();
}

void TfrmAddNewAttribut::showEvent(QShowEvent* e)
{
    // The designed size, or what the look's fonts need; fixed, so the frame cannot be resized or
    // maximised.
    setFixedSize(QSize(420, 300).expandedTo(layout()->totalMinimumSize()));
    QDialog::showEvent(e);
}

void TfrmAddNewAttribut::FormCreate()
{
    // Cleared first, so a repeated call does not duplicate lines.
    m_AttrTypeHelp.clear();
    // A missing help file only leaves the help empty.
    QFile f(m_strProgramDir + QStringLiteral("attr_types.ini"));
    if (f.open(QIODevice::ReadOnly)) {
        // Splitting on '\n' and removing '\r' reads both LF and CRLF files.
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        for (QString line : lines) {
            line.remove('\r');
            // Keeps key=value lines and skips section headers and lines without '='.
            if (line.contains('=') && !line.startsWith('['))
                m_AttrTypeHelp << line;
        }
    }
    m_cxComboBox_AttrTypePropertiesChange();
}

void TfrmAddNewAttribut::m_cxComboBox_AttrTypePropertiesChange()
{
    // The key includes '=', so a caption that is a prefix of another does not match it. For a line
    // "X=help", the caption X gives "help". The first match wins, and no match leaves the help
    // empty.
    const QString key = m_cxComboBox_AttrType->currentText() + '=';
    QString help;
    for (const QString& line : m_AttrTypeHelp)
        if (line.startsWith(key)) {
            help = line.mid(key.size());
            break;
        }
    m_cxLabel_Help->setText(help);
}

void TfrmAddNewAttribut::cxButton_AddAttributClick()
{
    // The caption is bound as a value, so it is stored exactly as typed (apostrophes included).
    const QString caption = TrimAttrName(m_cxTextEdit_AttrName->text());
    // The check runs on the trimmed name, so a blank name is refused.
    if (caption.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Вы не указали название нового атрибута!"));
        return;
    }
    // This modal message shows before any work starts.
    Dialogs::ShowMessage(QStringLiteral(
        "Добавление атрибута в Базу Данных может занять некоторое время. Пожалуйста, дождитесь завершения операции!"));

    // "Подождите..." two points larger while the work runs; the label gets its text and size back after.
    struct WaitLabel
    {
        QLabel* l;
        QString text;
        QFont font;
        explicit WaitLabel(QLabel* label) : l(label), text(label->text()), font(label->font())
        {
            QFont f = font;
            // pointSize() is -1 for a pixel-sized font; max keeps the result positive. For
            // example, 9pt becomes 11pt, and -1 becomes 3.
            f.setPointSize(std::max(1, f.pointSize()) + 2);
            l->setFont(f);
            l->setText(QStringLiteral("Подождите..."));
            // Painted at once, because the work that follows blocks the event loop.
            l->repaint();
        }
        // Restores the text and the font on every exit from the block, including the early return
        // and exceptions.
        ~WaitLabel()
        {
            l->setText(text);
            l->setFont(font);
        }
    };
    bool added = false;
    {
        WaitLabel wait(m_cxLabel_Help);
        try {
            SqlQuery q(&m_ops->Connection());
            q.SetSQL(QStringLiteral("SELECT value FROM params WHERE name = :name"));
            q.Bind(QStringLiteral("name"), QStringLiteral("last_user_field_id"));
            q.Open();
            // Without the parameter, the work stops before any column is added.
            if (q.Eof()) {
                q.Close();
                Dialogs::ShowMessage(QStringLiteral("Ошибка! Параметр 'last_user_field_id' не найден в БД.\r\n"
                                                    "Возможно последнее обновление было выполненно не корректно. "
                                                    "Попробуйте переустановить программу и восстановить БД из последней "
                                                    "резервной копии."));
                return;
            }
            q.Close();
            // The combo box's item data is the kind code from AttrKinds.
            AddUserAttribute(*m_ops, m_host, caption, m_cxComboBox_AttrType->currentData().toInt());
            added = true;
        } catch (const std::exception& e) {
            // A failure is reported, and added stays false.
            ReportCardError(e);
        }
    }
    // "Ok" is shown only after the label has got its text back.
    if (added)
        Dialogs::ShowMessage(QStringLiteral("Ok"));
}
