#pragma once
// A progress bar that keeps its text while it is busy (range 0..0, the moving band): the styles
// draw no text then, so it paints the text itself, on a plate of the look's base colour that
// keeps it readable over the band in light and dark looks.
#include <QProgressBar>

class MarqueeProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit MarqueeProgressBar(QWidget* parent = nullptr);

    // True while the band moves.
    bool Busy() const { return minimum() == 0 && maximum() == 0; }
    // While busy: the format without its value place-holders (%p, %v, %m); otherwise as QProgressBar.
    QString text() const override;
    // Where the busy text is painted (empty when there is none or the bar is not busy).
    QRect BusyTextRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};
