#pragma once
// "Обновление": the download window of the program and parser updates. It has no close box and
// ignores Escape; its one button cancels a download ("Отмена") or restarts into the new version
// ("Перезапуск приложения").
#include <QByteArray>
#include <QDialog>

#include <atomic>
#include <memory>

class HttpClient;
class QLabel;
class QProgressBar;
class QPushButton;

class TfrmUpdateProcess : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUpdateProcess(QWidget* owner = nullptr);
    ~TfrmUpdateProcess() override;

    // The length the raw response headers announce; -1 when they give none.
    static int GetContentLength(const QString& headers);

    // Downloads url into bytes with IdHTTP1, driving the progress bar while the windows stay
    // served; false on any error (also after a cancel, which disconnects).
    bool Download(const QString& url, QByteArray& out);

    void IdHTTP1WorkBegin();
    void IdHTTP1Work(qint64 received);
    void m_cxButtonClick();
    // The button's Tag: 1 once a cancel was asked for.
    int Tag() const { return m_iTag; }
    void SetTag(int tag) { m_iTag = tag; }
    // A new update run: Tag 0, nothing asked to end.
    void Reset();
    // Ends a download in progress at its next progress event (the program is closing).
    void AbortDownload();
    // What the window says, the one button's caption, the progress (a negative value fills the bar).
    void SetStatusText(const QString& text);
    void SetButtonCaption(const QString& text);
    void SetProgress(int value);

    std::unique_ptr<HttpClient> IdHTTP1;

public slots:
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int m_iTag = 0;
    bool m_bWorkBegun = false;
    QByteArray m_rawHeaders;  // of the running download's answer
    bool m_bClosing = false;
    std::atomic<bool> m_bDisconnect{false};

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* m_cxLabel = nullptr;
    QProgressBar* m_cxProgressBar = nullptr;
    QPushButton* m_cxButton = nullptr;
};

extern TfrmUpdateProcess* frmUpdateProcess;
