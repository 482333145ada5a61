#pragma once
// One door for every message box, modal window and file dialog of the program,
// so that tests can answer them headless and see what was asked.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <deque>
#include <exception>

class QWidget;
class QDialog;

namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };

enum class Kind { Message, Modal, OpenFile, SaveFile, Directory };

// A handler returns this to let the real dialog run.
constexpr int kRunReal = -0x7ffff;
// For modal windows: the handler drove the window's own buttons; use the result they set.
constexpr int kDialogResult = -0x7fffe;

struct DialogRequest {
    Kind kind = Kind::Message;
    QString caption;
    QString text;            // message text; for file dialogs the start folder/file
    Icon icon = Icon::None;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QDialog* dialog = nullptr; // the window for Kind::Modal (valid only inside the handler)
    QString dialogName;        // objectName of that window (kept in the record)
    QString filter;            // file dialogs
    int result = 0;            // filled in after the request is answered
    QString fileResult;        // file dialogs: the chosen path ("" = cancelled)
};

// Returns the result of the request: a QMessageBox::StandardButton for messages,
// a QDialog::DialogCode (or done() value) for modal windows, for file dialogs
// 1 = accepted (put the path into req.fileResult), 0 = cancelled; or kRunReal.
using Handler = std::function<int(DialogRequest& req)>;

void SetHandler(Handler h);       // empty function = no handler (real dialogs)
bool HasHandler();

const std::vector<DialogRequest>& Recorded();
void ClearRecorded();

QString AppCaption(); // "Shelfora"

int MessageBox(QWidget* parent, const QString& caption, const QString& text,
               Icon icon = Icon::Information,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// Plain box with the application name as caption.
void ShowMessage(const QString& text);
void ShowInfo(const QString& text);
void ShowWarning(const QString& text);
void ShowError(const QString& text);
// The application's standard error box (unhandled errors).
void ShowException(const QString& text);
// The message of a thrown error: the platform error's own text, else what() read as UTF-8.
void ShowException(const std::exception& e);
// Yes/No question; returns true for Yes.
bool AskYesNo(const QString& text, const QString& caption = QString());

// Every modal window of the program runs through this instead of exec().
// With a handler installed the window is shown without a nested loop (so its show
// handlers run), the handler answers or drives it, and the window is then closed with
// done(result) if it is still open.
int ExecModal(QDialog* dlg);

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());
// confirmOverwrite false: an existing file is chosen without a question.
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite);
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = QString());
// "Pictures (*.jpg)|*.jpg|All|*.*" (description|pattern pairs) -> Qt's "Pictures (*.jpg);;All (*.*)".
QString FilterFromPairs(const QString& pairs);

// Told when a script's answer goes wrong (an answer left unused, a window that must not
// open was asked), with where that answer was pushed. The test main installs one that fails
// the running test; without one the process stops.
using ScriptFault = std::function<void(const char* file, int line, const QString& what)>;
ScriptFault SetScriptFaultReporter(ScriptFault f); // returns the one it replaces

// Test helper: answers requests in order from a queue and installs itself as the
// handler for its lifetime (restoring the previous one afterwards). An empty queue
// answers messages with the first button offered (Ok/Yes), modal windows with
// Rejected and file dialogs with cancel, so nothing blocks. An answer pushed with
// Push, PushFile or PushAction must be used before the script ends, else the test fails.
class ScriptedAnswers {
public:
    enum class Use { Required, NotAsked, Spare };
    // Where an answer was pushed: the caller's file and line, taken by the default argument
    // (clang 14 with libstdc++ has no std::source_location).
    struct Here {
        Here(const char* f = __builtin_FILE(), unsigned l = __builtin_LINE()) : file(f), line(l) {}
        const char* file;
        unsigned line;
    };
    struct Answer {
        int result = 0;
        QString file;                                 // for file dialogs
        std::function<int(DialogRequest&)> action;    // drive the request instead
        Use use = Use::Required;
        Here where;
    };
    ScriptedAnswers();
    ~ScriptedAnswers();
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    ScriptedAnswers& Push(int result, Here where = Here());              // button / dialog code
    ScriptedAnswers& PushFile(const QString& path, Here where = Here()); // chosen path ("" = cancel)
    ScriptedAnswers& PushAction(std::function<int(DialogRequest&)> action, Here where = Here());
    // Ready for a window that must not open: being asked fails the test (the result still
    // answers, so nothing blocks); staying unused is the point.
    ScriptedAnswers& PushNotAsked(int result, Here where = Here());
    // count answers for whatever may come; none of them has to be used.
    ScriptedAnswers& PushSpare(int result, int count = 1, Here where = Here());
    int Pending() const { return int(m_queue.size()); }
    int Asked() const { return m_asked; }

private:
    int Answer_(DialogRequest& req);
    std::deque<Answer> m_queue;
    Handler m_previous;
    int m_asked = 0;
};

} // namespace Dialogs
