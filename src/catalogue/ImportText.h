#pragma once
// What the import preview reads of the window that hands it the file: the text in place, its
// layout, where each file column goes, and the release and reload of the records after an
// import. The import window is it, so that the preview needs no import window.
#include <QChar>
#include <QString>

class QObject;

class ImportText
{
public:
    // The object whose end takes the text with it (the import window).
    virtual QObject* TextOwner() = 0;
    // The file's text; the data records (a quoted field may span lines) begin at DataStart().
    virtual const QString& Text() const = 0;
    virtual qsizetype DataStart() const = 0;
    // Grows whenever the text is replaced or released: what was read of it before is gone.
    virtual quint64 TextGeneration() const = 0;
    virtual int HeaderFieldCount() const = 0;
    virtual QChar FieldsSeparator() const = 0;
    // Position in the main window's book fields chosen for a column of the file; -1 for none.
    virtual int MappedField(int fileColumn) const = 0;
    // After a completed import the text goes; the header and the mapping stay.
    virtual void ReleaseRecords() = 0;
    // Reads the file again after its records went; false when there is none or it cannot be read.
    virtual bool ReloadRecords() = 0;

protected:
    ~ImportText() = default;
};
