#include "RichTextView.h"

#include "Errors.h"
#include "RtfReader.h"

#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

RichTextView::RichTextView(QWidget* parent) : QTextBrowser(parent)
{
    setReadOnly(true);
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
    moveCursor(QTextCursor::Start);
}

void RichTextView::LoadPlainText(const QString& text)
{
    setPlainText(text);
    MarkLinks();
}

void RichTextView::MarkLinks()
{
    static const QRegularExpression re(
        QStringLiteral("((?:https?|ftp)://[^\\s<>\"]+|www\\.[^\\s<>\"]+|mailto:[^\\s<>\"]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,})"),
        QRegularExpression::CaseInsensitiveOption);
    QTextDocument* doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            QString link = m.captured(1);
            // Sentence punctuation after an address is not part of it.
            while (!link.isEmpty() && QStringLiteral(".,;:!?)»").contains(link.back()))
                link.chop(1);
            if (link.isEmpty())
                continue;
            QTextCursor c(doc);
            c.setPosition(b.position() + int(m.capturedStart(1)));
            c.setPosition(b.position() + int(m.capturedStart(1)) + int(link.size()), QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setAnchor(true);
            f.setAnchorHref(link);
            f.setFontUnderline(true);
            f.setForeground(QColor(0, 0, 238));
            c.mergeCharFormat(f);
        }
    }
}

QStringList RichTextView::Links() const
{
    QStringList out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (fr.isValid() && fr.charFormat().isAnchor()) {
                const QString href = fr.charFormat().anchorHref();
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
    const bool click = !anchor.isEmpty() && anchor == m_pressedAnchor && e->button() == m_pressedButton;
    m_pressedAnchor.clear();
    m_pressedButton = Qt::NoButton;
    QTextBrowser::mouseReleaseEvent(e);
    if (click)
        emit linkClicked(anchor, e->button());
}
