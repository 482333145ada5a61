#pragma once
// Writes a table (captions, then rows and group rows) into a file of one of four kinds: an Excel
// 97-2003 workbook (BIFF8 in a compound file), an XHTML page, an XML document or tab-separated
// text. Rows are streamed; the file appears only when Finish() succeeds (QSaveFile), so a failed
// export leaves no half-written file behind. Errors are thrown as EFileError.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TableFileWriter
{
public:
    enum class Format { Xls, Html, Xml, Text };

    // How a column's cells are written: numbers become number cells in a workbook.
    enum class ColumnKind { Text, Integer, Float };

    struct Cell
    {
        QString text;          // what the cell shows
        bool isNumber = false; // number cells of a workbook carry the value too
        double number = 0;
    };

    // Limits of one worksheet: rows and columns beyond them continue on further sheets.
    static constexpr int kXlsMaxRows = 65536;
    static constexpr int kXlsMaxColumns = 256;
    static constexpr int kXlsMaxCellChars = 32767;

    TableFileWriter(Format format, const QString& path, const QString& title = QString());
    ~TableFileWriter();
    TableFileWriter(const TableFileWriter&) = delete;
    TableFileWriter& operator=(const TableFileWriter&) = delete;

    // Once, before the rows. fieldNames name the XML cells (may be empty).
    void SetColumns(const QStringList& captions, const std::vector<ColumnKind>& kinds,
                    const QStringList& fieldNames = {});
    // A group row: its text spans the row.
    void AddGroupRow(int level, const QString& text);
    // One data row; missing cells are empty.
    void AddRow(const std::vector<Cell>& cells);
    // Completes and commits the file.
    void Finish();
    // Workbook cells whose text was cut at kXlsMaxCellChars.
    int CutCells() const;

    // The extension of a format without the dot: "xls", "html", "xml", "txt".
    static QString Extension(Format format);
    // path with the extension of its last component (the part after its last dot, if any)
    // replaced by "." + ext.
    static QString ReplaceExtension(const QString& path, const QString& ext);
    // The name of a workbook's sheet (0 = the first).
    static QString SheetName(int index);
    // Text with the characters XML does not allow dropped and & < > " ' escaped.
    static QString XmlEscape(const QString& s);

    class Impl;

private:
    std::unique_ptr<Impl> m;
};
