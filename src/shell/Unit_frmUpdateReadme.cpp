/*
 * Builds a resizable window with a bold 14-point version banner, a rich-text view and an Ok button
 * that accepts it. ShowReadme fills the banner from the current UpdateHost and the view from
 * readme.rtf in its program folder, then runs the window modally.
 */
#include "shell/Unit_frmUpdateReadme.h"

#include "platform/core/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/RichTextView.h"
#include "shell/UpdateHost.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmUpdateReadme::TfrmUpdateReadme(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmUpdateReadme");
    setWindowTitle(QStringLiteral("Окно информации об обновлении"));
    resize(786, 564);
    auto* lay = new QVBoxLayout(this);
    m_cxLabel_AppName = new QLabel(this);
    m_cxLabel_AppName->setObjectName("m_cxLabel_AppName");
    m_cxLabel_AppName->setFixedHeight(45);
    m_cxLabel_AppName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_cxLabel_AppName->setAlignment(Qt::AlignCenter);
    m_cxLabel_AppName->setAutoFillBackground(true);
    QPalette pal = m_cxLabel_AppName->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xDC, 0xC0));
    pal.setColor(QPalette::WindowText, Qt::black);
    m_cxLabel_AppName->setPalette(pal);
    QFont f = m_cxLabel_AppName->font();
    f.setBold(true);
    f.setPointSize(14);
    m_cxLabel_AppName->setFont(f);
    lay->addWidget(m_cxLabel_AppName);
    m_cxRichEdit_Info = new RichTextView(this);
    m_cxRichEdit_Info->setObjectName("m_cxRichEdit_Info");
    m_cxRichEdit_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(m_cxRichEdit_Info, 1);
    cxButton_Ok = new QPushButton(QStringLiteral("Ok"), this);
    cxButton_Ok->setObjectName("cxButton_Ok");
    cxButton_Ok->setFixedSize(75, 25);
    cxButton_Ok->setDefault(true);
    lay->addWidget(cxButton_Ok, 0, Qt::AlignHCenter);
    connect(cxButton_Ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmUpdateReadme::ShowReadme()
{
    UpdateHost* const host = UpdateHost::Current();
    // Without an UpdateHost the program's own folder is used, and the banner is left empty.
    const QString dir = host ? host->ProgramDir() : AppPaths::ProgramDir();
    const QString file = dir + "readme.rtf";
    // No file means no window: the call returns without touching the banner or the view.
    if (!QFileInfo::exists(file))
        return;
    m_cxLabel_AppName->setText(host ? host->ProgramVersion() : QString());
    try {
        m_cxRichEdit_Info->LoadFromFile(file);
    } catch (const EPlatformError&) {
        m_cxRichEdit_Info->clear();
    }
    Dialogs::ExecModal(this);
}
