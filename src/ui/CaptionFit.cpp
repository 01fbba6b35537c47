/*
 * Shrinks a caption's font in half-point steps until a test passes. fitCaptionFont tests a label's
 * width by setting each font on it, while CaptionButton tests its wrapped caption while painting,
 * without changing the button's font.
 */
#include "CaptionFit.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace
{

constexpr qreal PointSizeStep = 0.5;

} // namespace

QFont fittedFont(QFont font, qreal smallest, const std::function<bool(const QFont &)> &fits)
{
    // pointSizeF() is -1 for a font set in pixels.
    if (font.pointSizeF() <= 0)
        return font;
    // For example, 9 points with a limit of 6.5 tries 9, 8.5, and so on down to 6.5, and stops
    // there whether or not it fits, since 6.0 would fall below the limit.
    while (!fits(font) && font.pointSizeF() - PointSizeStep >= smallest)
        font.setPointSizeF(font.pointSizeF() - PointSizeStep);
    return font;
}

void fitCaptionFont(QWidget *widget)
{
    // The widget measures its caption at each size (its size hint follows its font); a caption
    // that fits as it is keeps the font it inherits.
    fittedFont(widget->font(), SmallestLabelPointSize, [widget](const QFont &font) {
        // Setting the font is the test's side effect, so the last size tried stays on the widget.
        if (font != widget->font())
            widget->setFont(font);
        return widget->sizeHint().width() <= widget->width();
    });
}

void CaptionButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
    const QRect area = rect().adjusted(margin, 2, -margin, -2);
    constexpr int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QFont captionFont
        = fittedFont(font(), SmallestButtonPointSize, [&area, &caption](const QFont &font) {
              const QRect needed = QFontMetrics(font).boundingRect(area, flags, caption);
              return needed.width() <= area.width() && needed.height() <= area.height();
          });
    painter.setFont(captionFont);
    painter.drawItemText(area, flags, palette(), isEnabled(), caption, QPalette::ButtonText);
}
