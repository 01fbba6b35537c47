#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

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
    // Rewrites of the links (All Links and custom regions only).
    QUrl base; // --base: resolve relative links against it; empty when not given
    bool resolve = false; // --resolve or --base: resolve relative links
    bool unwrap = false; // --unwrap: replace redirect links by their targets
    bool unique = false; // --unique: print each address once
    bool rewritesLinks() const { return resolve || unwrap || unique; }
    bool version = false; // --version: print the name and version, and nothing else
};

// Exit statuses.
inline constexpr int ExitScanned = 0;
inline constexpr int ExitMarkersMissing = 1;
inline constexpr int ExitUsage = 2;

// The longest --timeout accepted: a day, which keeps every timer in milliseconds inside an int.
inline constexpr int MaxTimeoutSeconds = 86400;

// Parses the command line (the first argument is the program) and prints nothing. Returns the
// options, or nothing with *helpShown set when --help was asked for, else with the reason in
// *error. Either pointer may be null.
std::optional<HarvestOptions> parseHarvestArguments(
    const QStringList &arguments, QString *error, bool *helpShown);

int runHarvestCommand(const QStringList &arguments);
