#pragma once
// A one-line label for user data: text() keeps the whole text, the label shows as much of it as
// its room allows, ending in "…", and asks the layout for no more than a few characters, so no
// text can make its window wider.
#include <QLabel>

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as painted in the current width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};
