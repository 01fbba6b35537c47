#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's own icon, drawn from the picture it carries, at any size.
namespace ProgramIcon
{

// The icon for the windows' title bars and the task bar.
QIcon icon();
// The picture at the given size in device-independent pixels, for the screen's pixel ratio.
QPixmap pixmap(QSize size, qreal devicePixelRatio = 1.0);

} // namespace ProgramIcon
