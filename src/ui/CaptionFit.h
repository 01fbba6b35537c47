#pragma once

#include <QFont>
#include <QPushButton>

#include <functional>

class QWidget;

// The windows' design sizes were drawn for a smaller system font than today's desktops use. A
// caption that does not fit its control at the usual font gets a smaller one, in half-point
// steps down to a readable limit, rather than being cut off ("Googl", "All Link").

// The smallest font a label or an option button shrinks to; its caption stays on one line.
inline constexpr qreal SmallestLabelPointSize = 6.5;
// The smallest font a command button's caption shrinks to; it wraps onto further lines first.
inline constexpr qreal SmallestButtonPointSize = 6.0;

// `font`, or the largest smaller size of it that `fits` accepts, going down in half points while
// the next step stays at or above `smallest`. The last font tried is the one returned. A font
// sized in pixels is returned as it is: the style chose it.
QFont fittedFont(QFont font, qreal smallest, const std::function<bool(const QFont &)> &fits);

// Gives a label or an option button a font at which its one-line caption fits its width.
void fitCaptionFont(QWidget *widget);

// A command button that fits its caption into the button's design size: the caption wraps onto
// further lines where it is wider than the button, and its font shrinks where even that does not
// fit. text() stays the whole caption.
class CaptionButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
