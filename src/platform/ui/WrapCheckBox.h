#pragma once
// A check box whose caption wraps at its blanks onto more lines instead of making its window
// wide: it asks the layout for a width of some characters and the height of the lines the
// caption takes there; with more room it paints fewer lines.
#include <QCheckBox>

class WrapCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit WrapCheckBox(const QString& text, QWidget* parent = nullptr);

    // The width the caption wraps at when the layout gives no more, in average characters.
    void SetWrapChars(int chars);
    int WrapChars() const { return m_wrapChars; }

    // The caption's lines as painted in the current size, and where the caption is painted.
    QStringList ShownLines() const;
    QRect CaptionRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    // The whole box, caption lines included, takes the click.
    bool hitButton(const QPoint& pos) const override;

private:
    int CaptionLeft() const;
    int m_wrapChars = 60;
};
