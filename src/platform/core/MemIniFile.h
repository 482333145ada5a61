#pragma once
// An INI file held in memory: read once at construction, written back whole by UpdateFile.
// Sections and keys keep their file order; names compare case-insensitively.
// Look-ups go through hash indexes, so reading an answer of many keys stays linear.
#include <QHash>
#include <atomic>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class MemIniFile
{
public:
    // Reads the file now; a missing or unreadable file gives an empty object.
    explicit MemIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A value that is not an integer (surrounding blanks allowed) gives the default.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer other than 0 is true; a value that is not a number gives the default.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Written as 1 or 0.
    void WriteBool(const QString& section, const QString& key, bool value);

    bool ValueExists(const QString& section, const QString& key) const;
    bool SectionExists(const QString& section) const;
    // Keys of a section in file order (empty when there is no such section).
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString& section) const;
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    // Drops everything (the file is untouched until UpdateFile).
    void Clear();
    // Replaces the content by INI text (an answer held in memory, no file read).
    void SetText(const QString& text);
    // The same, checking stop now and then: once it turns true the parse ends and false comes
    // back (the object then holds part of the text).
    bool SetText(const QString& text, const std::atomic<bool>& stop);

    // Writes the whole object to FileName() as UTF-8 without BOM, atomically.
    // Throws EFileError when the file cannot be written; the file then keeps its former content.
    void UpdateFile() const;

    // Decodes INI file bytes: UTF-8 (BOM optional), UTF-16 LE/BE with BOM, else windows-1251.
    static QString DecodeText(const QByteArray& bytes);

private:
    struct Section
    {
        QString name;
        std::vector<std::pair<QString, QString>> values;
        QHash<QString, size_t> index; // folded key -> position in values
        const QString* Find(const QString& key) const;
        void Reindex();
    };
    static QString Fold(const QString& name) { return name.toCaseFolded(); }
    bool Parse(const QString& text, const std::atomic<bool>* stop = nullptr);
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    Section* AddSection(const QString& name);
    const QString* FindValue(const QString& section, const QString& key) const;
    void ReindexSections();

    QString m_fileName;
    std::vector<Section> m_sections;
    QHash<QString, size_t> m_sectionIndex; // folded name -> position in m_sections
};
