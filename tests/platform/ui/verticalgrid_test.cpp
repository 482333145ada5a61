/*
 * Tests VerticalGrid, a column of rows that each pair a header label with an editor made from an
 * EditRepository item. The Card fixture shows a grid of four rows with tags 0 to 3, captions,
 * editor kinds and header styles. The tests check lookup by name, tag and index, values
 * round-tripping through the editor and valueChanged, header width and style, hiding a row,
 * focused-row tracking, and that the mouse wheel leaves a spin box and a closed combo unchanged.
 */
#include "platform/ui/VerticalGrid.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
using Kind = EditRepositoryItem::Kind;

struct Card : ::testing::Test
{
    EditRepository repo;
    VerticalGrid grid{"m_cxVerticalGrid_RowEditor"};
    GridStyle headers{"cxStyle_Headers"}, required{"cxStyle_RequiredField"};
    void SetUp() override
    {
        headers.SetColor(QColor("#A6CAF0"));
        required.SetBold(true);
        required.SetTextColor(Qt::blue);
        const std::vector<std::tuple<const char*, const char*, Kind>> rows = {
            {"id", "Номер", Kind::Memo}, {"name", "Книга", Kind::Memo}, {"pages", "Страниц", Kind::SpinInteger},
            {"genre", "Жанр", Kind::ComboList}};
        int tag = 0;
        // Tags follow the row order, so the "name" row gets tag 1 and "pages" gets tag 2.
        for (auto [f, cap, kind] : rows) {
            VerticalGridRow* r = grid.AddRow(QStringLiteral("m_cxVerticalGrid_RowEditor") + f);
            r->SetTag(tag++);
            r->SetCaption(QString::fromUtf8(cap));
            r->SetEditItem(repo.CreateItem(kind, f));
            // Only the "name" row uses the bold, blue style; the others get the coloured header.
            r->SetHeaderStyle(QString(f) == "name" ? &required : &headers);
        }
        grid.resize(500, 400);
        // The grid is shown so that editor visibility and focus can be checked.
        grid.show();
    }
    void Wheel(QWidget* w)
    {
        const QPointF p(5, 5);
        // One notch upwards: 120 eighths of a degree on the y axis.
        QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(Card, RowsByNameTagValueAndHeaderStyle)
{
    ASSERT_EQ(grid.RowCount(), 4);
    VerticalGridRow* name = grid.RowByName("m_cxVerticalGrid_RowEditorname");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Tag(), 1);
    EXPECT_EQ(grid.RowByTag(2)->Caption(), "Страниц");
    name->SetValue("Мастер и Маргарита");
    EXPECT_EQ(name->Value().toString(), "Мастер и Маргарита");
    EXPECT_EQ(static_cast<QTextEdit*>(name->Editor())->toPlainText(), "Мастер и Маргарита");
    EXPECT_TRUE(name->Header()->font().bold());
    EXPECT_EQ(name->Header()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(grid.Row(0)->Header()->palette().color(QPalette::Window), QColor("#A6CAF0"));

    int changed = 0;
    QObject::connect(&grid, &VerticalGrid::valueChanged, [&] { ++changed; });
    static_cast<QTextEdit*>(name->Editor())->setPlainText("Белая гвардия");
    // A single edit in the editor emits exactly one valueChanged, and the row's value follows it.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(name->Value().toString(), "Белая гвардия");

    grid.SetRowHeaderWidth(160);
    EXPECT_EQ(name->Header()->width(), 160);
    grid.Row(3)->SetVisible(false);
    EXPECT_FALSE(grid.Row(3)->Editor()->isVisible());
}

TEST_F(Card, FocusedRowFollowsTheEditorFocus)
{
    grid.activateWindow();
    grid.SetFocusedRow(grid.Row(2));
    EXPECT_EQ(grid.FocusedRow(), grid.Row(2));
    grid.SetFocusedRow(grid.Row(1));
    EXPECT_EQ(grid.FocusedRow(), grid.Row(1));
    grid.CloseEditor();
    EXPECT_EQ(grid.FocusedRow(), grid.Row(1));
}

TEST_F(Card, WheelNeverChangesASpinValue)
{
    VerticalGridRow* pages = grid.Row(2);
    pages->SetValue("12");
    grid.activateWindow();
    grid.SetFocusedRow(pages);
    // A spin box edits through an inner QLineEdit, so the wheel goes there when one exists.
    QWidget* inner = pages->Editor()->findChild<QLineEdit*>();
    Wheel(inner ? inner : pages->Editor());
    EXPECT_EQ(pages->Value().toString(), "12");
    // After the wheel, no row is focused any more.
    EXPECT_EQ(grid.FocusedRow(), nullptr);

    // A combo whose list is closed is not turned by the wheel either.
    VerticalGridRow* genre = grid.Row(3);
    auto* combo = static_cast<QComboBox*>(genre->Editor());
    combo->addItems({"а", "б", "в"});
    genre->SetValue("б");
    grid.SetFocusedRow(genre);
    Wheel(combo);
    EXPECT_EQ(genre->Value().toString(), "б");
}

}
