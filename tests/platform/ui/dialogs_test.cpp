#include <gtest/gtest.h>

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Dialogs;

namespace {
class Shown : public QDialog {
public:
    Shown()
    {
        setObjectName("dlgTest");
        setWindowTitle("Окно");
        auto* ok = new QPushButton("OK", this);
        ok->setObjectName("btnOk");
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        new QVBoxLayout(this);
        layout()->addWidget(ok);
    }
    int shows = 0;
protected:
    void showEvent(QShowEvent* e) override { ++shows; QDialog::showEvent(e); }
};
} // namespace

TEST(Dialogs, MessagesAreRecordedAndAnswered)
{
    ClearRecorded();
    ScriptedAnswers answers;
    answers.Push(QMessageBox::No);
    EXPECT_FALSE(AskYesNo("Удалить?", "Внимание"));
    ShowMessage("Приложение Shelfora уже запущено!");
    ShowError("Ошибка");
    ShowException("Из-за ошибки приложению Shelfora запуститься не удалось!");
    ASSERT_EQ(Recorded().size(), 4u);
    EXPECT_EQ(Recorded()[0].caption, "Внимание");
    EXPECT_EQ(Recorded()[0].icon, Icon::Question);
    EXPECT_EQ(Recorded()[0].result, int(QMessageBox::No));
    EXPECT_EQ(Recorded()[1].caption, "Shelfora");
    EXPECT_EQ(Recorded()[1].icon, Icon::None);
    EXPECT_EQ(Recorded()[1].text, "Приложение Shelfora уже запущено!");
    EXPECT_EQ(Recorded()[1].result, int(QMessageBox::Ok)); // empty queue answers Ok
    EXPECT_EQ(Recorded()[2].icon, Icon::Error);
    EXPECT_EQ(Recorded()[3].icon, Icon::Error);
    EXPECT_EQ(Recorded()[3].caption, "Shelfora");
    EXPECT_EQ(answers.Asked(), 4);
}

TEST(Dialogs, HandlerIsRestoredAfterScript)
{
    EXPECT_FALSE(HasHandler());
    {
        ScriptedAnswers a;
        EXPECT_TRUE(HasHandler());
    }
    EXPECT_FALSE(HasHandler());
}

TEST(Dialogs, RealWindowsLeaveNoRecord)
{
    // No handler: the real box and window run their own loop; a timer closes whatever is modal.
    ASSERT_FALSE(HasHandler());
    ClearRecorded();
    QTimer closer;
    int closed = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            w->done(QDialog::Accepted);
            ++closed;
        }
    });
    closer.start(20);
    ShowMessage("Приложение Shelfora уже запущено!");
    ShowError("Ошибка");
    AskYesNo("Удалить?");
    Shown dlg;
    EXPECT_EQ(ExecModal(&dlg), int(QDialog::Accepted));
    EXPECT_EQ(closed, 4);
    EXPECT_TRUE(Recorded().empty());
}

// A box with a short message is wide enough for its title beside a title bar's icon and
// buttons (about four bar heights each side): a bare "Ok" box was 102 px wide.
TEST(Dialogs, AShortMessageLeavesRoomForItsTitle)
{
    ASSERT_FALSE(HasHandler());
    QTimer closer;
    int width = 0, room = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            room = box->fontMetrics().horizontalAdvance(box->windowTitle())
                   + 6 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(20);
    ShowMessage("Ok");
    EXPECT_GT(room, 0);
    EXPECT_GE(width, room);
}

TEST(Dialogs, ModalWindowIsShownDrivenAndClosed)
{
    ClearRecorded();
    Shown dlg;
    ScriptedAnswers answers;
    answers.PushAction([](DialogRequest& req) {
        EXPECT_EQ(req.kind, Kind::Modal);
        EXPECT_TRUE(req.dialog->isVisible());
        req.dialog->findChild<QPushButton*>("btnOk")->click();
        return kDialogResult;
    });
    EXPECT_EQ(ExecModal(&dlg), int(QDialog::Accepted));
    EXPECT_EQ(dlg.shows, 1);
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(Recorded()[0].dialogName, "dlgTest");
    EXPECT_EQ(Recorded()[0].caption, "Окно");
    EXPECT_EQ(Recorded()[0].result, int(QDialog::Accepted));
    EXPECT_EQ(Recorded()[0].dialog, nullptr);

    // A plain answer closes the window with that result; an empty queue rejects.
    int finished = -1;
    QObject::connect(&dlg, &QDialog::finished, [&](int r) { finished = r; });
    answers.Push(7);
    EXPECT_EQ(ExecModal(&dlg), 7);
    EXPECT_EQ(finished, 7);
    EXPECT_EQ(dlg.result(), 7);
    EXPECT_EQ(ExecModal(&dlg), int(QDialog::Rejected));
    EXPECT_FALSE(dlg.isVisible());
}

TEST(Dialogs, FileDialogsThroughTheSeam)
{
    ClearRecorded();
    ScriptedAnswers answers;
    answers.PushFile("/tmp/x.csv").PushFile("");
    EXPECT_EQ(GetOpenFileName(nullptr, "Открыть", "/tmp", "CSV (*.csv)"), "/tmp/x.csv");
    EXPECT_EQ(GetSaveFileName(nullptr, "Сохранить"), "");
    EXPECT_EQ(GetExistingDirectory(nullptr, "Папка"), ""); // empty queue = cancel
    ASSERT_EQ(Recorded().size(), 3u);
    EXPECT_EQ(Recorded()[0].kind, Kind::OpenFile);
    EXPECT_EQ(Recorded()[0].filter, "CSV (*.csv)");
    EXPECT_EQ(Recorded()[0].fileResult, "/tmp/x.csv");
    EXPECT_EQ(Recorded()[2].kind, Kind::Directory);
}

TEST(Dialogs, AnAnswerLeftUnusedOrAskedAgainstItsIntentIsReported)
{
    struct Fault { int line; QString what; };
    std::vector<Fault> faults;
    const ScriptFault before = SetScriptFaultReporter([&](const char* file, int line, const QString& what) {
        EXPECT_TRUE(QString::fromUtf8(file).endsWith("dialogs_test.cpp")) << file;
        faults.push_back({line, what});
    });
    int unusedLine = 0, notAskedLine = 0;
    {
        ScriptedAnswers answers;
        answers.Push(QMessageBox::Yes);
        answers.PushAction([](DialogRequest&) { return 0; }); unusedLine = __LINE__;
        EXPECT_TRUE(AskYesNo("Удалить?"));
    }
    {
        // Not asked and spare answers may stay; a not-asked one that is asked is reported.
        ScriptedAnswers answers;
        answers.PushSpare(QDialog::Rejected, 3);
        ShowMessage("Готово");
    }
    {
        ScriptedAnswers answers;
        answers.PushNotAsked(QMessageBox::No); notAskedLine = __LINE__;
        EXPECT_FALSE(AskYesNo("Удалить книгу?"));
    }
    {
        ScriptedAnswers answers;
        answers.PushNotAsked(QMessageBox::No);
    }
    SetScriptFaultReporter(before);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].line, unusedLine);
    EXPECT_EQ(faults[1].line, notAskedLine);
    EXPECT_TRUE(faults[1].what.contains("Удалить книгу?")) << faults[1].what.toStdString();
}

TEST(Dialogs, FilterPairsBecomeQtFilters)
{
    EXPECT_EQ(FilterFromPairs("(*.jpg)|*.jpg|(*.bmp)|*.bmp|(*.*)|*.*"), "(*.jpg);;(*.bmp);;(*.*)");
    EXPECT_EQ(FilterFromPairs("Текст|*.txt;*.csv|Все|*.*"), "Текст (*.txt *.csv);;Все (*.*)");
    EXPECT_EQ(FilterFromPairs(""), "");
}
