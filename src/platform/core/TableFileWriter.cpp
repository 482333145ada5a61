#include "platform/core/TableFileWriter.h"

#include "platform/core/Errors.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Why a write failed: the device's text, or the system's when the device kept none (a full disk
// reported as "Unknown error" says nothing).
QString WriteFailure(const QIODevice* dev, int err)
{
    QString cause = dev ? dev->errorString() : QString();
    if ((cause.isEmpty() || cause == QLatin1String("Unknown error")) && err != 0)
        cause = QString::fromLocal8Bit(std::strerror(err));
    return cause;
}

QString WriteFailedText(const QString& path, const QString& cause)
{
    return QStringLiteral("Ошибка записи в файл '") + path + "': " + cause;
}

// Output with a large buffer of its own: one device write per megabyte. Writers fill it in
// place (Room, then Used) instead of through temporaries.
class OutBuf
{
public:
    explicit OutBuf(QIODevice* dev = nullptr) : m_dev(dev), m_cap(kSize + 4096), m_data(new char[m_cap]) {}
    void SetDevice(QIODevice* dev, const QString& name)
    {
        m_dev = dev;
        m_name = name;
    }
    // Where n more bytes may be written.
    char* Room(qsizetype n)
    {
        if (m_used + n > m_cap)
            Grow(n);
        return m_data.get() + m_used;
    }
    // Takes the bytes written from Room()'s pointer up to end.
    void Used(const char* end)
    {
        const qsizetype n = end - (m_data.get() + m_used);
        m_used += n;
        m_total += n;
        if (m_used >= kSize)
            Flush();
    }
    void Bytes(const char* p, qsizetype n)
    {
        char* to = Room(n);
        std::memcpy(to, p, size_t(n));
        Used(to + n);
    }
    void Bytes(const QByteArray& b) { Bytes(b.constData(), b.size()); }
    void Ascii(const char* s) { Bytes(s, qsizetype(std::strlen(s))); }
    void U8(quint8 v) { Bytes(reinterpret_cast<const char*>(&v), 1); }
    void U16(quint16 v)
    {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        Bytes(b, 2);
    }
    void U32(quint32 v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        Bytes(b, 4);
    }
    void F64(double d)
    {
        quint64 u;
        std::memcpy(&u, &d, 8);
        char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = char((u >> (8 * i)) & 0xFF);
        Bytes(b, 8);
    }
    void Zeros(qint64 n)
    {
        static const char z[512] = {};
        while (n > 0) {
            const qint64 k = qMin<qint64>(n, 512);
            Bytes(z, k);
            n -= k;
        }
    }
    void Flush()
    {
        if (m_used == 0)
            return;
        errno = 0;
        // A buffered file device reports a failed write only when it flushes.
        auto* file = qobject_cast<QFileDevice*>(m_dev);
        if (!m_dev || m_dev->write(m_data.get(), m_used) != m_used || (file && !file->flush()))
            throw EFileError(WriteFailedText(m_name, WriteFailure(m_dev, errno)));
        m_used = 0;
    }
    qint64 Total() const { return m_total; }

private:
    static constexpr qsizetype kSize = 1 << 20;
    void Grow(qsizetype n)
    {
        const qsizetype cap = qMax(2 * m_cap, m_used + n);
        std::unique_ptr<char[]> data(new char[size_t(cap)]);
        std::memcpy(data.get(), m_data.get(), size_t(m_used));
        m_data = std::move(data);
        m_cap = cap;
    }
    QIODevice* m_dev;
    QString m_name;
    qsizetype m_cap;
    std::unique_ptr<char[]> m_data;
    qsizetype m_used = 0;
    qint64 m_total = 0;
};

// What the markup writers do with an ASCII character.
enum AsciiKind : quint8 { kAsciiPlain, kAsciiDrop, kAsciiAmp, kAsciiLt, kAsciiGt, kAsciiQuot, kAsciiApos, kAsciiCr, kAsciiLf };

constexpr std::array<quint8, 128> MakeAsciiKinds()
{
    std::array<quint8, 128> k{};
    for (int c = 0; c < 0x20; ++c)
        k[c] = kAsciiDrop;
    k['\t'] = kAsciiPlain;
    k['\r'] = kAsciiCr;
    k['\n'] = kAsciiLf;
    k['&'] = kAsciiAmp;
    k['<'] = kAsciiLt;
    k['>'] = kAsciiGt;
    k['"'] = kAsciiQuot;
    k['\''] = kAsciiApos;
    return k;
}
constexpr std::array<quint8, 128> kAsciiKinds = MakeAsciiKinds();

// in as UTF-8 straight into out, escaped for XML: lone surrogates and the characters XML does
// not allow dropped. For a web page every line break ("\r\n", "\r", "\n", counted after the
// dropping) becomes "<br/>".
template <bool Html>
void PutEscaped(OutBuf& out, QStringView in)
{
    // At most 6 bytes for one UTF-16 unit ("&quot;"); a pair's 4 bytes come from two units.
    char* p = out.Room(in.size() * 6);
    const char16_t* s = in.utf16();
    const char16_t* const e = s + in.size();
    bool afterCr = false; // the last character kept was '\r'
    auto put = [&p](const char* text, int n) {
        std::memcpy(p, text, size_t(n));
        p += n;
    };
    while (s < e) {
        const char16_t u = *s++;
        if (u < 0x80) {
            switch (kAsciiKinds[u]) {
            case kAsciiPlain: *p++ = char(u); break;
            case kAsciiDrop: continue;
            case kAsciiAmp: put("&amp;", 5); break;
            case kAsciiLt: put("&lt;", 4); break;
            case kAsciiGt: put("&gt;", 4); break;
            case kAsciiQuot: put("&quot;", 6); break;
            case kAsciiApos: put("&apos;", 6); break;
            case kAsciiCr:
                if (Html)
                    put("<br/>", 5);
                else
                    *p++ = '\r';
                afterCr = true;
                continue;
            case kAsciiLf:
                if (!Html)
                    *p++ = '\n';
                else if (!afterCr)
                    put("<br/>", 5);
                break;
            }
            afterCr = false;
            continue;
        }
        if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            if (!QChar::isHighSurrogate(u) || s == e || !QChar::isLowSurrogate(*s))
                continue;
            const char32_t c = QChar::surrogateToUcs4(u, *s++);
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (u >= 0xFFFE) {
            continue;
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
        afterCr = false;
    }
    out.Used(p);
}

bool XmlAllowed(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Text as one UTF-16 string with lone surrogates dropped: fit for every kind of file.
QString Clean(const QString& s)
{
    bool ok = true;
    for (QChar c : s)
        if (c.isSurrogate()) {
            ok = false;
            break;
        }
    if (ok)
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
        } else if (!c.isSurrogate()) {
            out += c;
        }
    }
    return out;
}

} // namespace

namespace {
// in escaped for XML, appended to out (no copy of a text that needs no escaping).
void AppendXmlEscaped(QString& out, const QString& in)
{
    bool plain = true;
    for (QChar c : in) {
        const char16_t u = c.unicode();
        if (u == '&' || u == '<' || u == '>' || u == '"' || u == '\'' || (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD)
            || u >= 0xD800) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += in;
        return;
    }
    const QString s = Clean(in);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            if (c.isHighSurrogate()) {
                out += c;
                out += s[++i];
            } else if (XmlAllowed(c.unicode())) {
                out += c;
            }
        }
    }
}
}

QString TableFileWriter::XmlEscape(const QString& in)
{
    QString out;
    out.reserve(in.size() + 16);
    AppendXmlEscaped(out, in);
    return out;
}

QString TableFileWriter::Extension(Format format)
{
    switch (format) {
    case Format::Xls: return QStringLiteral("xls");
    case Format::Html: return QStringLiteral("html");
    case Format::Xml: return QStringLiteral("xml");
    case Format::Text: return QStringLiteral("txt");
    }
    return QString();
}

QString TableFileWriter::ReplaceExtension(const QString& path, const QString& ext)
{
    const qsizetype slash = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const qsizetype dot = path.lastIndexOf('.');
    const QString stem = dot > slash ? path.left(dot) : path;
    return stem + '.' + ext;
}

// ---------------------------------------------------------------------------------------------

class TableFileWriter::Impl
{
public:
    Format format;
    QString path;
    QString title;
    QSaveFile file;
    OutBuf out;
    QStringList captions;
    QStringList fields;
    std::vector<ColumnKind> kinds;
    std::vector<QByteArray> xmlOpen, xmlClose; // "<name>" and "</name>" per column
    int cutCells = 0;
    bool columnsSet = false;
    bool finished = false;

    // --- workbook state ---
    struct Sheet
    {
        std::unique_ptr<QTemporaryFile> cells;
        OutBuf buf;
        int firstColumn = 0;
        int columns = 0;
        int rows = 0;        // rows used (row 0 holds the captions)
        qint64 cellBytes = 0;
    };
    std::vector<std::unique_ptr<Sheet>> sheets;   // all sheets, in workbook order
    std::vector<Sheet*> current;                  // the sheets of the current band of rows
    int bandRows = 0;                             // rows used in the current band

    // Shared strings: payloads of the SST record and its CONTINUE records, without headers.
    std::unique_ptr<QTemporaryFile> sstFile;
    OutBuf sst;
    std::vector<quint16> sstRecordSizes{8};       // the first record starts with the two counts
    quint32 sstTotal = 0;
    quint32 sstUnique = 0;
    QHash<QString, quint32> sstIndex;
    // Position of every 8th string: record index and offset inside that record's payload.
    std::vector<std::pair<quint32, quint16>> sstMarks;

    static constexpr int kRecordMax = 8224;
    static constexpr quint16 kXfCell = 15, kXfFloat = 16, kXfBold = 17;
    static constexpr int kDedupMaxChars = 256;
    static constexpr int kDedupMaxEntries = 1 << 20;

    Impl(Format f, const QString& p, const QString& t) : format(f), path(p), title(t), file(p) {}

    // ---- text kinds ----
    // Quoted the way the import splits a line: a field that begins with a quote or holds the
    // separator or a line break runs between quotes, inner quotes doubled; every text reads back.
    static QString TextCell(const QString& s)
    {
        bool quote = !s.isEmpty() && s.front() == '"';
        for (QChar c : s)
            if (c == '\t' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        if (!quote)
            return s;
        QString q = s;
        q.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    void TextLine(const QStringList& cells)
    {
        QString line;
        for (int i = 0; i < cells.size(); ++i) {
            if (i)
                line += '\t';
            line += TextCell(Clean(cells[i]));
        }
        line += QLatin1String("\r\n");
        out.Bytes(line.toUtf8());
    }
    QString XmlName(int i) const
    {
        // Field names are our column names: letters, digits and '_'; anything else becomes '_'.
        QString n = i < fields.size() ? fields[i] : QString();
        if (n.isEmpty())
            n = QStringLiteral("c%1").arg(i);
        for (QChar& c : n)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_')
                c = '_';
        if (n[0].isDigit())
            n.prepend('_');
        return n;
    }

    // ---- workbook ----
    static void Record(OutBuf& b, quint16 type, quint16 size)
    {
        b.U16(type);
        b.U16(size);
    }
    static bool Compressible(const QString& s)
    {
        for (QChar c : s)
            if (c.unicode() > 0xFF)
                return false;
        return true;
    }
    static void Chars(OutBuf& b, const QChar* p, int n, bool high)
    {
        if (high) {
            b.Bytes(reinterpret_cast<const char*>(p), qsizetype(n) * 2); // UTF-16LE on little-endian hosts
        } else {
            char tmp[512];
            while (n > 0) {
                const int k = qMin(n, 512);
                for (int i = 0; i < k; ++i)
                    tmp[i] = char(p[i].unicode());
                b.Bytes(tmp, k);
                p += k;
                n -= k;
            }
        }
    }
    quint16& SstUsed() { return sstRecordSizes.back(); }
    void SstNewRecord() { sstRecordSizes.push_back(0); }

    quint32 SharedString(const QString& s)
    {
        const bool dedup = s.size() <= kDedupMaxChars;
        if (dedup) {
            auto it = sstIndex.constFind(s);
            if (it != sstIndex.constEnd()) {
                ++sstTotal;
                return it.value();
            }
        }
        const quint32 index = sstUnique++;
        ++sstTotal;
        if (dedup && sstIndex.size() < kDedupMaxEntries)
            sstIndex.insert(s, index);

        const bool high = !Compressible(s);
        const int charBytes = high ? 2 : 1;
        // The string's header (length and flags) and its first character stay in one record.
        if (SstUsed() + 3 + charBytes > kRecordMax)
            SstNewRecord();
        if (index % 8 == 0)
            sstMarks.emplace_back(quint32(sstRecordSizes.size() - 1), SstUsed());
        sst.U16(quint16(s.size()));
        sst.U8(high ? 1 : 0);
        SstUsed() += 3;
        const QChar* p = s.constData();
        int left = int(s.size());
        while (left > 0) {
            int room = (kRecordMax - SstUsed()) / charBytes;
            if (room <= 0) {
                // A string continued in the next record starts it with its flags byte.
                SstNewRecord();
                sst.U8(high ? 1 : 0);
                SstUsed() = 1;
                room = (kRecordMax - 1) / charBytes;
            }
            const int n = qMin(room, left);
            Chars(sst, p, n, high);
            SstUsed() += quint16(n * charBytes);
            p += n;
            left -= n;
        }
        return index;
    }

    static std::unique_ptr<QTemporaryFile> NewTemp()
    {
        auto f = std::make_unique<QTemporaryFile>();
        if (!f->open())
            throw EFileError(QStringLiteral("Не удалось создать временный файл: ") + f->errorString());
        return f;
    }

    void StartBand()
    {
        current.clear();
        const int n = qMax<int>(1, int(captions.size()));
        for (int first = 0; first < n; first += kXlsMaxColumns) {
            auto sh = std::make_unique<Sheet>();
            sh->cells = NewTemp();
            sh->buf.SetDevice(sh->cells.get(), sh->cells->fileName());
            sh->firstColumn = first;
            sh->columns = qMin(kXlsMaxColumns, n - first);
            current.push_back(sh.get());
            sheets.push_back(std::move(sh));
        }
        bandRows = 0;
        // Every sheet starts with the captions of its columns.
        std::vector<Cell> head;
        for (const QString& c : captions)
            head.push_back(Cell{c, false, 0});
        XlsRow(head, true, -1);
    }

    void XlsCell(Sheet* sh, int row, int col, const Cell& c, quint16 xf)
    {
        if (c.isNumber) {
            Record(sh->buf, 0x0203, 14);
            sh->buf.U16(quint16(row));
            sh->buf.U16(quint16(col));
            sh->buf.U16(xf == kXfBold ? kXfCell : xf);
            sh->buf.F64(c.number);
            sh->cellBytes += 18;
            return;
        }
        QString s = Clean(c.text);
        if (s.isEmpty())
            return;
        if (s.size() > kXlsMaxCellChars) {
            ++cutCells;
            s.truncate(kXlsMaxCellChars);
            if (s.back().isHighSurrogate())
                s.chop(1);
        }
        const quint32 isst = SharedString(s);
        Record(sh->buf, 0x00FD, 10);
        sh->buf.U16(quint16(row));
        sh->buf.U16(quint16(col));
        sh->buf.U16(xf == kXfFloat ? kXfCell : xf);
        sh->buf.U32(isst);
        sh->cellBytes += 14;
    }

    // groupText >= 0: a group row whose text goes into the first column of the first sheet.
    void XlsRow(const std::vector<Cell>& cells, bool header, int groupLevel, const QString& groupText = QString())
    {
        if (!header && bandRows >= kXlsMaxRows)
            StartBand();
        const int row = bandRows++;
        if (groupLevel >= 0) {
            Sheet* sh = current.front();
            XlsCell(sh, row, 0, Cell{QString(groupLevel * 4, ' ') + groupText, false, 0}, kXfBold);
            sh->rows = row + 1;
            return;
        }
        for (Sheet* sh : current) {
            const int end = qMin<int>(sh->firstColumn + sh->columns, int(cells.size()));
            for (int i = sh->firstColumn; i < end; ++i) {
                quint16 xf = header ? kXfBold : (i < (int)kinds.size() && kinds[i] == ColumnKind::Float ? kXfFloat : kXfCell);
                XlsCell(sh, row, i - sh->firstColumn, cells[i], xf);
            }
            sh->rows = row + 1;
        }
    }

    void WriteWorkbook();
};

QString TableFileWriter::SheetName(int index)
{
    return QStringLiteral("Лист%1").arg(index + 1);
}

TableFileWriter::TableFileWriter(Format format, const QString& path, const QString& title)
    : m(std::make_unique<Impl>(format, path, title))
{
    // Unbuffered: OutBuf buffers already, and a write that fails (a full disk) fails at once
    // instead of in a flush whose error the commit does not report.
    if (!m->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFileError(QStringLiteral("Не удалось создать файл '") + path + "': " + m->file.errorString());
    if (format != Format::Xls)
        m->out.SetDevice(&m->file, path);
}

TableFileWriter::~TableFileWriter()
{
    if (!m->finished)
        m->file.cancelWriting();
}

void TableFileWriter::SetColumns(const QStringList& captions, const std::vector<ColumnKind>& kinds,
                                 const QStringList& fieldNames)
{
    m->captions = captions;
    m->kinds = kinds;
    m->fields = fieldNames;
    m->columnsSet = true;
    switch (m->format) {
    case Format::Text:
        m->out.Bytes("\xEF\xBB\xBF", 3);
        m->TextLine(captions);
        break;
    case Format::Html:
        m->out.Ascii("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                     "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n<title>");
        PutEscaped<false>(m->out, m->title);
        m->out.Ascii("</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>");
        for (const QString& c : captions) {
            m->out.Ascii("<th>");
            PutEscaped<true>(m->out, c);
            m->out.Ascii("</th>");
        }
        m->out.Ascii("</tr>\n</thead>\n<tbody>\n");
        break;
    case Format::Xml:
        m->out.Ascii("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table name=\"");
        PutEscaped<false>(m->out, m->title);
        m->out.Ascii("\">\n<columns>\n");
        for (int i = 0; i < captions.size(); ++i) {
            const QByteArray n = m->XmlName(i).toLatin1();
            m->out.Bytes("<column name=\"" + n + "\">");
            PutEscaped<false>(m->out, captions[i]);
            m->out.Ascii("</column>\n");
            m->xmlOpen.push_back('<' + n + '>');
            m->xmlClose.push_back("</" + n + '>');
        }
        m->out.Ascii("</columns>\n<rows>\n");
        break;
    case Format::Xls:
        m->sstFile = Impl::NewTemp();
        m->sst.SetDevice(m->sstFile.get(), m->sstFile->fileName());
        m->StartBand();
        break;
    }
}

void TableFileWriter::AddGroupRow(int level, const QString& text)
{
    switch (m->format) {
    case Format::Text: {
        QStringList cells;
        cells << QString(level * 4, ' ') + text;
        for (int i = 1; i < m->captions.size(); ++i)
            cells << QString();
        m->TextLine(cells);
        break;
    }
    case Format::Html:
        m->out.Bytes("<tr class=\"group\"><td colspan=\"" + QByteArray::number(qMax<qsizetype>(1, m->captions.size())) +
                     "\" style=\"padding-left:" + QByteArray::number(4 + 16 * level) + "px\"><b>");
        PutEscaped<true>(m->out, text);
        m->out.Ascii("</b></td></tr>\n");
        break;
    case Format::Xml:
        m->out.Bytes("<group level=\"" + QByteArray::number(level) + "\">");
        PutEscaped<false>(m->out, text);
        m->out.Ascii("</group>\n");
        break;
    case Format::Xls:
        m->XlsRow({}, false, level, text);
        break;
    }
}

void TableFileWriter::AddRow(const std::vector<Cell>& cells)
{
    switch (m->format) {
    case Format::Text: {
        QString line;
        for (int i = 0; i < m->captions.size(); ++i) {
            if (i)
                line += '\t';
            if (i < (int)cells.size())
                line += Impl::TextCell(Clean(cells[i].text));
        }
        line += QLatin1String("\r\n");
        m->out.Bytes(line.toUtf8());
        break;
    }
    case Format::Html: {
        // Straight into the output buffer: no strings per cell or row.
        const int n = int(m->captions.size());
        m->out.Bytes("<tr>", 4);
        for (int i = 0; i < n; ++i) {
            m->out.Bytes("<td>", 4);
            if (i < (int)cells.size())
                PutEscaped<true>(m->out, cells[i].text);
            m->out.Bytes("</td>", 5);
        }
        m->out.Bytes("</tr>\n", 6);
        break;
    }
    case Format::Xml: {
        // Element names were made once, with the columns.
        const int n = int(m->captions.size());
        m->out.Bytes("<row>", 5);
        for (int i = 0; i < n; ++i) {
            m->out.Bytes(m->xmlOpen[i]);
            if (i < (int)cells.size())
                PutEscaped<false>(m->out, cells[i].text);
            m->out.Bytes(m->xmlClose[i]);
        }
        m->out.Bytes("</row>\n", 7);
        break;
    }
    case Format::Xls:
        m->XlsRow(cells, false, -1);
        break;
    }
}

int TableFileWriter::CutCells() const
{
    return m->cutCells;
}

void TableFileWriter::Finish()
{
    if (!m->columnsSet)
        SetColumns({}, {});
    switch (m->format) {
    case Format::Text: break;
    case Format::Html: m->out.Ascii("</tbody>\n</table>\n</body>\n</html>\n"); break;
    case Format::Xml: m->out.Ascii("</rows>\n</table>\n"); break;
    case Format::Xls: m->WriteWorkbook(); break;
    }
    m->out.Flush();
    errno = 0;
    if (!m->file.commit())
        throw EFileError(WriteFailedText(m->path, WriteFailure(&m->file, errno)));
    m->finished = true;
}

// ---------------------------------------------------------------------------------------------
// The workbook: globals (fonts, formats, styles, sheets, shared strings), then the sheets; all
// of it one "Workbook" stream of a compound file with 512-byte sectors.

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

void CopyFile(QIODevice* from, qint64 size, OutBuf& to)
{
    from->seek(0);
    QByteArray chunk;
    qint64 left = size;
    while (left > 0) {
        chunk = from->read(qMin<qint64>(left, 1 << 20));
        if (chunk.isEmpty())
            throw EFileError(QStringLiteral("Ошибка чтения временного файла: ") + from->errorString());
        to.Bytes(chunk);
        left -= chunk.size();
    }
}

void DirEntry(OutBuf& o, const QString& name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    char nameBuf[64] = {};
    const int n = qMin<int>(int(name.size()), 31);
    for (int i = 0; i < n; ++i) {
        nameBuf[2 * i] = char(name[i].unicode() & 0xFF);
        nameBuf[2 * i + 1] = char(name[i].unicode() >> 8);
    }
    o.Bytes(nameBuf, 64);
    o.U16(name.isEmpty() ? 0 : quint16((n + 1) * 2));
    o.U8(type);
    o.U8(1); // black
    o.U32(kNoStream);
    o.U32(kNoStream);
    o.U32(child);
    o.Zeros(16 + 4 + 8 + 8); // class id, state bits, creation and modification times
    o.U32(start);
    o.U32(size);
    o.U32(0);
}

} // namespace

void TableFileWriter::Impl::WriteWorkbook()
{
    for (auto& sh : sheets)
        sh->buf.Flush();
    sst.Flush();

    const int sheetCount = int(sheets.size());
    // Sizes of the sheet substreams: BOF, DIMENSIONS, cells, WINDOW2, EOF.
    std::vector<qint64> sheetSize(sheetCount);
    for (int i = 0; i < sheetCount; ++i)
        sheetSize[i] = (4 + 16) + (4 + 14) + sheets[i]->cellBytes + (4 + 18) + 4;

    // Globals.
    const QByteArray fontName = QByteArrayLiteral("Arial");
    const qint64 fontRec = 4 + 14 + 2 + fontName.size();
    qint64 sstBytes = 0;
    for (quint16 s : sstRecordSizes)
        sstBytes += 4 + s;
    const quint16 dsst = quint16(qMax<quint32>(8, ((sstUnique + 127) / 128 + 7) / 8 * 8));
    const int step = dsst / 8;
    std::vector<std::pair<quint32, quint16>> buckets;
    for (size_t i = 0; i < sstMarks.size(); i += step)
        buckets.push_back(sstMarks[i]);
    const qint64 extsstBytes = 4 + 2 + 8 * qint64(buckets.size());
    qint64 boundBytes = 0;
    for (int i = 0; i < sheetCount; ++i)
        boundBytes += 4 + 6 + 2 + 2 * SheetName(i).size();
    const qint64 globalsBeforeSst = (4 + 16) + (4 + 2) + (4 + 18) + 5 * fontRec + 18 * (4 + 20) + (4 + 4) + boundBytes;
    const qint64 globals = globalsBeforeSst + sstBytes + extsstBytes + 4;
    qint64 streamSize = globals;
    std::vector<qint64> sheetPos(sheetCount);
    for (int i = 0; i < sheetCount; ++i) {
        sheetPos[i] = streamSize;
        streamSize += sheetSize[i];
    }
    if (streamSize > 0xFFFFFFFFLL - 4096)
        throw EFileError(QStringLiteral("Слишком много данных для файла Excel"));
    // Streams under 4096 bytes would belong in the mini stream; a padded stream is simpler.
    const qint64 paddedStream = qMax<qint64>(streamSize, 4096);

    // Compound file geometry.
    const quint32 S = quint32((paddedStream + 511) / 512);
    quint32 F = 1, D = 0;
    for (;;) {
        const quint32 total = S + F + D + 1;
        const quint32 f = (total + 127) / 128;
        const quint32 d = f > 109 ? (f - 109 + 126) / 127 : 0;
        if (f == F && d == D)
            break;
        F = f;
        D = d;
    }
    const quint32 fatStart = S, difStart = S + F, dirSector = S + F + D;

    out.SetDevice(&file, path);
    // Header.
    out.Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.Zeros(16);
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9);
    out.U16(6);
    out.Zeros(6);
    out.U32(0);
    out.U32(F);
    out.U32(dirSector);
    out.U32(0);
    out.U32(0x1000);
    out.U32(kEndOfChain);
    out.U32(0);
    out.U32(D ? difStart : kEndOfChain);
    out.U32(D);
    for (quint32 i = 0; i < 109; ++i)
        out.U32(i < F ? fatStart + i : kFreeSect);

    // Workbook stream: globals.
    auto bof = [this](quint16 dt) {
        Record(out, 0x0809, 16);
        out.U16(0x0600);
        out.U16(dt);
        out.U16(0x0DBB);
        out.U16(0x07CC);
        out.U32(0);
        out.U32(6);
    };
    bof(0x0005);
    Record(out, 0x0042, 2); // CODEPAGE: UTF-16
    out.U16(0x04B0);
    Record(out, 0x003D, 18); // WINDOW1
    out.U16(0);
    out.U16(0);
    out.U16(0x25BC);
    out.U16(0x1572);
    out.U16(0x0038);
    out.U16(0);
    out.U16(0);
    out.U16(1);
    out.U16(0x0258);
    for (int i = 0; i < 5; ++i) { // fonts 0..3 and 5 (index 4 does not exist); 5 is bold
        Record(out, 0x0031, quint16(fontRec - 4));
        out.U16(200);
        out.U16(0);
        out.U16(0x7FFF);
        out.U16(i == 4 ? 700 : 400);
        out.U16(0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        out.U8(quint8(fontName.size()));
        out.U8(0);
        out.Bytes(fontName);
    }
    auto xf = [this](quint16 font, quint16 fmt, quint16 prot, quint8 used) {
        Record(out, 0x00E0, 20);
        out.U16(font);
        out.U16(fmt);
        out.U16(prot);
        out.U8(0x20);
        out.U8(0);
        out.U8(0);
        out.U8(used);
        out.U32(0);
        out.U32(0);
        out.U16(0x20C0);
    };
    xf(0, 0, 0xFFF5, 0x00);
    for (int i = 1; i < 15; ++i)
        xf(0, 0, 0xFFF5, 0xF4);
    xf(0, 0, 0x0001, 0x00);  // 15: cells
    xf(0, 2, 0x0001, 0x04);  // 16: decimals "0.00"
    xf(5, 0, 0x0001, 0x08);  // 17: captions and group rows, bold
    Record(out, 0x0293, 4);  // STYLE: Normal
    out.U16(0x8000);
    out.U8(0);
    out.U8(0xFF);
    for (int i = 0; i < sheetCount; ++i) {
        const QString name = SheetName(i);
        Record(out, 0x0085, quint16(6 + 2 + 2 * name.size()));
        out.U32(quint32(sheetPos[i]));
        out.U8(0);
        out.U8(0);
        out.U8(quint8(name.size()));
        out.U8(1);
        Chars(out, name.constData(), int(name.size()), true);
    }
    // SST and its CONTINUE records.
    const qint64 sstPos = globalsBeforeSst;
    std::vector<qint64> recordPos(sstRecordSizes.size());
    {
        qint64 p = sstPos;
        for (size_t r = 0; r < sstRecordSizes.size(); ++r) {
            recordPos[r] = p;
            p += 4 + sstRecordSizes[r];
        }
    }
    sstFile->seek(0);
    for (size_t r = 0; r < sstRecordSizes.size(); ++r) {
        Record(out, r == 0 ? 0x00FC : 0x003C, sstRecordSizes[r]);
        qint64 payload = sstRecordSizes[r];
        if (r == 0) {
            out.U32(sstTotal);
            out.U32(sstUnique);
            payload -= 8;
        }
        const QByteArray chunk = sstFile->read(payload);
        if (chunk.size() != payload)
            throw EFileError(QStringLiteral("Ошибка чтения временного файла: ") + sstFile->errorString());
        out.Bytes(chunk);
    }
    Record(out, 0x00FF, quint16(2 + 8 * buckets.size())); // EXTSST
    out.U16(dsst);
    for (const auto& [rec, off] : buckets) {
        out.U32(quint32(recordPos[rec] + 4 + off));
        out.U16(quint16(4 + off));
        out.U16(0);
    }
    Record(out, 0x000A, 0);

    // Sheets.
    for (int i = 0; i < sheetCount; ++i) {
        Sheet& sh = *sheets[i];
        bof(0x0010);
        Record(out, 0x0200, 14); // DIMENSIONS
        out.U32(0);
        out.U32(quint32(sh.rows));
        out.U16(0);
        out.U16(quint16(sh.columns));
        out.U16(0);
        CopyFile(sh.cells.get(), sh.cellBytes, out);
        sh.cells.reset();
        Record(out, 0x023E, 18); // WINDOW2
        out.U16(i == 0 ? 0x06B6 : 0x00B6);
        out.U16(0);
        out.U16(0);
        out.U16(0x40);
        out.U16(0);
        out.U16(0);
        out.U16(0);
        out.U32(0);
        Record(out, 0x000A, 0);
    }
    if (out.Total() != 512 + streamSize)
        throw EFileError(QStringLiteral("Внутренняя ошибка записи файла Excel"));
    out.Zeros(qint64(S) * 512 - streamSize);

    // FAT: the stream's sectors in a row, then the FAT's own, the DIFAT's and the directory's.
    const quint32 entries = F * 128;
    for (quint32 i = 0; i < entries; ++i) {
        quint32 v = kFreeSect;
        if (i < S)
            v = i + 1 < S ? i + 1 : kEndOfChain;
        else if (i < S + F)
            v = kFatSect;
        else if (i < S + F + D)
            v = kDifSect;
        else if (i == dirSector)
            v = kEndOfChain;
        out.U32(v);
    }
    // DIFAT sectors: the FAT sectors beyond the header's 109.
    for (quint32 d = 0; d < D; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 idx = 109 + d * 127 + k;
            out.U32(idx < F ? fatStart + idx : kFreeSect);
        }
        out.U32(d + 1 < D ? difStart + d + 1 : kEndOfChain);
    }
    // Directory: root, the workbook stream, two unused entries.
    DirEntry(out, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    DirEntry(out, QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(paddedStream));
    DirEntry(out, QString(), 0, kNoStream, 0, 0);
    DirEntry(out, QString(), 0, kNoStream, 0, 0);
}
