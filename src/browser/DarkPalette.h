#pragma once

#include <QPalette>

// Whether a palette is a dark one: its windows darker than their text, as a desktop's dark look
// makes them. The instructions page and the help follow it.
inline bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}
