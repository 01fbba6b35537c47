// Renders the program's SVG icon as the PNG sizes of the hicolor icon theme, for desktops and
// menus that do not read SVG icons.
//
//     render-icon ICON.svg OUTPUT_FOLDER NAME SIZE...
//
// writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/NAME.png for every SIZE. Exit status 0, or 1 with a
// one-line message on standard error.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

int fail(const QString &message)
{
    std::fprintf(stderr, "render-icon: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs during the build, where there may be no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5)
        return fail(u"usage: render-icon ICON.svg OUTPUT_FOLDER NAME SIZE..."_s);
    const QString &source = arguments.at(1);
    const QDir output(arguments.at(2));
    const QString &name = arguments.at(3);

    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return fail(u"cannot read the icon %1"_s.arg(source));

    for (const QString &sizeText : arguments.mid(4)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size <= 0 || size > 4096)
            return fail(u"%1 is no icon size"_s.arg(sizeText));
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        const QString folder = u"%1x%1/apps"_s.arg(size);
        if (!output.mkpath(folder))
            return fail(u"cannot make the folder %1"_s.arg(output.filePath(folder)));
        const QString file = output.filePath(folder + u'/' + name + u".png"_s);
        if (!image.save(file, "PNG"))
            return fail(u"cannot write %1"_s.arg(file));
    }
    return 0;
}
