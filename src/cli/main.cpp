#include "BrowserEnvironment.h"
#include "HarvestCommand.h"

#include <QApplication>

#include <memory>

namespace {

// Qt's and Chromium's notes are not the command's output; its own errors go to stderr directly.
void keepQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    // Only a rendered page needs the browser, and it never shows a window.
    std::unique_ptr<QApplication> app;
    if (wantsBrowser(argc, argv)) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(keepQuiet);
        prepareBrowserEnvironment();
        app = std::make_unique<QApplication>(argc, argv);
    }

    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return runHarvestCommand(arguments);
}
