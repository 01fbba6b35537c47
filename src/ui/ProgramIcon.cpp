#include "ProgramIcon.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace
{

const QString PicturePath = u":/icons/webtavrin.svg"_s;

} // namespace

// The picture ships inside the library (its resources); a program that links the library may
// hold no reference that keeps them, so they are registered before the first use.
static void initIconResources()
{
    Q_INIT_RESOURCE(ui_resources);
}

namespace ProgramIcon
{

QPixmap pixmap(QSize size, qreal devicePixelRatio)
{
    initIconResources();
    QSvgRenderer renderer(PicturePath);
    QPixmap picture(size * devicePixelRatio);
    picture.fill(Qt::transparent);
    if (!renderer.isValid())
        return picture;
    picture.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&picture);
    // Kept square, centred: the picture is drawn for a square.
    const int side = qMin(size.width(), size.height());
    renderer.render(
        &painter, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
    return picture;
}

QIcon icon()
{
    static const QIcon programIcon = [] {
        QIcon result;
        for (int side : { 16, 22, 24, 32, 48, 64, 128, 256 })
            result.addPixmap(pixmap(QSize(side, side)));
        return result;
    }();
    return programIcon;
}

} // namespace ProgramIcon
