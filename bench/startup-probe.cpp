// The program's start as the user gets it, timed: the same start-up as webtavrin, ending at the
// load end of the instructions page. Prints the milliseconds since STARTUP_LAUNCH_NS (the
// launcher's CLOCK_REALTIME in nanoseconds), or since main() when that is not set.

#include "BrowserEnvironment.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace
{
qint64 realtimeNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char *argv[])
{
    const qint64 mainNs = realtimeNs();
    bool ok = false;
    qint64 launchNs = qEnvironmentVariable("STARTUP_LAUNCH_NS").toLongLong(&ok);
    if (!ok)
        launchNs = mainNs;

    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    StartUp startUp;
    if (!startUp.Main())
        return 1;
    const QString instructions = startUp.mainWindow()->instructionsPagePath();
    QObject::connect(startUp.mainWindow()->browser(), &WebBrowser::downloadComplete, &app, [&] {
        const qint64 doneNs = realtimeNs();
        std::printf("startup_ms %.1f main_ms %.1f page %s\n", (doneNs - launchNs) / 1e6,
            (doneNs - mainNs) / 1e6, qPrintable(startUp.mainWindow()->addressText()));
        std::fflush(stdout);
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
    Q_UNUSED(instructions);
    return app.exec();
}
