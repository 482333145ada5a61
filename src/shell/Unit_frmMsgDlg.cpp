#include "shell/Unit_frmMsgDlg.h"

#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>


TfrmMsgDlg::TfrmMsgDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmMsgDlg");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(446, 234);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(8, 8, 430, 167);
    m_cxLabel_Text = new QLabel(panel);
    m_cxLabel_Text->setObjectName("m_cxLabel_Text");
    m_cxLabel_Text->setGeometry(0, 0, 430, 167);
    m_cxLabel_Text->setAlignment(Qt::AlignCenter);
    m_cxLabel_Text->setWordWrap(true);

    m_cxCheckBox = new QCheckBox(this);
    m_cxCheckBox->setObjectName("m_cxCheckBox");
    m_cxCheckBox->setGeometry(8, 178, 430, 19);
    m_cxCheckBox->setText(QStringLiteral("m_cxCheckBox"));

    m_cxButton_1 = new QPushButton(this);
    m_cxButton_1->setObjectName("m_cxButton_1");
    m_cxButton_1->setGeometry(140, 202, 75, 25);
    m_cxButton_2 = new QPushButton(this);
    m_cxButton_2->setObjectName("m_cxButton_2");
    m_cxButton_2->setGeometry(231, 202, 75, 25);
    m_cxButton_3 = new QPushButton(this);
    m_cxButton_3->setObjectName("m_cxButton_3");
    m_cxButton_3->setGeometry(177, 202, 92, 25);

    connect(m_cxButton_1, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_cxButton_2, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_cxButton_3, &QPushButton::clicked, this, [this] { done(1); });
}

void TfrmMsgDlg::Prepare(const QString& caption, const QString& text, bool tick, bool checkVisible)
{
    setWindowTitle(caption);
    m_cxLabel_Text->setText(text);
    m_cxCheckBox->setVisible(checkVisible);
    m_cxCheckBox->setChecked(tick);
}

int TfrmMsgDlg::ShowQuestion(const QString& caption, const QString& text, bool tick, bool checkVisible)
{
    Prepare(caption, text, tick, checkVisible);
    m_cxButton_1->setText(QStringLiteral("Да"));
    m_cxButton_2->setText(QStringLiteral("Нет"));
    m_cxButton_1->setVisible(true);
    m_cxButton_2->setVisible(true);
    m_cxButton_3->setVisible(false);
    m_cxButton_1->setDefault(true);
    const int r = Dialogs::ExecModal(this);
    return r == 1 ? 1 : 2;
}

void TfrmMsgDlg::ShowInformation(const QString& caption, const QString& text, bool tick, bool checkVisible)
{
    Prepare(caption, text, tick, checkVisible);
    m_cxButton_1->setVisible(false);
    m_cxButton_2->setVisible(false);
    m_cxButton_3->setVisible(true);
    m_cxButton_3->setText(QStringLiteral("Ok"));
    m_cxButton_3->setDefault(true);
    Dialogs::ExecModal(this);
}

void TfrmMsgDlg::SetCheckCaption(const QString& text)
{
    m_cxCheckBox->setText(text);
}

bool TfrmMsgDlg::Checked() const
{
    return m_cxCheckBox->isChecked();
}
