#pragma once
// "Настройки": the update mode, the proxy (the system's or one entered by hand) and the
// interface language. Left only with "Ok"; it has no close box and ignores Escape.
#include <QDialog>

class GridStyle;
class SettingsHost;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TfrmAppSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAppSettings(QWidget* owner = nullptr);

    // The settings it shows and writes; without a host it shows and writes nothing.
    void SetHost(SettingsHost* host) { m_host = host; }
    void FormCreate();
    void FormShow();
    void m_cxComboBox_UpdateTypePropertiesChange();
    void m_cxRadioButton_ProxySystemClick();
    void m_cxRadioButton_ProxyManualClick();
    void m_cxCheckBox_ProxyUse_ManualClick();
    void m_cxButton_Proxy_Settings_SystemClick();
    void m_cxButton_OkClick();

    // A port text as the program takes it: 1 to 65535, else 80.
    static int PortOrDefault(const QString& text);

public slots:
    // No close box, no Cancel: Escape and the window manager's close do nothing.
    void reject() override {}

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void SetSide(bool system);
    void PaintPanel(QFrame* panel, GridStyle* style);

    SettingsHost* m_host = nullptr;
    // Widgets: other windows ask through the methods above, tests find them by object name.
    QTabWidget* m_cxPageControl_Main = nullptr;
    QWidget* m_cxTabSheet_Main = nullptr;
    QWidget* m_cxTabSheet_Proxy = nullptr;
    QWidget* m_cxTabSheet_Advanced = nullptr;
    QPushButton* m_cxButton_SetupBookWebSearch = nullptr;
    QLabel* m_cxLabel_Language = nullptr;
    QComboBox* m_cxComboBox_Language = nullptr;
    QRadioButton* m_cxRadioButton_ProxySystem = nullptr;
    QFrame* m_Panel_ProxySystem = nullptr;
    QCheckBox* m_cxCheckBox_ProxyUse_System = nullptr;
    QLineEdit* m_cxTextEdit_ProxyName_System = nullptr;
    QLineEdit* m_cxTextEdit_ProxyPort_System = nullptr;
    QPushButton* m_cxButton_Proxy_Settings_System = nullptr;
    QRadioButton* m_cxRadioButton_ProxyManual = nullptr;
    QFrame* m_Panel_ProxyManual = nullptr;
    QCheckBox* m_cxCheckBox_ProxyUse_Manual = nullptr;
    QLineEdit* m_cxTextEdit_ProxyName_Manual = nullptr;
    QLineEdit* m_cxTextEdit_ProxyPort_Manual = nullptr;
    QComboBox* m_cxComboBox_UpdateType = nullptr;
    QPushButton* m_cxButton_Ok = nullptr;
    GridStyle* cxStyle_Panel_Enabled = nullptr;
    GridStyle* cxStyle_Panel_Disabled = nullptr;
};

