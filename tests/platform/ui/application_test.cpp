// What an event handler lets escape is shown in the error box and the run goes on.
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/core/Errors.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Dialogs;

TEST(Application, AThrowingHandlerIsShownAndTheLoopGoesOn)
{
    ASSERT_NE(dynamic_cast<Application*>(QCoreApplication::instance()), nullptr);
    ClearRecorded();
    ScriptedAnswers answers;

    QPushButton button(QStringLiteral("Удалить"));
    button.setObjectName(QStringLiteral("btnThrow"));
    QObject::connect(&button, &QPushButton::clicked, [] { throw EFileError(QStringLiteral("Нет доступа к файлу")); });
    button.resize(100, 30);
    button.show();
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    QCoreApplication::sendEvent(&button, &release);

    bool later = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("timer failed"); });
    QTimer::singleShot(0, [] { throw 42; });
    QTimer::singleShot(1, [&] { later = true; });
    for (int i = 0; i < 50 && !later; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_TRUE(later);  // the events after the failures were still delivered
    ASSERT_EQ(Recorded().size(), 3u);
    EXPECT_EQ(Recorded()[0].text, QStringLiteral("Нет доступа к файлу"));
    EXPECT_EQ(Recorded()[0].icon, Icon::Error);
    EXPECT_EQ(Recorded()[1].text, QStringLiteral("timer failed"));
    EXPECT_EQ(Recorded()[2].text, QString());
    EXPECT_EQ(Recorded()[2].caption, AppCaption());
}
