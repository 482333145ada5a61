/*
 * Turns RTF bytes into a Document of paragraphs and formatted runs, and renders that as HTML or
 * plain text. Parse checks for the RTF header: other input becomes one paragraph per line, while
 * RTF goes through a single forward pass of Parser. Parser keeps the current character state in
 * m_st, pushes a copy on each '{' and restores it on '}', so formatting set inside a group ends
 * with that group. Text bytes wait in m_bytes and are decoded with DecodeCodePage only at a flush,
 * so the bytes of one multi-byte character are decoded together. Append merges new text into the
 * paragraph's last run when the formatting matches, and ToHtml writes each paragraph as a styled
 * <p>.
 */
#include "platform/ui/RtfReader.h"

#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <map>

namespace RtfReader {

namespace {

// 0x80..0xFF of windows-1251; 0 = unassigned.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// 0x80..0x9F of windows-1252 (the rest is Latin-1).
const char16_t kCp1252[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// Maps an RTF \fcharset number to a code page. A charset not listed gives 0, which CodePage()
// reads as "use the document's code page"; for example, \fcharset204 gives 1251, which
// DecodeCodePage handles with its built-in table.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0; // the document's code page
    }
}

// Where the current group's text goes. Normal text shows. Skip drops everything, including nested
// groups, because they inherit the state. FontTable and ColorTable feed the tables instead of the
// page.
enum class Dest { Normal, Skip, FontTable, ColorTable };

struct State {
    Dest dest = Dest::Normal;
    bool bold = false, italic = false, underline = false, hidden = false;
    int halfPoints = 0;
    int color = 0;
    int font = -1;
    int uc = 1;
    int align = 0;
};

// Caps the saved group states so deeply nested input cannot grow m_stack without bound; groups
// past the cap are only counted in m_overflow.
constexpr int kMaxDepth = 1024;

class Parser {
public:
    explicit Parser(const QByteArray& in) : m_in(in) {}

    Document Run()
    {
        // Starting with one empty paragraph gives CurrentPara() a target from the first byte on.
        m_doc.paragraphs.emplace_back();
        m_stack.reserve(64);
        const qsizetype n = m_in.size();
        while (m_pos < n) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                // Pending bytes are flushed before a group opens or closes, because the state
                // saved or restored there may change the code page or formatting of the text that
                // follows.
                FlushBytes();
                m_skipChars = 0;
                // Past the depth cap the state is not pushed; EndGroup lets m_overflow absorb the
                // matching '}', so pops stay paired with pushes.
                if (int(m_stack.size()) < kMaxDepth)
                    m_stack.push_back(m_st);
                else
                    ++m_overflow; // too deep: keep the state, only count the group
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                FlushBytes();
                m_skipChars = 0;
                EndGroup();
                m_groupStart = false;
                continue;
            }
            if (c == '\\') {
                ControlItem();
                m_groupStart = false;
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            // Raw line ends in RTF source are not text; only \par and the like break paragraphs.
            if (c == '\r' || c == '\n')
                continue;
            if (m_skipChars > 0) {
                --m_skipChars;
                continue;
            }
            TextByte(c);
        }
        // Decodes whatever bytes were still pending when the input ended.
        FlushBytes();
        // A trailing empty paragraph is the \par that ended the last line.
        if (m_doc.paragraphs.size() > 1 && m_doc.paragraphs.back().runs.empty())
            m_doc.paragraphs.pop_back();
        return std::move(m_doc);
    }

private:
    // Restores the enclosing group's state. Leaving the outermost font-table group resets
    // m_curFont, so a later font table has no current font until its first \f.
    void EndGroup()
    {
        // A '}' matching a group past the depth cap only lowers the count, since that group's
        // state was never pushed.
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_stack.empty())
            return; // unbalanced '}'
        const State inner = m_st;
        if (inner.dest == Dest::FontTable && m_stack.back().dest != Dest::FontTable)
            m_curFont = -1;
        m_st = m_stack.back();
        m_stack.pop_back();
    }

    // Reads a control word or symbol at m_pos (which is at the backslash).
    void ControlItem()
    {
        // Parses a control item. For example, "\fs24 " gives the word "fs", hasParam true and p
        // 24, and the single space is consumed. A non-letter after the backslash is a control
        // symbol.
        const qsizetype n = m_in.size();
        ++m_pos;
        if (m_pos >= n)
            return;
        const char c = m_in[m_pos];
        if (!IsLetter(c)) {
            ++m_pos;
            ControlSymbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < n && IsLetter(m_in[m_pos])) {
            // Only the first 32 letters are kept. A longer word is still consumed whole, but it
            // matches none of the words compared below.
            if (word.size() < 32)
                word += m_in[m_pos];
            ++m_pos;
        }
        bool hasParam = false;
        bool neg = false;
        long long param = 0;
        // '-' counts as a sign only when a digit follows; otherwise it stays in the input as text.
        if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && IsDigit(m_in[m_pos + 1])) {
            neg = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && IsDigit(m_in[m_pos])) {
            hasParam = true;
            // Only the first ten digits build the value, at most 9,999,999,999, which long long
            // holds. The clamp below brings it into int range, and further digits are consumed
            // without effect.
            if (digits < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        if (m_pos < n && m_in[m_pos] == ' ')
            ++m_pos;
        param = std::clamp(param, 0LL, 2147483647LL);
        const int p = neg ? -int(param) : int(param);
        ControlWord(word, hasParam, p);
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (SkipOne())
                return;
            TextByte(c);
            return;
        // \'hh gives one byte, for example \'e9 gives 0xE9. It goes through TextByte so it joins
        // neighbouring bytes and is decoded in the current code page.
        case '\'': {
            const qsizetype n = m_in.size();
            int v = 0, got = 0;
            while (got < 2 && m_pos < n && HexValue(m_in[m_pos]) >= 0) {
                v = v * 16 + HexValue(m_in[m_pos]);
                ++m_pos;
                ++got;
            }
            // The escape needs two hex digits; with fewer, the digits read are consumed and no
            // byte is produced.
            if (got < 2)
                return; // truncated escape: nothing sensible to show
            if (SkipOne())
                return;
            TextByte(char(v));
            return;
        }
        case '*':
            // The rest of this group is dropped; the destination reverts when the group's '}'
            // restores the saved state.
            m_st.dest = Dest::Skip;
            return;
        case '~':
            if (!SkipOne())
                Char(QChar(0x00A0));
            return;
        case '_':
            if (!SkipOne())
                Char(QChar(0x2011));
            return;
        // An optional hyphen shows nothing, but it still counts as a fallback character.
        case '-':
            SkipOne();
            return;
        // A backslash followed by a raw line end starts a new paragraph, the same as \par.
        case '\r':
        case '\n':
            if (!SkipOne())
                Break();
            return;
        default:
            // Unknown symbols produce nothing but still use up a fallback slot.
            SkipOne();
            return;
        }
    }

    // Inside the skip after \uN a control item counts as one character.
    bool SkipOne()
    {
        if (m_skipChars > 0) {
            --m_skipChars;
            return true;
        }
        return false;
    }

    void ControlWord(const QByteArray& w, bool hasParam, int p)
    {
        // Destinations whose contents never show.
        static const char* const kSkipped[] = {
            "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
            "footerr", "footerf", "footnote", "object", "themedata", "colorschememapping", "latentstyles",
            "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "mmathPr",
            "pgdsctbl", "filetbl", "revtbl", "fldinst", "annotation", "atnid", "atnauthor", "bkmkstart",
            "bkmkend", "pn", "pntext", "pntxta", "pntxtb", "listtext", "xe", "tc", "template", "comment",
            "doccomm", "operator", "title", "subject", "author", "keywords", "company", "nonshppict",
            "shppict", "sp", "shp", "shpinst", "shptxt", "docvar", "falt", "panose", "fname", "private",
            "userprops", "wgrffmtfilter", "passwordhash", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc",
        };
        if (m_st.dest == Dest::Skip)
            return;
        if (w == "bin") {
            // Binary data: skip it whole, never past the end.
            const qsizetype left = m_in.size() - m_pos;
            // Skips p bytes of binary data. A negative p counts as 0, and the jump stops at the
            // end of the input.
            m_pos += std::min<qsizetype>(left, std::max(0, p));
            return;
        }
        // Linear search; a match sends the rest of the group to Skip.
        for (const char* s : kSkipped) {
            if (w == s) {
                m_st.dest = Dest::Skip;
                return;
            }
        }
        if (w == "fonttbl") {
            m_st.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            m_st.dest = Dest::ColorTable;
            // A new colour table starts with cleared components, so nothing left over from earlier
            // input leaks into its first entry.
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
            return;
        }
        // Inside the font table only \f, \fcharset and \cpg matter: they record a code page per
        // font number. For example, {\f1\fcharset204 ...;} maps font 1 to 1251, and a later
        // positive \cpg for the same font replaces that.
        if (m_st.dest == Dest::FontTable) {
            if (w == "f" && hasParam)
                m_curFont = p;
            else if (w == "fcharset" && m_curFont >= 0)
                m_fontCodePage[m_curFont] = CodePageOfCharset(p);
            else if (w == "cpg" && m_curFont >= 0 && p > 0)
                m_fontCodePage[m_curFont] = p;
            return;
        }
        if (m_st.dest == Dest::ColorTable) {
            // Components are clamped to 0..255 and mark the entry as set; TextByte stores the
            // entry when its ';' arrives.
            if (w == "red") { m_red = std::clamp(p, 0, 255); m_colorSet = true; }
            else if (w == "green") { m_green = std::clamp(p, 0, 255); m_colorSet = true; }
            else if (w == "blue") { m_blue = std::clamp(p, 0, 255); m_colorSet = true; }
            return;
        }

        // Unicode: the character, then uc fallback characters to skip.
        if (w == "u" && hasParam) {
            int code = p;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF && !m_st.hidden)
                Char(QChar(char16_t(code)));
            m_skipChars = m_st.uc;
            return;
        }
        // While a fallback skip runs, any other control word counts as one skipped character and
        // has no other effect.
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        if (w == "uc") { m_st.uc = std::clamp(hasParam ? p : 1, 0, 16); return; }
        // \ansicpg replaces the document code page only when positive. The fixed-page words below
        // set it outright.
        if (w == "ansicpg") { if (p > 0) m_codePage = p; return; }
        if (w == "ansi") { m_codePage = 1252; return; }
        if (w == "pc") { m_codePage = 437; return; }
        if (w == "pca") { m_codePage = 850; return; }
        if (w == "mac") { m_codePage = 10000; return; }
        // Flushes first, because the pending bytes were collected under the previous font's code
        // page.
        if (w == "f") { FlushBytes(); m_st.font = hasParam ? p : -1; return; }
        if (w == "par" || w == "sect" || w == "page") { Break(); return; }
        if (w == "line") { Char(QLatin1Char('\n')); return; }
        if (w == "tab") { Char(QLatin1Char('\t')); return; }
        if (w == "emdash") { Char(QChar(0x2014)); return; }
        if (w == "endash") { Char(QChar(0x2013)); return; }
        if (w == "bullet") { Char(QChar(0x2022)); return; }
        if (w == "lquote") { Char(QChar(0x2018)); return; }
        if (w == "rquote") { Char(QChar(0x2019)); return; }
        if (w == "ldblquote") { Char(QChar(0x201C)); return; }
        if (w == "rdblquote") { Char(QChar(0x201D)); return; }
        if (w == "emspace" || w == "enspace" || w == "qmspace") { Char(QLatin1Char(' ')); return; }
        // Flushes before a formatting change, because Append takes its formatting from m_st at
        // flush time; otherwise pending bytes would take on the new formatting.
        FlushBytes();
        // A toggle with no parameter or a nonzero one turns the attribute on; \b0 turns bold off.
        const bool on = !hasParam || p != 0;
        if (w == "b") m_st.bold = on;
        else if (w == "i") m_st.italic = on;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw") m_st.underline = on;
        else if (w == "ulnone") m_st.underline = false;
        else if (w == "v") m_st.hidden = on;
        else if (w == "fs") m_st.halfPoints = hasParam ? std::clamp(p, 2, 400) : 0;
        else if (w == "cf") m_st.color = hasParam ? std::max(0, p) : 0;
        else if (w == "plain") {
            m_st.bold = m_st.italic = m_st.underline = m_st.hidden = false;
            m_st.halfPoints = 0;
            m_st.color = 0;
        } else if (w == "pard") {
            m_st.align = 0;
            CurrentPara().align = 0;
        } else if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
            // For example, \qc gives 1 and \qr gives 2; anything else in this group gives 0
            // (left).
            m_st.align = w == "qc" ? 1 : w == "qr" ? 2 : w == "qj" ? 3 : 0;
            CurrentPara().align = m_st.align;
        }
    }

    void TextByte(char c)
    {
        // In the colour table, ';' ends an entry. For example, \red255\green0\blue0; stores
        // "#ff0000", and an entry with no components stores an empty string, meaning the default
        // colour.
        if (m_st.dest == Dest::ColorTable) {
            if (c == ';') {
                m_colors.push_back(m_colorSet ? QStringLiteral("#%1%2%3")
                                                    .arg(m_red, 2, 16, QLatin1Char('0'))
                                                    .arg(m_green, 2, 16, QLatin1Char('0'))
                                                    .arg(m_blue, 2, 16, QLatin1Char('0'))
                                              : QString());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            return;
        }
        // Text in other destinations or hidden text is dropped.
        if (m_st.dest != Dest::Normal || m_st.hidden)
            return;
        m_bytes += c;
        // The whole pending batch is decoded with the code page of its last byte; since font
        // changes and braces flush first, a batch comes from a single font.
        m_bytesCodePage = CodePage();
    }

    // Returns the current font's code page when its table entry is positive, and the document's
    // code page otherwise. A font declared with an unknown charset (entry 0) therefore uses the
    // document page.
    int CodePage() const
    {
        auto it = m_fontCodePage.find(m_st.font);
        if (it != m_fontCodePage.end() && it->second > 0)
            return it->second;
        return m_codePage;
    }

    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        const QString text = DecodeCodePage(m_bytes, m_bytesCodePage);
        m_bytes.clear();
        Append(text);
    }

    void Char(QChar ch)
    {
        if (m_st.dest != Dest::Normal || m_st.hidden)
            return;
        // Flushes first so that bytes read before this character appear before it.
        FlushBytes();
        Append(QString(ch));
    }

    void Append(const QString& text)
    {
        if (text.isEmpty())
            return;
        Paragraph& para = CurrentPara();
        const int color = m_st.color;
        // The colour index is resolved against the table read so far. Index 0, or one past the
        // end, gives the default colour.
        const QString col = color > 0 && color < int(m_colors.size()) ? m_colors[size_t(color)] : QString();
        // Consecutive text with the same formatting extends the last run: "ab" then "c" under one
        // state give a single run "abc".
        if (!para.runs.empty()) {
            RtfReader::Run& last = para.runs.back();
            if (last.bold == m_st.bold && last.italic == m_st.italic && last.underline == m_st.underline
                && last.halfPoints == m_st.halfPoints && last.color == col) {
                last.text += text;
                return;
            }
        }
        RtfReader::Run r;
        r.text = text;
        r.bold = m_st.bold;
        r.italic = m_st.italic;
        r.underline = m_st.underline;
        r.halfPoints = m_st.halfPoints;
        r.color = col;
        para.runs.push_back(r);
    }

    void Break()
    {
        // Paragraph breaks count only in shown text; a break inside a table or skipped group is
        // ignored.
        if (m_st.dest != Dest::Normal)
            return;
        FlushBytes();
        Paragraph next;
        // The new paragraph starts with the alignment in force, so \qc before several \par centres
        // each paragraph that follows.
        next.align = m_st.align;
        m_doc.paragraphs.push_back(next);
    }

    // Never empty: Run starts with one paragraph and pops only while more than one remains.
    Paragraph& CurrentPara() { return m_doc.paragraphs.back(); }

    // ASCII-only tests, so bytes from other code pages never count as letters or digits.
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A reference to the caller's bytes; Parse builds and runs the Parser in one expression, so
    // the bytes outlive it.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    Document m_doc;
    State m_st;
    std::vector<State> m_stack;
    int m_overflow = 0;
    bool m_groupStart = false;
    int m_skipChars = 0;
    int m_codePage = 1252;
    // Font number to code page, as read from the font table; 0 means the document's code page.
    std::map<int, int> m_fontCodePage;
    int m_curFont = -1;
    std::vector<QString> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    // Undecoded text bytes, with the code page they are decoded in.
    QByteArray m_bytes;
    int m_bytesCodePage = 1252;
};

// Escapes text for HTML. '\n' from \line becomes <br /> so line breaks inside a paragraph survive;
// tabs stay as they are and are shown by pre-wrap.
QString Escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 16);
    for (QChar c : s) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("<br />"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    QString out;
    out.reserve(bytes.size());
    // 1251 and 1252 are decoded by table without a codec, and 0 takes the 1252 path. Bytes below
    // 0x80 pass as ASCII. In 1252, 0xA0..0xFF keep their Latin-1 code points. Table zeros become
    // U+FFFD.
    if (codePage == 1251 || codePage == 1252 || codePage == 0) {
        for (char ch : bytes) {
            const unsigned char b = static_cast<unsigned char>(ch);
            char16_t u = b;
            if (b >= 0x80) {
                if (codePage == 1251)
                    u = kCp1251[b - 0x80];
                else if (b < 0xA0)
                    u = kCp1252[b - 0x80];
                if (u == 0)
                    u = 0xFFFD;
            }
            out += QChar(u);
        }
        return out;
    }
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    // Other pages try a codec named "windows-N", then "CPN". A codec that is unknown or reports an
    // error falls back to Latin-1, so the function always returns text.
    QStringDecoder dec(QByteArray("windows-" + QByteArray::number(codePage)).constData());
    if (!dec.isValid())
        dec = QStringDecoder(QByteArray("CP" + QByteArray::number(codePage)).constData());
    if (dec.isValid()) {
        QString s = dec.decode(bytes);
        if (!dec.hasError())
            return s;
    }
    return QString::fromLatin1(bytes);
}

QString Paragraph::Text() const
{
    QString s;
    for (const auto& r : runs)
        s += r.text;
    return s;
}

QString Document::PlainText() const
{
    QStringList lines;
    for (const auto& p : paragraphs)
        lines << p.Text();
    return lines.join(QLatin1Char('\n'));
}

// Each paragraph becomes one <p> with zero margins and pre-wrap, so spaces and tabs are kept;
// align is clamped to index kAlign. Size is halved: halfPoints 21 gives font-size:10.5pt. Runs
// with no formatting are written without a span.
QString Document::ToHtml() const
{
    static const char* const kAlign[] = {"left", "center", "right", "justify"};
    QString html = QStringLiteral("<html><body>");
    for (const auto& p : paragraphs) {
        const QString style = QStringLiteral("margin-top:0px; margin-bottom:0px; white-space:pre-wrap; text-align:%1;")
                                  .arg(QLatin1String(kAlign[std::clamp(p.align, 0, 3)]));
        if (p.runs.empty()) {
            // An empty paragraph is marked as Qt's empty type and holds a <br />, so it keeps a
            // blank line's height in QTextDocument.
            html += QStringLiteral("<p style=\"-qt-paragraph-type:empty; %1\"><br /></p>").arg(style);
            continue;
        }
        html += QStringLiteral("<p style=\"%1\">").arg(style);
        for (const auto& r : p.runs) {
            QString css;
            if (r.bold) css += QLatin1String("font-weight:700;");
            if (r.italic) css += QLatin1String("font-style:italic;");
            if (r.underline) css += QLatin1String("text-decoration:underline;");
            if (r.halfPoints > 0) css += QStringLiteral("font-size:%1pt;").arg(r.halfPoints / 2.0);
            if (!r.color.isEmpty()) css += QStringLiteral("color:%1;").arg(r.color);
            if (css.isEmpty())
                html += Escape(r.text);
            else
                html += QStringLiteral("<span style=\"%1\">%2</span>").arg(css, Escape(r.text));
        }
        html += QLatin1String("</p>");
    }
    html += QLatin1String("</body></html>");
    return html;
}

// Skips an optional UTF-8 BOM and any spaces, tabs or line ends, then compares five bytes. mid
// returns fewer bytes on short input, so the comparison simply fails.
bool IsRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

Document Parse(const QByteArray& bytes)
{
    // Non-RTF input is read as UTF-8; if decoding reports an error, the whole input is read as
    // windows-1251 instead.
    if (!IsRtf(bytes)) {
        Document doc;
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            text = DecodeCodePage(bytes, 1251);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // CRLF becomes LF, and each line becomes one paragraph. Empty lines give empty paragraphs,
        // and a lone '\r' stays in the text.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            Paragraph p;
            if (!line.isEmpty()) {
                Run r;
                r.text = line;
                p.runs.push_back(r);
            }
            doc.paragraphs.push_back(p);
        }
        return doc;
    }
    return Parser(bytes).Run();
}

void LoadInto(QTextDocument* doc, const QByteArray& bytes)
{
    // A null document is ignored.
    if (doc)
        doc->setHtml(Parse(bytes).ToHtml());
}

} // namespace RtfReader
