#pragma once

// Helpers for the tests of windows.

#include <QAccessible>
#include <QString>
#include <QWidget>

// What assistive technology reads of the widget: its name, description or value.
inline QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text) : QStringLiteral("(no accessible interface)");
}
