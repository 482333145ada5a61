#include "shell/Unit_frmUpdateProcess.h"

#include "platform/core/HttpClient.h"
#include "shell/ProgramProcess.h"
#include "platform/core/Shell.h"
#include "platform/ui/WindowHints.h"
#include "shell/Unit_thAppUpdate.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <mutex>
#include <thread>

TfrmUpdateProcess* frmUpdateProcess = nullptr;

TfrmUpdateProcess::TfrmUpdateProcess(QWidget* owner) : QDialog(owner), IdHTTP1(std::make_unique<HttpClient>())
{
    setObjectName("frmUpdateProcess");
    setWindowTitle(QStringLiteral("Обновление"));
    // Fixed frame with minimise and maximise buttons and no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(508, 97);

    m_cxLabel = new QLabel(this);
    m_cxLabel->setObjectName("m_cxLabel");
    m_cxLabel->setGeometry(9, 8, 490, 17);
    m_cxProgressBar = new QProgressBar(this);
    m_cxProgressBar->setObjectName("m_cxProgressBar");
    m_cxProgressBar->setGeometry(9, 30, 490, 20);
    m_cxProgressBar->setTextVisible(false);
    m_cxButton = new QPushButton(this);
    m_cxButton->setObjectName("m_cxButton");
    m_cxButton->setGeometry(177, 62, 153, 25);
    m_cxButton->setDefault(true);
    connect(m_cxButton, &QPushButton::clicked, this, [this] { m_cxButtonClick(); });

    IdHTTP1->SetAccept(QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    IdHTTP1->SetUserAgent(QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    IdHTTP1->SetHandleRedirects(false);
    // Downloaded archives are code: https only, certificates checked.
    IdHTTP1->SetHttpsOnly(true);
    IdHTTP1->SetCancelFlag(&m_bDisconnect);

    // Shown without a modal loop while it downloads: centred on the main window all the same.
    WindowHints::CentreWhenShown(this);

    // Closing the main window ends a download in progress.
    if (owner)
        owner->installEventFilter(this);
}

TfrmUpdateProcess::~TfrmUpdateProcess()
{
    if (frmUpdateProcess == this)
        frmUpdateProcess = nullptr;
}

int TfrmUpdateProcess::GetContentLength(const QString& headers)
{
    static const QString kName = QStringLiteral("Content-Length:");
    const int a = int(headers.indexOf(kName));
    if (a < 0)
        return -1;
    const int from = a + int(kName.size());
    const int b = int(headers.indexOf(QLatin1Char('\r'), from));
    if (b < 0)
        return -1;
    bool ok = false;
    const int n = headers.mid(from, b - from).trimmed().toInt(&ok);
    return ok ? n : -1;
}

bool TfrmUpdateProcess::Download(const QString& url, QByteArray& out)
{
    // The request runs on a thread of its own while this one keeps serving the windows, from
    // the first moment (a server that never answers included); the progress events come here
    // through a short timer.
    m_bWorkBegun = false;
    m_bDisconnect.store(false);
    std::mutex lock;
    qint64 received = -1;
    QByteArray headers;
    IdHTTP1->SetProgress([&](qint64 now, qint64) {
        std::lock_guard<std::mutex> g(lock);
        if (received < 0)
            headers = IdHTTP1->RawHeaders();
        received = now;
    });
    std::atomic<bool> done{false};
    bool ok = false;
    QByteArray bytes;
    std::thread request([&] {
        ok = IdHTTP1->GetBytes(url, bytes);
        done.store(true);
    });
    QEventLoop loop;
    QTimer tick;
    auto poll = [&] {
        qint64 now = -1;
        {
            std::lock_guard<std::mutex> g(lock);
            now = received;
            if (now >= 0 && !m_bWorkBegun)
                m_rawHeaders = headers;
        }
        if (now >= 0) {
            if (!m_bWorkBegun) {
                m_bWorkBegun = true;
                IdHTTP1WorkBegin();
            }
            IdHTTP1Work(now);
        } else if (m_iTag == 1 || m_bClosing) {
            m_bDisconnect.store(true);
        }
        if (done.load())
            loop.quit();
    };
    connect(&tick, &QTimer::timeout, &loop, poll);
    tick.start(20);
    loop.exec();
    request.join();
    IdHTTP1->SetProgress(nullptr);
    if (ok && !m_bWorkBegun) {
        m_rawHeaders = IdHTTP1->RawHeaders();
        IdHTTP1WorkBegin();
    }
    if (ok)
        out = bytes;
    return ok;
}

void TfrmUpdateProcess::IdHTTP1WorkBegin()
{
    m_cxProgressBar->setMaximum(GetContentLength(QString::fromLatin1(m_rawHeaders)));
}

void TfrmUpdateProcess::IdHTTP1Work(qint64 received)
{
    if (m_iTag == 1 || m_bClosing) {
        m_bDisconnect.store(true);
        return;
    }
    m_cxProgressBar->setValue(int(qMin<qint64>(received, INT_MAX)));
}

void TfrmUpdateProcess::Reset()
{
    m_iTag = 0;
    m_bClosing = false;
    m_bDisconnect.store(false);
}

void TfrmUpdateProcess::AbortDownload()
{
    m_bClosing = true;
    m_bDisconnect.store(true);
}

void TfrmUpdateProcess::m_cxButtonClick()
{
    if (m_cxButton->text() == QStringLiteral("Отмена")) {
        m_iTag = 1;
    } else if (m_cxButton->text() == QStringLiteral("Перезапуск приложения")) {
        // The new copy may start only once this one no longer holds the lock.
        ReleaseUnicMutex();
        m_bClosing = true;
        done(QDialog::Accepted);
        QCoreApplication::quit();
        // The path the program was started from: the new file now stands there.
        Shell::StartProgram(OwnExecutablePath());
    }
}

void TfrmUpdateProcess::closeEvent(QCloseEvent* e)
{
    // No close box: only the restart closes the window.
    if (m_bClosing)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

bool TfrmUpdateProcess::eventFilter(QObject* o, QEvent* e)
{
    if (o == parent() && e->type() == QEvent::Close) {
        TThreadAppUpdate::RequestStopAll();
        AbortDownload();
    }
    return QDialog::eventFilter(o, e);
}

void TfrmUpdateProcess::SetStatusText(const QString& text)
{
    m_cxLabel->setText(text);
}

void TfrmUpdateProcess::SetButtonCaption(const QString& text)
{
    m_cxButton->setText(text);
    // 153 x 25 at the least, wider where the program's font needs it for the caption, centred.
    const QSize need = m_cxButton->sizeHint().expandedTo(QSize(153, 25)).boundedTo(QSize(width() - 18, 30));
    m_cxButton->setGeometry((width() - need.width()) / 2, 62, need.width(), need.height());
}

void TfrmUpdateProcess::SetProgress(int value)
{
    m_cxProgressBar->setValue(value < 0 ? m_cxProgressBar->maximum() : value);
}
