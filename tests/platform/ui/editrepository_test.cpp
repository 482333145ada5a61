#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "TestEnv.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
using Kind = EditRepositoryItem::Kind;

void Type(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

void Click(QWidget* w)
{
    const QPointF p(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QByteArray Jpeg()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return b;
}

TEST(EditRepository, DisplayTextByKind)
{
    EditRepository repo("cxEditRepository1");
    struct Case { Kind kind; QVariant value; QString text; };
    const std::vector<Case> cases = {
        {Kind::SpinFloat, 12.5, "12.50"},
        {Kind::SpinFloat, "3,1", "3.10"},
        {Kind::SpinFloat, "abc", "abc"},
        {Kind::SpinFloat, QVariant(), ""},
        {Kind::SpinInteger, 42, "42"},
        {Kind::Memo, "a\nb", "a b"},
        {Kind::CheckBox, "True", ""},
        {Kind::Picture, Jpeg(), ""},
        {Kind::DateTime, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "01.03.2024"},
        {Kind::HyperLink, "http://x", "http://x"},
    };
    for (const Case& c : cases) {
        EditRepositoryItem* item = repo.CreateItem(c.kind, "i");
        EXPECT_EQ(item->DisplayText(c.value), c.text) << int(c.kind);
    }
    EXPECT_TRUE(EditRepositoryItem::ValueIsTrue("True"));
    EXPECT_TRUE(EditRepositoryItem::ValueIsTrue(1));
    EXPECT_FALSE(EditRepositoryItem::ValueIsTrue(QVariant()));
    EXPECT_FALSE(EditRepositoryItem::ValueIsTrue("False"));
    EXPECT_EQ(EditRepositoryItem::QtFilter("(*.jpg)|*.jpg|(*.bmp)|*.bmp|(*.*)|*.*"),
              "(*.jpg) (*.jpg);;(*.bmp) (*.bmp);;(*.*) (*)");
}

TEST(EditRepository, EditorsKeepTheValueUntilTheUserChangesIt)
{
    EditRepository repo;
    QWidget parent;
    QVariant last;
    int changes = 0;
    auto hook = [&](const QVariant& v) { last = v; ++changes; };

    EditRepositoryItem* fl = repo.CreateItem(Kind::SpinFloat, "f");
    QWidget* spin = fl->CreateEditor(&parent, hook);
    fl->SetEditorValue(spin, "12.5");
    EXPECT_EQ(spin->findChild<QLineEdit*>()->text(), "12.50");
    EXPECT_EQ(EditRepositoryItem::EditorValue(spin).toString(), "12.5"); // no false change
    EXPECT_EQ(changes, 0);
    static_cast<QAbstractSpinBox*>(spin)->stepBy(1);
    EXPECT_EQ(last.toString(), "13.50");

    EditRepositoryItem* in = repo.CreateItem(Kind::SpinInteger, "i");
    QWidget* ispin = in->CreateEditor(&parent, hook);
    in->SetEditorValue(ispin, QVariant());
    EXPECT_EQ(ispin->findChild<QLineEdit*>()->text(), "");
    Type(ispin->findChild<QLineEdit*>(), "7x");
    EXPECT_EQ(EditRepositoryItem::EditorValue(ispin).toString(), "7");

    EditRepositoryItem* cb = repo.CreateItem(Kind::CheckBox, "c");
    QWidget* check = cb->CreateEditor(&parent, hook);
    cb->SetEditorValue(check, QVariant());
    EXPECT_FALSE(static_cast<QCheckBox*>(check)->isChecked());
    static_cast<QCheckBox*>(check)->click();
    EXPECT_EQ(last.toString(), "True");

    EditRepositoryItem* memo = repo.CreateItem(Kind::Memo, "m");
    memo->ReadOnly = true;
    memo->Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    QWidget* m = memo->CreateEditor(&parent, hook);
    memo->SetEditorValue(m, 17);
    EXPECT_EQ(static_cast<QTextEdit*>(m)->toPlainText(), "17");
    EXPECT_TRUE(static_cast<QTextEdit*>(m)->isReadOnly());
    EXPECT_EQ(EditRepositoryItem::EditorValue(m), QVariant(17));
}

TEST(EditRepository, ListComboIsFilledEachTimeItOpensAndSorted)
{
    EditRepository repo;
    EditRepositoryItem* item = repo.CreateItem(Kind::ComboList, "cxEditRepository1ComboBox_List");
    int opened = 0;
    item->OnInitPopup = [&](EditRepositoryItem*, QComboBox* c) {
        ++opened;
        c->clear();
        c->addItems({"Яблоко", "абрикос", "Груша"});
    };
    QWidget parent;
    QWidget* e = item->CreateEditor(&parent);
    auto* combo = static_cast<QComboBox*>(e);
    item->SetEditorValue(e, "своё");
    EditRepositoryItem::DropDown(e);
    combo->hidePopup();
    EditRepositoryItem::DropDown(e);
    combo->hidePopup();
    EXPECT_EQ(opened, 2);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "Яблоко");
    EXPECT_EQ(combo->currentText(), "своё"); // the typed text stays
    EXPECT_TRUE(combo->isEditable());

    EditRepositoryItem* ro = repo.CreateItem(Kind::ComboReadOnly, "ro");
    ro->Items = {"Иванов", "Петров"};
    QWidget* r = ro->CreateEditor(&parent);
    ro->SetEditorValue(r, "Сидоров");
    EXPECT_FALSE(static_cast<QComboBox*>(r)->isEditable());
    EXPECT_EQ(static_cast<QComboBox*>(r)->currentText(), "Сидоров");
}

TEST(EditRepository, HyperlinkClickGivesTheText)
{
    EditRepository repo;
    EditRepositoryItem* item = repo.CreateItem(Kind::HyperLink, "url");
    QStringList clicked;
    item->OnStartClick = [&](const QString& u) { clicked << u; };
    QWidget parent;
    QWidget* e = item->CreateEditor(&parent);
    EXPECT_EQ(static_cast<QLineEdit*>(e)->placeholderText(), "http://");
    item->SetEditorValue(e, "www.example.org/book");
    Click(e);
    EXPECT_EQ(clicked, QStringList{"www.example.org/book"});
}

TEST(EditRepository, DateEditorTakesTheCalendarPick)
{
    EditRepository repo;
    EditRepositoryItem* item = repo.CreateItem(Kind::DateTime, "d");
    QWidget parent;
    QVariant last;
    QWidget* e = item->CreateEditor(&parent, [&](const QVariant& v) { last = v; });
    item->SetEditorValue(e, "01.03.2024 10:15:00");
    EXPECT_EQ(e->findChild<QLineEdit*>("DateText")->text(), "01.03.2024 10:15:00");
    EditRepositoryItem::DropDown(e);
    auto* cal = e->findChild<QWidget*>("Calendar");
    ASSERT_TRUE(cal);
    QMetaObject::invokeMethod(cal, "clicked", Q_ARG(QDate, QDate(2024, 3, 5)));
    EXPECT_EQ(last.toString(), "05.03.2024 10:15:00");
}

TEST(EditRepository, PictureLoadSaveAndButton)
{
    EditRepository repo;
    EditRepositoryItem* item = repo.CreateItem(Kind::Picture, "cxEditRepository1ImageItem_MyCover");
    int buttonClicks = 0;
    item->AddButton(" Изменить ", [&](QWidget*) { ++buttonClicks; });
    QWidget parent;
    QVariant last;
    QWidget* e = item->CreateEditor(&parent, [&](const QVariant& v) { last = v; });
    auto* button = e->findChild<QPushButton*>("PictureButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), " Изменить ");
    button->click();
    EXPECT_EQ(buttonClicks, 1);

    const QByteArray jpeg = Jpeg();
    const QString in = TestEnv::WriteFile("cover.jpg", jpeg);
    const QString bad = TestEnv::WriteFile("bad.jpg", "not a picture");
    QMenu* menu = EditRepositoryItem::PictureMenu(e);
    ASSERT_TRUE(menu);
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushFile(bad);
        menu->findChild<QAction*>("PictureLoad")->trigger();
        EXPECT_FALSE(last.isValid()); // refused with a message
        answers.PushFile(in);
        menu->findChild<QAction*>("PictureLoad")->trigger();
    }
    EXPECT_EQ(last.toByteArray(), jpeg);
    const QString out = TestEnv::Home() + "saved.bmp";
    {
        Dialogs::ScriptedAnswers answers;
        answers.PushFile(out);
        menu->findChild<QAction*>("PictureSave")->trigger();
    }
    QImage back(out);
    EXPECT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(8, 6));
    menu->findChild<QAction*>("PictureClear")->trigger();
    EXPECT_TRUE(EditRepositoryItem::PictureBytes(last).isEmpty());
}

}
