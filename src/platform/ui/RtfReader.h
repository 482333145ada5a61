#pragma once
// A small RTF reader for the shipped help pages and licence texts: text, paragraphs,
// bold/italic/underline, font sizes, colours and the document's code pages. It never
// fails: malformed input gives whatever text could be read. QtCore only, except LoadInto.
#include <QByteArray>
#include <QString>
#include <vector>

class QTextDocument;

namespace RtfReader {

struct Run {
    QString text;       // '\n' = line break inside the paragraph, '\t' = tab
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0; // 0 = the default size
    QString color;      // "#rrggbb", empty = default
};

struct Paragraph {
    int align = 0;      // 0 left, 1 centre, 2 right, 3 justified
    std::vector<Run> runs;
    QString Text() const;
};

struct Document {
    std::vector<Paragraph> paragraphs;
    QString PlainText() const;   // paragraphs joined by '\n'
    QString ToHtml() const;      // for QTextDocument::setHtml
};

// True when the bytes start like an RTF document ("{\rtf", blanks or a UTF-8 BOM before).
bool IsRtf(const QByteArray& bytes);
// Parses RTF; bytes that are not RTF are taken as plain text (UTF-8, else windows-1251).
Document Parse(const QByteArray& bytes);
inline QString ToHtml(const QByteArray& bytes) { return Parse(bytes).ToHtml(); }
inline QString ToPlainText(const QByteArray& bytes) { return Parse(bytes).PlainText(); }
// Decodes single- and multi-byte ANSI text of a Windows code page (1251 and 1252 built in).
QString DecodeCodePage(const QByteArray& bytes, int codePage);

void LoadInto(QTextDocument* doc, const QByteArray& bytes);

} // namespace RtfReader
