#include "HarvestCommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // For --version; the harvest itself makes no application object.
    QCoreApplication::setApplicationVersion(QStringLiteral(WEBTAVRIN_VERSION));
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return runHarvestCommand(arguments);
}
