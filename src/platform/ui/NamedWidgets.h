#pragma once
// Widgets made with their object name, the name tests and layout files know them by.
#include <QPushButton>
#include <QString>

// A button that Enter does not press unless it has the focus.
inline QPushButton* NamedButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
