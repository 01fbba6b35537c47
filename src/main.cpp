#include "BrowserEnvironment.h"
#include "StartUp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    StartUp startUp;
    if (!startUp.Main())
        return 1;
    return app.exec();
}
