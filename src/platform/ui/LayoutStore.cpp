/*
 * Saves chosen properties of objects to an INI file and sets them back from it, with one section
 * per object name and one key per property. Entries are registered by property name or with a
 * getter and setter of their own. Resolve turns each entry into a get/set pair once, using
 * geometry for Left, Top, Width, Height and WindowState of widgets and the meta-object otherwise.
 * Store writes every entry that resolves, but keeps the file's old geometry for windows no Show
 * event was seen for in this run. Restore sets each value found and holds the affected grid views
 * in one update.
 */
#include "platform/ui/LayoutStore.h"

#include "platform/ui/GridTableView.h"
#include "platform/core/MemIniFile.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaProperty>
#include <QSaveFile>
#include <QWidget>
#include <optional>

namespace {

using Ini = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

// Lines are trimmed, and blank lines and lines starting with ';' are skipped. The value starts
// after the first '=', so "a=b=c" gives key a and value "b=c". Pairs before any section or with an
// empty key are dropped. An unreadable file gives an empty Ini.
Ini ReadIni(const QString& file)
{
    Ini ini;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return ini;
    const QString text = MemIniFile::DecodeText(f.readAll());  // a byte-order mark is no text
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            ini.push_back({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq <= 0 || ini.empty())
            continue;
        ini.back().second.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return ini;
}

// The values by section and key, both without regard to case; of repeated ones the first wins.
class IniIndex
{
public:
    // Section and key are joined by '\n', which no part can contain since ReadIni splits lines on
    // it. Only pointers into ini are stored, so ini must outlive the index.
    explicit IniIndex(const Ini& ini)
    {
        for (const auto& s : ini) {
            const QString section = s.first.toCaseFolded() + QLatin1Char('\n');
            for (const auto& kv : s.second) {
                const QString key = section + kv.first.toCaseFolded();
                if (!m_values.contains(key))
                    m_values.insert(key, &kv.second);
            }
        }
    }
    const QString* Find(const QString& section, const QString& key) const
    {
        // The entries come by object: one section's folding serves its run of keys.
        if (section != m_lastSection || m_lastFolded.isEmpty()) {
            m_lastSection = section;
            m_lastFolded = section.toCaseFolded() + QLatin1Char('\n');
        }
        const auto it = m_values.constFind(m_lastFolded + key.toCaseFolded());
        return it == m_values.cend() ? nullptr : it.value();
    }

private:
    QHash<QString, const QString*> m_values;
    mutable QString m_lastSection;
    mutable QString m_lastFolded;
};

QString ToText(const QVariant& v)
{
    // Written as True or False, which FromText reads back in any letter case.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

// For Int and Double, a text that does not parse gives an invalid QVariant, and Resolve's setter
// then leaves the property unchanged. For Bool, true in any case or 1 gives true and any other
// text gives false.
QVariant FromText(const QString& t, int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.trimmed() == QLatin1String("1");
    case QMetaType::Int: {
        bool ok = false;
        const int i = t.trimmed().toInt(&ok);
        return ok ? QVariant(i) : QVariant();
    }
    case QMetaType::Double: {
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    default:
        return t;
    }
}

// The codes are 2 for maximised, 1 for minimised and 0 otherwise. Only 2 is acted on when
// restoring.
int WindowStateCode(const QWidget* w)
{
    if (w->isMaximized())
        return 2;
    if (w->isMinimized())
        return 1;
    return 0;
}

// The first writable property named name, else its last dotted part, without regard to case. The
// answers are kept by class and name: the columns of the grids ask the same few of one class.
QMetaProperty FindProperty(const QObject* o, const QString& name)
{
    const QMetaObject* mo = o->metaObject();
    // Misses are cached as -1 too, and the cache is static, so it is shared by all stores.
    static QHash<std::pair<const QMetaObject*, QString>, int> known;
    const auto key = std::make_pair(mo, name);
    if (const auto it = known.constFind(key); it != known.cend())
        return it.value() >= 0 ? mo->property(it.value()) : QMetaProperty();
    const QString tail = name.contains('.') ? name.mid(name.lastIndexOf('.') + 1) : name;
    int found = -1;
    for (const QString& n : {name, tail}) {
        for (int i = 0; i < mo->propertyCount() && found < 0; ++i) {
            QMetaProperty p = mo->property(i);
            if (QString::fromLatin1(p.name()).compare(n, Qt::CaseInsensitive) == 0 && p.isWritable())
                found = i;
        }
        // A name without a dot has no second form to try. "Font.Size" tries "Font.Size", then
        // "Size".
        if (found >= 0 || tail == name)
            break;
    }
    known.insert(key, found);
    return found >= 0 ? mo->property(found) : QMetaProperty();
}

}

LayoutStore::LayoutStore(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

LayoutStore::~LayoutStore()
{
    // Saves only while active and with a file set.
    if (m_active && !m_file.isEmpty())
        Store();
}

bool LayoutStore::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Show)
        m_shown.insert(o);
    return QObject::eventFilter(o, e);
}

void LayoutStore::Watch(QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    // Only top-level windows are watched, and each only once.
    if (!w || !w->isWindow() || m_watched.contains(object))
        return;
    m_watched.insert(object);
    if (w->isVisible())
        m_shown.insert(object);
    object->installEventFilter(this);
    // The pointer is forgotten when the object dies, so a later object at the same address is not
    // taken as shown.
    connect(object, &QObject::destroyed, this, [this, object] {
        m_watched.remove(object);
        m_shown.remove(object);
    });
}

void LayoutStore::Register(QObject* object, const QStringList& properties)
{
    Watch(object);
    for (const QString& p : properties) {
        Entry e;
        e.object = object;
        // The name at registration is kept as the section to use if the object's name is empty
        // later.
        e.name = object->objectName();
        e.property = p;
        m_entries.push_back(std::move(e));
    }
}

void LayoutStore::RegisterCustom(QObject* object, const QString& property, std::function<QVariant()> get,
                                 std::function<void(const QVariant&)> set)
{
    Entry e;
    e.object = object;
    e.name = object->objectName();
    e.property = property;
    e.get = std::move(get);
    e.set = std::move(set);
    m_entries.push_back(std::move(e));
    Watch(object);
}

void LayoutStore::Unregister(QObject* object)
{
    // Entries whose object is already gone are dropped as well.
    std::erase_if(m_entries, [object](const Entry& e) { return e.object == object || e.object.isNull(); });
}

void LayoutStore::Clear()
{
    m_entries.clear();
}

bool LayoutStore::Resolve(Entry& e) const
{
    // A getter means the entry is already resolved: custom entries always, and the others after
    // their first Resolve.
    if (e.get)
        return true;
    QObject* o = e.object;
    if (!o)
        return false;
    const QString& p = e.property;
    if (auto* w = qobject_cast<QWidget*>(o)) {
        const bool top = w->isWindow();
        // While the window is maximised or minimised its normal geometry is used, so the stored
        // size is the one it returns to.
        auto geo = [w] { return w->isMaximized() || w->isMinimized() ? w->normalGeometry() : w->geometry(); };
        // The position in move()'s convention, the frame's corner: stored and restored alike, a
        // window stays where it was (the client area's corner read back would move it down by
        // the title bar's height at every run).
        auto framePos = [w, geo] {
            if (!w->isMaximized() && !w->isMinimized())
                return w->pos();
            // The normal geometry's corner minus the frame offset. With a geometry corner at
            // (8,31), pos at (0,0) and a normal corner at (100,131), the result is (92,100).
            return geo().topLeft() - (w->geometry().topLeft() - w->pos());
        };
        if (p == QLatin1String("Left")) {
            e.get = [framePos] { return framePos().x(); };
            e.set = [w](const QVariant& v) { w->move(v.toInt(), w->pos().y()); };
            e.windowGeometry = top;
            return true;
        }
        if (p == QLatin1String("Top")) {
            e.get = [framePos] { return framePos().y(); };
            e.set = [w](const QVariant& v) { w->move(w->pos().x(), v.toInt()); };
            e.windowGeometry = top;
            return true;
        }
        if (p == QLatin1String("Width") && !FindProperty(o, p).isValid()) {
            e.get = [geo] { return geo().width(); };
            // A width or height of 0 or less is ignored.
            e.set = [w](const QVariant& v) { if (v.toInt() > 0) w->resize(v.toInt(), w->height()); };
            e.windowGeometry = top;
            return true;
        }
        if (p == QLatin1String("Height") && !FindProperty(o, p).isValid()) {
            e.get = [geo] { return geo().height(); };
            e.set = [w](const QVariant& v) { if (v.toInt() > 0) w->resize(w->width(), v.toInt()); };
            e.windowGeometry = top;
            return true;
        }
        if (p == QLatin1String("WindowState") && top) {
            e.windowGeometry = true;
            e.get = [w] { return WindowStateCode(w); };
            e.set = [w](const QVariant& v) {
                // A window never comes back minimised.
                if (v.toInt() == 2)
                    w->setWindowState(w->windowState() | Qt::WindowMaximized);
            };
            return true;
        }
    }
    // Values from the file are text, so the setter converts them to the property's type before
    // writing.
    const QMetaProperty mp = FindProperty(o, p);
    if (!mp.isValid())
        return false;
    const int type = mp.metaType().id();
    e.get = [o, mp] { return mp.read(o); };
    e.set = [o, mp, type](const QVariant& v) {
        const QVariant c = FromText(v.toString(), type);
        if (c.isValid())
            mp.write(o, c);
    };
    return true;
}

bool LayoutStore::Store()
{
    // Returns false without a file, or when the file cannot be opened, is written short or cannot
    // be committed. QSaveFile replaces the old file only on commit.
    if (m_file.isEmpty())
        return false;
    QStringList sections;
    std::vector<std::vector<std::pair<QString, QString>>> values;
    std::optional<Ini> before;
    std::optional<IniIndex> beforeIndex;
    for (Entry& e : m_entries) {
        if (!e.object || !Resolve(e))
            continue;
        // Sections appear in the order of their first entry, and keys in entry order.
        const QString section = e.object->objectName().isEmpty() ? e.name : e.object->objectName();
        QString value;
        // The old file is read at most once, and only when some window geometry needs it. A key
        // missing there is left out.
        if (e.windowGeometry && !m_shown.contains(e.object.data())) {
            // A window not shown in this run has no place of its own: what the file holds stays.
            if (!before) {
                before = ReadIni(m_file);
                beforeIndex.emplace(*before);
            }
            const QString* old = beforeIndex->Find(section, e.property);
            if (!old)
                continue;
            value = *old;
        } else {
            value = ToText(e.get());
        }
        int si = sections.indexOf(section);
        if (si < 0) {
            sections << section;
            values.emplace_back();
            si = sections.size() - 1;
        }
        values[si].push_back({e.property, value});
    }
    QString text;
    for (int i = 0; i < sections.size(); ++i) {
        text += '[' + sections[i] + QStringLiteral("]\n");
        for (const auto& kv : values[i])
            text += kv.first + '=' + QString(kv.second).replace('\n', ' ') + '\n';
        text += '\n';
    }
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

void LayoutStore::Restore()
{
    if (m_file.isEmpty())
        return;
    const Ini ini = ReadIni(m_file);
    // An empty or unreadable file changes nothing.
    if (ini.empty())
        return;
    const IniIndex index(ini);
    // Every grid view whose columns or options are restored rebuilds once, after the last one.
    std::vector<QPointer<GridTableView>> views;
    for (const Entry& e : m_entries) {
        GridTableView* v = qobject_cast<GridTableView*>(e.object.data());
        if (auto* c = qobject_cast<GridColumn*>(e.object.data()))
            v = c->View();
        if (v && std::find(views.begin(), views.end(), v) == views.end()) {
            views.emplace_back(v);
            v->BeginUpdate();
        }
    }
    // EndUpdate runs from a destructor, so it also runs if a setter throws. Views deleted in the
    // meantime are skipped.
    struct EndUpdates
    {
        std::vector<QPointer<GridTableView>>& views;
        ~EndUpdates()
        {
            for (auto& v : views)
                if (v)
                    v->EndUpdate();
        }
    } end{views};
    for (Entry& e : m_entries) {
        if (!e.object || !Resolve(e))
            continue;
        const QString section = e.object->objectName().isEmpty() ? e.name : e.object->objectName();
        // A key absent from the file leaves its property as it is.
        if (const QString* v = index.Find(section, e.property))
            e.set(*v);
    }
}

QString LayoutStore::StoredValue(const QString& section, const QString& key) const
{
    // Reads the whole file on every call. A missing key gives an empty string.
    const Ini ini = ReadIni(m_file);
    const QString* v = IniIndex(ini).Find(section, key);
    return v ? *v : QString();
}

void LayoutStore::WriteColumnPositions(MemIniFile& ini, const GridTableView* view)
{
    for (GridColumn* c : view->ColumnsInPositionOrder())
        ini.WriteInteger(view->objectName(), c->objectName(), c->Index());
}

void LayoutStore::ReadColumnPositions(const MemIniFile& ini, GridTableView* view)
{
    const int n = view->ColumnCount();
    view->BeginUpdate();
    for (int t = 0; t < n; ++t) {
        GridColumn* c = view->ColumnByTag(t);
        if (!c)
            continue;
        // -2 marks a key that is absent. Positions outside 0 to n-1 are skipped, so with 5 columns
        // a stored 7 is ignored.
        const int p = ini.ReadInteger(view->objectName(), c->objectName(), -2);
        const int cur = c->Index();
        if (p == -2 || p == cur || p < 0 || p >= n)
            continue;
        view->ExchangePositions(cur, p);
    }
    view->EndUpdate();
}
