#pragma once
// Shared editor settings for grids and the card editor: each item creates its editor widget,
// shows a value in it, reports user changes, and formats a value for display in a grid cell.
#include "platform/core/FieldKinds.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class QComboBox;
class QMenu;
class QWidget;

class EditRepositoryItem : public QObject
{
    Q_OBJECT
public:
    using Kind = FieldKinds::Editor;

    EditRepositoryItem(Kind kind, const QString& name, QObject* parent = nullptr);
    Kind EditKind() const { return m_kind; }

    // Settings (set once by the owner).
    bool ReadOnly = false;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool VerticalScrollBar = false;     // memo
    QString DisplayFormat;              // spin float: "0.00" gives two decimals
    QStringList Items;                  // combos: fixed items
    bool Sorted = false;                // combos
    QString FileFilter;                 // picture: "(*.jpg)|*.jpg|(*.bmp)|*.bmp|(*.*)|*.*"
    QString EmptyText;                  // hyperlink: shown when empty ("http://")
    bool DropDownOnActivate = false;    // date: the calendar opens when the editor gets the focus by mouse

    // Combos: called each time the list is about to open; fills the combo's items.
    std::function<void(EditRepositoryItem* item, QComboBox* combo)> OnInitPopup;
    // Hyperlink: a single click on a non-empty link gives its text here.
    std::function<void(const QString& url)> OnStartClick;

    // Extra text buttons beside the editor (the picture's " Изменить ").
    struct Button
    {
        QString caption;
        std::function<void(QWidget* editor)> onClick;
    };
    void AddButton(const QString& caption, std::function<void(QWidget* editor)> onClick);
    const std::vector<Button>& Buttons() const { return m_buttons; }

    // A new editor; onUserChange runs when the user (not SetEditorValue) changes the value.
    QWidget* CreateEditor(QWidget* parent, std::function<void(const QVariant&)> onUserChange = {}) const;
    // Shows v in an editor of this item without reporting a user change.
    void SetEditorValue(QWidget* editor, const QVariant& v) const;
    // The editor's value: what was set, or what the user made of it.
    static QVariant EditorValue(QWidget* editor);

    // Date editors: the text the box shows ("20.03.2026 18:30:00", the date alone while the time
    // is blank); empty for an empty box and for other editors.
    static QString ShownText(QWidget* editor);
    // Date editors: a box the user typed into gives the date its text shows as the value (reported
    // as the user's change). False, the value kept, while that text is neither empty nor a whole
    // real date. True for other editors.
    static bool TakeShownValue(QWidget* editor);
    // The message for a date box whose text is no real date; caption names the field when given.
    static QString BadDateMessage(const QString& shownText, const QString& caption = QString());

    // Text for a grid cell (empty for check boxes and pictures, which are drawn).
    QString DisplayText(const QVariant& v) const;

    // Helpers for views.
    static bool ValueIsTrue(const QVariant& v);   // "True", "1", true, non-zero numbers
    static QByteArray PictureBytes(const QVariant& v);
    // The cut/copy/paste/clear/load/save menu of a picture editor (nullptr for other editors).
    static QMenu* PictureMenu(QWidget* editor);
    // Opens it (non-blocking) at the editor's top-left corner.
    static void PopupPictureMenu(QWidget* editor);
    // Qt file dialog filter from the "caption|pattern|caption|pattern" form.
    static QString QtFilter(const QString& pipeFilter);
    // Combos: opens the drop-down (the popup hook runs first).
    static void DropDown(QWidget* editor);

private:
    Kind m_kind;
    std::vector<Button> m_buttons;
};

class EditRepository : public QObject
{
    Q_OBJECT
public:
    explicit EditRepository(const QString& name = QString(), QObject* parent = nullptr);
    EditRepositoryItem* CreateItem(EditRepositoryItem::Kind kind, const QString& name);
    EditRepositoryItem* Item(const QString& name) const;
    QList<EditRepositoryItem*> Items() const;
};
