#pragma once

#include <QString>
#include <QStringList>

// webtavrin-harvest: the program's harvest for scripts, tests and benchmarks.
struct HarvestOptions {
    QString begin = QStringLiteral("body");
    QString end = QStringLiteral("</body>");
    bool last = false;
    QString ignore = QStringLiteral("None");
    QString key = QStringLiteral("href=");
    bool raw = false;
    QString engine = QStringLiteral("all"); // the harvest profile, unless a custom region is given
    bool customRegion = false; // one of --begin, --end, --last, --ignore, --key was given
    QString input; // a file path, or "-" / empty for standard input
    bool render = false; // load the input in the embedded browser and harvest its HTML text
    bool dump = false; // with render: print the HTML text instead of harvesting it
    int timeoutSeconds = 30; // with render: how long the load may take
};

// Exit statuses.
inline constexpr int ExitScanned = 0;
inline constexpr int ExitMarkersMissing = 1;
inline constexpr int ExitUsage = 2;

int runHarvestCommand(const QStringList &arguments);
