/*
 * A read-only text browser that loads RTF or plain text, turns web, ftp and mail addresses into
 * underlined anchors, and recolours text runs so they read on the current page colour. Every load
 * runs MarkLinks before FitColours, so the new anchors receive the look's link colour. FitColours
 * runs again on every palette change. It stores each run's original colour in a user property, so
 * each later pass starts from that original colour and not from the colour last shown. The browser
 * does not follow links itself: a press and release on the same anchor with the same button emits
 * linkClicked. Links and LinkPosition read the anchors back from the document's fragments.
 */
#include "platform/ui/RichTextView.h"

#include "platform/core/Errors.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/RtfReader.h"

#include <QFile>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

RichTextView::RichTextView(QWidget* parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // The browser opens no links, so a click leaves the page in place and is reported only through
    // linkClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void RichTextView::LoadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удается открыть файл \"%1\". %2").arg(path, f.errorString()));
    LoadRtf(f.readAll());
}

void RichTextView::LoadRtf(const QByteArray& bytes)
{
    RtfReader::LoadInto(document(), bytes);
    MarkLinks();
    FitColours();
    // Puts the cursor at the start, so the view shows the top of the newly loaded page.
    moveCursor(QTextCursor::Start);
}

void RichTextView::LoadPlainText(const QString& text)
{
    setPlainText(text);
    MarkLinks();
    FitColours();
}

namespace {

// Characters that end a web address: whitespace, angle brackets and double quotes.
bool IsStop(QChar c)
{
    return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"');
}

bool IsLetter(QChar c)
{
    // OR-ing with 0x20 folds ASCII upper case into lower case, so 'A' (0x41) becomes 'a' (0x61).
    // The < 0x80 check keeps non-ASCII characters out.
    const ushort u = c.unicode() | 0x20;
    return c.unicode() < 0x80 && u >= 'a' && u <= 'z';
}

bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsDomainChar(QChar c)
{
    return IsLetter(c) || IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('-');
}

bool IsLocalChar(QChar c)
{
    return IsLetter(c) || IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('%') ||
           c == QLatin1Char('+') || c == QLatin1Char('-');
}

// Length of a web, ftp or mailto prefix at i, 0 when none.
int PrefixAt(const QString& text, int i)
{
    for (const char* p : {"https://", "http://", "ftp://", "www.", "mailto:"}) {
        const QLatin1String prefix(p);
        if (QStringView(text).mid(i, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
            return int(prefix.size());
    }
    return 0;
}

}

QList<std::pair<int, int>> RichTextView::FindAddresses(const QString& text)
{
    const int n = int(text.size());
    // From each position: where its run of address characters and of mail-name characters ends.
    std::vector<int> runEnd(size_t(n) + 1, n), localEnd(size_t(n) + 1, n);
    for (int i = n - 1; i >= 0; --i) {
        runEnd[size_t(i)] = IsStop(text[i]) ? i : runEnd[size_t(i) + 1];
        localEnd[size_t(i)] = IsLocalChar(text[i]) ? localEnd[size_t(i) + 1] : i;
    }
    // The end of the mail address whose '@' stands at a position, worked out once per '@'
    // (-1: none).
    int cachedAt = -1;
    int cachedEnd = -1;
    // When a name has no valid domain, the scan moves on one character at a time and reaches the
    // same '@' from every later start; the cache keeps the domain search to once per '@'.
    auto mailEnd = [&](int at) {
        if (at == cachedAt)
            return cachedEnd;
        cachedAt = at;
        cachedEnd = -1;
        int m = at + 1;
        while (m < n && IsDomainChar(text[m]))
            ++m;
        // The last '.' after at least one domain character that two letters follow.
        for (int p = m - 3; p > at + 1; --p) {
            if (text[p] == QLatin1Char('.') && IsLetter(text[p + 1]) && IsLetter(text[p + 2])) {
                int e = p + 1;
                while (e < m && IsLetter(text[e]))
                    ++e;
                cachedEnd = e;
                break;
            }
        }
        return cachedEnd;
    };
    QList<std::pair<int, int>> out;
    int i = 0;
    while (i < n) {
        const int prefix = PrefixAt(text, i);
        if (prefix > 0 && runEnd[size_t(i)] > i + prefix) {
            out.append({i, runEnd[size_t(i)] - i});
            i = runEnd[size_t(i)];
            continue;
        }
        // at is where the mail-name run starting at i ends; a match needs a non-empty name
        // directly followed by '@'.
        const int at = localEnd[size_t(i)];
        if (at > i && at < n && text[at] == QLatin1Char('@')) {
            const int end = mailEnd(at);
            // mailEnd returns -1 when there is no domain. After a match the scan resumes at its
            // end, so addresses never overlap.
            if (end > 0) {
                out.append({i, end - i});
                i = end;
                continue;
            }
        }
        ++i;
    }
    return out;
}

void RichTextView::MarkLinks()
{
    QTextDocument* doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        for (const auto& [start, length] : FindAddresses(text)) {
            QString link = text.mid(start, length);
            // Sentence punctuation after an address is not part of it.
            while (!link.isEmpty() && QStringLiteral(".,;:!?)»").contains(link.back()))
                link.chop(1);
            if (link.isEmpty())
                continue;
            QTextCursor c(doc);
            // Offsets from FindAddresses are relative to the block, so the block's document
            // position is added to them.
            c.setPosition(b.position() + start);
            c.setPosition(b.position() + start + int(link.size()), QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setAnchor(true);
            f.setAnchorHref(link);
            f.setFontUnderline(true);
            // The merge adds the anchor and underline and keeps the run's other formatting.
            // FitColours then gives the run the link colour.
            c.mergeCharFormat(f);
        }
    }
}

namespace {
// The colour a text's own format gives a run, kept when the run is shown in another one.
constexpr int kOwnColour = QTextFormat::UserProperty + 1;
}

void RichTextView::FitColours()
{
    // A page's colours are chosen for a light page: each run takes its own colour (a link the
    // look's link colour) where it reads on the page, and black or white where it does not.
    const QPalette pal = palette();
    const QColor page = pal.color(QPalette::Base);
    struct Run
    {
        int from, to;
        QColor own, shown;
        bool keep;
    };
    std::vector<Run> runs;
    QTextDocument* doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (!fr.isValid())
                continue;
            const QTextCharFormat f = fr.charFormat();
            const bool kept = f.hasProperty(kOwnColour);
            QColor own;
            // Anchors always take the palette's link colour. Runs fitted earlier use their stored
            // original colour. Other runs are fitted only when they have an explicit foreground;
            // runs without one follow the palette.
            if (f.isAnchor())
                own = pal.color(QPalette::Link);
            else if (kept)
                own = f.property(kOwnColour).value<QColor>();
            else if (f.hasProperty(QTextFormat::ForegroundBrush))
                own = f.foreground().color();
            if (!own.isValid())
                continue;
            // A run's own background, when it has one, is the colour it must read on; otherwise
            // the page's base colour is used.
            const QColor behind = f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : page;
            const QColor shown = GridStyle::ReadableOn(own, behind);
            // A run is rewritten when its shown colour must change, and also the first time a
            // plain coloured run is seen, so its original colour is stored even when that colour
            // needs no change.
            if (f.foreground().color() != shown || (!kept && !f.isAnchor()))
                runs.push_back({fr.position(), fr.position() + fr.length(), own, shown, !f.isAnchor()});
        }
    }
    for (const Run& r : runs) {
        QTextCursor c(doc);
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(r.shown);
        // Anchors store no original colour, because each pass takes theirs from the palette's link
        // colour again.
        if (r.keep)
            f.setProperty(kOwnColour, r.own);
        c.mergeCharFormat(f);
    }
}

void RichTextView::changeEvent(QEvent* e)
{
    QTextBrowser::changeEvent(e);
    // A look changed while the page is shown.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
        FitColours();
}

QStringList RichTextView::Links() const
{
    QStringList out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (fr.isValid() && fr.charFormat().isAnchor()) {
                const QString href = fr.charFormat().anchorHref();
                // Adjacent fragments with the same href, for example one link split by formatting,
                // are listed once. The same address appearing again after another link is listed
                // again.
                if (out.isEmpty() || out.back() != href)
                    out << href;
            }
        }
    }
    return out;
}

int RichTextView::LinkPosition(const QString& linkText) const
{
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (fr.isValid() && fr.charFormat().isAnchor() && fr.charFormat().anchorHref() == linkText)
                return fr.position();
        }
    // Returns the position of the first matching fragment in document order, or -1 when there is
    // none.
    return -1;
}

void RichTextView::mousePressEvent(QMouseEvent* e)
{
    m_pressedAnchor = anchorAt(e->position().toPoint());
    m_pressedButton = e->button();
    QTextBrowser::mousePressEvent(e);
}

void RichTextView::mouseReleaseEvent(QMouseEvent* e)
{
    const QString anchor = anchorAt(e->position().toPoint());
    // A click needs the release over the same non-empty anchor, with the same button, as the
    // press. Dragging off the link, or pressing outside it, emits nothing.
    const bool click = !anchor.isEmpty() && anchor == m_pressedAnchor && e->button() == m_pressedButton;
    m_pressedAnchor.clear();
    m_pressedButton = Qt::NoButton;
    QTextBrowser::mouseReleaseEvent(e);
    // The signal is emitted only after the base class has handled the release.
    if (click)
        emit linkClicked(anchor, e->button());
}
