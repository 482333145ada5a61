/*
 * Keeps an INI file in memory as ordered sections of ordered key/value pairs, each list paired
 * with a hash from the Fold form of a name to its position in the vector. The constructor or
 * SetText decodes and parses text into that structure; reads look values up through the two
 * hashes, writes change a value in place or append it, and deletions erase from a vector and then
 * rebuild the hash of that vector. UpdateFile writes the whole structure back as UTF-8. Each
 * position stored in a hash must match its vector, so an erase has to be followed by a reindex.
 */
#include "platform/core/MemIniFile.h"
#include "platform/core/Cp1251.h"
#include "platform/core/Errors.h"
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

// A file that cannot be opened leaves an empty object and raises no error; only UpdateFile reports
// file failures.
MemIniFile::MemIniFile(const QString& fileName) : m_fileName(fileName)
{
    if (fileName.isEmpty())
        return; // an object held only in memory
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly))
        Parse(DecodeText(f.readAll()));
}

// Byte order marks decide first; without one the bytes are tried as strict UTF-8, and any invalid
// sequence, such as a lone 0xE9 byte, sends the whole text to Cp1251::Decode.
QString MemIniFile::DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = d(bytes);
        if (!d.hasError())
            return s;
    }
    // Plain ANSI files of older versions are Cyrillic.
    return Cp1251::Decode(bytes);
}

void MemIniFile::SetText(const QString& text)
{
    Clear();
    Parse(text);
}

// Returns false when stopped, leaving whatever was parsed up to that point.
bool MemIniFile::SetText(const QString& text, const std::atomic<bool>& stop)
{
    Clear();
    return Parse(text, &stop);
}

// Parse adds to the current content: a section name seen again, here or earlier, reuses its first
// section, so the keys merge into it.
bool MemIniFile::Parse(const QString& text, const std::atomic<bool>* stop)
{
    Section* cur = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype n = 0;
    for (QString line : lines) {
        // The flag is read once every 1024 lines, at n = 1024, 2048 and so on, keeping the atomic
        // load off most lines.
        if (stop && (++n & 1023) == 0 && stop->load())
            return false;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1Char('['))) {
            // A broken header such as "[abc" leaves cur as it was, so the keys after it go to the
            // previous section; text after ']' is ignored.
            const int close = t.indexOf(QLatin1Char(']'));
            if (close < 0)
                continue; // not a section line
            const QString name = t.mid(1, close - 1).trimmed();
            cur = FindSection(name);
            if (!cur)
                cur = AddSection(name);
            continue;
        }
        if (!cur)
            continue; // keys before any section
        // The key is everything before the first '=', so a value may itself contain '='.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        // The first one of duplicate keys counts, as with Windows.
        const QString folded = Fold(key);
        if (cur->index.contains(folded))
            continue;
        cur->index.insert(folded, cur->values.size());
        // Blanks around '=' belong to neither side ("mode = system" is "system").
        cur->values.emplace_back(key, line.mid(eq + 1).trimmed());
    }
    // A stop that arrives after the last periodic check still fails the parse.
    return !(stop && stop->load());
}

const QString* MemIniFile::Section::Find(const QString& key) const
{
    const auto it = index.constFind(Fold(key));
    // The hash holds positions, not pointers, so it stays right when the vector reallocates.
    return it == index.constEnd() ? nullptr : &values[*it].second;
}

void MemIniFile::Section::Reindex()
{
    // Needed after an erase, since every pair after the erased one moves down a position.
    index.clear();
    for (size_t i = 0; i < values.size(); ++i)
        index.insert(Fold(values[i].first), i);
}

void MemIniFile::ReindexSections()
{
    m_sectionIndex.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(Fold(m_sections[i].name), i);
}

const MemIniFile::Section* MemIniFile::FindSection(const QString& name) const
{
    const auto it = m_sectionIndex.constFind(Fold(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

MemIniFile::Section* MemIniFile::AddSection(const QString& name)
{
    // The returned pointer, like any Section pointer, is valid only until the next AddSection or
    // EraseSection, as push_back may reallocate the vector.
    m_sectionIndex.insert(Fold(name), m_sections.size());
    m_sections.push_back(Section{name, {}, {}});
    return &m_sections.back();
}

MemIniFile::Section* MemIniFile::FindSection(const QString& name)
{
    return const_cast<Section*>(static_cast<const MemIniFile*>(this)->FindSection(name));
}

const QString* MemIniFile::FindValue(const QString& section, const QString& key) const
{
    const Section* s = FindSection(section);
    return s ? s->Find(key) : nullptr;
}

QString MemIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const QString* v = FindValue(section, key);
    return v ? *v : def;
}

int MemIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString* v = FindValue(section, key);
    if (!v)
        return def;
    // " 42 " gives 42 and "$1F" gives 31; "0x1F", an empty value or a number beyond int give def.
    const QString t = v->trimmed();
    bool ok = false;
    int n = t.toInt(&ok);
    if (ok)
        return n;
    // Hexadecimal as Delphi's StrToInt accepts it.
    if (t.startsWith(QLatin1Char('$'))) {
        n = t.mid(1).toInt(&ok, 16);
        if (ok)
            return n;
    }
    return def;
}

bool MemIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const QString* v = FindValue(section, key);
    if (!v)
        return def;
    bool ok = false;
    // Any integer counts, nonzero being true; a word such as "true" is not a number and gives def.
    const qint64 n = v->trimmed().toLongLong(&ok);
    return ok ? n != 0 : def;
}

void MemIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section* s = FindSection(section);
    if (!s)
        s = AddSection(section);
    const QString folded = Fold(key);
    const auto it = s->index.constFind(folded);
    // An existing key keeps its first spelling and position; only its value changes.
    if (it != s->index.constEnd()) {
        s->values[*it].second = value;
        return;
    }
    s->index.insert(folded, s->values.size());
    s->values.emplace_back(key, value);
}

void MemIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void MemIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    // Written as 1 or 0, which ReadBool and ReadInteger both read back.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool MemIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindValue(section, key) != nullptr;
}

bool MemIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

QStringList MemIniFile::ReadSection(const QString& section) const
{
    QStringList r;
    if (const Section* s = FindSection(section))
        for (const auto& kv : s->values)
            r << kv.first;
    return r;
}

QStringList MemIniFile::ReadSections() const
{
    QStringList r;
    for (const auto& s : m_sections)
        r << s.name;
    return r;
}

QStringList MemIniFile::ReadSectionValues(const QString& section) const
{
    QStringList r;
    if (const Section* s = FindSection(section))
        for (const auto& kv : s->values)
            r << kv.first + QLatin1Char('=') + kv.second;
    return r;
}

void MemIniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    const auto it = s->index.constFind(Fold(key));
    if (it == s->index.constEnd())
        return;
    s->values.erase(s->values.begin() + static_cast<std::ptrdiff_t>(*it));
    s->Reindex();
}

void MemIniFile::EraseSection(const QString& section)
{
    const auto it = m_sectionIndex.constFind(Fold(section));
    if (it == m_sectionIndex.constEnd())
        return;
    // Section pointers taken before this are invalid afterwards.
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(*it));
    ReindexSections();
}

void MemIniFile::Clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
}

void MemIniFile::UpdateFile() const
{
    // A line break inside a value would split it into lines of its own on the next read.
    auto oneLine = [](QString s) {
        // The pair is replaced first so that it becomes one blank, not two.
        s.replace(QLatin1String("\r\n"), QLatin1String(" "));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return s;
    };
    QString text;
    for (const auto& s : m_sections) {
        text += QLatin1Char('[') + oneLine(s.name) + QLatin1String("]\n");
        for (const auto& kv : s.values)
            text += oneLine(kv.first) + QLatin1Char('=') + oneLine(kv.second) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    // QSaveFile writes into a temporary file and replaces the target only on commit, so a failure
    // anywhere leaves the old file as it was.
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Не удалось создать файл '%1': %2").arg(m_fileName, f.errorString()));
    // No BOM is written; DecodeText reads this back through its strict UTF-8 trial.
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        const QString err = f.errorString();
        f.cancelWriting();
        throw EFileError(QStringLiteral("Не удалось записать файл '%1': %2").arg(m_fileName, err));
    }
    if (!f.commit())
        throw EFileError(QStringLiteral("Не удалось записать файл '%1': %2").arg(m_fileName, f.errorString()));
}
