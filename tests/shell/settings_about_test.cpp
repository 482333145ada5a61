// The settings dialog and the about box, driven through their named components.
#include "ShellFixtures.h"
#include "Named.h"

#include "platform/ui/Dialogs.h"
#include "engine/MParserDll.h"
#include "platform/core/MemIniFile.h"
#include "platform/ui/RichTextView.h"
#include "platform/core/Shell.h"
#include "platform/core/SystemSettings.h"
#include "shell/Unit_dmData.h"
#include "shell/Unit_frmAbout.h"
#include "shell/Unit_frmAppSettings.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include "platform/ui/GridStyle.h"
#include "platform/ui/LookAndFeel.h"
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets the shipped files in a fresh home, a data module created from them, and a
// settings dialog bound to that module. The module is built first because the dialog is handed it
// through SetHost before FormCreate runs.
class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEnv::CopyDistToHome();
        // Both spellings of the variable are cleared so the system proxy side does not pick up the
        // machine's own proxy.
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        dm = std::make_unique<TdmData>();
        // The global dmData points at this test's module while the test runs.
        dmData = dm.get();
        dm->DataModuleCreate();
        dlg = std::make_unique<TfrmAppSettings>();
        dlg->SetHost(dm.get());
        dlg->FormCreate();
    }
    void TearDown() override
    {
        // The dialog goes before the module it was bound to, and the global pointer is cleared
        // before the module is destroyed. The network command is emptied because one test sets it.
        dlg.reset();
        dmData = nullptr;
        dm.reset();
        SystemSettings::Set(SystemSetting::NetworkSettingsCommand, "");
    }
    // Shows the dialog modal and lets fn act on it as the user would.
    void Show(const std::function<void(TfrmAppSettings*)>& fn)
    {
        // The scripted action runs fn on the dialog once ExecModal reaches it. fn is captured by
        // reference, which holds because ExecModal runs inside Show.
        answers.PushAction([&](Dialogs::DialogRequest& r) {
            fn(static_cast<TfrmAppSettings*>(r.dialog));
            return Dialogs::kDialogResult;
        });
        Dialogs::ExecModal(dlg.get());
    }
    // Reads params.ini from disk on each call, so checks see what was really written rather than
    // the module's copy in memory.
    MemIniFile OnDisk() const { return MemIniFile(TestEnv::Home() + "params.ini"); }

    Dialogs::ScriptedAnswers answers;
    std::unique_ptr<TdmData> dm;
    std::unique_ptr<TfrmAppSettings> dlg;
};

}

TEST_F(SettingsDialog, AFreshSettingsFileShowsOffersTheSystemProxyAndEmptyManualBoxes)
{
    QFile::remove(TestEnv::Home() + "params.ini");
    // The module opened the copied params.ini during SetUp, so it is replaced by one reading the
    // now-missing file.
    dm->m_iniParams = std::make_unique<ProgramParams>(TestEnv::Home() + "params.ini");
    Show([](TfrmAppSettings* d) {
        EXPECT_EQ(d->windowTitle(), QString("Настройки"));
        EXPECT_EQ(Named<QTabWidget>(d, "m_cxPageControl_Main")->currentWidget(), Named<QWidget>(d, "m_cxTabSheet_Main"));
        EXPECT_EQ(Named<QComboBox>(d, "m_cxComboBox_UpdateType")->currentText(), QString("Предлагать загрузить"));
        EXPECT_TRUE(Named<QRadioButton>(d, "m_cxRadioButton_ProxySystem")->isChecked());
        EXPECT_FALSE(Named<QRadioButton>(d, "m_cxRadioButton_ProxyManual")->isChecked());
        EXPECT_TRUE(Named<QRadioButton>(d, "m_cxRadioButton_ProxySystem")->font().bold());
        EXPECT_FALSE(Named<QRadioButton>(d, "m_cxRadioButton_ProxyManual")->font().bold());
        EXPECT_TRUE(Named<QFrame>(d, "m_Panel_ProxySystem")->isEnabled());
        EXPECT_FALSE(Named<QFrame>(d, "m_Panel_ProxyManual")->isEnabled());
        // Each panel's background must equal the colour of the matching named GridStyle: the
        // enabled style for the chosen side, the disabled one for the other.
        EXPECT_EQ(Named<QFrame>(d, "m_Panel_ProxySystem")->palette().color(QPalette::Window), Named<GridStyle>(d, "cxStyle_Panel_Enabled")->Color());
        EXPECT_EQ(Named<QFrame>(d, "m_Panel_ProxyManual")->palette().color(QPalette::Window), Named<GridStyle>(d, "cxStyle_Panel_Disabled")->Color());
        EXPECT_FALSE(Named<QCheckBox>(d, "m_cxCheckBox_ProxyUse_Manual")->isChecked());
        EXPECT_TRUE(Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_Manual")->text().isEmpty());
        // An empty file reads the manual port as 80, but the box is expected to stay empty.
        EXPECT_TRUE(Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_Manual")->text().isEmpty()); // not 80
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_System")->text(), QString("80"));
        // No desktop command configured: the button stays disabled.
        EXPECT_FALSE(Named<QPushButton>(d, "m_cxButton_Proxy_Settings_System")->isEnabled());
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
    EXPECT_EQ(OnDisk().ReadString("Proxy", "mode", ""), QString("system"));
}

// The files a new installation ships: the manual port box is empty until the user fills it,
// while the program itself takes port 80 from the empty value.
TEST_F(SettingsDialog, AFreshInstallationShowsAnEmptyManualPortBox)
{
    Show([](TfrmAppSettings* d) {
        EXPECT_TRUE(Named<QRadioButton>(d, "m_cxRadioButton_ProxySystem")->isChecked());
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_Manual")->text(), QString());
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_Manual")->text(), QString());
    });
    // The dialog closed without Ok, and the port read freshly from the shipped file is still 80.
    dm->m_iniParams = std::make_unique<ProgramParams>(TestEnv::Home() + "params.ini");
    EXPECT_EQ(dm->m_iniParams->ReadInt(ProgramParam::ManualProxyPort), 80);
}

TEST_F(SettingsDialog, ManualProxyWithLettersAsPortStoresAndUses80AndReachesLaterLookups)
{
    // Resets the engine's default proxy, so the checks after the dialog show that Ok is what set
    // it.
    MParserDll::SetDefaultProxy(SEngineProxy());
    Show([](TfrmAppSettings* d) {
        Named<QRadioButton>(d, "m_cxRadioButton_ProxyManual")->click();
        EXPECT_TRUE(Named<QFrame>(d, "m_Panel_ProxyManual")->isEnabled());
        EXPECT_FALSE(Named<QFrame>(d, "m_Panel_ProxySystem")->isEnabled());
        EXPECT_FALSE(Named<QPushButton>(d, "m_cxButton_Proxy_Settings_System")->isEnabled());
        EXPECT_TRUE(Named<QRadioButton>(d, "m_cxRadioButton_ProxyManual")->font().bold());
        Named<QCheckBox>(d, "m_cxCheckBox_ProxyUse_Manual")->click();
        EXPECT_TRUE(Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_Manual")->isEnabled());
        Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_Manual")->setText("cache.example");
        // The port "abc" is no port, so Ok is expected to store 80 and use 80 in the module and
        // the engine.
        Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_Manual")->setText("abc");
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
    EXPECT_FALSE(dlg->isVisible());
    const MemIniFile ini = OnDisk();
    EXPECT_EQ(ini.ReadString("Proxy", "mode", ""), QString("manual"));
    EXPECT_EQ(ini.ReadString("Proxy", "manual_proxy_port", ""), QString("80"));
    EXPECT_EQ(ini.ReadString("Proxy", "manual_use_proxy", ""), QString("1"));
    EXPECT_EQ(ini.ReadString("Proxy", "manual_proxy_name", ""), QString("cache.example"));
    EXPECT_TRUE(dm->m_bUseProxy);
    EXPECT_EQ(dm->m_strProxyHost, QString("cache.example"));
    EXPECT_EQ(dm->m_iProxyPort, 80);
    const SEngineProxy p = MParserDll::DefaultProxy();
    EXPECT_TRUE(p.m_bUseProxy);
    EXPECT_EQ(p.m_strProxyHost, QString("cache.example"));
    EXPECT_EQ(p.m_iProxyPort, 80);

    // Read back: the manual side with the stored values (the port as stored).
    Show([](TfrmAppSettings* d) {
        EXPECT_TRUE(Named<QRadioButton>(d, "m_cxRadioButton_ProxyManual")->isChecked());
        EXPECT_TRUE(Named<QCheckBox>(d, "m_cxCheckBox_ProxyUse_Manual")->isChecked());
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_Manual")->text(), QString("cache.example"));
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_Manual")->text(), QString("80"));
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
}

TEST(SettingsPort, OnlyOneTo65535CountsAsAPort)
{
    // The rows expect leading and trailing spaces to be ignored (" 8080 " gives 8080) and only 1
    // to 65535 to count. So 0, 65536, -1, a number too large for int, letters and empty text all
    // give 80.
    const std::pair<const char*, int> cases[] = {{"3128", 3128}, {" 8080 ", 8080}, {"abc", 80}, {"", 80},
                                                 {"0", 80},      {"65535", 65535}, {"65536", 80}, {"-1", 80},
                                                 {"99999999999", 80}};
    for (const auto& c : cases)
        EXPECT_EQ(TfrmAppSettings::PortOrDefault(QString::fromUtf8(c.first)), c.second) << c.first;
}

TEST_F(SettingsDialog, SystemSideOkStillStoresTheManualValuesAndTakesTheEnvironmentProxy)
{
    // The system side is expected to take host env.example and port 3128 from this variable, with
    // its use box checked and disabled.
    qputenv("http_proxy", "http://env.example:3128");
    Show([](TfrmAppSettings* d) {
        EXPECT_TRUE(Named<QCheckBox>(d, "m_cxCheckBox_ProxyUse_System")->isChecked());
        EXPECT_FALSE(Named<QCheckBox>(d, "m_cxCheckBox_ProxyUse_System")->isEnabled());
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_System")->text(), QString("env.example"));
        EXPECT_EQ(Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_System")->text(), QString("3128"));
        Named<QCheckBox>(d, "m_cxCheckBox_ProxyUse_Manual")->click();
        Named<QLineEdit>(d, "m_cxTextEdit_ProxyName_Manual")->setText("hand.example");
        // 70000 is above 65535, so the manual port is expected to be stored as 80 even though the
        // system side stays chosen.
        Named<QLineEdit>(d, "m_cxTextEdit_ProxyPort_Manual")->setText("70000");
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
    // Cleared before the checks, so no later test sees this proxy.
    qunsetenv("http_proxy");
    const MemIniFile ini = OnDisk();
    EXPECT_EQ(ini.ReadString("Proxy", "mode", ""), QString("system"));
    EXPECT_EQ(ini.ReadString("Proxy", "manual_proxy_name", ""), QString("hand.example"));
    EXPECT_EQ(ini.ReadInteger("Proxy", "manual_proxy_port", 0), 80);
    EXPECT_TRUE(dm->m_bUseProxy);
    EXPECT_EQ(dm->m_strProxyHost, QString("env.example"));
    EXPECT_EQ(dm->m_iProxyPort, 3128);
}

TEST_F(SettingsDialog, UpdateTypeIsWrittenAtOnceForEachPosition)
{
    // Each pair is a list position and the value expected in auto_update: position 2 stores 0, 0
    // stores 2, and 1 stores 1.
    const std::pair<int, int> cases[] = {{2, 0}, {0, 2}, {1, 1}};
    for (const auto& c : cases) {
        Show([&](TfrmAppSettings* d) {
            Named<QTabWidget>(d, "m_cxPageControl_Main")->setCurrentWidget(Named<QWidget>(d, "m_cxTabSheet_Advanced"));
            Named<QComboBox>(d, "m_cxComboBox_UpdateType")->setCurrentIndex(c.first);
            // Already on disk before "Ok".
            EXPECT_EQ(OnDisk().ReadInteger("Main", "auto_update", -1), c.second);
            Named<QPushButton>(d, "m_cxButton_Ok")->click();
        });
        EXPECT_EQ(OnDisk().ReadInteger("Main", "auto_update", -1), c.second);
    }
    // A stored value outside the list leaves the choice as it was.
    dm->m_iniParams->WriteInt(ProgramParam::AutoUpdate, 7);
    Show([](TfrmAppSettings* d) {
        EXPECT_EQ(Named<QComboBox>(d, "m_cxComboBox_UpdateType")->currentIndex(), 1);
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
}

TEST_F(SettingsDialog, ModeDifferingOnlyInLetterCaseIsManual)
{
    // "System" differs from "system" only in letter case and is expected to select the manual
    // side. Ok then writes "manual".
    dm->m_iniParams->WriteText(ProgramParam::ProxyMode, "System");
    Show([](TfrmAppSettings* d) {
        EXPECT_TRUE(Named<QRadioButton>(d, "m_cxRadioButton_ProxyManual")->isChecked());
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
    EXPECT_EQ(OnDisk().ReadString("Proxy", "mode", ""), QString("manual"));
}

TEST_F(SettingsDialog, EscapeAndTheWindowManagersCloseDoNothing)
{
    Show([](TfrmAppSettings* d) {
        // Neither Escape nor close() may hide the dialog, and it has no close button; only Ok
        // closes it.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &esc);
        EXPECT_TRUE(d->isVisible());
        d->close();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
        EXPECT_FALSE(d->isVisible());
    });
}

TEST_F(SettingsDialog, TheNetworkSettingsButtonRunsTheConfiguredCommand)
{
    // The command has a quoted argument. Only its first word, the program, is expected in the
    // recorder's list of started programs.
    SystemSettings::Set(SystemSetting::NetworkSettingsCommand, "nm-connection-editor --show \"proxy page\"");
    Shell::Recorder rec;
    Show([](TfrmAppSettings* d) {
        ASSERT_TRUE(Named<QPushButton>(d, "m_cxButton_Proxy_Settings_System")->isEnabled());
        Named<QPushButton>(d, "m_cxButton_Proxy_Settings_System")->click();
        Named<QPushButton>(d, "m_cxButton_Ok")->click();
    });
    EXPECT_EQ(rec.started, QStringList{"nm-connection-editor"});
}

TEST(SettingsSearchButton, FollowsTheMainWindowsAction)
{
    QWidget owner;
    // The dialog finds this action through its owner by object name. The button must follow the
    // action's enabled state, even when that changes after the dialog is made, and one click must
    // trigger the action once.
    auto* action = new QAction("Настройка поиска", &owner);
    action->setObjectName("a_Action_ShowDlg_SetupBookWebSearch");
    action->setEnabled(false);
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    TfrmAppSettings dlg(&owner);
    EXPECT_FALSE(Named<QPushButton>(&dlg, "m_cxButton_SetupBookWebSearch")->isEnabled());
    action->setEnabled(true);
    EXPECT_TRUE(Named<QPushButton>(&dlg, "m_cxButton_SetupBookWebSearch")->isEnabled());
    Named<QPushButton>(&dlg, "m_cxButton_SetupBookWebSearch")->click();
    EXPECT_EQ(triggered, 1);
}

// ---------------------------------------------------------------------------------------------

namespace {

class AboutBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEnv::CopyDistToHome();
        dm = std::make_unique<TdmData>();
        dmData = dm.get();
        dm->DataModuleCreate();
        // The about box takes its site and contact address from these two settings in every test
        // below.
        SystemSettings::Set(SystemSetting::SiteUrl, "https://site.example/");
        SystemSettings::Set(SystemSetting::ContactEmail, "help@site.example");
    }
    void TearDown() override
    {
        dmData = nullptr;
        dm.reset();
    }
    Dialogs::ScriptedAnswers answers;
    std::unique_ptr<TdmData> dm;
};

}

TEST_F(AboutBox, ShowsTheVersionAndTheLicence)
{
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    EXPECT_EQ(about.windowTitle(), QString("О программе..."));
    // The label shows the program name and the version from the data module.
    EXPECT_EQ(Named<QLabel>(&about, "cxLabel1")->text(), QString("Shelfora 1.18.3"));
    // Made at start-up, the box reads its licence only when it opens.
    EXPECT_TRUE(about.m_cxRichEdit_License->toPlainText().isEmpty());
    about.show();
    EXPECT_FALSE(about.m_cxRichEdit_License->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(Named<QPlainTextEdit>(&about, "cxMemo1")->isReadOnly());
    EXPECT_FALSE(Named<QLabel>(&about, "cxImage1")->isEnabled());
    EXPECT_EQ(Named<QPushButton>(&about, "ь_cxButton_History")->text(), QString("История изменений"));
    // The test looks the button up by this exact object name, so changing the name breaks it.
    EXPECT_EQ(Named<QPushButton>(&about, "ь_cxButton_History")->objectName(), QString("ь_cxButton_History"));
}

// The credit lines stand in the middle of the memo: each line has as much room on its left as on
// its right.
TEST_F(AboutBox, TheCreditLinesAreCentred)
{
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    about.show();
    // Lets the memo lay out its text before the line geometry is measured.
    QApplication::processEvents();
    auto* memo = Named<QPlainTextEdit>(&about, "cxMemo1");
    int lines = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
        QTextLayout* l = b.layout();
        ASSERT_NE(l, nullptr);
        for (int i = 0; i < l->lineCount(); ++i) {
            const QTextLine line = l->lineAt(i);
            const QRectF ink = line.naturalTextRect();
            // The margins are measured between the line's box and its ink. For example, a line at
            // x 0 with width 300 whose ink runs from 100 to 200 has 100 on each side.
            const qreal left = ink.left() - line.x();
            const qreal right = line.x() + line.width() - ink.right();
            EXPECT_NEAR(left, right, 2.0) << b.text().toStdString();
            // More than 10 on the left rules out text that is only left-aligned in a line just as
            // wide as the text.
            EXPECT_GT(left, 10.0) << b.text().toStdString();
            ++lines;
        }
    }
    EXPECT_GE(lines, 3);
}

TEST_F(AboutBox, MissingOrUnreadableLicenceLeavesAnEmptyText)
{
    QFile::remove(TestEnv::Home() + "license.rtf");
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    about.show();
    // A missing licence leaves the text empty, while the version label is still filled.
    EXPECT_TRUE(about.m_cxRichEdit_License->toPlainText().isEmpty());
    EXPECT_EQ(Named<QLabel>(&about, "cxLabel1")->text(), QString("Shelfora 1.18.3"));
    // A folder in the file's place cannot be read either.
    QDir().mkpath(TestEnv::Home() + "license.rtf");
    TfrmAbout about2;
    about2.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about2.FormCreate();
    about2.show();
    EXPECT_TRUE(about2.m_cxRichEdit_License->toPlainText().isEmpty());
    // The tests after this one in the same process get the shipped file again.
    QDir(TestEnv::Home() + "license.rtf").removeRecursively();
}

TEST_F(AboutBox, LinkRule)
{
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    Shell::Recorder rec;
    // Only left clicks count. The old-site link is expected to open as the configured site URL
    // plus its query and "&from=frm_about", and the mail link as it is. The unrelated link and
    // both right clicks open nothing.
    about.m_cxRichEdit_LicensePropertiesURLClick("http://old.example/index.php?t=app_Shelfora.html", Qt::LeftButton);
    about.m_cxRichEdit_LicensePropertiesURLClick("mailto:help@site.example", Qt::LeftButton);
    about.m_cxRichEdit_LicensePropertiesURLClick("http://unrelated.example/", Qt::LeftButton);
    about.m_cxRichEdit_LicensePropertiesURLClick("http://old.example/?t=app_Shelfora.html", Qt::RightButton);
    about.m_cxRichEdit_LicensePropertiesURLClick("mailto:help@site.example", Qt::RightButton);
    EXPECT_EQ(rec.opened, (QStringList{"https://site.example/?t=app_Shelfora.html&from=frm_about", "mailto:help@site.example"}));
}

TEST_F(AboutBox, TheLicencesMailLinkWritesToTheContactAddressOfTheSettings)
{
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    about.show(); // the licence is read when the box opens
    QStringList mail;
    for (const QString& l : about.m_cxRichEdit_License->Links())
        if (l.contains('@'))
            mail << l;
    // The shipped licence must hold exactly one mail link; clicking it opens the contact address
    // from the settings.
    ASSERT_EQ(mail.size(), 1) << about.m_cxRichEdit_License->Links().join(' ').toStdString();
    Shell::Recorder rec;
    about.m_cxRichEdit_LicensePropertiesURLClick(mail[0], Qt::LeftButton);
    EXPECT_EQ(rec.opened, QStringList{"mailto:help@site.example"});
}

// The box names one contact: the licence shows the mail address and the site the settings
// give, the same ones as the credit lines, whatever the shipped text says.
TEST_F(AboutBox, TheLicenceAndTheCreditLinesNameTheSameContact)
{
    const struct
    {
        const char* email;
        const char* site;
    } cases[] = {{"help@site.example", "https://site.example/"}, {"", ""}};
    for (const auto& c : cases) {
        if (*c.email) {
            SystemSettings::Set(SystemSetting::ContactEmail, c.email);
            SystemSettings::Set(SystemSetting::SiteUrl, c.site);
        } else {
            SystemSettings::Reset(); // the compiled defaults of a plain installation
        }
        // The expected values are read back from the settings, so neither branch hard-codes an
        // address.
        const QString email = SystemSettings::Get(SystemSetting::ContactEmail);
        const QString page = SystemSettings::Get(SystemSetting::SiteUrl) + "?t=app_Shelfora.html";
        TfrmAbout about;
        about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
        about.FormCreate();
        about.show();
        const QString credits = Named<QPlainTextEdit>(&about, "cxMemo1")->toPlainText();
        EXPECT_TRUE(credits.contains(email)) << credits.toStdString();
        EXPECT_EQ(about.m_cxRichEdit_License->Links(), (QStringList{page, email}));
        const QString licence = about.m_cxRichEdit_License->toPlainText();
        EXPECT_TRUE(licence.contains(email)) << licence.toStdString();
        // One '@' in the whole licence shows that the only address left in it is the one from the
        // settings.
        EXPECT_EQ(licence.count('@'), 1) << licence.toStdString();
        Shell::Recorder rec;
        for (const QString& l : about.m_cxRichEdit_License->Links())
            about.m_cxRichEdit_LicensePropertiesURLClick(l, Qt::LeftButton);
        EXPECT_EQ(rec.opened, (QStringList{page + "&from=frm_about", "mailto:" + email}));
    }
}

// The box lives for the run: scrolled down and closed, it opens again at the licence's heading.
TEST_F(AboutBox, TheLicenceOpensAtItsTopEachTime)
{
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    QScrollBar* bar = about.m_cxRichEdit_License->verticalScrollBar();
    int shownAt = -1;
    for (int round = 0; round < 2; ++round) {
        answers.PushAction([&](Dialogs::DialogRequest& r) {
            // Processes pending events first so the scroll bar reflects the opened box before its
            // value is read.
            QApplication::processEvents();
            shownAt = bar->value();
            EXPECT_GT(bar->maximum(), 0) << "the licence must be longer than its box";
            bar->setValue(bar->maximum());
            // Scrolls to the bottom and then closes the box with cxButton2; the next opening must
            // still start at 0.
            Named<QPushButton>(r.dialog, "cxButton2")->click();
            return Dialogs::kDialogResult;
        });
        Dialogs::ExecModal(&about);
        EXPECT_EQ(shownAt, 0) << "opening " << round + 1;
    }
}

TEST_F(AboutBox, HistoryButtonShowsTheReadmeWithTheVersionOrNothingWithoutIt)
{
    TfrmAbout about;
    about.SetProgram(dm->ProgramVersion(), dm->ProgramDir());
    about.FormCreate();
    QString label, text;
    // The action checks the readme dialog's name and caption, records its label and text, and
    // closes it with its Ok button.
    answers.PushAction([&](Dialogs::DialogRequest& r) {
        EXPECT_EQ(r.dialogName, QString("frmUpdateReadme"));
        EXPECT_EQ(r.caption, QString("Окно информации об обновлении"));
        label = r.dialog->findChild<QLabel*>("m_cxLabel_AppName")->text();
        text = r.dialog->findChild<RichTextView*>("m_cxRichEdit_Info")->toPlainText();
        r.dialog->findChild<QPushButton*>("cxButton_Ok")->click();
        return Dialogs::kDialogResult;
    });
    Named<QPushButton>(&about, "ь_cxButton_History")->click();
    EXPECT_EQ(answers.Asked(), 1);
    EXPECT_EQ(label, QString("Shelfora 1.18.3"));
    EXPECT_FALSE(text.trimmed().isEmpty());

    // Without readme.rtf the button must open nothing, so Asked() stays at 1.
    QFile::remove(TestEnv::Home() + "readme.rtf");
    Named<QPushButton>(&about, "ь_cxButton_History")->click();
    EXPECT_EQ(answers.Asked(), 1);
}

// The proxy panels keep their light colours in every look: their captions, the disabled ones
// too, take colours that read on them.
TEST_F(SettingsDialog, TheProxyPanelsStayReadableInEveryLook)
{
    // Apply changes the application palette, so the palette is saved here and restored at the end.
    const QPalette before = QApplication::palette();
    for (bool dark : {false, true}) {
        LookAndFeel look;
        // Each look is built with the native style off: the default skin for light and "Black" for
        // dark.
        look.SetNativeStyle(false);
        look.SetSkinName(dark ? "Black" : "");
        look.Apply();
        TfrmAppSettings d;
        d.FormCreate();
        for (const char* side : {"m_cxRadioButton_ProxySystem", "m_cxRadioButton_ProxyManual"}) {
            // Clicking each side in turn checks both panels with both sets of enabled and disabled
            // captions.
            Named<QRadioButton>(&d, side)->click();
            for (const char* panelName : {"m_Panel_ProxySystem", "m_Panel_ProxyManual"}) {
                auto* panel = Named<QFrame>(&d, panelName);
                const QColor bg = panel->palette().color(QPalette::Window);
                for (QWidget* w : panel->findChildren<QWidget*>()) {
                    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w))
                        continue;
                    const bool on = w->isEnabled();
                    // The foreground comes from the colour group that matches the widget's state.
                    // Enabled captions need a contrast ratio of at least 4.5 against the panel,
                    // and disabled ones at least 3.0.
                    const QColor fg = w->palette().color(on ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
                    EXPECT_GE(GridStyle::Contrast(fg, bg), on ? 4.5 : 3.0)
                        << (dark ? "dark " : "light ") << side << " " << panelName << " "
                        << w->metaObject()->className() << " " << fg.name().toStdString() << " on "
                        << bg.name().toStdString();
                }
            }
        }
    }
    QApplication::setPalette(before);
}
