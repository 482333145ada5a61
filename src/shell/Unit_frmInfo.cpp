/*
 * Builds a fixed-size window holding a rich-text view above a centred Ok button that accepts it.
 * ShowInfo loads a page from the info folder under m_strDir and then runs the window modally.
 */
#include "shell/Unit_frmInfo.h"

#include "platform/core/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RichTextView.h"

#include <QPushButton>
#include <QVBoxLayout>


TfrmInfo::TfrmInfo(QWidget* owner) : QDialog(owner), m_strDir(AppPaths::ProgramDir())
{
    setObjectName("frmInfo");
    setWindowTitle(QStringLiteral("Информация"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(583, 308);
    auto* lay = new QVBoxLayout(this);
    m_cxRichEdit_Info = new RichTextView(this);
    m_cxRichEdit_Info->setObjectName("m_cxRichEdit_Info");
    m_cxRichEdit_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(m_cxRichEdit_Info, 1);
    cxButton1 = new QPushButton(QStringLiteral("Ok"), this);
    cxButton1->setObjectName("cxButton1");
    cxButton1->setFixedSize(75, 25);
    lay->addWidget(cxButton1, 0, Qt::AlignHCenter);
    connect(cxButton1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmInfo::ShowInfo(const QString& fileName)
{
    // The folder is joined with no separator added, so m_strDir must end in one: "C:/App/" and
    // "a.rtf" give "C:/App/info/a.rtf".
    m_cxRichEdit_Info->LoadFromFile(m_strDir + "info/" + fileName);
    Dialogs::ExecModal(this);
}
