// What the card's editors let in: numbers only in number rows, dates through a mask, a read-only
// list that cannot be changed, Tab to the next row, and one right click reported once.
#include "platform/core/Clock.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/VerticalGrid.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
using Kind = EditRepositoryItem::Kind;

void Key(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const QString& text)
{
    for (QChar ch : text)
        Key(w, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : 0, QString(ch));
}

struct Editors : ::testing::Test
{
    EditRepository repo;
    QWidget parent;
    QVariant last;
    int changes = 0;
    QWidget* Make(Kind k, EditRepositoryItem** itemOut = nullptr)
    {
        EditRepositoryItem* item = repo.CreateItem(k, "item" + QString::number(repo.Items().size()));
        if (itemOut)
            *itemOut = item;
        QWidget* e = item->CreateEditor(&parent, [this](const QVariant& v) {
            last = v;
            ++changes;
        });
        e->show();
        return e;
    }
};

TEST_F(Editors, NumberRowsTakeOnlyNumbers)
{
    struct Case { Kind kind; const char* typed; const char* value; const char* shownAfter; };
    const std::vector<Case> cases = {
        {Kind::SpinInteger, "-", "12", "12"},     // a lone sign is no number: the value stays
        {Kind::SpinInteger, "-5", "-5", "-5"},
        {Kind::SpinInteger, "1x9", "19", "19"},   // letters do not go in at all
        {Kind::SpinFloat, ".", "12", "12.00"},
        {Kind::SpinFloat, "-.", "12", "12.00"},
        {Kind::SpinFloat, "3,5", "3.5", "3,5"},
        {Kind::SpinFloat, ".5", ".5", ".5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EditRepositoryItem* item = nullptr;
        QWidget* e = Make(c.kind, &item);
        item->SetEditorValue(e, "12");
        QLineEdit* le = e->findChild<QLineEdit*>();
        ASSERT_TRUE(le);
        le->selectAll();
        Type(le, c.typed);
        EXPECT_EQ(EditRepositoryItem::EditorValue(e).toString(), c.value);
        emit static_cast<QAbstractSpinBox*>(e)->editingFinished();
        EXPECT_EQ(le->text(), c.shownAfter);
    }
}

TEST_F(Editors, DateRowsGoThroughAMask)
{
    Clock::SetFixed(QDateTime(QDate(2026, 12, 15), QTime(20, 0)));
    EditRepositoryItem* item = nullptr;
    QWidget* e = Make(Kind::DateTime, &item);
    auto* text = e->findChild<QLineEdit*>("DateText");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->inputMask().isEmpty());
    item->SetEditorValue(e, "01.03.2024 9:05:00");
    EXPECT_EQ(text->text(), "01.03.2024 09:05:00");
    EXPECT_EQ(EditRepositoryItem::EditorValue(e).toString(), "01.03.2024 9:05:00"); // shown, not changed

    // Words do not go in; a digit opens the calendar, and what is typed on goes to the text.
    item->SetEditorValue(e, QVariant());
    Type(text, "завтра");
    EXPECT_EQ(changes, 0);
    QWidget* popup = e->findChild<QWidget*>("DatePopup");
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->isVisible());
    Type(text, "2");
    EXPECT_TRUE(popup->isVisible());
    QWidget* calendar = e->findChild<QWidget*>("Calendar");
    Type(calendar, "0122025");
    EXPECT_EQ(text->text().left(10), "20.12.2025");
    // A date without its time is midnight, stored as the date alone.
    EXPECT_EQ(last.toString(), "20.12.2025");
    Type(calendar, "1430");
    EXPECT_EQ(last.toString(), "20.12.2025 14:30:00");
    popup->hide();

    // Half a date is no value; it stays in the box when the editor is left, and taking what the
    // box shows refuses it instead of falling back to the value before.
    item->SetEditorValue(e, "01.03.2024");
    EXPECT_TRUE(EditRepositoryItem::TakeShownValue(e)); // nothing typed: the value stands
    text->setText("31.02.2024 00:00:00");
    emit text->textEdited(text->text());
    EXPECT_EQ(EditRepositoryItem::EditorValue(e).toString(), "01.03.2024");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(text, &out);
    EXPECT_EQ(text->text(), "31.02.2024 00:00:00");
    EXPECT_FALSE(EditRepositoryItem::TakeShownValue(e));
    EXPECT_EQ(EditRepositoryItem::ShownText(e), "31.02.2024 00:00:00");
    EXPECT_EQ(EditRepositoryItem::EditorValue(e).toString(), "01.03.2024");
    text->setText("29.02.2024 07:05:00");
    emit text->textEdited(text->text());
    EXPECT_TRUE(EditRepositoryItem::TakeShownValue(e));
    EXPECT_EQ(EditRepositoryItem::EditorValue(e).toString(), "29.02.2024 7:05:00");

    // Emptied: the value is empty.
    text->setText(QString());
    emit text->textEdited(text->text());
    EXPECT_EQ(EditRepositoryItem::EditorValue(e).toString(), "");
    Clock::SetFixed(QDateTime());
}

TEST_F(Editors, ReadOnlyListShowsItsValueAndNothingElse)
{
    EditRepositoryItem* item = nullptr;
    auto* combo = static_cast<QComboBox*>(Make(Kind::ComboReadOnly, &item));
    item->ReadOnly = true;
    item->SetEditorValue(combo, "Иванов");
    item->SetEditorValue(combo, "Петров");
    item->SetEditorValue(combo, "Сидоров");
    EXPECT_EQ(combo->currentText(), "Сидоров");
    EXPECT_EQ(combo->count(), 1); // the names shown before are not offered
    combo->showPopup();
    EXPECT_FALSE(combo->view()->isVisible());
    Key(combo, Qt::Key_Up);
    Key(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "Сидоров");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(EditRepositoryItem::EditorValue(combo).toString(), "Сидоров");
}

struct Grid : ::testing::Test
{
    EditRepository repo;
    VerticalGrid grid{"g"};
    std::vector<std::pair<VerticalGridRow*, Qt::MouseButton>> ups;
    void SetUp() override
    {
        int tag = 0;
        for (auto [f, kind] : std::vector<std::pair<const char*, Kind>>{
                 {"name", Kind::Memo}, {"year", Kind::SpinInteger}, {"date", Kind::DateTime}, {"note", Kind::Memo}}) {
            VerticalGridRow* r = grid.AddRow(QStringLiteral("g") + f);
            r->SetTag(tag++);
            r->SetEditItem(repo.CreateItem(kind, f));
        }
        QObject::connect(&grid, &VerticalGrid::rowMouseUp,
                         [this](VerticalGridRow* r, Qt::MouseButton b) { ups.emplace_back(r, b); });
        grid.resize(500, 400);
        grid.show();
        grid.activateWindow();
        QApplication::processEvents();
    }
};

TEST_F(Grid, TabMovesToTheNextRow)
{
    VerticalGridRow* name = grid.Row(0);
    grid.SetFocusedRow(name);
    auto* memo = qobject_cast<QTextEdit*>(name->Editor());
    ASSERT_TRUE(memo);
    name->SetValue("Книга");
    Key(memo, Qt::Key_Tab, "\t");
    EXPECT_EQ(name->Value().toString(), "Книга");
    EXPECT_EQ(memo->toPlainText(), "Книга");
    EXPECT_EQ(grid.FocusedRow(), grid.Row(1));
    // On through a spin row and a date row, then back with Shift+Tab.
    QWidget* f = QApplication::focusWidget();
    ASSERT_TRUE(f);
    Key(f, Qt::Key_Tab, "\t");
    EXPECT_EQ(grid.FocusedRow(), grid.Row(2));
    Key(QApplication::focusWidget(), Qt::Key_Tab, "\t");
    EXPECT_EQ(grid.FocusedRow(), grid.Row(3));
    Key(QApplication::focusWidget(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(grid.FocusedRow(), grid.Row(2));
}

TEST_F(Grid, OneRightClickOnAValueIsReportedOnce)
{
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        VerticalGridRow* r = grid.Row(i);
        QWidget* target = r->Editor();
        if (auto* te = qobject_cast<QTextEdit*>(target))
            target = te->viewport();
        else if (QLineEdit* le = target->findChild<QLineEdit*>())
            target = le;
        ups.clear();
        const QPointF p(4, 4);
        QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].first, r);
        EXPECT_EQ(ups[0].second, Qt::RightButton);
    }
    // A click on the header is one report too.
    ups.clear();
    QWidget* h = grid.Row(3)->Header();
    const QPointF p(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, p, h->mapToGlobal(p), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(h, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, h->mapToGlobal(p), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h, &release);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].first, grid.Row(3));
}

} // namespace
