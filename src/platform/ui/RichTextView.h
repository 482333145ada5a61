#pragma once
// Read-only rich text box: shows RTF (or plain text), turns web and mail addresses in the
// text into links and reports clicks on them with the mouse button used. The text's colours
// follow the look: a colour that does not read on the page gives way to black or white.
#include <QByteArray>
#include <QStringList>
#include <QTextBrowser>

#include <utility>

class RichTextView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit RichTextView(QWidget* parent = nullptr);

    // Throws EFileError when the file cannot be read.
    void LoadFromFile(const QString& path);
    void LoadRtf(const QByteArray& bytes);
    void LoadPlainText(const QString& text);
    // The link texts of the document, in order.
    QStringList Links() const;
    // The document position of the first character of a link (-1 when absent); for tests.
    int LinkPosition(const QString& linkText) const;
    // The addresses in a text as (start, length), before sentence punctuation is cut off: a
    // web, ftp or mailto address up to the next blank, '<', '>' or '"', or a mail address. One
    // pass over the text, so a long paragraph costs no more than its length.
    static QList<std::pair<int, int>> FindAddresses(const QString& text);

signals:
    void linkClicked(const QString& text, Qt::MouseButton button);

protected:
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void MarkLinks();
    void FitColours();
    QString m_pressedAnchor;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
};
