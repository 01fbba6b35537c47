#pragma once

// The windows' places and sizes were drawn in twips, 1/1440 of an inch: 15 twips a pixel at 96
// dots per inch.
inline constexpr double TwipsPerPixel = 15.0;

// Twips to pixels; the fraction is dropped.
inline int twipsToPixels(double twips)
{
    return int(twips / TwipsPerPixel);
}

// The dynamic property that holds the help topic F1 opens on a control.
inline constexpr char HelpTopicProperty[] = "helpTopic";
