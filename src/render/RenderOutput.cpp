/*
 * Output helpers: messages go to standard error with the webtavrin-harvest prefix, and failures
 * give status 2.
 */
#include "RenderOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

void printMessage(const QString &message)
{
    std::fprintf(stderr, "webtavrin-harvest: %s\n", qPrintable(message));
}

int failWith(const QString &message)
{
    printMessage(message);
    return 2;
}

bool printOut(const QByteArray &bytes)
{
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Counts as written only when every byte went out and the flush succeeded.
    return written == size_t(bytes.size()) && std::fflush(stdout) == 0;
}

int failedOutput()
{
    return failWith(
        u"cannot write the page's text: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
}
