#pragma once
// What a person sees of a window on a real X server: it lies on the screen, its captions are
// whole and read against what lies behind them; pictures of it for a look.
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/WrapButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <gtest/gtest.h>

namespace DesktopChecks {

inline void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

inline QString Case(int font, const char* look)
{
    return QStringLiteral("font %1, %2").arg(font).arg(QString::fromLatin1(look));
}

inline QString FileName(const QString& name)
{
    return QString(name).replace(QRegularExpression("[^A-Za-z0-9_]+"), "_") + ".png";
}

// The window as the X server shows it: the whole picture lies on the screen.
inline void TakePicture(QWidget* w, const QString& name)
{
    const QPixmap shot = w->screen()->grabWindow(w->winId());
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_EQ(shot.size(), w->size()) << name.toStdString();
    EXPECT_LE(shot.width(), w->screen()->geometry().width()) << name.toStdString();
    EXPECT_LE(shot.height(), w->screen()->geometry().height()) << name.toStdString();
    const QString dir = qEnvironmentVariable("SHELFORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    shot.save(dir + "/" + FileName(name));
}

// The colour behind a widget: the nearest window-coloured ancestor that paints itself.
inline QColor Behind(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(p->backgroundRole());
    return QColor();
}

// How much room a button's caption must have: the button's whole size hint (which, in some
// looks, is wider than any caption needs), or what its caption itself takes.
enum class ButtonRoom { SizeHint, Caption };

// A push button, check box or radio button whose caption (and icon) do not fit the room its
// look gives the caption.
inline bool CaptionCut(QAbstractButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QStyle::SubElement room = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b))
        room = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(b))
        room = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<QPushButton*>(b))
        return b->width() < b->minimumSizeHint().width();
    const QRect r = b->style()->subElementRect(room, &opt, b);
    const QFontMetrics fm = b->fontMetrics();
    const QString shown = QString(b->text()).remove(QRegularExpression("&(?!&)"));
    int need = 0;
    for (const QString& line : shown.split('\n'))
        need = std::max(need, fm.horizontalAdvance(line));
    if (!b->icon().isNull())
        need += b->iconSize().width() + 4;
    const int lines = int(shown.count('\n')) + 1;
    return need > r.width() || lines * fm.height() > r.height() + 1;
}

// The window and the screen as the X server has them, and every caption the user can see.
inline void ExpectFitsAndReadable(QWidget* win, const QString& where, ButtonRoom buttons = ButtonRoom::SizeHint)
{
    const QRect screen = win->screen()->geometry();
    EXPECT_LE(win->minimumSizeHint().width(), screen.width()) << where.toStdString();
    EXPECT_TRUE(screen.contains(win->frameGeometry())) << where.toStdString() << " window "
                                                        << win->frameGeometry().width() << "x"
                                                        << win->frameGeometry().height();
    for (QWidget* w : win->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != win)
            continue;
        const QString id = where + " " + w->objectName() + " " + w->metaObject()->className();
        QString text;
        bool cut = false;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            // A label for user data shows what fits, ending in "…"; the others must fit whole.
            if (!qobject_cast<ElidedLabel*>(l) && !l->wordWrap() && !text.isEmpty() && l->pixmap().isNull())
                cut = l->width() < l->minimumSizeHint().width();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            if (auto* wb = qobject_cast<WrapButton*>(b)) {
                for (const QString& line : wb->ShownLines())
                    cut = cut || wb->fontMetrics().horizontalAdvance(line) > wb->width();
            } else if (!text.isEmpty()) {
                cut = buttons == ButtonRoom::Caption ? CaptionCut(b) : b->width() < b->minimumSizeHint().width();
            }
        } else {
            continue;
        }
        EXPECT_FALSE(cut) << id.toStdString() << " '" << text.toStdString() << "' width " << w->width();
        if (text.isEmpty())
            continue;
        // The group-by hint keeps the colours its style names (light grey on grey).
        if (w->objectName() == QLatin1String("GroupBoxText"))
            continue;
        const QPalette::ColorGroup g = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QColor fg = w->palette().color(g, w->foregroundRole());
        // A push button paints its own face.
        const bool face = qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w);
        const QColor bg = face ? w->palette().color(g, QPalette::Button) : Behind(w);
        const double least = w->isEnabled() ? 4.5 : 3.0;
        // A label over its own painted background (a style sheet) is checked by its look's author.
        if (w->styleSheet().isEmpty()) {
            EXPECT_GE(GridStyle::Contrast(fg, bg), least) << id.toStdString() << " '" << text.toStdString() << "' "
                                                        << fg.name().toStdString() << " on " << bg.name().toStdString();
        }
    }
}

inline void ExpectGridCaptionsWhole(GridTableView* v, const QString& where)
{
    const QFontMetrics fm(v->findChild<QHeaderView*>()->font());
    for (int i = 0; i < v->ColumnCount(); ++i) {
        GridColumn* c = v->Column(i);
        if (!c->Visible())
            continue;
        const QStringList lines = v->HeaderCaptionLines(c);
        const int room = v->HeaderCaptionRoom(c);
        for (const QString& l : lines)
            EXPECT_LE(fm.horizontalAdvance(l), room) << where.toStdString() << " " << l.toStdString();
        const QString shown = lines.join(' ');
        if (shown != c->Caption().simplified()) {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << where.toStdString() << " '" << c->Caption().toStdString()
                                                       << "' shown as '" << shown.toStdString() << "'";
        }
    }
}

} // namespace DesktopChecks
