#pragma once
// The item model behind GridTableView: filtered, sorted and grouped row indexes over the data
// source, with per-column caches (lower-cased texts, dates, numbers) built lazily.
#include "platform/ui/GridDataSource.h"

#include <QAbstractItemModel>
#include <QCache>
#include <QPixmap>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class GridTableView;
class GridColumn;
class GridFilterNode;

struct GridGroupNode
{
    GridGroupNode* parent = nullptr;
    int level = -1;          // -1 for the root
    int rowInParent = 0;
    QString key;             // the group value's text
    QString path;            // keys from the top, for the expanded state
    int count = 0;           // data rows below
    std::vector<std::unique_ptr<GridGroupNode>> groups;
    std::vector<int> rows;   // data rows, on the last level only
    bool leaf = true;
    int leafIndex = -1;      // in the unfiltered arrangement: the leaf's number in view order
    int firstLeaf = 0, endLeaf = 0; // in the unfiltered arrangement: the leaves below, [first, end)
};

class GridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit GridModel(GridTableView* view);
    ~GridModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

    // Builds the structure again (filter, sort, group); resets the model. With filterOnly (only the
    // filter changed) a result equal to the one shown keeps the model as it is.
    void Rebuild(bool filterOnly = false);
    void ResetColumnsOnly();
    void DropCaches();
    // Drops the cached keys of the compare rules (the handler changed).
    void DropKeyCaches();
    void RowChanged(int row);

    bool IsGroup(const QModelIndex& i) const;
    GridGroupNode* GroupOf(const QModelIndex& i) const; // the group row's node
    int DataRow(const QModelIndex& i) const;            // -1 for group rows
    QModelIndex IndexOfDataRow(int row, int column = 0) const;
    QModelIndex IndexOfGroup(const GridGroupNode* n) const;
    QString GroupText(const GridGroupNode* n) const;
    int RecordCount() const { return (int)m_viewRows.size(); }
    int RankOf(int dataRow) const;
    const std::vector<int>& ViewRows() const { return m_viewRows; }
    GridGroupNode* Root() const { return m_root.get(); }
    void ForEachGroup(const std::function<void(GridGroupNode*)>& fn) const;

    // Text forms used by filter, sort and grouping.
    static QString ValueText(const QVariant& v);

    // A filter node compiled for evaluation over rows.
    struct CNode;

private:
    struct Cache
    {
        std::vector<QString> lower; bool hasLower = false;
        std::vector<QString> fold; bool hasFold = false;
        std::vector<qint64> date; bool hasDate = false;
        std::vector<double> num; std::vector<char> numOk; bool hasNum = false;
        std::vector<double> key; bool hasKey = false; int keyItem = -1;
        std::function<double(const QVariant&)> keyOf;
    };
    Cache& CacheOf(int field) const;
    const std::vector<QString>& Lower(int field) const;
    const std::vector<QString>& Fold(int field) const;
    const std::vector<qint64>& Dates(int field) const;
    const Cache& Numbers(int field) const;
    // The compare rule's key of every row (the rule's key, textKey and numberKey).
    const std::vector<double>& Keys(int field, int itemIndex, const std::function<double(const QVariant&)>& keyOf,
                                    double (*textKey)(QStringView), double (*numberKey)(double)) const;
    bool Compile(const GridFilterNode* n, CNode& out) const;
    bool Eval(const CNode& n, int row) const;
    // One sort column resolved once per sort: the cached keys it compares by.
    struct SortKey;
    SortKey KeyOf(GridColumn* c) const;
    int CompareBy(const SortKey& k, int a, int b) const;
    void Sort(std::vector<int>& rows) const;
    void Group(GridGroupNode* node, std::vector<int>& rows, const std::vector<GridColumn*>& groupCols, int level);
    int CompareRows(int a, int b, GridColumn* c) const;
    QString GroupKey(int row, GridColumn* c) const;
    // The unfiltered arrangement (sorted and grouped), kept while data, sorting and grouping stay.
    QString ArrangementSignature(const std::vector<GridColumn*>& groupCols) const;
    void BuildArrangement(const std::vector<GridColumn*>& groupCols);
    std::unique_ptr<GridGroupNode> CopyArrangement(const GridGroupNode* t, GridGroupNode* parent,
                                                   std::vector<std::vector<int>>& buckets,
                                                   const std::vector<int>& before) const;
    static bool Narrows(const CNode& now, const CNode& before);
    void DropArrangement();
    QPixmap Picture(int row, int field, const QSize& size) const;

    GridTableView* m_view;
    std::unique_ptr<GridGroupNode> m_root;
    std::vector<int> m_viewRows;
    std::vector<int> m_rank;                 // data row -> rank in m_viewRows, -1 when filtered out
    std::vector<GridGroupNode*> m_leafOf;    // data row -> its group (root when not grouped)
    std::vector<int> m_posInLeaf;
    mutable std::unordered_map<int, Cache> m_cache;
    std::unique_ptr<GridGroupNode> m_arrRoot;
    std::vector<int> m_arrOrder;             // data rows in unfiltered view order
    std::vector<int> m_arrLeafOf;            // data row -> leaf number
    int m_arrLeaves = 0;
    QString m_arrSignature;
    bool m_arrValid = false;
    int m_arrGeneration = 0;                 // counts the arrangements built
    int m_shownGeneration = -1;              // the arrangement m_root was made from
    // The filter of the last build, while m_viewRows holds its result over the same arrangement.
    std::unique_ptr<CNode> m_lastFilter;
    mutable QCache<qint64, QPixmap> m_pictures;
};
