#include "BrowserEnvironment.h"
#include "StartUp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace
{

const char usageText[]
    = "Usage: webtavrin [--help | --version]\n"
      "Web Tavrin: browse the web and collect the links of its pages into a list of addresses.\n"
      "It opens its window on the desktop's display (X11 or Wayland); Qt's own options, such\n"
      "as -platform NAME, apply as in every Qt program. Its help is under the Help menu.\n"
      "\n"
      "  --help     show this help\n"
      "  --version  print the program's name and version\n"
      "\n"
      "webtavrin-harvest runs the program's harvest from the command line.\n";

// The platform plugins that QApplication will try, as it reads them: the last "-platform NAME"
// (also written "--platform") on the command line, else QT_QPA_PLATFORM; a list "first;fallback"
// of "name:options". Empty when neither names one, for Qt's own choice.
QList<QByteArray> requestedPlatforms(int argc, char *argv[])
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strncmp(arg, "--", 2) == 0)
            ++arg;
        if (std::strcmp(arg, "-platform") == 0 && i + 1 < argc)
            platforms = argv[++i];
    }
    QList<QByteArray> names;
    for (const QByteArray &entry : platforms.split(';')) {
        const qsizetype options = entry.indexOf(':');
        const QByteArray name = (options < 0 ? entry : entry.first(options)).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// The Wayland client library falls back on the socket wayland-0 when WAYLAND_DISPLAY is unset.
bool waylandDisplayAvailable()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(u"wayland-0"_s));
}

// Why no window can open, or nothing when one of the platforms may start. QApplication aborts
// the process when no platform starts, so a missing display is told before it is made. Only the
// window systems that need a display server are judged; any other platform (offscreen, eglfs,
// vnc...) is left to Qt.
QString missingDisplay(const QList<QByteArray> &platforms)
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = waylandDisplayAvailable();
    // Qt's own choice is X11, or Wayland in a Wayland session.
    if (platforms.isEmpty())
        return x11 || wayland ? QString() : u"neither DISPLAY nor WAYLAND_DISPLAY is set"_s;

    QStringList unset;
    for (const QByteArray &platform : platforms) {
        QString variable;
        if (platform == "xcb") {
            if (x11)
                return {};
            variable = u"DISPLAY"_s;
        } else if (platform.startsWith("wayland")) {
            if (wayland)
                return {};
            variable = u"WAYLAND_DISPLAY"_s;
        } else {
            return {};
        }
        if (!unset.contains(variable))
            unset.append(variable);
    }
    const QString what = unset.size() == 1
        ? u"%1 is not set"_s.arg(unset.constFirst())
        : u"neither %1 nor %2 is set"_s.arg(unset.constFirst(), unset.constLast());
    return u"%1 (Qt platform %2)"_s.arg(what, QString::fromLocal8Bit(platforms.join(';')));
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application is made, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("webtavrin " WEBTAVRIN_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usageText, stdout);
            return 0;
        }
    }
    const QString missing = missingDisplay(requestedPlatforms(argc, argv));
    if (!missing.isEmpty()) {
        const QByteArray line = "webtavrin: no display to open the window on: "
            + missing.toLocal8Bit() + "; start it in a desktop session\n";
        std::fputs(line.constData(), stderr);
        return 1;
    }

    // Said on the terminal too, for a start from a script or a shell; the window then tells it
    // in a message box and the program ends with status 1.
    const QString browserProblem = browserComponentProblem();
    if (!browserProblem.isEmpty())
        std::fputs((u"webtavrin: "_s + browserProblem + u"\n"_s).toLocal8Bit().constData(), stderr);

    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(WEBTAVRIN_VERSION));
    // Ties the windows to the desktop entry, for their icon and name under Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral(WEBTAVRIN_APP_ID));
    StartUp startUp;
    QObject::connect(&startUp, &StartUp::ended, &app, [] { QCoreApplication::exit(0); });
    if (!startUp.Main())
        return 1;
    return app.exec();
}
