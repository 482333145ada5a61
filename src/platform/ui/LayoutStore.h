#pragma once
// Keeps the user's layout between runs: registered (object, property) pairs written to and read
// from an INI file, one section per object (its objectName), one key per property.
// Property names are the component's: "Width", "SortIndex", "Checked", "OptionsView.ColumnAutoWidth"
// (resolved to a Qt property by name, case-insensitively, or by the part after the last dot);
// widgets also know "Left", "Top", "Width", "Height" and "WindowState" (0 normal, 1 minimised,
// 2 maximised); a window's Left and Top are its frame's corner, as move() takes them, and a
// window never shown while the store watched it keeps the values the file held.
// Properties that resolve to nothing are skipped.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class GridTableView;
class MemIniFile;

class LayoutStore : public QObject
{
    Q_OBJECT
public:
    explicit LayoutStore(const QString& name = QString(), QObject* parent = nullptr);
    ~LayoutStore() override;

    QString FileName() const { return m_file; }
    void SetFileName(const QString& f) { m_file = f; }

    // Adds properties of an object (appended to those it already has).
    void Register(QObject* object, const QStringList& properties);
    // A property with its own accessors.
    void RegisterCustom(QObject* object, const QString& property, std::function<QVariant()> get,
                        std::function<void(const QVariant&)> set);
    void Unregister(QObject* object);
    void Clear();
    int Count() const { return (int)m_entries.size(); }

    // Rewrites the whole file; false (file untouched) when it cannot be written.
    bool Store();
    // Reads the file back; a missing file or key restores nothing for that item.
    void Restore();

    // While active, the store writes itself when it is destroyed.
    bool Active() const { return m_active; }
    void SetActive(bool on) { m_active = on; }

    // Reads a value of the file without applying it ("" when absent).
    QString StoredValue(const QString& section, const QString& key) const;

    // Column positions of a grid view in a plain INI: section = the view's name, key = the
    // column's name, value = its 0-based position.
    static void WriteColumnPositions(MemIniFile& ini, const GridTableView* view);
    // Reads them back: for Tag t = 0 .. count-1 the column of that Tag changes places with the
    // column standing at its stored position (a missing key or a position out of range moves
    // nothing), so a stored permutation comes back exactly and columns without a key stay put.
    static void ReadColumnPositions(const MemIniFile& ini, GridTableView* view);

private:
    struct Entry
    {
        QPointer<QObject> object;
        QString name;     // the object's name when registered
        QString property;
        std::function<QVariant()> get;
        std::function<void(const QVariant&)> set;
        bool windowGeometry = false; // a window's place, size or state
    };
    bool Resolve(Entry& e) const;
    bool eventFilter(QObject* o, QEvent* e) override;
    void Watch(QObject* object);
    QSet<QObject*> m_watched;
    QSet<QObject*> m_shown;
    QString m_file;
    std::vector<Entry> m_entries;
    bool m_active = false;
};
