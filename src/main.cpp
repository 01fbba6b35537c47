/*
 * Runs StartUp in the application's event loop: status 1 when Main() fails, 0 once StartUp emits
 * ended.
 */
#include "BrowserEnvironment.h"
#include "StartUp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    StartUp startUp;
    QObject::connect(&startUp, &StartUp::ended, &app, [] { QCoreApplication::exit(0); });
    if (!startUp.Main())
        return 1;
    return app.exec();
}
