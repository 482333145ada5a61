/*
 * Sends every message box, modal window and file dialog through one optional handler. Ask records
 * a copy of the request and lets the handler answer it; when no handler is set it returns
 * kRunReal, and the real Qt dialog runs instead. Finish then writes the final result into the
 * record. ExecModal shows the window without a nested loop when a handler is set, so its show
 * handlers run, and then closes it with the answer. ScriptedAnswers installs itself as the handler
 * for its lifetime and answers from a queue, reporting misused answers through the fault reporter
 * or qFatal.
 */
#include "platform/ui/Dialogs.h"

#include "platform/core/Errors.h"
#include "platform/ui/WindowHints.h"

#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QStyle>
#include <QPointer>

namespace Dialogs {

namespace {
// An empty g_handler means real dialogs; g_recorded only grows while a handler is set, and only
// ClearRecorded empties it.
Handler g_handler;
std::vector<DialogRequest> g_recorded;

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A short message makes a box narrower than its title bar needs: the window manager's icon
// and buttons then leave no room for the caption. The box is widened to hold both.
void KeepRoomForTitle(QMessageBox& box)
{
    // The spacer is the caption's width plus eight title-bar heights: a 100 px caption with a 20
    // px title bar gives 260 px. It sits in a new row across every column with height 0, so only
    // the width counts; a box whose layout is not a grid is left as it is.
    const int title = box.fontMetrics().horizontalAdvance(box.windowTitle())
                      + 8 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (auto* g = qobject_cast<QGridLayout*>(box.layout()))
        g->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), g->rowCount(), 0, 1,
                   g->columnCount());
}

// Records the request, asks the handler, stores the answer in the record.
// Returns kRunReal when no handler is installed; then nothing is recorded, so a long
// session of the real program keeps no trace of its windows.
int Ask(DialogRequest& req, size_t& slot)
{
    // An unused slot makes Finish and the write-back below do nothing when no record was made.
    slot = size_t(-1);
    if (!g_handler)
        return kRunReal;
    slot = g_recorded.size();
    // The record's copy drops the window pointer, which is valid only while the handler runs.
    DialogRequest copy = req;
    copy.dialog = nullptr;
    g_recorded.push_back(copy);
    Handler h = g_handler; // the handler may replace itself while running
    int r = h(req);
    // The handler may have cleared the records while running, so the slot is checked before it is
    // written.
    if (slot < g_recorded.size()) {
        g_recorded[slot].result = r;
        g_recorded[slot].fileResult = req.fileResult;
    }
    return r;
}

// Keeps the record in step with what the caller finally got.
void Finish(size_t slot, const DialogRequest& req, int r)
{
    if (slot < g_recorded.size()) {
        g_recorded[slot].result = r;
        g_recorded[slot].fileResult = req.fileResult;
    }
}

QString AskFile(Kind kind, QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                bool confirmOverwrite = true)
{
    DialogRequest req;
    req.kind = kind;
    req.caption = caption;
    req.text = dir;
    req.filter = filter;
    size_t slot = 0;
    int r = Ask(req, slot);
    // Any handler answer other than 0 and kRunReal counts as accepted and returns req.fileResult;
    // 0 returns an empty path.
    if (r != kRunReal)
        return r ? req.fileResult : QString();
    QString chosen;
    switch (kind) {
    case Kind::OpenFile: chosen = QFileDialog::getOpenFileName(parent, caption, dir, filter); break;
    case Kind::SaveFile:
        chosen = QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                              confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
        break;
    // Kind::Directory, and any other kind reaching here, opens a folder chooser that ignores the
    // filter.
    default: chosen = QFileDialog::getExistingDirectory(parent, caption, dir); break;
    }
    req.fileResult = chosen;
    // The record gets 0 for an empty (cancelled) path and 1 otherwise, the same codes a handler
    // returns.
    Finish(slot, req, chosen.isEmpty() ? 0 : 1);
    return chosen;
}
} // namespace

void SetHandler(Handler h) { g_handler = std::move(h); }
bool HasHandler() { return bool(g_handler); }
const std::vector<DialogRequest>& Recorded() { return g_recorded; }
void ClearRecorded() { g_recorded.clear(); }
QString AppCaption() { return QStringLiteral("Shelfora"); }

int MessageBox(QWidget* parent, const QString& caption, const QString& text, Icon icon,
               QMessageBox::StandardButtons buttons)
{
    DialogRequest req;
    req.kind = Kind::Message;
    req.caption = caption;
    req.text = text;
    req.icon = icon;
    req.buttons = buttons;
    size_t slot = 0;
    int r = Ask(req, slot);
    if (r != kRunReal)
        return r;
    QMessageBox box(ToQt(icon), caption, text, buttons, parent);
    KeepRoomForTitle(box);
    r = box.exec();
    Finish(slot, req, r);
    return r;
}

void ShowMessage(const QString& text) { MessageBox(nullptr, AppCaption(), text, Icon::None); }
void ShowInfo(const QString& text) { MessageBox(nullptr, AppCaption(), text, Icon::Information); }
void ShowWarning(const QString& text) { MessageBox(nullptr, AppCaption(), text, Icon::Warning); }
void ShowError(const QString& text) { MessageBox(nullptr, AppCaption(), text, Icon::Error); }
void ShowException(const QString& text) { MessageBox(nullptr, AppCaption(), text, Icon::Error); }

namespace {
QString MessageOf(const std::exception& e)
{
    // A platform error shows its own Message(); any other exception shows what() read as UTF-8.
    if (auto* pe = dynamic_cast<const EPlatformError*>(&e))
        return pe->Message();
    return QString::fromUtf8(e.what());
}
}

void ShowException(const std::exception& e)
{
    ShowException(MessageOf(e));
}


bool AskYesNo(const QString& text, const QString& caption)
{
    return MessageBox(nullptr, caption.isEmpty() ? AppCaption() : caption, text, Icon::Question,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int ExecModal(QDialog* dlg)
{
    if (!dlg)
        return QDialog::Rejected;
    DialogRequest req;
    req.kind = Kind::Modal;
    req.caption = dlg->windowTitle();
    req.dialog = dlg;
    req.dialogName = dlg->objectName();
    // Centred on its owner at every opening, the first one too (Qt's own centring guesses the
    // frame of a window that has never been on the screen).
    WindowHints::CentreWhenShown(dlg);
    // Without a handler Ask is never called, so a real modal run leaves no record.
    if (!g_handler)
        return dlg->exec();
    // Show without a nested loop so that the window's show handlers run as they would.
    QPointer<QDialog> guard(dlg);
    // Rejected is preset so that kDialogResult reads Rejected when the handler closed nothing that
    // sets a result.
    dlg->setResult(QDialog::Rejected);
    dlg->show();
    size_t slot = 0;
    int r = Ask(req, slot);
    // With the window gone, kRunReal and kDialogResult cannot be honoured and come back as
    // Rejected; the record keeps the handler's raw answer.
    if (!guard)
        return r == kDialogResult || r == kRunReal ? int(QDialog::Rejected) : r;
    if (r == kRunReal) {
        // The window is hidden first so that exec shows it afresh as a modal window.
        dlg->hide();
        r = dlg->exec();
    } else if (r == kDialogResult) {
        // The result comes from the window's own buttons, and the window is closed only if it is
        // still open.
        r = dlg->result();
        if (dlg->isVisible())
            dlg->done(r);
    } else if (dlg->isVisible()) {
        dlg->done(r);
    } else {
        // A window the handler already hid is not closed again; only its result is set.
        dlg->setResult(r);
    }
    Finish(slot, req, r);
    return r;
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return AskFile(Kind::OpenFile, parent, caption, dir, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return AskFile(Kind::SaveFile, parent, caption, dir, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite)
{
    return AskFile(Kind::SaveFile, parent, caption, dir, filter, confirmOverwrite);
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return AskFile(Kind::Directory, parent, caption, dir, QString());
}

QString FilterFromPairs(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken two at a time and a trailing odd part is dropped. For example,
    // "Text|*.txt;*.log" becomes "Text (*.txt *.log)", while "Pictures (*.jpg)|*.jpg" stays as
    // written because the description already holds the pattern.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        const QString pattern = parts[i + 1].trimmed();
        QString patterns = pattern;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (desc.contains(QLatin1Char('(')) && desc.contains(pattern))
            out << desc; // the description already shows the pattern
        else
            out << (desc.isEmpty() ? patterns : desc + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

// ---- ScriptedAnswers ----

namespace {
ScriptFault g_fault;

// An installed reporter gets the push site and returns to the caller; without one, qFatal stops
// the process.
void Fault(const ScriptedAnswers::Here& where, const QString& what)
{
    if (g_fault) {
        g_fault(where.file, int(where.line), what);
        return;
    }
    qFatal("%s:%u: %s", where.file, where.line, qPrintable(what));
}

QString Describe(const DialogRequest& req)
{
    if (req.kind == Kind::Modal)
        return req.dialogName + QStringLiteral(" \"") + req.caption + QLatin1Char('"');
    return req.caption + QStringLiteral(": ") + req.text;
}
} // namespace

ScriptFault SetScriptFaultReporter(ScriptFault f)
{
    // The swap leaves the old reporter in f, which is then returned.
    std::swap(g_fault, f);
    return f;
}

// The handler in place before construction is kept and put back by the destructor.
ScriptedAnswers::ScriptedAnswers() : m_previous(g_handler)
{
    SetHandler([this](DialogRequest& req) { return Answer_(req); });
}

ScriptedAnswers::~ScriptedAnswers()
{
    // The previous handler is restored first. Each Required answer still queued then faults, while
    // leftover NotAsked and Spare answers pass.
    SetHandler(m_previous);
    for (const Answer& a : m_queue)
        if (a.use == Use::Required)
            Fault(a.where, QStringLiteral("this answer was never asked for: the window it was meant for did not open"));
}

ScriptedAnswers& ScriptedAnswers::Push(int result, Here where)
{
    Answer a;
    a.result = result;
    a.where = where;
    m_queue.push_back(a);
    return *this;
}

ScriptedAnswers& ScriptedAnswers::PushFile(const QString& path, Here where)
{
    Answer a;
    // An empty path means cancel (0); any other path means accepted (1).
    a.result = path.isEmpty() ? 0 : 1;
    a.file = path;
    a.where = where;
    m_queue.push_back(a);
    return *this;
}

ScriptedAnswers& ScriptedAnswers::PushAction(std::function<int(DialogRequest&)> action, Here where)
{
    Answer a;
    a.action = std::move(action);
    a.where = where;
    m_queue.push_back(a);
    return *this;
}

ScriptedAnswers& ScriptedAnswers::PushNotAsked(int result, Here where)
{
    Answer a;
    a.result = result;
    a.use = Use::NotAsked;
    a.where = where;
    m_queue.push_back(a);
    return *this;
}

ScriptedAnswers& ScriptedAnswers::PushSpare(int result, int count, Here where)
{
    Answer a;
    a.result = result;
    a.use = Use::Spare;
    a.where = where;
    // The same answer is pushed count times, and a count of zero or less pushes none.
    for (int i = 0; i < count; ++i)
        m_queue.push_back(a);
    return *this;
}

int ScriptedAnswers::Answer_(DialogRequest& req)
{
    // Every request is counted, whether it is answered from the queue or by a default.
    ++m_asked;
    if (m_queue.empty()) {
        switch (req.kind) {
        case Kind::Message:
            // With an empty queue, Ok wins, then Yes, then the lowest set button bit. For
            // Save|Discard that gives Save (0x800) before Discard (0x800000); with no buttons at
            // all the answer is Ok.
            if (req.buttons & QMessageBox::Ok)
                return QMessageBox::Ok;
            if (req.buttons & QMessageBox::Yes)
                return QMessageBox::Yes;
            for (unsigned bit = 1; bit; bit <<= 1)
                if (unsigned(req.buttons.toInt()) & bit)
                    return int(bit);
            return QMessageBox::Ok;
        case Kind::Modal:
            return QDialog::Rejected;
        default:
            req.fileResult.clear();
            return 0;
        }
    }
    Answer a = m_queue.front();
    m_queue.pop_front();
    // A NotAsked answer reports the fault but, if the reporter returns, still answers with its
    // result so nothing blocks.
    if (a.use == Use::NotAsked)
        Fault(a.where, QStringLiteral("a window that must not open was asked: ") + Describe(req));
    // An action gets the live request, may fill fileResult itself, and its return value is the
    // answer.
    if (a.action)
        return a.action(req);
    // The queued path is copied only for file dialogs, so an answer from Push gives a file dialog
    // an empty path.
    if (req.kind == Kind::OpenFile || req.kind == Kind::SaveFile || req.kind == Kind::Directory)
        req.fileResult = a.file;
    return a.result;
}

} // namespace Dialogs
