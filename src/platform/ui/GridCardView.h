#pragma once
// Cards of records, one under another and wrapping into columns: each card shows its rows
// (caption + value, or a picture). Backed by a data source (a data set) or by records added in code.
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridStyle.h"

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class GridCardModel;
class GridCardView;

class GridCardRow : public QObject
{
    Q_OBJECT
public:
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c) { m_caption = c; Changed(); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; Changed(); }
    bool CaptionVisible() const { return m_captionVisible; }
    void SetCaptionVisible(bool v) { m_captionVisible = v; Changed(); }
    // The data field; in a view of records added in code, the row's own name is the field.
    QString DataField() const { return m_field; }
    void SetDataField(const QString& f);
    EditRepositoryItem* EditItem() const { return m_item; }
    void SetEditItem(EditRepositoryItem* i) { m_item = i; Changed(); }
    GridStyle* Style() const { return m_style; }
    void SetStyle(GridStyle* s) { m_style = s; Changed(); }
    Qt::Alignment Alignment() const { return m_align; }
    void SetAlignment(Qt::Alignment a) { m_align = a; Changed(); }
    // Width of a picture row (0 = the card width).
    int PictureWidth() const { return m_pictureWidth; }
    void SetPictureWidth(int w) { m_pictureWidth = w; Changed(); }
    // Display text of a record's value (the price rule); empty function = the item's text.
    std::function<QString(int record, const QVariant& value)> OnGetDisplayText;

private:
    friend class GridCardView;
    GridCardRow(GridCardView* view, const QString& name);
    void Changed();
    GridCardView* m_view;
    QString m_caption;
    bool m_visible = true;
    bool m_captionVisible = true;
    QString m_field;
    QPointer<EditRepositoryItem> m_item;
    QPointer<GridStyle> m_style;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignTop;
    int m_pictureWidth = 0;
};

class GridCardView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int CardWidth READ CardWidth WRITE SetCardWidth)
    Q_PROPERTY(bool CardAutoWidth READ CardAutoWidth WRITE SetCardAutoWidth)
public:
    explicit GridCardView(const QString& name = QString(), QWidget* parent = nullptr);
    ~GridCardView() override;

    // Data: a data set, any source, or (the default) records added in code.
    void SetDataSet(ClientDataSet* ds);
    void SetDataSource(GridDataSource* source);
    GridDataSource* DataSource() const { return m_source; }
    // Records in code (only while no data source is set).
    int AppendRecord();
    void SetRecordValue(int record, const QString& rowName, const QVariant& v);
    void ClearRecords();
    // One relayout for everything between these (filling many values in code).
    void BeginUpdate();
    void EndUpdate();

    GridCardRow* CreateRow(const QString& name);
    int RowCount() const { return (int)m_rows.size(); }
    GridCardRow* Row(int i) const;
    GridCardRow* RowByName(const QString& name) const;
    QVariant Value(int record, GridCardRow* row) const;
    QString DisplayText(int record, GridCardRow* row) const;

    int RecordCount() const;
    int FocusedRecordIndex() const;
    void SetFocusedRecordIndex(int record);
    QString NavigatorText() const; // "[RecordIndex] из [RecordCount]"

    int CardWidth() const { return m_cardWidth; }
    void SetCardWidth(int w);
    bool CardAutoWidth() const { return m_autoWidth; }
    void SetCardAutoWidth(bool on);
    int CardIndent() const { return m_indent; }
    void SetCardIndent(int i);
    // The width the cards are laid out with.
    int LaidOutCardWidth() const;

    QString EmptyText() const { return m_emptyText; }
    void SetEmptyText(const QString& t);
    void SetContentStyle(GridStyle* s);
    GridStyle* ContentStyle() const { return m_contentStyle; }
    void SetNavigatorVisible(bool on);
    void SetPopupMenu(QMenu* m) { m_popup = m; }
    QListView* List() const { return m_list; }
    // Pictures decoded so far (each cover once per record and width).
    int CoverDecodes() const { return m_coverDecodes; }

signals:
    void focusedRecordChanged(int record);
    void cellDoubleClicked(int record, Qt::MouseButton button);
    void mouseEntered();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class GridCardRow;
    friend class GridCardModel;
    friend class GridCardDelegate;
    friend class GridCardList;
    void Relayout();
    void UpdateNavigator();
    void ConnectSource();
    int FieldOf(const GridCardRow* r) const;
    // The picture of a record's row scaled to the width pw; decoded again only when the
    // record's bytes or the width change (every paint and size calculation asks for it).
    const QImage& Cover(int record, GridCardRow* row, int pw) const;

    struct SCover {
        QByteArray bytes;
        QImage image;
    };
    // By record, row and width (a paint and a size calculation may ask for different widths).
    mutable std::map<std::tuple<int, const GridCardRow*, int>, SCover> m_covers;
    mutable int m_coverDecodes = 0;

    GridDataSource* m_source = nullptr;
    GridMemorySource* m_memory;
    GridDataSource* m_ownSource = nullptr;
    std::vector<GridCardRow*> m_rows;
    GridCardModel* m_model;
    QListView* m_list;
    QWidget* m_navigator;
    QLabel* m_navigatorInfo;
    QPointer<QMenu> m_popup;
    QPointer<GridStyle> m_contentStyle;
    QString m_emptyText;
    int m_cardWidth = 400;
    bool m_autoWidth = false;
    int m_indent = 7;
    bool m_syncing = false;
    int m_update = 0;
    bool m_dirty = false;
};
