#include "HarvestOptions.h"

#include "HarvestProfiles.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// An option as the program declares it: its names, the name of its value (none for a switch)
// and its help. A heading, when given, opens a group of options in the help.
struct OptionDeclaration {
    QStringList names;
    QString valueName;
    QString help;
    QString heading;
};

const QList<OptionDeclaration> &declaredOptions()
{
    static const QList<OptionDeclaration> declarations {
        { { u"engine"_s }, u"NAME"_s,
            u"harvest as the View Links window does for this option: all, yahoo, altavista, "
            "dmoz, excite or google (default: all); or results: the search results of the page "
            "(its result links, in page order, each once, redirects unwrapped), read in the "
            "embedded browser"_s,
            {} },
        { { u"profiles"_s }, u"DIR"_s,
            u"with --engine results or --pages: the search result profiles of DIR (every *.json "
            "file) instead of the program's and the user's; an empty folder leaves the results "
            "to be recognised without any"_s,
            {} },
        { { u"pages"_s }, u"N"_s,
            u"with --engine results or --render: harvest the page and the pages that follow it, "
            "up to N in all, through each next-page link; each address is printed once for the "
            "input (1 to 1000, default: 1)"_s,
            {} },
        { { u"format"_s }, u"FORM"_s,
            u"lines: each address alone (the default); tsv: the page, a tab, the address, a tab "
            "and its title; jsonl: a JSON object a line, with page, url and title, and one with "
            "page and error for each input that failed"_s,
            {} },
        { { u"begin"_s }, u"TEXT"_s, u"start the scan at this text (default: body)"_s,
            u"The options below scan a custom region instead; they do not go with --engine."_s },
        { { u"end"_s }, u"TAG"_s,
            u"stop at the first tag that is exactly this (default: </body>)"_s, {} },
        { { u"last"_s }, {}, u"start at the last occurrence of the begin text, not the first"_s,
            {} },
        { { u"ignore"_s }, u"TEXT"_s,
            u"drop links that contain TEXT; None drops nothing (default: None)"_s, {} },
        { { u"key"_s }, u"KEY"_s, u"take the link from this attribute (default: href=)"_s, {} },
        { { u"base"_s }, u"URL"_s,
            u"resolve relative links against URL, an absolute http or https address, as a "
            "browser does (written fully encoded); a link that resolves to no web address "
            "(#part, javascript:, mailto:...) stays as it is"_s,
            u"The rewrites below go with All Links and custom regions, not with --engine."_s },
        { { u"resolve"_s }, {},
            u"resolve relative links against the page's own base address: for a page loaded in "
            "the embedded browser the document's (its <base href>, else its address); a file "
            "or standard input has none, so there only --base resolves"_s,
            {} },
        { { u"unwrap"_s }, {},
            u"replace the redirect links of Google, Bing, DuckDuckGo and Yahoo by the addresses "
            "they lead to (after resolving, when both are asked for)"_s,
            {} },
        { { u"unique"_s }, {},
            u"print each address once in the whole run, at its first place; addresses that "
            "differ only in the case of the scheme and host are the same"_s,
            {} },
        { { u"raw"_s }, {},
            u"print every stored entry (after an engine's rewriting), not only those that begin "
            "with http"_s,
            u"Reading the pages:"_s },
        { { u"render"_s }, {},
            u"load each input (a file, or an http, https or file address) in the embedded "
            "browser without showing it, and harvest the HTML text that the program's window "
            "would read from it; http and https addresses are always loaded so"_s,
            {} },
        { { u"dump"_s }, {},
            u"with --render (implied): print that HTML text instead of harvesting"_s, {} },
        { { u"timeout"_s }, u"SECS"_s,
            u"for a page loaded in the browser: the longest its load and the reading of its "
            "text may take together, 1 to 86400 (default: 30)"_s,
            {} },
        { { u"input"_s }, u"FILE"_s,
            u"harvest the inputs listed in FILE too, one a line (- for standard input), after "
            "those given as arguments; empty lines and lines that begin with # are skipped. The "
            "list is read as the run goes"_s,
            u"Runs of many inputs:"_s },
        { { u"jobs"_s }, u"N"_s, u"pages that the browser loads at once, 1 to 64 (default: 4)"_s,
            {} },
        { { u"per-host"_s }, u"N"_s,
            u"pages of one host that the browser loads at once, 1 to 64 (default: 2)"_s, {} },
        { { u"delay"_s }, u"SECS"_s,
            u"the pause between the starts of two loads of one host, 0 to 3600 seconds, "
            "fractions allowed (default: 0)"_s,
            {} },
        { { u"quiet"_s }, {},
            u"show no progress (it shows on standard error when that is a terminal)"_s, {} },
        { { u"help"_s, u"h"_s }, {}, u"show this help"_s, u"\n"_s },
        { { u"version"_s }, {}, u"print the program's name and version"_s, {} },
    };
    return declarations;
}

// The options as QCommandLineParser reads them. Their help is harvestUsage(): the parser's own
// layout of it is not the one that users and scripts have always read.
const QList<QCommandLineOption> &optionDefinitions()
{
    static const QList<QCommandLineOption> definitions = [] {
        QList<QCommandLineOption> result;
        for (const OptionDeclaration &declaration : declaredOptions())
            result.append(QCommandLineOption(declaration.names, QString(), declaration.valueName));
        return result;
    }();
    return definitions;
}

// An option as it is written on the command line: -h, but --help.
QString spelling(const QString &name)
{
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

// Every way an option may be written, and whether a value follows it.
const QHash<QString, bool> &optionSpellings()
{
    static const QHash<QString, bool> spellings = [] {
        QHash<QString, bool> result;
        for (const QCommandLineOption &option : optionDefinitions()) {
            for (const QString &name : option.names())
                result.insert(spelling(name), !option.valueName().isEmpty());
        }
        return result;
    }();
    return spellings;
}

// The index of the first argument that this program refuses outright, an unknown option, or the
// size of the list when there is none.
//
// QCommandLineParser takes more than this program ever did, and scripts rely on the refusals:
// "--name=value", "-name" for "--name", "--h" for "-h", "--" to end the options. It also reads
// the whole line, where this program stops at the first argument it cannot take, so that
// "--help --bogus" shows the help and "--bogus --help" an error. The parser is therefore given
// only the arguments before this one: options written exactly as the help shows them, and each
// value taken whole whatever it looks like ("-", "--end").
qsizetype acceptedLength(const QStringList &arguments)
{
    const QHash<QString, bool> &spellings = optionSpellings();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (const auto option = spellings.constFind(arg); option != spellings.cend()) {
            if (*option)
                ++i; // its value
        } else if (arg.startsWith(u'-') && arg != u"-") {
            return i;
        }
    }
    return arguments.size();
}

// The words of text in lines of at most width characters, each after indent.
void appendWrapped(QByteArray &out, const QString &text, qsizetype width, const QByteArray &indent,
    bool indentFirst)
{
    qsizetype column = 0;
    bool lineStarted = false;
    if (indentFirst)
        out += indent;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (lineStarted && column + 1 + word.size() > width) {
            out += '\n' + indent;
            column = 0;
            lineStarted = false;
        }
        if (lineStarted) {
            out += ' ';
            ++column;
        }
        out += word.toUtf8();
        column += word.size();
        lineStarted = true;
    }
    out += '\n';
}

// A whole number from low to high, or nothing.
std::optional<int> boundedNumber(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QByteArray harvestUsage()
{
    constexpr qsizetype Width = 94;
    constexpr qsizetype HelpColumn = 18;
    QByteArray out = "Usage: webtavrin-harvest [OPTIONS] [INPUT...]\n"
                     "Prints the links of HTML pages, one per line, as Web Tavrin harvests them.\n"
                     "\n";
    for (const OptionDeclaration &declaration : declaredOptions()) {
        if (declaration.heading == u"\n")
            out += '\n';
        else if (!declaration.heading.isEmpty())
            appendWrapped(out, declaration.heading, Width, {}, false);
        QByteArray left = "  " + spelling(declaration.names.constFirst()).toUtf8();
        if (!declaration.valueName.isEmpty())
            left += ' ' + declaration.valueName.toUtf8();
        left += ' ';
        while (left.size() < HelpColumn)
            left += ' ';
        out += left;
        appendWrapped(
            out, declaration.help, Width - HelpColumn, QByteArray(HelpColumn, ' '), false);
    }
    out += '\n';
    appendWrapped(out,
        u"Each INPUT is a file, an http or https address (always loaded in the embedded browser), "
        "or - for standard input, which is read when no input is given. A file is decoded as a "
        "browser would: byte-order mark, else the page's charset declaration, else UTF-8. The "
        "links of each input are printed together, in the order of the inputs; an input that "
        "fails is told on standard error and the others go on."_s,
        Width, {}, false);
    appendWrapped(out,
        u"Exit status, the worst of all inputs: 0 after a scan (also when nothing was found), 1 "
        "when the begin text or the end tag after it is missing (for an engine: the page is not "
        "one of its pages; for results: the page holds none), 2 for bad options or profiles, an "
        "unreadable file, output that could not be written, or a rendered page that failed or "
        "timed out to load or to be read; 130 after Ctrl+C, 143 after SIGTERM."_s,
        Width, {}, false);
    return out;
}

bool HarvestOptions::searchResults() const
{
    return engine.compare(u"results"_s, Qt::CaseInsensitive) == 0;
}

std::optional<HarvestOptions> parseHarvestArguments(
    const QStringList &arguments, QString *error, bool *helpShown)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (error)
        error->clear();
    if (helpShown)
        *helpShown = false;

    const qsizetype accepted = acceptedLength(arguments);
    QCommandLineParser parser;
    // "-h" is the one single-dash option that reaches the parser, so this mode only names how it
    // is read: as one option, never as letters run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options may follow the input, as in "page.html --raw".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(optionDefinitions());
    // The parser skips the first argument as the program's name, which a caller may leave out.
    QStringList line { arguments.value(0) };
    line += arguments.mid(1, accepted - 1);
    // Written exactly, every option is known and no flag carries a value, so the parse can only
    // fail on the last option of the line wanting its value.
    const bool complete = parser.parse(line);

    HarvestOptions options;
    // In the order given, since the first of --help, a bad --timeout and an option without its
    // value ends the parse: "--timeout 0 --help" is an error, "--help --timeout 0" the help.
    const QStringList names = parser.optionNames();
    const QStringList timeouts = parser.values(u"timeout"_s);
    qsizetype timeoutsRead = 0;
    const QStringList pages = parser.values(u"pages"_s);
    qsizetype pagesRead = 0;
    const QStringList formats = parser.values(u"format"_s);
    qsizetype formatsRead = 0;
    const QStringList jobs = parser.values(u"jobs"_s);
    qsizetype jobsRead = 0;
    const QStringList perHost = parser.values(u"per-host"_s);
    qsizetype perHostRead = 0;
    const QStringList delays = parser.values(u"delay"_s);
    qsizetype delaysRead = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name == u"help" || name == u"h") {
            if (helpShown)
                *helpShown = true;
            return std::nullopt;
        }
        // Like the help, it ends the parse and takes no other option into account.
        if (name == u"version") {
            HarvestOptions version;
            version.version = true;
            return version;
        }
        if (!complete && i == names.size() - 1)
            return fail(u"option %1 needs a value"_s.arg(spelling(name)));
        if (name == u"timeout") {
            bool ok = false;
            options.timeoutSeconds = timeouts.at(timeoutsRead++).toInt(&ok);
            // The bound keeps the timeout in milliseconds well inside an int timer.
            if (!ok || options.timeoutSeconds <= 0 || options.timeoutSeconds > MaxTimeoutSeconds)
                return fail(u"--timeout needs a whole number of seconds from 1 to %1"_s.arg(
                    MaxTimeoutSeconds));
        }
        if (name == u"pages") {
            bool ok = false;
            options.pages = pages.at(pagesRead++).toInt(&ok);
            options.pagesGiven = true;
            if (!ok || options.pages <= 0 || options.pages > MaxPages)
                return fail(u"--pages needs a whole number of pages from 1 to %1"_s.arg(MaxPages));
        }
        if (name == u"format") {
            const QString &format = formats.at(formatsRead++);
            if (format == u"lines")
                options.format = HarvestOptions::Format::Lines;
            else if (format == u"tsv")
                options.format = HarvestOptions::Format::Tsv;
            else if (format == u"jsonl")
                options.format = HarvestOptions::Format::Jsonl;
            else
                return fail(u"unknown format %1: lines, tsv or jsonl (see --help)"_s.arg(format));
        }
        if (name == u"jobs") {
            const std::optional<int> value = boundedNumber(jobs.at(jobsRead++), 1, MaxJobs);
            if (!value)
                return fail(u"--jobs needs a whole number of pages from 1 to %1"_s.arg(MaxJobs));
            options.jobs = *value;
        }
        if (name == u"per-host") {
            const std::optional<int> value = boundedNumber(perHost.at(perHostRead++), 1, MaxJobs);
            if (!value)
                return fail(
                    u"--per-host needs a whole number of pages from 1 to %1"_s.arg(MaxJobs));
            options.perHost = *value;
        }
        if (name == u"delay") {
            bool ok = false;
            const double seconds = delays.at(delaysRead++).toDouble(&ok);
            if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > MaxDelaySeconds)
                return fail(
                    u"--delay needs a number of seconds from 0 to %1"_s.arg(MaxDelaySeconds));
            options.delayMs = int(std::lround(seconds * 1000));
        }
    }
    if (accepted < arguments.size())
        return fail(u"unknown option %1 (see --help)"_s.arg(arguments.at(accepted)));

    // An option given more than once takes its last value.
    const bool haveEngine = parser.isSet(u"engine"_s);
    if (haveEngine)
        options.engine = parser.value(u"engine"_s);
    const std::pair<QString, QString *> regionValues[] = {
        { u"begin"_s, &options.begin },
        { u"end"_s, &options.end },
        { u"ignore"_s, &options.ignore },
        { u"key"_s, &options.key },
    };
    for (const auto &[name, into] : regionValues) {
        if (parser.isSet(name)) {
            *into = parser.value(name);
            options.customRegion = true;
        }
    }
    options.last = parser.isSet(u"last"_s);
    options.customRegion = options.customRegion || options.last;
    options.raw = parser.isSet(u"raw"_s);
    const bool haveBase = parser.isSet(u"base"_s);
    options.resolve = haveBase || parser.isSet(u"resolve"_s);
    options.unwrap = parser.isSet(u"unwrap"_s);
    options.unique = parser.isSet(u"unique"_s);
    options.dump = parser.isSet(u"dump"_s);
    options.render = options.dump || parser.isSet(u"render"_s);
    options.quiet = parser.isSet(u"quiet"_s);
    options.inputs = parser.positionalArguments();
    options.inputLists = parser.values(u"input"_s);
    for (const QString &list : std::as_const(options.inputLists)) {
        if (list.isEmpty())
            return fail(u"--input needs a file, or - for standard input"_s);
    }
    const bool pageOnStandardInput = (options.inputs.isEmpty() && options.inputLists.isEmpty())
        || options.inputs.contains(u"-"_s);
    if (options.listOnStandardInput() && options.inputs.contains(u"-"_s))
        return fail(u"standard input cannot hold both the list of inputs and a page"_s);

    if (parser.isSet(u"profiles"_s))
        options.profilesFolder = parser.value(u"profiles"_s);

    if (!options.searchResults() && !ProfileByCommandName(options.engine))
        return fail(u"unknown engine %1 (see --help)"_s.arg(options.engine));
    if (haveEngine && options.customRegion)
        return fail(u"--engine does not go with --begin, --end, --last, --ignore or --key"_s);
    // An engine's links have the engine's own processing.
    if (haveEngine && options.rewritesLinks())
        return fail(u"--engine does not go with --base, --resolve, --unwrap or --unique"_s);
    if (haveBase) {
        const QString given = parser.value(u"base"_s);
        options.base = QUrl(given, QUrl::StrictMode);
        const QString scheme = options.base.scheme();
        if (!options.base.isValid() || (scheme != u"http" && scheme != u"https")
            || options.base.host().isEmpty())
            return fail(u"--base needs an absolute http or https address, not %1"_s.arg(given));
    }
    if (options.begin.isEmpty() || options.end.isEmpty())
        return fail(u"the begin text and the end tag may not be empty"_s);
    if (options.key.size() < 2 || options.key.contains(u'>'))
        return fail(u"the key must name an attribute, such as href="_s);
    if (options.render && pageOnStandardInput)
        return fail(u"--render needs a file or an address, not standard input"_s);
    if (options.searchResults()) {
        if (options.raw)
            return fail(u"--engine results does not go with --raw"_s);
        if (pageOnStandardInput)
            return fail(u"--engine results reads the page in the browser: it needs a file or an "
                        "address, not standard input"_s);
    }
    if (options.pagesGiven && options.dump)
        return fail(u"--pages does not go with --dump"_s);
    if (options.pagesGiven && !options.render && !options.searchResults())
        return fail(u"--pages follows the next-page links in the browser: it goes with "
                    "--render or --engine results"_s);
    if (parser.isSet(u"profiles"_s) && !options.usesProfiles())
        return fail(u"--profiles goes with --engine results or --pages"_s);
    if (parser.isSet(u"profiles"_s) && options.profilesFolder.isEmpty())
        return fail(u"--profiles needs a folder"_s);
    return options;
}
