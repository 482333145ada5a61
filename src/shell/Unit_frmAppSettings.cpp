/*
 * Builds a fixed-size settings dialog with three tabs: search setup and language, proxy, and
 * update type. The values live in the ProgramParams reached through m_host. FormCreate selects the
 * first tab, and each non-spontaneous show runs FormShow, which loads the stored values into the
 * controls. The update type is written and saved as soon as the combo changes. The proxy choice is
 * kept only on Ok, which stores the mode and the manual values, hands the chosen proxy to the host
 * and the lookup engine, saves and closes. Without a host or its params file, FormShow and the
 * update-type handler do nothing and Ok just closes the dialog.
 */
#include "shell/Unit_frmAppSettings.h"

#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/GridStyle.h"
#include "engine/MParserDll.h"
#include "platform/core/Shell.h"
#include "platform/core/SystemSettings.h"
#include "shell/SettingsHost.h"
#include "shell/ProgramParams.h"
#include "platform/ui/WindowHints.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {

// Object name of the main window's action that opens the search-source settings; the search-setup
// button mirrors that action.
const char* const kSearchSetupAction = "a_Action_ShowDlg_SetupBookWebSearch";

// Sets a widget's object name and returns the same pointer, so creating, naming and assigning fit
// in one expression.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The proxy panel rows: "Сервер:" and "Порт:" with their boxes.
void AddProxyRows(QGridLayout* grid, QCheckBox* use, QLineEdit* host, QLineEdit* port, QWidget* parent)
{
    // Fills rows 0 to 2 of the grid; the system panel adds its settings button in row 3.
    grid->addWidget(use, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Сервер:"), parent), 1, 0);
    grid->addWidget(host, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Порт:"), parent), 2, 0);
    port->setMaximumWidth(80);
    grid->addWidget(port, 2, 1, Qt::AlignLeft);
}

}

TfrmAppSettings::TfrmAppSettings(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmAppSettings");
    setWindowTitle(QStringLiteral("Настройки"));
    // A title bar without a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    WindowHints::NoCloseBox(this);
    setFixedSize(470, 360);

    // Background colours of the two proxy panels: SetSide paints the chosen side with the green
    // one and the other side with the grey one.
    cxStyle_Panel_Enabled = new GridStyle(QStringLiteral("cxStyle_Panel_Enabled"), this);
    cxStyle_Panel_Enabled->SetColor(QColor(0xC0, 0xDC, 0xC0)); // money green
    cxStyle_Panel_Disabled = new GridStyle(QStringLiteral("cxStyle_Panel_Disabled"), this);
    cxStyle_Panel_Disabled->SetColor(QColor(0xC0, 0xC0, 0xC0));

    auto* lay = new QVBoxLayout(this);
    m_cxPageControl_Main = Named(new QTabWidget(this), "m_cxPageControl_Main");
    lay->addWidget(m_cxPageControl_Main, 1);

    // "Основные"
    m_cxTabSheet_Main = Named(new QWidget, "m_cxTabSheet_Main");
    {
        auto* v = new QVBoxLayout(m_cxTabSheet_Main);
        m_cxButton_SetupBookWebSearch =
            Named(new QPushButton(QStringLiteral("Настройка поиска"), m_cxTabSheet_Main), "m_cxButton_SetupBookWebSearch");
        v->addWidget(m_cxButton_SetupBookWebSearch, 0, Qt::AlignLeft);
        auto* h = new QHBoxLayout;
        m_cxLabel_Language = Named(new QLabel(QStringLiteral("Язык приложения:"), m_cxTabSheet_Main), "m_cxLabel_Language");
        m_cxComboBox_Language = Named(new QComboBox(m_cxTabSheet_Main), "m_cxComboBox_Language");
        m_cxComboBox_Language->addItem(QStringLiteral("Русский"));
        h->addWidget(m_cxLabel_Language);
        h->addWidget(m_cxComboBox_Language);
        h->addStretch(1);
        v->addLayout(h);
        v->addStretch(1);
    }
    m_cxPageControl_Main->addTab(m_cxTabSheet_Main, QStringLiteral("Основные"));

    // "Прокси-сервер"
    m_cxTabSheet_Proxy = Named(new QWidget, "m_cxTabSheet_Proxy");
    {
        auto* v = new QVBoxLayout(m_cxTabSheet_Proxy);
        // Both radio buttons have the proxy tab as parent, so as auto-exclusive buttons only one
        // of them stays checked.
        m_cxRadioButton_ProxySystem = Named(
            new QRadioButton(QStringLiteral("Конфигурировать на основе настроек Windows"), m_cxTabSheet_Proxy),
            "m_cxRadioButton_ProxySystem");
        v->addWidget(m_cxRadioButton_ProxySystem);
        m_Panel_ProxySystem = Named(new QFrame(m_cxTabSheet_Proxy), "m_Panel_ProxySystem");
        m_Panel_ProxySystem->setFrameShape(QFrame::StyledPanel);
        // Auto-filled, so the Window colour that PaintPanel sets shows as the panel's background.
        m_Panel_ProxySystem->setAutoFillBackground(true);
        auto* gs = new QGridLayout(m_Panel_ProxySystem);
        m_cxCheckBox_ProxyUse_System = Named(new QCheckBox(QStringLiteral("Использовать прокси-сервер"), m_Panel_ProxySystem),
                                             "m_cxCheckBox_ProxyUse_System");
        m_cxTextEdit_ProxyName_System = Named(new QLineEdit(m_Panel_ProxySystem), "m_cxTextEdit_ProxyName_System");
        m_cxTextEdit_ProxyPort_System = Named(new QLineEdit(m_Panel_ProxySystem), "m_cxTextEdit_ProxyPort_System");
        AddProxyRows(gs, m_cxCheckBox_ProxyUse_System, m_cxTextEdit_ProxyName_System, m_cxTextEdit_ProxyPort_System,
                     m_Panel_ProxySystem);
        // The system's values are shown, never edited here.
        for (QWidget* w : std::initializer_list<QWidget*>{m_cxCheckBox_ProxyUse_System, m_cxTextEdit_ProxyName_System,
                                                          m_cxTextEdit_ProxyPort_System})
            w->setEnabled(false);
        m_cxButton_Proxy_Settings_System = Named(new QPushButton(QStringLiteral("Открыть окно настроек"), m_Panel_ProxySystem),
                                                 "m_cxButton_Proxy_Settings_System");
        gs->addWidget(m_cxButton_Proxy_Settings_System, 3, 1, Qt::AlignRight);
        v->addWidget(m_Panel_ProxySystem);

        m_cxRadioButton_ProxyManual =
            Named(new QRadioButton(QStringLiteral("Конфигурировать вручную"), m_cxTabSheet_Proxy), "m_cxRadioButton_ProxyManual");
        v->addWidget(m_cxRadioButton_ProxyManual);
        m_Panel_ProxyManual = Named(new QFrame(m_cxTabSheet_Proxy), "m_Panel_ProxyManual");
        m_Panel_ProxyManual->setFrameShape(QFrame::StyledPanel);
        m_Panel_ProxyManual->setAutoFillBackground(true);
        auto* gm = new QGridLayout(m_Panel_ProxyManual);
        m_cxCheckBox_ProxyUse_Manual = Named(new QCheckBox(QStringLiteral("Использовать прокси-сервер"), m_Panel_ProxyManual),
                                             "m_cxCheckBox_ProxyUse_Manual");
        m_cxTextEdit_ProxyName_Manual = Named(new QLineEdit(m_Panel_ProxyManual), "m_cxTextEdit_ProxyName_Manual");
        m_cxTextEdit_ProxyPort_Manual = Named(new QLineEdit(m_Panel_ProxyManual), "m_cxTextEdit_ProxyPort_Manual");
        AddProxyRows(gm, m_cxCheckBox_ProxyUse_Manual, m_cxTextEdit_ProxyName_Manual, m_cxTextEdit_ProxyPort_Manual,
                     m_Panel_ProxyManual);
        v->addWidget(m_Panel_ProxyManual);
        v->addStretch(1);
    }
    m_cxPageControl_Main->addTab(m_cxTabSheet_Proxy, QStringLiteral("Прокси-сервер"));

    // "Дополнительные"
    m_cxTabSheet_Advanced = Named(new QWidget, "m_cxTabSheet_Advanced");
    {
        auto* v = new QVBoxLayout(m_cxTabSheet_Advanced);
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("Тип обновления:"), m_cxTabSheet_Advanced));
        m_cxComboBox_UpdateType = Named(new QComboBox(m_cxTabSheet_Advanced), "m_cxComboBox_UpdateType");
        m_cxComboBox_UpdateType->addItems(
            {QStringLiteral("Автоматически"), QStringLiteral("Предлагать загрузить"), QStringLiteral("Отключено")});
        // No entry is chosen until FormShow picks the one matching the stored value; a stored
        // value other than 0, 1 or 2 leaves the combo empty.
        m_cxComboBox_UpdateType->setCurrentIndex(-1);
        h->addWidget(m_cxComboBox_UpdateType);
        h->addStretch(1);
        v->addLayout(h);
        v->addStretch(1);
    }
    m_cxPageControl_Main->addTab(m_cxTabSheet_Advanced, QStringLiteral("Дополнительные"));

    m_cxButton_Ok = Named(new QPushButton(QStringLiteral("Ok"), this), "m_cxButton_Ok");
    m_cxButton_Ok->setFixedSize(75, 25);
    lay->addWidget(m_cxButton_Ok, 0, Qt::AlignRight);

    // The search-settings button follows the main window's action.
    QAction* searchSetup = owner ? owner->findChild<QAction*>(QString::fromLatin1(kSearchSetupAction)) : nullptr;
    // The action is looked up by object name among the owner's children. The button copies its
    // enabled state now and on each change, and a click triggers it. The connection's context is
    // the button, so it ends with the button. Without an owner or that action, the button stays
    // disabled.
    if (searchSetup) {
        m_cxButton_SetupBookWebSearch->setEnabled(searchSetup->isEnabled());
        connect(searchSetup, &QAction::changed, m_cxButton_SetupBookWebSearch,
                [this, searchSetup] { m_cxButton_SetupBookWebSearch->setEnabled(searchSetup->isEnabled()); });
        connect(m_cxButton_SetupBookWebSearch, &QPushButton::clicked, searchSetup, &QAction::trigger);
    } else {
        m_cxButton_SetupBookWebSearch->setEnabled(false);
    }

    // The change is saved at once, including a change that FormShow makes while loading the stored
    // value.
    connect(m_cxComboBox_UpdateType, &QComboBox::currentIndexChanged, this, [this] { m_cxComboBox_UpdateTypePropertiesChange(); });
    connect(m_cxRadioButton_ProxySystem, &QRadioButton::clicked, this, [this] { m_cxRadioButton_ProxySystemClick(); });
    connect(m_cxRadioButton_ProxyManual, &QRadioButton::clicked, this, [this] { m_cxRadioButton_ProxyManualClick(); });
    connect(m_cxCheckBox_ProxyUse_Manual, &QCheckBox::clicked, this, [this] { m_cxCheckBox_ProxyUse_ManualClick(); });
    connect(m_cxButton_Proxy_Settings_System, &QPushButton::clicked, this, [this] { m_cxButton_Proxy_Settings_SystemClick(); });
    connect(m_cxButton_Ok, &QPushButton::clicked, this, [this] { m_cxButton_OkClick(); });
}

void TfrmAppSettings::FormCreate()
{
    // Opens on the main tab, whichever tab was selected when the dialog was last left.
    m_cxPageControl_Main->setCurrentWidget(m_cxTabSheet_Main);
}

void TfrmAppSettings::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only shows the program asks for reload the values; a spontaneous show from the window system
    // keeps whatever is being edited.
    if (!e->spontaneous())
        FormShow();
}

void TfrmAppSettings::closeEvent(QCloseEvent* e)
{
    // A close request from the window is refused; with no close box, Ok is the button that ends
    // the dialog.
    e->ignore();
}

// Gives a valid TCP port or 80: " 3128 " gives 3128, while "", "0", "70000" or "abc" give 80.
int TfrmAppSettings::PortOrDefault(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 80;
}

// Reads in this order: update type, proxy mode, the system's proxy, then the manual values. The
// manual boxes are filled even when the system side is chosen, so switching sides shows them.
void TfrmAppSettings::FormShow()
{
    if (!m_host || !m_host->ParamsFile())
        return;
    ProgramParams& ini = *m_host->ParamsFile();
    // Stored values map to the combo in reverse: 0 selects the last entry and 2 the first. kValues
    // in the change handler maps back.
    switch (ini.ReadInt(ProgramParam::AutoUpdate)) {
    case 0: m_cxComboBox_UpdateType->setCurrentIndex(2); break;
    case 1: m_cxComboBox_UpdateType->setCurrentIndex(1); break;
    case 2: m_cxComboBox_UpdateType->setCurrentIndex(0); break;
    default: break;
    }

    // Any stored mode other than "system", including none, opens on the manual side. setChecked
    // does not emit clicked, so the click handler is called to make the panels match.
    if (ini.ReadText(ProgramParam::ProxyMode) == QLatin1String("system")) {
        m_cxRadioButton_ProxySystem->setChecked(true);
        m_cxRadioButton_ProxySystemClick();
    } else {
        m_cxRadioButton_ProxyManual->setChecked(true);
        m_cxRadioButton_ProxyManualClick();
    }

    bool sysUse = false;
    QString sysHost;
    int sysPort = 80;
    // The system's proxy is read anew at each show and is only displayed, never stored from here.
    GetSystemProxy(sysUse, sysHost, sysPort);
    m_cxCheckBox_ProxyUse_System->setChecked(sysUse);
    m_cxTextEdit_ProxyName_System->setText(sysHost);
    m_cxTextEdit_ProxyPort_System->setText(QString::number(sysPort));

    m_cxCheckBox_ProxyUse_Manual->setChecked(ini.ReadBool(ProgramParam::ManualUseProxy));
    // Called directly, because setChecked does not emit clicked; this enables or disables the host
    // and port boxes to match the restored check.
    m_cxCheckBox_ProxyUse_ManualClick();
    m_cxTextEdit_ProxyName_Manual->setText(ini.ReadText(ProgramParam::ManualProxyName));
    // A port never set shows an empty box; Ok then stores the default.
    m_cxTextEdit_ProxyPort_Manual->setText(ini.Exists(ProgramParam::ManualProxyPort) ? ini.ReadText(ProgramParam::ManualProxyPort) : QString());
}

void TfrmAppSettings::m_cxComboBox_UpdateTypePropertiesChange()
{
    if (!m_host || !m_host->ParamsFile())
        return;
    // Maps the combo index to the stored value: index 0 stores 2, 1 stores 1 and 2 stores 0. Index
    // -1 means no entry and writes nothing.
    static const int kValues[] = {2, 1, 0};
    const int pos = m_cxComboBox_UpdateType->currentIndex();
    if (pos < 0 || pos > 2)
        return;
    m_host->ParamsFile()->WriteInt(ProgramParam::AutoUpdate, kValues[pos]);
    m_host->SaveParams();
}

void TfrmAppSettings::PaintPanel(QFrame* panel, GridStyle* style)
{
    QPalette pal = panel->palette();
    // The Window role is what the auto-filled panel paints as its background.
    pal.setColor(QPalette::Window, style->Color());
    // The panel's own colour is light in every look: its captions take colours that read on it,
    // the disabled ones too (a dark look's greys do not).
    GridStyle::MakeReadable(pal, QPalette::Window, QPalette::WindowText);
    panel->setPalette(pal);
}

void TfrmAppSettings::SetSide(bool system)
{
    // Marks the chosen side in bold, checks its radio button and enables only its panel. Disabling
    // a panel also disables every box in it.
    QRadioButton* on = system ? m_cxRadioButton_ProxySystem : m_cxRadioButton_ProxyManual;
    QRadioButton* off = system ? m_cxRadioButton_ProxyManual : m_cxRadioButton_ProxySystem;
    QFont f = on->font();
    f.setBold(true);
    on->setFont(f);
    f.setBold(false);
    off->setFont(f);
    off->setChecked(false);
    on->setChecked(true);

    m_Panel_ProxySystem->setEnabled(system);
    m_Panel_ProxyManual->setEnabled(!system);
    // Opens the desktop's own settings when a command for them is configured.
    const bool hasCommand = !SystemSettings::Get(SystemSetting::NetworkSettingsCommand).trimmed().isEmpty();
    m_cxButton_Proxy_Settings_System->setEnabled(system && hasCommand);
    PaintPanel(m_Panel_ProxySystem, system ? cxStyle_Panel_Enabled : cxStyle_Panel_Disabled);
    PaintPanel(m_Panel_ProxyManual, system ? cxStyle_Panel_Disabled : cxStyle_Panel_Enabled);
}

void TfrmAppSettings::m_cxRadioButton_ProxySystemClick()
{
    SetSide(true);
}

void TfrmAppSettings::m_cxRadioButton_ProxyManualClick()
{
    SetSide(false);
}

void TfrmAppSettings::m_cxCheckBox_ProxyUse_ManualClick()
{
    // Host and port are editable only while manual use is checked; when the manual panel itself is
    // disabled by SetSide, they stay disabled regardless.
    const bool on = m_cxCheckBox_ProxyUse_Manual->isChecked();
    m_cxTextEdit_ProxyName_Manual->setEnabled(on);
    m_cxTextEdit_ProxyPort_Manual->setEnabled(on);
}

void TfrmAppSettings::m_cxButton_Proxy_Settings_SystemClick()
{
    // The configured command is split with shell-like quoting: the first part is the program and
    // the rest are its arguments. An empty setting does nothing.
    const QStringList parts = QProcess::splitCommand(SystemSettings::Get(SystemSetting::NetworkSettingsCommand));
    if (parts.isEmpty())
        return;
    // Not waited for: the system panel is read again the next time the dialog shows.
    if (!Shell::StartProgram(parts.first(), parts.mid(1)))
        Dialogs::ShowError(QStringLiteral("Не удалось открыть окно настроек: ") + parts.first());
}

void TfrmAppSettings::m_cxButton_OkClick()
{
    // Without a host nothing is stored and the dialog simply closes as accepted.
    if (!m_host || !m_host->ParamsFile()) {
        accept();
        return;
    }
    ProgramParams& ini = *m_host->ParamsFile();
    // Parsed before the branch, because the manual port is stored in both modes; the manual values
    // therefore survive a switch to the system side.
    const int manualPort = PortOrDefault(m_cxTextEdit_ProxyPort_Manual->text());
    if (m_cxRadioButton_ProxySystem->isChecked()) {
        ini.WriteText(ProgramParam::ProxyMode, QStringLiteral("system"));
        // The system side reads the system proxy anew at Ok and hands that to the host, not the
        // boxes shown since the last show.
        bool use = false;
        QString host;
        int port = 80;
        GetSystemProxy(use, host, port);
        m_host->SetProxy(use, host, port);
    } else {
        ini.WriteText(ProgramParam::ProxyMode, QStringLiteral("manual"));
        m_host->SetProxy(m_cxCheckBox_ProxyUse_Manual->isChecked(), m_cxTextEdit_ProxyName_Manual->text(), manualPort);
    }
    ini.WriteBool(ProgramParam::ManualUseProxy, m_cxCheckBox_ProxyUse_Manual->isChecked());
    ini.WriteText(ProgramParam::ManualProxyName, m_cxTextEdit_ProxyName_Manual->text());
    ini.WriteInt(ProgramParam::ManualProxyPort, manualPort);
    // Lookups started from now on go through the new proxy.
    MParserDll::SetDefaultProxy(m_host->EngineProxy());
    // Saved after the new proxy is in use; the dialog closes as accepted whatever SaveParams
    // returns.
    m_host->SaveParams();
    done(QDialog::Accepted);
}
