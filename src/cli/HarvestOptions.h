#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// webtavrin-harvest's options: what a run harvests, from which inputs, and how it prints.
struct HarvestOptions {
    QString begin = QStringLiteral("body");
    QString end = QStringLiteral("</body>");
    bool last = false;
    QString ignore = QStringLiteral("None");
    QString key = QStringLiteral("href=");
    bool raw = false;
    QString engine = QStringLiteral("all"); // the harvest profile, unless a custom region is given
    bool customRegion = false; // one of --begin, --end, --last, --ignore, --key was given
    // The inputs given as arguments, in order: file paths, addresses, or "-" for standard input.
    // Empty, with no input list either, means standard input.
    QStringList inputs;
    // --input: files that list further inputs, one a line ("-": standard input), read after the
    // arguments' inputs.
    QStringList inputLists;
    bool render = false; // load the inputs in the embedded browser and harvest their HTML text
    bool dump = false; // with render: print the HTML text instead of harvesting it
    int timeoutSeconds = 30; // with render: how long each page's load and read may take
    // Rewrites of the links (All Links and custom regions only).
    QUrl base; // --base: resolve relative links against it; empty when not given
    bool resolve = false; // --resolve or --base: resolve relative links
    bool unwrap = false; // --unwrap: replace redirect links by their targets
    bool unique = false; // --unique: print each address once in the whole run
    bool rewritesLinks() const { return resolve || unwrap || unique; }
    bool version = false; // --version: print the name and version, and nothing else
    // How each harvested address is printed: alone (as always), after its page and before its
    // title with tabs between, or as a JSON object with its page and title.
    enum class Format { Lines, Tsv, Jsonl };
    Format format = Format::Lines;
    int pages = 1; // --pages: the result page and up to pages - 1 pages that follow it
    bool pagesGiven = false;
    // --profiles: the search result profiles in use instead of the program's
    QString profilesFolder;
    // The renderer's pages: how many load at once, how many of one host, and the pause between
    // two loads of one host.
    int jobs = 4;
    int perHost = 2;
    int delayMs = 0;
    bool quiet = false; // --quiet: no progress display
    // --engine results: the search results of the page, read by the browser.
    bool searchResults() const;
    // Whether the run needs the search result profiles: for the results, or for the next-page
    // links of --pages.
    bool usesProfiles() const { return searchResults() || pagesGiven; }
    // Whether the run has more than the one input of old: several, or a list of them. Such a run
    // tells each failure with its input and closes with a count.
    bool isBatch() const { return inputs.size() > 1 || !inputLists.isEmpty(); }
    // Whether standard input holds the list of inputs.
    bool listOnStandardInput() const { return inputLists.contains(QStringLiteral("-")); }
};

// Exit statuses.
inline constexpr int ExitScanned = 0;
inline constexpr int ExitMarkersMissing = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitFailed = 2; // an input could not be read, loaded or written out
inline constexpr int ExitInterrupted = 128; // plus the signal's number

// The most pages that --pages follows.
inline constexpr int MaxPages = 1000;
// The most pages that load at once.
inline constexpr int MaxJobs = 64;
// The longest pause between two loads of one host: an hour.
inline constexpr int MaxDelaySeconds = 3600;

// The longest --timeout accepted: a day, which keeps every timer in milliseconds inside an int.
inline constexpr int MaxTimeoutSeconds = 86400;

// Parses the command line (the first argument is the program) and prints nothing. Returns the
// options, or nothing with *helpShown set when --help was asked for, else with the reason in
// *error. Either pointer may be null.
std::optional<HarvestOptions> parseHarvestArguments(
    const QStringList &arguments, QString *error, bool *helpShown);

// The text of --help, made from the declared options.
QByteArray harvestUsage();
