#pragma once
// A push button whose caption wraps at its blanks onto more lines instead of growing wide.
#include <QPushButton>

class WrapButton : public QPushButton
{
    Q_OBJECT
public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);

    // The caption's lines as painted in the current size.
    QStringList ShownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Words of text filled into lines no wider than width; a word wider than that stands alone.
    static QStringList Wrap(const QFontMetrics& fm, const QString& text, int width);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect CaptionRect(const QRect& r) const;
};
