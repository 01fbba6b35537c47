// webtavrin-render: loads a page in the embedded browser without showing it and prints the HTML
// text that the View Links window would harvest, in UTF-8. webtavrin-harvest runs it for --render
// and --dump, so that a plain harvest never loads the browser's libraries.
//
//     webtavrin-render [--timeout SECONDS] [--with-base] [--] INPUT
//
// With --with-base the text is preceded by one line that holds the document's base address (its
// <base href>, else its own address), for a harvest that resolves relative links against it.
// Exit status 0 with the text on standard output, 2 with a one-line message on standard error.

#include "BrowserEnvironment.h"
#include "HarvestCommand.h"
#include "PageRenderer.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace
{

// Qt's and Chromium's notes are not the command's output; its own errors go to stderr directly.
void keepQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int fail(const QString &message)
{
    std::fprintf(stderr, "webtavrin-harvest: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(keepQuiet);
    prepareBrowserEnvironment();
    QApplication app(argc, argv);

    int timeoutSeconds = 30;
    bool withBase = false;
    QString input;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--timeout" && i + 1 < arguments.size()) {
            bool ok = false;
            timeoutSeconds = arguments.at(++i).toInt(&ok);
            if (!ok || timeoutSeconds <= 0 || timeoutSeconds > MaxTimeoutSeconds)
                return fail(u"--timeout needs a whole number of seconds from 1 to %1"_s.arg(
                    MaxTimeoutSeconds));
        } else if (arg == u"--with-base") {
            withBase = true;
        } else if (arg == u"--" && i + 1 < arguments.size()) {
            input = arguments.at(++i);
        } else {
            input = arg;
        }
    }
    if (input.isEmpty())
        return fail(u"--render needs a file or an address"_s);

    QString error;
    const QUrl address = renderAddress(input, &error);
    if (!address.isValid())
        return fail(u"cannot render %1: %2"_s.arg(input, error));
    const RenderedPage page = renderPage(address, timeoutSeconds);
    if (!page.ok)
        return fail(u"cannot render %1: %2"_s.arg(input, page.error));

    QByteArray bytes;
    if (withBase)
        bytes = page.baseUrl.toEncoded() + '\n';
    bytes += page.html.toUtf8();
    const size_t written = std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    if (written != size_t(bytes.size()) || std::fflush(stdout) != 0)
        return fail(u"cannot write the page's text: %1"_s.arg(
            QString::fromLocal8Bit(std::strerror(errno))));
    return 0;
}
