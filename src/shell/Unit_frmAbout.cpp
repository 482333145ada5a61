/*
 * Shows a fixed-size about box: a book picture drawn in code, the version as a heading, credit
 * lines with the contact address and site from the system settings, a licence read from
 * license.rtf, and buttons for the change history and OK. SetProgram, when used, goes before
 * FormCreate, which fills the heading and the memo and clears the loaded mark. The licence is then
 * read on the next show. Once it is loaded, its product-page and e-mail links are rewritten to the
 * settings' addresses, and a click on either opens that settings address rather than the link's
 * own target.
 */
#include "shell/Unit_frmAbout.h"

#include "platform/core/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/RichTextView.h"
#include "platform/core/Shell.h"
#include "platform/core/SystemSettings.h"
#include "shell/Unit_frmUpdateReadme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <vector>


namespace {

// Marks the product page among the licence's links: any href containing this text is taken as that
// page, both when the text is rewritten and when it is clicked.
const QLatin1String kProductPage("?t=app_Shelfora.html");

bool IsMailLink(const QString& link)
{
    if (link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return true;
    return !link.contains(QLatin1String("://")) && !link.startsWith(QLatin1String("www."), Qt::CaseInsensitive) &&
           link.contains(QLatin1Char('@'));
}

// The form's fixed picture: a closed book.
QPixmap BookPicture()
{
    // Drawn on a transparent 96x96 pixmap: a rounded blue cover, a pale page edge along its right
    // side and two pale strokes as a title.
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x60), 2));
    p.setBrush(QColor(0x3A, 0x6E, 0xA5));
    p.drawRoundedRect(QRectF(18, 8, 60, 80), 4, 4);
    p.setBrush(QColor(0xF4, 0xEE, 0xDC));
    p.drawRect(QRectF(70, 12, 6, 72));
    p.setPen(QPen(QColor(0xF4, 0xEE, 0xDC), 2));
    p.drawLine(QPointF(28, 30), QPointF(62, 30));
    p.drawLine(QPointF(28, 40), QPointF(56, 40));
    return pm;
}

}

// Until SetProgram replaces them, the heading names the program and license.rtf is taken from the
// program's own folder.
TfrmAbout::TfrmAbout(QWidget* owner)
    : QDialog(owner), m_strVersion(QStringLiteral("Shelfora")), m_strDir(AppPaths::ProgramDir())
{
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("О программе..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(520, 470);

    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    cxImage1 = new QLabel(this);
    cxImage1->setObjectName("cxImage1");
    cxImage1->setPixmap(BookPicture());
    cxImage1->setEnabled(false);
    top->addWidget(cxImage1);
    auto* right = new QVBoxLayout;
    cxLabel1 = new QLabel(QStringLiteral("Shelfora"), this);
    cxLabel1->setObjectName("cxLabel1");
    cxLabel1->setAlignment(Qt::AlignCenter);
    QFont big = cxLabel1->font();
    big.setPointSize(16);
    big.setBold(true);
    cxLabel1->setFont(big);
    right->addWidget(cxLabel1);
    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName("cxMemo1");
    cxMemo1->setReadOnly(true);
    cxMemo1->setFixedHeight(80);
    right->addWidget(cxMemo1);
    top->addLayout(right, 1);
    lay->addLayout(top);

    m_cxRichEdit_License = new RichTextView(this);
    m_cxRichEdit_License->setObjectName("m_cxRichEdit_License");
    m_cxRichEdit_License->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(m_cxRichEdit_License, 1);

    auto* buttons = new QHBoxLayout;
    ь_cxButton_History = new QPushButton(QStringLiteral("История изменений"), this);
    ь_cxButton_History->setObjectName(QStringLiteral("ь_cxButton_History"));
    buttons->addWidget(ь_cxButton_History);
    buttons->addStretch(1);
    cxButton2 = new QPushButton(QStringLiteral("OK"), this);
    cxButton2->setObjectName("cxButton2");
    cxButton2->setFixedSize(75, 25);
    cxButton2->setDefault(true);
    buttons->addWidget(cxButton2);
    lay->addLayout(buttons);

    connect(cxButton2, &QPushButton::clicked, this, &QDialog::accept);
    // A licence link click is passed on together with its mouse button, which the handler checks.
    connect(ь_cxButton_History, &QPushButton::clicked, this, [this] { ь_cxButton_HistoryClick(); });
    connect(m_cxRichEdit_License, &RichTextView::linkClicked, this,
            [this](const QString& link, Qt::MouseButton button) { m_cxRichEdit_LicensePropertiesURLClick(link, button); });
}

// Only stores the two values; they reach the form through FormCreate and the next licence load.
void TfrmAbout::SetProgram(const QString& version, const QString& dir)
{
    m_strVersion = version;
    m_strDir = dir;
}

void TfrmAbout::FormCreate()
{
    cxLabel1->setText(m_strVersion);
    // Centred credit lines.
    cxMemo1->setPlainText(QStringLiteral("Каталог домашней библиотеки\n"
                                         "Вопросы и предложения: %1\n"
                                         "Сайт программы: %2")
                              .arg(SystemSettings::Get(SystemSetting::ContactEmail),
                                   SystemSettings::Get(SystemSetting::SiteUrl)));
    // A plain text layout takes its alignment from the document's text option, not from the
    // blocks' formats.
    QTextOption centred = cxMemo1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    cxMemo1->document()->setDefaultTextOption(centred);
    // Clearing the mark makes the next show read license.rtf again, so a folder changed by
    // SetProgram is used.
    m_bLicenceLoaded = false;
}

void TfrmAbout::showEvent(QShowEvent* e)
{
    // The licence is read when the box opens, not when it is made.
    if (!m_bLicenceLoaded)
        LoadLicence();
    // The box is made once: each opening starts at the licence's heading, not where the last
    // one was scrolled to.
    m_cxRichEdit_License->moveCursor(QTextCursor::Start);
    m_cxRichEdit_License->verticalScrollBar()->setValue(0);
    QDialog::showEvent(e);
}

void TfrmAbout::LoadLicence()
{
    // Set before the read, so a missing or broken file is not tried again at every show.
    m_bLicenceLoaded = true;
    try {
        m_cxRichEdit_License->LoadFromFile(m_strDir + "license.rtf");
    } catch (const EPlatformError&) {
        // A shipped file; without it the box shows no licence text but still opens.
        m_cxRichEdit_License->clear();
        return;
    }
    // Reached only after a successful load; the cleared view has no links to rewrite.
    FillLicenceContacts();
}

void TfrmAbout::FillLicenceContacts()
{
    // The shipped text names the contacts of a plain installation; a system.ini may give others,
    // and the box names one contact: the licence's addresses become the settings' ones.
    const QString email = SystemSettings::Get(SystemSetting::ContactEmail);
    const QString page = SystemSettings::Get(SystemSetting::SiteUrl) + kProductPage;
    struct Link
    {
        int from = 0;
        int to = 0;
        QString href;
        QTextCharFormat format;
    };
    std::vector<Link> links;
    QTextDocument* doc = m_cxRichEdit_License->document();
    // Collects each link as one range. A link whose text changes format comes as several adjacent
    // fragments with the same href, which are merged here: fragments at 10–15 and 15–22 with one
    // href become 10–22.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (!fr.isValid() || !fr.charFormat().isAnchor())
                continue;
            const QString href = fr.charFormat().anchorHref();
            const int end = fr.position() + fr.length();
            if (!links.empty() && links.back().href == href && links.back().to == fr.position())
                links.back().to = end;
            else
                links.push_back({fr.position(), end, href, fr.charFormat()});
        }
    }
    // From the end, so the positions before each replaced link stay valid.
    for (auto l = links.rbegin(); l != links.rend(); ++l) {
        // Only product-page links and, when the settings give an address, e-mail links are
        // replaced; any other link keeps its text.
        QString shown;
        if (l->href.contains(kProductPage))
            shown = page;
        else if (!email.isEmpty() && IsMailLink(l->href))
            shown = email;
        // Nothing to do when the link already shows the wanted address.
        if (shown.isEmpty() || shown == l->href)
            continue;
        QTextCursor c(doc);
        c.setPosition(l->from);
        c.setPosition(l->to, QTextCursor::KeepAnchor);
        // The new text keeps the link's format and takes the shown address as its href, so a later
        // click on it is matched by the same tests as before.
        l->format.setAnchorHref(shown);
        c.insertText(shown, l->format);
    }
}

void TfrmAbout::m_cxRichEdit_LicensePropertiesURLClick(const QString& link, Qt::MouseButton button)
{
    // Right and middle clicks open nothing.
    if (button != Qt::LeftButton)
        return;
    QString target;
    const QString email = SystemSettings::Get(SystemSetting::ContactEmail);
    // The product page opens on the settings' site with a from= parameter naming this box; a link
    // that is neither that page nor an e-mail link opens nothing.
    if (link.contains(kProductPage))
        target = SystemSettings::Get(SystemSetting::SiteUrl) + "?t=app_Shelfora.html&from=frm_about";
    // Any e-mail link of the licence writes to the contact address of the settings: the
    // shipped text cannot know the address a system.ini gives.
    else if (!email.isEmpty() && IsMailLink(link))
        target = QStringLiteral("mailto:") + email;
    if (!target.isEmpty())
        Shell::Open(target);
}

void TfrmAbout::ь_cxButton_HistoryClick()
{
    // Made on the stack with no owner, so it is gone when the handler returns.
    TfrmUpdateReadme readme(nullptr);
    readme.ShowReadme();
}
