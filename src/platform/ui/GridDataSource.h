#pragma once
// What a grid or card view reads: rows of values in memory with a current row.
// GridDataSetSource shows a ClientDataSet; GridMemorySource holds rows added in code.
#include "platform/core/ClientDataSet.h"
#include "platform/core/FieldKinds.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// A value as a number: numbers, yes/no as 1/0, or a text with '.' or ','; false when there is none.
bool VariantNumber(const QVariant& v, double& out);

class ClientDataSet;

class GridDataSource : public QObject
{
    Q_OBJECT
public:
    using ValueKind = FieldKinds::Value;

    explicit GridDataSource(QObject* parent = nullptr) : QObject(parent) {}
    virtual int RowCount() const = 0;
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int col) const = 0;
    // Case-insensitive; -1 when there is no such field.
    virtual int FieldIndex(const QString& name) const;
    virtual ValueKind FieldValueKind(int col) const { return ValueKind::Text; }
    virtual QVariant Value(int row, int col) const = 0;
    // A text value's characters without a copy, valid while the row stays as it is; false when
    // the value is no text or the source keeps none to show (then Value gives it).
    virtual bool TextAt(int row, int col, QStringView& out) const
    {
        Q_UNUSED(row);
        Q_UNUSED(col);
        Q_UNUSED(out);
        return false;
    }
    // A number value (not yes/no) as VariantNumber reads it, without making the value; false
    // when the source keeps none (then Value gives it).
    virtual bool NumberAt(int row, int col, double& out) const
    {
        Q_UNUSED(row);
        Q_UNUSED(col);
        Q_UNUSED(out);
        return false;
    }
    // -1 when there is no current row.
    virtual int Current() const = 0;
    virtual void SetCurrent(int row) = 0;

signals:
    void reset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
};

class GridDataSetSource : public GridDataSource
{
    Q_OBJECT
public:
    explicit GridDataSetSource(ClientDataSet* ds, QObject* parent = nullptr);
    ClientDataSet* DataSet() const { return m_ds; }

    int RowCount() const override;
    int FieldCount() const override;
    QString FieldName(int col) const override;
    int FieldIndex(const QString& name) const override;
    ValueKind FieldValueKind(int col) const override;
    QVariant Value(int row, int col) const override;
    bool TextAt(int row, int col, QStringView& out) const override;
    bool NumberAt(int row, int col, double& out) const override;
    int Current() const override;
    void SetCurrent(int row) override;

private:
    QPointer<ClientDataSet> m_ds;
};

class GridMemorySource : public GridDataSource
{
    Q_OBJECT
public:
    explicit GridMemorySource(const QStringList& fields = {}, QObject* parent = nullptr);

    void SetFields(const QStringList& fields); // drops the rows
    void AddField(const QString& name, ValueKind kind = ValueKind::Text);
    void SetFieldValueKind(int col, ValueKind kind);
    // Appends a row (values by field position, missing ones null); returns its index.
    int AppendRow(const std::vector<QVariant>& values = {});
    void SetValue(int row, int col, const QVariant& v);
    void SetValue(int row, const QString& field, const QVariant& v);
    void DeleteRow(int row);
    void Clear();

    int RowCount() const override { return (int)m_rows.size(); }
    int FieldCount() const override { return m_fields.size(); }
    QString FieldName(int col) const override { return m_fields.value(col); }
    ValueKind FieldValueKind(int col) const override;
    QVariant Value(int row, int col) const override;
    int Current() const override { return m_rows.empty() ? -1 : m_current; }
    void SetCurrent(int row) override;

private:
    QStringList m_fields;
    std::vector<ValueKind> m_kinds;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
};
