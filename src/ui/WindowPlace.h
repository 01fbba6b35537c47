#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QSettings;
class QSplitter;
class QWidget;

// Where a window is kept between runs: its size, its place, whether it is maximised and the split
// of its splitter, in the program's settings. A place left on a screen that is gone comes back
// onto this one, frame and all.
class WindowPlace
{
public:
    // The window and its splitter must outlive this. minimumSize is the smallest size where every
    // control still shows whole; defaultSplit the splitter's sizes (as weights) when none is kept.
    WindowPlace(QWidget &window, QSplitter &splitter, QSize minimumSize, QList<int> defaultSplit);

    // Shows the window as the program starts: where the user left it at the end of the last run,
    // else maximised, with its frame inside the screen's available area when it is restored.
    void showAtStart(const QSettings &settings);
    // Keeps the window's size, place, state and split for the next run; a window that was never
    // shown keeps nothing.
    void save(QSettings &settings) const;

private:
    // The available area of the window's screen (without panels and docks).
    QRect availableArea() const;
    // Moves a restored window, frame and all, inside the available area.
    void keepFrameInsideScreen();

    QWidget &m_window;
    QSplitter &m_splitter;
    QSize m_minimumSize;
    QList<int> m_defaultSplit;
};
