/*
 * Builds and runs the in-place editors that an EditRepositoryItem hands out for its kinds: memo,
 * integer and float spin boxes, picture, checkbox, editable and read-only combo, masked date-time
 * and hyperlink. Each editor combines a Qt widget with EditorBase, which holds the current value
 * and passes only user-made changes to the owner's callback. CreateEditor picks the widget by
 * kind, links the item and callback into it, then shows an empty value; SetEditorValue and
 * EditorValue later work through the same base. Static helpers turn values into text, truth or
 * picture bytes and convert pipe-style file filters to Qt form, while EditRepository keeps items
 * as named QObject children.
 */
#include "platform/ui/EditRepositoryItem.h"

#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridDataSource.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Common part of every editor: the value it holds and the owner's change hook.
class EditorBase
{
public:
    virtual ~EditorBase() = default;
    virtual void Show(const QVariant& v) = 0;
    // The value is stored first and then shown with m_loading raised, so any change signal the
    // widget emits while showing it lands in User and is dropped instead of reaching the owner.
    void Set(const QVariant& v)
    {
        m_value = v;
        m_loading = true;
        Show(v);
        m_loading = false;
    }
    // Handlers call this from widget signals; outside a load it updates m_value and calls the hook
    // if there is one, so m_value always holds the last value either set or entered.
    void User(const QVariant& v)
    {
        if (m_loading)
            return;
        m_value = v;
        if (m_onChange)
            m_onChange(v);
    }
    // Assigned by CreateEditor after the widget is built, so constructors only capture it inside
    // handlers that run later.
    const EditRepositoryItem* m_item = nullptr;
    QVariant m_value;
    std::function<void(const QVariant&)> m_onChange;
    bool m_loading = false;
};

// Text form shared by the editors and DisplayText: an invalid or null value gives empty text,
// bools give the same "True"/"False" strings that CheckEditor reports, dates go through DateText,
// and byte arrays (pictures) give empty text.
QString PlainText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QDateTime)
        return DateText::FormatDateTime(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return DateText::FormatDate(v.toDate());
    if (v.typeId() == QMetaType::QByteArray)
        return QString();
    return v.toString();
}

// Counts every character after the first dot, so "0.00" gives 4 - 1 - 1 = 2, "0.###" gives 3 and
// "0" gives 0.
int Decimals(const QString& format)
{
    const int dot = format.indexOf('.');
    return dot < 0 ? 0 : int(format.size() - dot - 1);
}


// Items in Russian alphabet order, ignoring letter case.
void SortItems(QComboBox* c)
{
    // Only the texts are copied out and rebuilt, so item data set on entries does not survive the
    // sort.
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    // The key lowercases and replaces one code point with another, so the two compare as equal and
    // stable_sort keeps their original order among themselves.
    auto key = [](const QString& s) { return s.toLower().replace(QChar(0x0451), QChar(0x0435)); };
    std::stable_sort(items.begin(), items.end(), [&](const QString& a, const QString& b) { return key(a) < key(b); });
    // Signals stay blocked while the list is cleared and refilled, so the combo's own index-change
    // signals are not emitted; the earlier blocked state is put back afterwards.
    const bool blocked = c->blockSignals(true);
    c->clear();
    c->addItems(items);
    c->blockSignals(blocked);
}

// Plain-text memo: every text change, including the one setPlainText makes inside Show, goes
// through User, where the loading flag drops the ones caused by Show.
class MemoEditor : public QTextEdit, public EditorBase
{
public:
    explicit MemoEditor(QWidget* parent) : QTextEdit(parent)
    {
        setAcceptRichText(false);
        connect(this, &QTextEdit::textChanged, this, [this] { User(toPlainText()); });
    }
    void Show(const QVariant& v) override
    {
        setPlainText(PlainText(v));
        // The centering has to follow setPlainText, because replacing the text rebuilds the
        // document's blocks and their formats.
        if (m_item->Alignment & Qt::AlignHCenter) {
            QTextCursor c(document());
            c.select(QTextCursor::Document);
            QTextBlockFormat f;
            f.setAlignment(Qt::AlignHCenter);
            c.mergeBlockFormat(f);
        }
    }
};

// A spin box that keeps its value as text rather than as a number: what the user types or steps to
// is reported as a string.
class SpinEditor : public QAbstractSpinBox, public EditorBase
{
public:
    SpinEditor(QWidget* parent, bool isFloat) : QAbstractSpinBox(parent), m_float(isFloat)
    {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Only a whole number (or nothing) becomes the value; "-" or "." on the way to one does not,
        // and is put back to the value when the editor is left.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
            if (Complete(t))
                User(Normalized(t));
        });
        connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
            if (!Complete(lineEdit()->text()))
                lineEdit()->setText(Format(m_value));
        });
    }
    void Show(const QVariant& v) override { lineEdit()->setText(Format(v)); }
    // The first pattern admits every partial form (empty, "-", "12." or ",5" for floats) as
    // Intermediate, and only text that Complete accepts is Acceptable; letters or a second sign
    // are refused outright.
    QValidator::State validate(QString& input, int&) const override
    {
        static const QRegularExpression intRe(QStringLiteral("^-?\\d*$"));
        static const QRegularExpression floatRe(QStringLiteral("^-?\\d*([.,]\\d*)?$"));
        if (!(m_float ? floatRe : intRe).match(input).hasMatch())
            return QValidator::Invalid;
        return Complete(input) ? QValidator::Acceptable : QValidator::Intermediate;
    }
    // Text left incomplete is replaced by the last value's text, e.g. "-" goes back to what was
    // shown before.
    void fixup(QString& input) const override
    {
        if (!Complete(input))
            input = Format(m_value);
    }
    // Empty text counts as complete, so clearing the box reports an empty value; for floats "5."
    // and ".5" are complete, while "-" and "." are not.
    bool Complete(const QString& t) const
    {
        static const QRegularExpression intRe(QStringLiteral("^-?\\d+$"));
        static const QRegularExpression floatRe(QStringLiteral("^-?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
        const QString s = t.trimmed();
        return s.isEmpty() || (m_float ? floatRe : intRe).match(s).hasMatch();
    }
    // The current text is read as a number and moved by the step count; floats keep at least two
    // decimals or as many as the display format has ("0.000" gives 3), and integers are cut to
    // whole numbers by the qint64 cast.
    void stepBy(int steps) override
    {
        if (isReadOnly())
            return;
        // d starts at 0 before the text is read.
        double d = 0;
        VariantNumber(lineEdit()->text(), d);
        d += steps;
        const QString t = m_float ? QString::number(d, 'f', std::max(2, Decimals(m_item->DisplayFormat)))
                                  : QString::number(qint64(d));
        lineEdit()->setText(t);
        User(t);
    }
    // No bounds are kept: both arrows are enabled unless the editor is read-only.
    StepEnabled stepEnabled() const override { return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled); }

private:
    // Integers show the raw text, while floats go through the item's DisplayText, so 3 with format
    // "0.00" shows as "3.00".
    QString Format(const QVariant& v) const
    {
        if (!m_float)
            return PlainText(v);
        return m_item->DisplayText(v);
    }
    // A comma is accepted as the decimal sign but reported as a dot: "1,5" becomes "1.5".
    QString Normalized(QString t) const
    {
        if (m_float)
            t.replace(',', '.');
        return t;
    }
    bool m_float;
};

// Shows an image decoded from the value's bytes, scaled into the label, with a context menu and
// optional item buttons at its right. User actions store raw image bytes, or an invalid QVariant
// when the picture is removed.
class PictureEditor : public QWidget, public EditorBase
{
public:
    explicit PictureEditor(QWidget* parent) : QWidget(parent)
    {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("Picture"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setMinimumSize(32, 32);
        m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        lay->addWidget(m_label, 1);
        // The stretch goes in first, so buttons added later line up at the bottom of the column.
        m_buttons = new QVBoxLayout;
        m_buttons->addStretch();
        lay->addLayout(m_buttons);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { m_menu->popup(mapToGlobal(p)); });
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("PictureMenu"));
        m_cut = Add(QStringLiteral("PictureCut"), QStringLiteral("Вырезать"), [this] { Copy(); SetUser(QByteArray()); });
        m_copy = Add(QStringLiteral("PictureCopy"), QStringLiteral("Копировать"), [this] { Copy(); });
        m_paste = Add(QStringLiteral("PicturePaste"), QStringLiteral("Вставить"), [this] { Paste(); });
        m_clear = Add(QStringLiteral("PictureClear"), QStringLiteral("Удалить"), [this] { SetUser(QByteArray()); });
        m_menu->addSeparator();
        m_load = Add(QStringLiteral("PictureLoad"), QStringLiteral("Загрузить..."), [this] { Load(); });
        m_save = Add(QStringLiteral("PictureSave"), QStringLiteral("Сохранить как..."), [this] { Save(); });
        // Enable states are worked out again each time the menu opens, from the current value, the
        // item's ReadOnly flag and the clipboard.
        connect(m_menu, &QMenu::aboutToShow, this, [this] {
            const bool has = !EditRepositoryItem::PictureBytes(m_value).isEmpty();
            const bool ro = m_item->ReadOnly;
            m_cut->setEnabled(has && !ro);
            m_copy->setEnabled(has);
            m_paste->setEnabled(!ro && !QGuiApplication::clipboard()->image().isNull());
            m_clear->setEnabled(has && !ro);
            m_load->setEnabled(!ro);
            m_save->setEnabled(has);
        });
    }
    // Called by CreateEditor once m_item is set; each handler gets this editor widget, and its
    // function is copied into the connection when the button is made.
    void AddButtons()
    {
        for (const auto& b : m_item->Buttons()) {
            auto* btn = new QPushButton(b.caption, this);
            btn->setObjectName(QStringLiteral("PictureButton"));
            auto fn = b.onClick;
            connect(btn, &QPushButton::clicked, this, [this, fn] {
                if (fn)
                    fn(this);
            });
            m_buttons->addWidget(btn);
        }
    }
    void Show(const QVariant& v) override
    {
        // Bytes that do not decode give a null image, and Rescale then clears the label.
        m_image = QImage::fromData(EditRepositoryItem::PictureBytes(v));
        Rescale();
    }
    QMenu* Menu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        Rescale();
    }

private:
    QAction* Add(const QString& name, const QString& text, std::function<void()> fn)
    {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    }
    // boundedTo keeps small images from being enlarged: a 100x50 image in a 400x300 label stays
    // 100x50, while in a 60x60 label it is scaled to 60x30 to keep its aspect.
    void Rescale()
    {
        if (m_image.isNull()) {
            m_label->setPixmap(QPixmap());
            return;
        }
        const QSize s = m_label->size().boundedTo(m_image.size());
        m_label->setPixmap(QPixmap::fromImage(m_image.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Empty bytes are stored as an invalid QVariant, so a removed picture reads as null rather
    // than as an empty byte array.
    void SetUser(const QByteArray& bytes)
    {
        m_value = bytes.isEmpty() ? QVariant() : QVariant(bytes);
        m_image = QImage::fromData(bytes);
        Rescale();
        User(m_value);
    }
    void Copy()
    {
        if (!m_image.isNull())
            QGuiApplication::clipboard()->setImage(m_image);
    }
    // A pasted image is re-encoded as JPEG at quality 90, so the stored bytes are JPEG whatever
    // the clipboard held.
    void Paste()
    {
        const QImage img = QGuiApplication::clipboard()->image();
        if (img.isNull())
            return;
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG", 90);
        SetUser(bytes);
    }
    // The file's bytes are stored unchanged once they are shown to decode as an image; the dialog
    // filter comes from the item's pipe-style FileFilter.
    void Load()
    {
        const QString file = Dialogs::GetOpenFileName(this, QStringLiteral("Открыть"), QString(),
                                                      EditRepositoryItem::QtFilter(m_item->FileFilter));
        if (file.isEmpty())
            return;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            Dialogs::ShowError(QStringLiteral("Не удалось открыть файл: ") + file);
            return;
        }
        const QByteArray bytes = f.readAll();
        const QByteArray format = QImageReader::imageFormat(&f);
        QImage img;
        if (!img.loadFromData(bytes)) {
            Dialogs::ShowError(QStringLiteral("Файл не является изображением: ") + file);
            return;
        }
        Q_UNUSED(format);
        SetUser(bytes);
    }
    // The stored bytes are written as they are, unless the chosen suffix asks for BMP or JPEG and
    // the data is in another format: a stored PNG saved as "a.jpg" is re-encoded (quality 95),
    // while saved as "a.png" it is written raw.
    void Save()
    {
        const QByteArray bytes = EditRepositoryItem::PictureBytes(m_value);
        if (bytes.isEmpty())
            return;
        const QString file = Dialogs::GetSaveFileName(this, QStringLiteral("Сохранить как"), QString(),
                                                      EditRepositoryItem::QtFilter(m_item->FileFilter));
        if (file.isEmpty())
            return;
        QByteArray out = bytes;
        const QString suffix = QFileInfo(file).suffix().toLower();
        QBuffer probe(const_cast<QByteArray*>(&bytes));
        probe.open(QIODevice::ReadOnly);
        // Qt names JPEG data "jpeg", which is why the check compares against "jpeg" while the
        // suffix may be "jpg".
        const QString have = QString::fromLatin1(QImageReader::imageFormat(&probe)).toLower();
        const bool want_bmp = suffix == QLatin1String("bmp");
        const bool want_jpg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
        if ((want_bmp && have != QLatin1String("bmp")) || (want_jpg && have != QLatin1String("jpeg"))) {
            out.clear();
            QBuffer buf(&out);
            buf.open(QIODevice::WriteOnly);
            QImage::fromData(bytes).save(&buf, want_bmp ? "BMP" : "JPG", 95);
        }
        // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed
        // or short write leaves any existing file as it was.
        QSaveFile sf(file);
        if (!sf.open(QIODevice::WriteOnly) || sf.write(out) != out.size() || !sf.commit())
            Dialogs::ShowError(QStringLiteral("Не удалось сохранить файл: ") + file);
    }

    QLabel* m_label;
    QVBoxLayout* m_buttons;
    QMenu* m_menu;
    QImage m_image;
    QAction *m_cut, *m_copy, *m_paste, *m_clear, *m_load, *m_save;
};

// Reports the strings "True"/"False", not bools; clicked is raised only by the user, not by
// setChecked in Show.
class CheckEditor : public QCheckBox, public EditorBase
{
public:
    explicit CheckEditor(QWidget* parent) : QCheckBox(parent)
    {
        connect(this, &QCheckBox::clicked, this,
                [this](bool on) { User(on ? QStringLiteral("True") : QStringLiteral("False")); });
    }
    void Show(const QVariant& v) override { setChecked(EditRepositoryItem::ValueIsTrue(v)); }
};

class ComboEditor : public QComboBox, public EditorBase
{
public:
    // Editable combos report every keystroke as well as each chosen entry; the read-only kind
    // shows only its value and refuses keys, wheel and popup.
    ComboEditor(QWidget* parent, bool editable) : QComboBox(parent)
    {
        setEditable(editable);
        // Typed text is never added to the list.
        setInsertPolicy(QComboBox::NoInsert);
        if (editable) {
            // With no completer, typed text is not completed from the list entries.
            setCompleter(nullptr);
            connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { User(t); });
        }
        // activated is raised only by a user choice, not by setCurrentIndex in Show.
        connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { User(itemText(i)); });
    }
    void Show(const QVariant& v) override
    {
        const QString t = PlainText(v);
        if (isEditable()) {
            setEditText(t);
            return;
        }
        if (ReadOnlyKind()) {
            // Shows the value it was given, and only that: nothing to choose from.
            clear();
            if (!t.isEmpty())
                addItem(t);
            setCurrentIndex(t.isEmpty() ? -1 : 0);
            return;
        }
        // A value not in the list is appended so that it can still be shown; an empty value sets
        // the index to -1, which clears the selection.
        int i = findText(t);
        if (i < 0 && !t.isEmpty()) {
            addItem(t);
            i = count() - 1;
        }
        setCurrentIndex(i);
    }
    bool ReadOnlyKind() const { return m_item && m_item->EditKind() == EditRepositoryItem::Kind::ComboReadOnly; }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Tab and Backtab still go through, so focus can move on from the box.
        if (ReadOnlyKind() && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab) {
            e->ignore();
            return;
        }
        QComboBox::keyPressEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (ReadOnlyKind()) {
            e->ignore();
            return;
        }
        QComboBox::wheelEvent(e);
    }
    // The item's OnInitPopup hook may refill the list, so the current text is saved first and
    // chosen again afterwards; m_loading stays raised meanwhile so signals from the refill and the
    // restore are not reported, and the list is sorted again after the hook.
    void showPopup() override
    {
        if (ReadOnlyKind())
            return;
        // A non-editable box uses its stored value, which may differ from the entry shown.
        const QString text = isEditable() ? currentText() : PlainText(m_value);
        m_loading = true;
        if (m_item->OnInitPopup)
            m_item->OnInitPopup(const_cast<EditRepositoryItem*>(m_item), this);
        if (m_item->Sorted)
            SortItems(this);
        if (isEditable())
            setEditText(text);
        else
            setCurrentIndex(findText(text));
        m_loading = false;
        QComboBox::showPopup();
    }
};

// Date and time through a mask "дд.мм.гггг чч:мм:сс": only digits go in, and only a real date
// (the time may be left blank: midnight) becomes the value while typing. Half a date stays in the
// box as typed, so that the owner, taking what the box shows, can name it instead of quietly
// using the value before. A typed digit also opens the calendar, which follows what is typed and
// hands further digits back to the text.
class DateEditor : public QWidget, public EditorBase
{
public:
    explicit DateEditor(QWidget* parent) : QWidget(parent)
    {
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("DateText"));
        // In a Qt input mask "0" stands for an optional digit and "_" is the blank, so displayText
        // shows underscores while text() leaves the blanks out.
        m_edit->setInputMask(QStringLiteral("00.00.0000 00:00:00;_"));
        m_edit->setToolTip(QStringLiteral("дд.мм.гггг чч:мм:сс"));
        lay->addWidget(m_edit, 1);
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("DropDown"));
        m_button->setArrowType(Qt::DownArrow);
        // The button takes no focus, so a click on it leaves the focus in the text box.
        m_button->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(m_button);
        setFocusProxy(m_edit);
        connect(m_edit, &QLineEdit::textEdited, this, [this] {
            m_edited = true;
            Typed();
        });
        connect(m_button, &QToolButton::clicked, this, [this] { DropDown(); });
        // A Qt::Popup frame closes by itself on a click outside it.
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("DatePopup"));
        auto* pl = new QVBoxLayout(m_popup);
        pl->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("Calendar"));
        pl->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) { Pick(d); });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& d) { Pick(d); });
        m_edit->installEventFilter(this);
        // The keyboard goes to the open popup itself until something in it takes the focus.
        m_popup->installEventFilter(this);
        m_calendar->installEventFilter(this);
        // The calendar's inner widgets that exist at this point are filtered too, since any of
        // them may hold the keyboard while the popup is open.
        for (QWidget* w : m_calendar->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    // The value is parsed through DateText and shown in mask form; m_edited is cleared so that
    // TakeShown keeps a stored text which is no date.
    void Show(const QVariant& v) override
    {
        const QString text = PlainText(v);
        const QDateTime t = DateText::Parse(text);
        m_edit->setText(t.isValid() ? MaskText(t) : QString());
        m_edit->setCursorPosition(0);
        m_edited = false;
        // A stored text that is no date cannot stand in the mask: it is named in the hint.
        m_edit->setToolTip(!t.isValid() && !text.trimmed().isEmpty() ? text : QStringLiteral("дд.мм.гггг чч:мм:сс"));
    }
    // Does nothing for a read-only item; the calendar starts at the typed date, or today when the
    // mask holds no valid date, and opens just below the editor.
    void DropDown()
    {
        if (m_item->ReadOnly)
            return;
        const QDateTime t = Typed(false);
        m_calendar->setSelectedDate(t.isValid() ? t.date() : Clock::Now().date());
        m_popup->move(mapToGlobal(QPoint(0, height())));
        m_popup->show();
    }
    // The typed time is kept when the mask holds a valid date-time, otherwise midnight is used:
    // with 14:30:00 typed, picking another day keeps 14:30:00.
    void Pick(const QDate& d)
    {
        const QDateTime old = Typed(false);
        const QDateTime t(d, old.isValid() ? old.time() : QTime(0, 0));
        m_edit->setText(MaskText(t));
        m_popup->hide();
        User(DateText::FormatDateTime(t));
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_edit && e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            // F4 or Alt+Down opens the calendar in place of the key's normal effect.
            if (ke->key() == Qt::Key_F4 || (ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier))) {
                DropDown();
                return true;
            }
            if (!m_item->ReadOnly && !m_popup->isVisible() && IsDigitKey(ke)) {
                // The digit reaches the line edit before the popup opens, so the calendar starts
                // from it; returning true keeps it from going in twice.
                static_cast<QObject*>(m_edit)->event(e); // the digit goes in first
                DropDown();
                return true;
            }
        }
        // Keys that reach the popup or the calendar: digits and Backspace are replayed on the line
        // edit as a copy, and the calendar follows once the date is complete, while arrows and
        // Enter stay with the calendar.
        if (o != m_edit && e->type() == QEvent::KeyPress && m_popup->isVisible()) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (IsDigitKey(ke) || ke->key() == Qt::Key_Backspace) {
                QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text());
                static_cast<QObject*>(m_edit)->event(&copy); // reports through textEdited
                const QDateTime t = Typed(false);
                if (t.isValid())
                    m_calendar->setSelectedDate(t.date());
                return true;
            }
        }
        // With DropDownOnActivate, only focus gained by a mouse click opens the calendar.
        if (o == m_edit && e->type() == QEvent::FocusIn && m_item->DropDownOnActivate
            && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason)
            DropDown();
        if (o == m_edit && e->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // The box is wider than its mask: a click into a blank box or past the text would
            // leave the cursor at the end, and the digits typed next would land in the time.
            static_cast<QObject*>(m_edit)->event(e); // the box places its cursor first
            static const QRegularExpression digit(QStringLiteral("\\d"));
            // The cursor goes back to the start when the box holds no digit or sits at or after
            // the end of the shown text.
            if (!m_edit->text().contains(digit) || m_edit->cursorPosition() >= m_edit->displayText().size())
                m_edit->setCursorPosition(0);
            return true;
        }
        // Focus gained by keyboard, e.g. Tab, starts at the first field; popup focus is left out
        // so that coming back from the calendar keeps the cursor where typing left it.
        if (o == m_edit && e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason
            && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
            m_edit->setCursorPosition(0);
        return QWidget::eventFilter(o, e);
    }
    // Gives the mask as displayed with a blank time cut off, or empty text when it holds no digit:
    // "12.0_.____ __:__:__" gives "12.0_.____".
    QString ShownText() const
    {
        QString s = m_edit->displayText();
        if (s.endsWith(BlankTime()))
            s.chop(BlankTime().size());
        static const QRegularExpression digit(QStringLiteral("\\d"));
        return s.contains(digit) ? s : QString();
    }
    // Returns false only when the user typed and the mask holds digits but no valid date;
    // otherwise it commits the empty value or the parsed date, reporting it only if it differs
    // from the current one.
    bool TakeShown()
    {
        if (!m_edited)
            return true; // what was set stands, also a stored text the mask cannot show
        bool empty = false;
        const QDateTime t = Parse(&empty);
        if (!empty && !t.isValid())
            return false;
        if (!empty && !m_edit->displayText().endsWith(BlankTime()))
            m_edit->setText(MaskText(t)); // a part-typed time: the box shows the time taken
        const QString v = empty ? QString() : DateText::FormatDateTime(t);
        if (v != PlainText(m_value))
            User(v);
        return true;
    }
    // The line edit and button are locked here, while DropDown and the digit path check the item's
    // ReadOnly flag instead.
    void SetReadOnly(bool ro)
    {
        m_edit->setReadOnly(ro);
        m_button->setEnabled(!ro);
    }

private:
    static bool IsDigitKey(const QKeyEvent* ke)
    {
        return ke->text().size() == 1 && ke->text().at(0).isDigit()
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    }
    // The display suffix left when no time digit has been typed.
    static QString BlankTime() { return QStringLiteral(" __:__:__"); }
    static QString MaskText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }
    // What the mask holds: invalid while it holds no complete date; "empty" is reported apart.
    QDateTime Parse(bool* empty) const
    {
        const QString text = m_edit->text(); // blanks are left out: "01.0.    ::"
        // The date needs all of its two, two and four digits, while each time field may hold 0 to
        // 2 digits with optional colons, because text() leaves the blanks out.
        static const QRegularExpression re(
            QStringLiteral("^\\s*(\\d\\d)\\.(\\d\\d)\\.(\\d\\d\\d\\d)\\s*(\\d{0,2}):?(\\d{0,2}):?(\\d{0,2})\\s*$"));
        *empty = !text.contains(QRegularExpression(QStringLiteral("\\d")));
        const QRegularExpressionMatch m = re.match(text);
        if (*empty || !m.hasMatch())
            return QDateTime();
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        const bool noTime = m.captured(4).isEmpty() && m.captured(5).isEmpty() && m.captured(6).isEmpty();
        // A time with minutes or seconds but no hour is refused: "__:30:__" gives an invalid
        // result.
        if (!noTime && m.captured(4).isEmpty())
            return QDateTime();
        const QTime t = noTime ? QTime(0, 0) : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // QDate and QTime refuse impossible values, such as day 31 of a 30-day month or hour 25.
        if (!d.isValid() || !t.isValid())
            return QDateTime();
        return QDateTime(d, t);
    }
    // Reports a complete date (or the emptied mask) as the value; returns what the mask holds.
    QDateTime Typed(bool report = true)
    {
        bool empty = false;
        const QDateTime t = Parse(&empty);
        // Only the empty mask or a valid date is reported, and only when it differs from the
        // current text, so typing further digits of the same value raises nothing new.
        if (report && (empty || t.isValid())) {
            const QString v = empty ? QString() : DateText::FormatDateTime(t);
            if (v != PlainText(m_value))
                User(v);
        }
        return t;
    }
    QLineEdit* m_edit;
    QToolButton* m_button;
    QFrame* m_popup;
    QCalendarWidget* m_calendar;
    bool m_edited = false; // the user typed since the value was set
};

class LinkEditor : public QLineEdit, public EditorBase
{
public:
    // Underlined blue text with a pointing cursor; each keystroke is reported as the value.
    explicit LinkEditor(QWidget* parent) : QLineEdit(parent)
    {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::Text, QColor(0, 0, 238));
        setPalette(p);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { User(t); });
    }
    void Show(const QVariant& v) override { setText(PlainText(v)); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLineEdit::mouseReleaseEvent(e);
        // A plain left click that selected nothing hands the current text to OnStartClick, after
        // the normal click handling has placed the cursor.
        if (e->button() == Qt::LeftButton && !hasSelectedText() && m_item->OnStartClick)
            m_item->OnStartClick(text());
    }
};

EditorBase* Base(QWidget* w)
{
    // Widgets not made by CreateEditor give null, which SetEditorValue ignores and EditorValue
    // answers with an invalid QVariant.
    return dynamic_cast<EditorBase*>(w);
}

} // namespace

// Per-kind defaults: floats show two decimals, links get a placeholder text, editable combos are
// sorted, and pictures get a pipe-style file filter for QtFilter.
EditRepositoryItem::EditRepositoryItem(Kind kind, const QString& name, QObject* parent) : QObject(parent), m_kind(kind)
{
    setObjectName(name);
    if (kind == Kind::SpinFloat)
        DisplayFormat = QStringLiteral("0.00");
    if (kind == Kind::HyperLink)
        EmptyText = QStringLiteral("http://");
    if (kind == Kind::ComboList)
        Sorted = true;
    if (kind == Kind::Picture)
        FileFilter = QStringLiteral("(*.jpg)|*.jpg|(*.bmp)|*.bmp|(*.*)|*.*");
}

void EditRepositoryItem::AddButton(const QString& caption, std::function<void(QWidget*)> onClick)
{
    // Buttons are added to a picture editor when it is created, so one added after that does not
    // appear on editors that already exist.
    m_buttons.push_back({caption, std::move(onClick)});
}

// The base is linked before AddButtons and Set, because both read m_item; the empty value is set
// last, under the loading flag, so the first Show reaches no owner.
QWidget* EditRepositoryItem::CreateEditor(QWidget* parent, std::function<void(const QVariant&)> onUserChange) const
{
    QWidget* w = nullptr;
    switch (m_kind) {
    case Kind::Memo: {
        auto* e = new MemoEditor(parent);
        // ReadOnly is read into the widget once here, while the picture menu, the date editor and
        // the combo popup check the item's flag each time they run.
        e->setReadOnly(ReadOnly);
        e->setVerticalScrollBarPolicy(VerticalScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        w = e;
        break;
    }
    case Kind::SpinInteger:
    case Kind::SpinFloat: {
        auto* e = new SpinEditor(parent, m_kind == Kind::SpinFloat);
        e->setReadOnly(ReadOnly);
        w = e;
        break;
    }
    case Kind::Picture:
        w = new PictureEditor(parent);
        break;
    case Kind::CheckBox: {
        auto* e = new CheckEditor(parent);
        // A checkbox has no read-only mode, so it is disabled instead.
        e->setEnabled(!ReadOnly);
        w = e;
        break;
    }
    case Kind::ComboList:
    case Kind::ComboReadOnly: {
        auto* e = new ComboEditor(parent, m_kind == Kind::ComboList);
        e->addItems(Items);
        if (Sorted)
            SortItems(e);
        // Only the editable combo is disabled when read-only; the read-only kind stays enabled
        // because it refuses input by itself.
        e->setEnabled(!(ReadOnly && m_kind == Kind::ComboList));
        w = e;
        break;
    }
    case Kind::DateTime: {
        auto* e = new DateEditor(parent);
        e->SetReadOnly(ReadOnly);
        w = e;
        break;
    }
    case Kind::HyperLink: {
        auto* e = new LinkEditor(parent);
        e->setPlaceholderText(EmptyText);
        e->setReadOnly(ReadOnly);
        w = e;
        break;
    }
    }
    EditorBase* b = Base(w);
    b->m_item = this;
    b->m_onChange = std::move(onUserChange);
    if (auto* p = dynamic_cast<PictureEditor*>(w))
        p->AddButtons();
    w->setProperty("editRepositoryItem", objectName());
    b->Set(QVariant());
    return w;
}

void EditRepositoryItem::SetEditorValue(QWidget* editor, const QVariant& v) const
{
    if (EditorBase* b = Base(editor))
        b->Set(v);
}

// Gives the last value set or entered, even while the widget shows text that was never taken.
QVariant EditRepositoryItem::EditorValue(QWidget* editor)
{
    EditorBase* b = Base(editor);
    return b ? b->m_value : QVariant();
}

// Float values are formatted with the display format's decimals ("2.5" with "0.00" gives "2.50"),
// and text that is no number is shown as it is; text kinds turn line breaks into spaces, so
// "a\r\nb" gives "a b".
QString EditRepositoryItem::DisplayText(const QVariant& v) const
{
    switch (m_kind) {
    case Kind::CheckBox:
    case Kind::Picture:
        return QString();
    case Kind::SpinFloat: {
        double d = 0;
        if (!VariantNumber(v, d))
            return PlainText(v);
        return QString::number(d, 'f', Decimals(DisplayFormat));
    }
    case Kind::Memo:
    case Kind::ComboList:
    case Kind::ComboReadOnly:
    case Kind::HyperLink: {
        QString s = PlainText(v);
        if (s.contains('\n')) {
            s.replace(QLatin1String("\r\n"), QLatin1String(" "));
            s.replace('\n', ' ');
        }
        return s;
    }
    default:
        return PlainText(v);
    }
}

// True for a true bool, a nonzero number, the text "true" in any case, or text that parses to a
// nonzero number; "False", "", "0" and "abc" give false.
bool EditRepositoryItem::ValueIsTrue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return v.toDouble() != 0;
    default: break;
    }
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0;
}

QByteArray EditRepositoryItem::PictureBytes(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // A string is taken as Latin-1, one byte per character, so bytes held as text come back one to
    // one.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toLatin1();
    return QByteArray();
}

QMenu* EditRepositoryItem::PictureMenu(QWidget* editor)
{
    auto* p = dynamic_cast<PictureEditor*>(editor);
    return p ? p->Menu() : nullptr;
}

void EditRepositoryItem::PopupPictureMenu(QWidget* editor)
{
    // The menu opens at the editor's top-left corner.
    if (QMenu* m = PictureMenu(editor))
        m->popup(editor->mapToGlobal(QPoint(0, 0)));
}

QString EditRepositoryItem::ShownText(QWidget* editor)
{
    // Only the date editor keeps text apart from its value; any other editor gives empty text.
    auto* d = dynamic_cast<DateEditor*>(editor);
    return d ? d->ShownText() : QString();
}

bool EditRepositoryItem::TakeShownValue(QWidget* editor)
{
    auto* d = dynamic_cast<DateEditor*>(editor);
    // Editors other than the date editor always count as taken.
    return !d || d->TakeShown();
}

QString EditRepositoryItem::BadDateMessage(const QString& shownText, const QString& caption)
{
    QString m = QStringLiteral("Дата \"%1\" введена неверно: такой даты нет или она введена не полностью.").arg(shownText);
    // The field caption is put in front only when one is given.
    if (!caption.isEmpty())
        m = QStringLiteral("Поле '%1': ").arg(caption) + m;
    return m + QStringLiteral(" Введите дату в виде дд.мм.гггг (время чч:мм:сс можно не указывать) или очистите поле.");
}

void EditRepositoryItem::DropDown(QWidget* editor)
{
    if (auto* c = dynamic_cast<QComboBox*>(editor))
        c->showPopup();
    else if (auto* d = dynamic_cast<DateEditor*>(editor))
        d->DropDown();
}

// Reads description|pattern pairs and drops a lone trailing part; "*.*" becomes "*" and ";"
// between patterns becomes a space, so "(*.jpg)|*.jpg|(*.*)|*.*" gives "(*.jpg) (*.jpg);;(*.*)
// (*)".
QString EditRepositoryItem::QtFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"));
        pattern.replace(';', ' ');
        out << parts[i] + QStringLiteral(" (") + pattern + ')';
    }
    return out.join(QStringLiteral(";;"));
}

EditRepository::EditRepository(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

EditRepositoryItem* EditRepository::CreateItem(EditRepositoryItem::Kind kind, const QString& name)
{
    // The repository is the item's parent and deletes it with itself; Item and Items look only at
    // direct children, and with duplicate names Item returns just one of them.
    return new EditRepositoryItem(kind, name, this);
}

EditRepositoryItem* EditRepository::Item(const QString& name) const
{
    return findChild<EditRepositoryItem*>(name, Qt::FindDirectChildrenOnly);
}

QList<EditRepositoryItem*> EditRepository::Items() const
{
    return findChildren<EditRepositoryItem*>(QString(), Qt::FindDirectChildrenOnly);
}
