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
    // How each harvested address is printed: alone (as always), with its title after a tab, or
    // as a JSON object with its title and the page it came from.
    enum class Format { Lines, Tsv, Jsonl };
    Format format = Format::Lines;
    int pages = 1; // --pages: the result page and up to pages - 1 pages that follow it
    bool pagesGiven = false;
    QString
        profilesFolder; // --profiles: the search result profiles in use instead of the program's
    // --engine results: the search results of the page, read by the browser.
    bool searchResults() const;
    // Whether the run needs the search result profiles: for the results, or for the next-page
    // links of --pages.
    bool usesProfiles() const { return searchResults() || pagesGiven; }
};

// Exit statuses.
inline constexpr int ExitScanned = 0;
inline constexpr int ExitMarkersMissing = 1;
inline constexpr int ExitUsage = 2;

// The most pages that --pages follows.
inline constexpr int MaxPages = 1000;

// The longest --timeout accepted: a day, which keeps every timer in milliseconds inside an int.
inline constexpr int MaxTimeoutSeconds = 86400;

// Parses the command line (the first argument is the program) and prints nothing. Returns the
// options, or nothing with *helpShown set when --help was asked for, else with the reason in
// *error. Either pointer may be null.
std::optional<HarvestOptions> parseHarvestArguments(
    const QStringList &arguments, QString *error, bool *helpShown);

int runHarvestCommand(const QStringList &arguments);
