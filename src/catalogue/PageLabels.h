#pragma once
// The named labels the main window's pages are built from.
#include <QFont>
#include <QLabel>
#include <QString>

inline QLabel* NewLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A page's heading: bold, four points above the window's font.
inline QLabel* TitleLabel(const QString& name, const QString& text, QWidget* parent)
{
    QLabel* l = NewLabel(name, text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    return l;
}
