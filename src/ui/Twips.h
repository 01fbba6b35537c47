#pragma once

#include <QRect>
#include <QWidget>

// The windows' places and sizes were drawn in twips, 1/1440 of an inch: 15 twips a pixel at 96
// dots per inch.
inline constexpr double TwipsPerPixel = 15.0;

// Twips to pixels; the fraction is dropped.
inline int twipsToPixels(double twips)
{
    return int(twips / TwipsPerPixel);
}

// A rectangle drawn in twips, in pixels.
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(
        twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// Places a control, or a window's client area, where the design drew it.
inline void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}

// The dynamic property that holds the help topic F1 opens on a control.
inline constexpr char HelpTopicProperty[] = "helpTopic";
