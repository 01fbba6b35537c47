#include "HarvestCommand.h"

#include "HarvestProfiles.h"
#include "LinkRewrites.h"
#include "PageDecoding.h"
#include "ResultProfiles.h"
#include "TagScanner.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

using namespace Qt::StringLiterals;

namespace
{

const char usageText[]
    = "Usage: webtavrin-harvest [OPTIONS] [FILE | -]\n"
      "Prints the links of an HTML page, one per line, as Web Tavrin harvests them.\n"
      "\n"
      "  --engine NAME   harvest as the View Links window does for this option: all, yahoo,\n"
      "                  altavista, dmoz, excite or google (default: all); or results: the\n"
      "                  search results of the page (its result links, in page order, each\n"
      "                  once, redirects unwrapped), read in the embedded browser\n"
      "  --profiles DIR  with --engine results or --pages: the search result profiles of DIR\n"
      "                  (every *.json file) instead of the program's and the user's; an empty\n"
      "                  folder leaves the results to be recognised without any\n"
      "  --pages N       with --engine results or --render: harvest the page and the pages that\n"
      "                  follow it, up to N in all, through each next-page link; each address\n"
      "                  is printed once (1 to 1000, default: 1)\n"
      "  --format FORM   lines: each address alone (the default); tsv: the address, a tab and\n"
      "                  its title; jsonl: a JSON object a line, with url, title and page\n"
      "The options below scan a custom region instead; they do not go with --engine.\n"
      "  --begin TEXT    start the scan at this text (default: body)\n"
      "  --end TAG       stop at the first tag that is exactly this (default: </body>)\n"
      "  --last          start at the last occurrence of the begin text, not the first\n"
      "  --ignore TEXT   drop links that contain TEXT; None drops nothing (default: None)\n"
      "  --key KEY       take the link from this attribute (default: href=)\n"
      "The rewrites below go with All Links and custom regions, not with --engine.\n"
      "  --base URL      resolve relative links against URL, an absolute http or https address,\n"
      "                  as a browser does (written fully encoded); a link that resolves to no\n"
      "                  web address (#part, javascript:, mailto:...) stays as it is\n"
      "  --resolve       resolve relative links against the page's own base address: with\n"
      "                  --render the document's (its <base href>, else its address); a file or\n"
      "                  standard input has none, so there only --base resolves\n"
      "  --unwrap        replace the redirect links of Google, Bing, DuckDuckGo and Yahoo by the\n"
      "                  addresses they lead to (after resolving, when both are asked for)\n"
      "  --unique        print each address once, at its first place; addresses that differ\n"
      "                  only in the case of the scheme and host are the same\n"
      "  --raw           print every stored entry (after an engine's rewriting), not only\n"
      "                  those that begin with http\n"
      "  --render        load the input (a file, or an http, https or file address) in the\n"
      "                  embedded browser without showing it, and harvest the HTML text that\n"
      "                  the program's window would read from it\n"
      "  --dump          with --render (implied): print that HTML text instead of harvesting\n"
      "  --timeout SECS  with --render or --engine results: the longest the load and the\n"
      "                  reading of each page may take together, 1 to 86400 (default: 30)\n"
      "  --help          show this help\n"
      "  --version       print the program's name and version\n"
      "\n"
      "The page is read from FILE, or from standard input for - or no FILE, and decoded as a\n"
      "browser would: byte-order mark, else the page's charset declaration, else UTF-8.\n"
      "Exit status: 0 after a scan (also when nothing was found), 1 when the begin text or the\n"
      "end tag after it is missing (for an engine: the page is not one of its pages; for\n"
      "results: the page holds none), 2 for bad options or profiles, an unreadable file,\n"
      "output that could not be written, or a rendered page that failed or timed out to load\n"
      "or to be read.\n";

void printError(const QString &message)
{
    const QByteArray line = "webtavrin-harvest: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, line.size(), stderr);
}

// The options as QCommandLineParser reads them. Their help is usageText: the parser's own layout
// of it is not the one that users and scripts have always read.
const QList<QCommandLineOption> &optionDefinitions()
{
    static const QList<QCommandLineOption> definitions {
        QCommandLineOption(u"engine"_s, QString(), u"name"_s),
        QCommandLineOption(u"begin"_s, QString(), u"text"_s),
        QCommandLineOption(u"end"_s, QString(), u"tag"_s),
        QCommandLineOption(u"last"_s),
        QCommandLineOption(u"ignore"_s, QString(), u"text"_s),
        QCommandLineOption(u"key"_s, QString(), u"key"_s),
        QCommandLineOption(u"base"_s, QString(), u"url"_s),
        QCommandLineOption(u"resolve"_s),
        QCommandLineOption(u"unwrap"_s),
        QCommandLineOption(u"unique"_s),
        QCommandLineOption(u"raw"_s),
        QCommandLineOption(u"render"_s),
        QCommandLineOption(u"dump"_s),
        QCommandLineOption(u"timeout"_s, QString(), u"secs"_s),
        QCommandLineOption(u"profiles"_s, QString(), u"dir"_s),
        QCommandLineOption(u"pages"_s, QString(), u"n"_s),
        QCommandLineOption(u"format"_s, QString(), u"form"_s),
        QCommandLineOption(QStringList { u"help"_s, u"h"_s }),
        QCommandLineOption(u"version"_s),
    };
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

// The index of the first argument that this program refuses outright, an unknown option or a
// second input, or the size of the list when there is none.
//
// QCommandLineParser takes more than this program ever did, and scripts rely on the refusals:
// "--name=value", "-name" for "--name", "--h" for "-h", "--" to end the options. It also reads
// the whole line, where this program stops at the first argument it cannot take, so that
// "--help --bogus" shows the help and "--bogus --help" an error. The parser is therefore given
// only the arguments before this one: options written exactly as the help shows them, each value
// taken whole whatever it looks like ("-", "--end"), and at most one input.
qsizetype acceptedLength(const QStringList &arguments)
{
    const QHash<QString, bool> &spellings = optionSpellings();
    bool haveInput = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (const auto option = spellings.constFind(arg); option != spellings.cend()) {
            if (*option)
                ++i; // its value
        } else if ((arg.startsWith(u'-') && arg != u"-") || haveInput) {
            return i;
        } else {
            haveInput = true;
        }
    }
    return arguments.size();
}

} // namespace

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
    }
    if (accepted < arguments.size()) {
        const QString &arg = arguments.at(accepted);
        if (arg.startsWith(u'-') && arg != u"-")
            return fail(u"unknown option %1 (see --help)"_s.arg(arg));
        return fail(u"only one input may be given (see --help)"_s);
    }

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
    options.input = parser.positionalArguments().value(0);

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
    if (options.render && (options.input.isEmpty() || options.input == u"-"))
        return fail(u"--render needs a file or an address, not standard input"_s);
    if (options.searchResults()) {
        if (options.raw)
            return fail(u"--engine results does not go with --raw"_s);
        if (options.input.isEmpty() || options.input == u"-")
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

namespace
{

// The input's bytes. A regular file is mapped rather than copied: reading a large page into a
// fresh buffer costs more than the whole scan.
class PageBytes
{
public:
    bool open(const QString &input, QString &error)
    {
        if (input.isEmpty() || input == u"-") {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly)) {
                error = u"cannot read standard input"_s;
                return false;
            }
            m_data = in.readAll();
            m_view = m_data;
            return true;
        }
        m_file.setFileName(input);
        if (!m_file.open(QIODevice::ReadOnly)) {
            error = u"cannot read %1: %2"_s.arg(input, m_file.errorString());
            return false;
        }
        const qint64 size = m_file.size();
        if (size > 0 && !m_file.isSequential()) {
#ifdef MAP_POPULATE
            // Mapping the whole file in one go spares a page fault for every few pages read.
            void *mapped = ::mmap(
                nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_file.handle(), 0);
            if (mapped != MAP_FAILED) {
                m_mapped = mapped;
                m_mappedSize = size_t(size);
                m_view = QByteArrayView(static_cast<const char *>(mapped), size);
                return true;
            }
#endif
            if (uchar *mapped = m_file.map(0, size)) {
                m_view = QByteArrayView(reinterpret_cast<const char *>(mapped), size);
                return true;
            }
        }
        m_data = m_file.readAll();
        if (m_file.error() != QFileDevice::NoError) {
            error = u"cannot read %1: %2"_s.arg(input, m_file.errorString());
            return false;
        }
        m_view = m_data;
        return true;
    }

    QByteArrayView bytes() const
    {
        return m_view;
    }

    void setBytes(const QByteArray &data)
    {
        m_data = data;
        m_view = m_data;
    }

    ~PageBytes()
    {
#ifdef MAP_POPULATE
        if (m_mapped)
            ::munmap(m_mapped, m_mappedSize);
#endif
    }

private:
    QFile m_file;
    QByteArray m_data;
    QByteArrayView m_view;
    void *m_mapped = nullptr;
    size_t m_mappedSize = 0;
};

// Writes to standard output. False, after saying why, when not every byte went out.
bool writeOutput(QByteArrayView bytes)
{
    if (bytes.isEmpty()
        || std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()))
        return true;
    printError(u"cannot write the output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Flushes standard output: a full disk or a closed pipe often shows only here.
bool finishOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    printError(u"cannot write the output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Appends the text's UTF-8. Nearly every link is ASCII: its bytes go straight into the buffer,
// without a converted copy of each link on the way.
void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *p = out.data() + at;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            out.resize(at);
            out.append(text.toUtf8());
            return;
        }
        *p++ = char(c.unicode());
    }
}

// A field of a tsv line: its tabs and line breaks would end the field or the line, so they
// become spaces.
void appendTsvField(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    appendUtf8(out, text);
    for (qsizetype i = at; i < out.size(); ++i) {
        char &c = out[i];
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
}

// A JSON string, in UTF-8.
void appendJsonString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80) {
            // A run of other characters at once, so that a pair of surrogates stays whole.
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end).unicode() >= 0x80)
                ++end;
            out += text.sliced(i, end - i).toUtf8();
            i = end;
            continue;
        }
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += char(c);
            }
        }
        ++i;
    }
    out += '"';
}

// How each entry is printed, with what the format adds to it.
class EntryFormat
{
public:
    EntryFormat(HarvestOptions::Format format, const QString &page)
        : m_format(format)
    {
        if (format == HarvestOptions::Format::Jsonl) {
            m_pageMember = ",\"page\":";
            appendJsonString(m_pageMember, page);
            m_pageMember += "}\n";
        }
    }

    HarvestOptions::Format format() const { return m_format; }

    // One entry, with its line break. titles are on one line already.
    void append(QByteArray &out, QStringView url, QStringView title) const
    {
        switch (m_format) {
        case HarvestOptions::Format::Lines:
            appendUtf8(out, url);
            out += '\n';
            break;
        case HarvestOptions::Format::Tsv:
            appendTsvField(out, url);
            out += '\t';
            appendTsvField(out, title);
            out += '\n';
            break;
        case HarvestOptions::Format::Jsonl:
            out += "{\"url\":";
            appendJsonString(out, url);
            out += ",\"title\":";
            appendJsonString(out, title);
            out += m_pageMember;
            break;
        }
    }

private:
    HarvestOptions::Format m_format;
    QByteArray m_pageMember; // jsonl: ,"page":"...", the object's end and the line break
};

// The addresses printed for earlier pages, when several pages are harvested: each address once
// across them.
using PrintedAddresses = QSet<QString>;

// Writes the links as the rewrites leave them, skipping those that are not listed (unless raw)
// and, with skipDuplicates, addresses already written. One pass: each link is rewritten, checked
// and written while it is at hand, and no rewritten link is kept, which spares a large harvest
// the memory of a second list. With earlierPages (the addresses printed for earlier pages), those
// are skipped too, and the keys of the addresses printed go into printed.
bool writeLinks(const QStringList &links, bool raw, const LinkRewrites &rewrites,
    const EntryFormat &format, const PrintedAddresses *earlierPages = nullptr,
    PrintedAddresses *printed = nullptr)
{
    constexpr qsizetype OutputBlock = 1 << 16;
    constexpr qsizetype OutputSlice = 1 << 14;
    QByteArray out;
    out.reserve(OutputBlock + OutputSlice * 3);
    const auto flush = [&out] {
        if (!writeOutput(out))
            return false;
        out.resize(0); // keeps the room for the next block
        return true;
    };
    const bool rewrite = rewrites.rewritesLinks();
    const LinkRewriter rewriter(rewrites);
    std::optional<SeenAddresses> seen;
    if (rewrites.skipDuplicates)
        seen.emplace(links.size());
    // An earlier link as it was written, made again: only two links whose hashes match need it.
    QString earlier;
    const auto writtenAt = [&](qsizetype i) -> const QString & {
        return rewrite && rewriter.rewrite(links.at(i), earlier) ? earlier : links.at(i);
    };
    // The rewritten link goes into the same buffer each time: no memory of its own per link.
    QString rewritten;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString &link
            = rewrite && rewriter.rewrite(links.at(i), rewritten) ? rewritten : links.at(i);
        if (!raw && !IsListedLink(link))
            continue;
        if (seen && !seen->insert(link, i, writtenAt))
            continue;
        if (earlierPages) {
            QString key = AddressKey(link);
            if (earlierPages->contains(key))
                continue;
            printed->insert(std::move(key));
        }
        if (format.format() != HarvestOptions::Format::Lines) {
            format.append(out, link, QStringView());
            if (out.size() >= OutputBlock && !flush())
                return false;
            continue;
        }
        // A link of megabytes is written a slice at a time rather than copied whole: the page,
        // the link and its UTF-8 would otherwise be in memory together with the copy.
        QStringView rest = link;
        while (rest.size() > OutputSlice) {
            QStringView slice = rest.first(OutputSlice);
            if (slice.back().isHighSurrogate())
                slice.chop(1); // a pair is encoded whole
            out.append(slice.toUtf8());
            rest = rest.sliced(slice.size());
            if (out.size() >= OutputBlock && !flush())
                return false;
        }
        appendUtf8(out, rest);
        out.append('\n');
        if (out.size() >= OutputBlock && !flush())
            return false;
    }
    return writeOutput(out) && finishOutput();
}

// Runs webtavrin-render beside this program and gives what it printed, or nothing after printing
// why. The browser lives in that program so that a plain harvest never loads it. input goes to
// its standard input.
std::optional<QByteArray> runRenderer(const QStringList &arguments, const QByteArray &input = {})
{
    const QString renderer
        = QDir(QCoreApplication::applicationDirPath()).filePath(u"webtavrin-render"_s);
    QProcess process;
    // Its messages are passed on once it has ended; an end without one needs telling.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(renderer, arguments);
    if (!process.waitForStarted()) {
        printError(u"cannot start %1: %2"_s.arg(renderer, process.errorString()));
        return std::nullopt;
    }
    if (!input.isEmpty()) {
        process.write(input);
        process.waitForBytesWritten(-1);
    }
    process.closeWriteChannel();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(-1);
        output += process.readAllStandardOutput();
    }
    output += process.readAllStandardOutput();
    const QByteArray messages = process.readAllStandardError();
    std::fwrite(messages.constData(), 1, size_t(messages.size()), stderr);
    if (process.exitStatus() != QProcess::NormalExit) {
        printError(u"the page renderer crashed"_s);
        return std::nullopt;
    }
    if (process.exitCode() != 0) {
        // The renderer prints its own message when the load or the read fails or times out.
        if (messages.isEmpty())
            printError(u"the page renderer exited with status %1"_s.arg(process.exitCode()));
        return std::nullopt;
    }
    return output;
}

// The rendered page's HTML text in UTF-8, or nothing after printing why. With baseUrl the
// renderer is asked for the document's base address as well.
std::optional<QByteArray> renderedPageText(const HarvestOptions &options, QUrl *baseUrl)
{
    QStringList arguments { u"--timeout"_s, QString::number(options.timeoutSeconds) };
    if (baseUrl)
        arguments << u"--with-base"_s;
    arguments << u"--"_s << options.input;
    std::optional<QByteArray> html = runRenderer(arguments);
    if (html && baseUrl) {
        // The first line is the base address.
        const qsizetype end = html->indexOf('\n');
        *baseUrl = QUrl::fromEncoded(html->first(end < 0 ? html->size() : end));
        html->remove(0, end < 0 ? html->size() : end + 1);
    }
    return html;
}

// One page of several, as webtavrin-render gives them: its header and its text.
struct RenderedRecord {
    QJsonObject header;
    QByteArray html;
};

// The pages of the renderer's output, or nothing when it is not made of its records.
std::optional<QList<RenderedRecord>> renderedRecords(const QByteArray &output)
{
    QList<RenderedRecord> records;
    qsizetype at = 0;
    while (at < output.size()) {
        const qsizetype end = output.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        const QJsonDocument header = QJsonDocument::fromJson(output.sliced(at, end - at));
        if (!header.isObject())
            return std::nullopt;
        RenderedRecord record { header.object(), {} };
        const qint64 length = record.header.value(u"htmlBytes"_s).toInteger(0);
        if (length < 0 || length > output.size() - end - 1)
            return std::nullopt;
        record.html = output.sliced(end + 1, length);
        at = end + 1 + length;
        records.append(record);
    }
    return records;
}

// The engine's warning, as the window shows it, one line each.
void printNotAPage(const HarvestProfile &profile)
{
    const QByteArray warning
        = NotAPagePrompt(profile.warningName).replace(u"\r\n"_s, u"\n"_s).toLocal8Bit();
    std::fwrite(warning.constData(), 1, warning.size(), stderr);
    std::fputc('\n', stderr);
}

// The scan of one page's text, as the options ask for it: the profile's or the custom region's.
// The links found, or -1 when the page lacks the markers.
qsizetype scanPage(const HarvestOptions &options, const HarvestProfile *profile,
    QByteArrayView bytes, const PageEncoding &encoding, QStringList &links)
{
    // A UTF-8 page is scanned as its bytes stand; another encoding is decoded first.
    QString decoded;
    if (!encoding.isUtf8())
        decoded = decodePage(bytes, encoding);
    const PageText text = encoding.isUtf8() ? PageText::fromUtf8(bytes.sliced(encoding.bomLength))
                                            : PageText(decoded);
    const int upOrDown = options.last ? 1 : 0;
    return profile
        ? HarvestPage(*profile, text, links)
        : GetLinks(text, options.begin, options.end, upOrDown, options.ignore, options.key, links);
}

int reportHarvest(const HarvestOptions &options, const HarvestProfile *profile, qsizetype found,
    const QStringList &links, const LinkRewrites &rewrites, const EntryFormat &format)
{
    if (found < 0 && profile && !profile->warningName.isEmpty()) {
        printNotAPage(*profile);
        return ExitMarkersMissing;
    }
    if (found < 0) {
        printError(u"the page has no \"%1\" followed by the end tag \"%2\""_s.arg(
            options.begin, options.end));
        return ExitMarkersMissing;
    }
    return writeLinks(links, options.raw, rewrites, format) ? ExitScanned : ExitUsage;
}

// The rewrites that the options ask for, against the page's base address.
LinkRewrites rewritesOf(const HarvestOptions &options, const QUrl &base)
{
    LinkRewrites rewrites;
    // Without a base (a file or standard input and no --base) relative links stay.
    rewrites.resolveRelative = options.resolve && base.isValid();
    rewrites.base = base;
    rewrites.unwrapRedirects = options.unwrap;
    rewrites.skipDuplicates = options.unique;
    return rewrites;
}

// The search result profiles that the options ask for, or nothing after saying why. The
// program's own (the user's folder and the shipped file) are used whatever is wrong with one of
// their files, which is told; a folder given on the command line must be right.
std::optional<ResultProfiles> loadProfiles(const HarvestOptions &options)
{
    const bool given = !options.profilesFolder.isEmpty();
    ResultProfiles profiles
        = given ? ResultProfiles::fromFolder(options.profilesFolder) : ResultProfiles::installed();
    for (const ProfileError &error : profiles.errors())
        printError(error.text());
    if (given && !profiles.errors().isEmpty())
        return std::nullopt;
    return profiles;
}

// The page's name in the output: the input as given for the first, the address followed for the
// others.
QString pageName(const HarvestOptions &options, qsizetype index, const RenderedRecord &record)
{
    if (index == 0)
        return options.input.isEmpty() ? u"-"_s : options.input;
    return record.header.value(u"page"_s).toString();
}

// --engine results, and rendered harvests of several pages: the browser reads each page in
// webtavrin-render, which prints a record for each; the pages' addresses are printed here, each
// once across the pages.
int harvestRenderedPages(const HarvestOptions &options, const ResultProfiles &profiles)
{
    const bool results = options.searchResults();
    QStringList arguments { u"--timeout"_s, QString::number(options.timeoutSeconds), u"--records"_s,
        u"--pages"_s, QString::number(options.pages) };
    arguments << (results ? u"--results"_s : u"--html"_s);
    arguments << u"--"_s << options.input;
    const std::optional<QByteArray> output = runRenderer(arguments, profiles.toFileText());
    if (!output)
        return ExitUsage;
    const std::optional<QList<RenderedRecord>> records = renderedRecords(*output);
    if (!records || records->isEmpty()) {
        printError(u"the page renderer gave an answer that cannot be read"_s);
        return ExitUsage;
    }

    PrintedAddresses printed;
    bool found = false;
    QSet<QPair<QString, QString>> refused;
    for (qsizetype index = 0; index < records->size(); ++index) {
        const RenderedRecord &record = records->at(index);
        const EntryFormat format(options.format, pageName(options, index, record));
        if (results) {
            // Selectors that the browser refused, once each: a profile's author wants to know.
            for (const QJsonValue &value : record.header.value(u"invalidSelectors"_s).toArray()) {
                const QPair<QString, QString> selector { value[u"profile"_s].toString(),
                    value[u"selector"_s].toString() };
                if (refused.contains(selector))
                    continue;
                refused.insert(selector);
                printError(u"profile \"%1\": the browser refused the selector \"%2\""_s.arg(
                    selector.first, selector.second));
            }
            QByteArray out;
            for (const QJsonValue &value : record.header.value(u"results"_s).toArray()) {
                const QString url = value[u"url"_s].toString();
                if (printed.contains(AddressKey(url)))
                    continue;
                printed.insert(AddressKey(url));
                format.append(out, url, value[u"title"_s].toString());
                found = true;
            }
            if (!writeOutput(out))
                return ExitUsage;
            continue;
        }
        // A rendered harvest of the page's text, as for one page.
        const HarvestProfile *profile
            = options.customRegion ? nullptr : ProfileByCommandName(options.engine);
        QStringList links;
        const qsizetype count
            = scanPage(options, profile, record.html, PageEncoding { "UTF-8", 0 }, links);
        if (count < 0) {
            if (index == 0)
                return reportHarvest(options, profile, count, links, LinkRewrites(), format);
            // A page that follows is not one of the engine's: what came before stands.
            if (profile && !profile->warningName.isEmpty())
                printNotAPage(*profile);
            else
                printError(u"page %1, %2, has no \"%3\" followed by the end tag \"%4\""_s.arg(
                    QString::number(index + 1), record.header.value(u"page"_s).toString(),
                    options.begin, options.end));
            break;
        }
        QUrl base = options.base;
        if (options.resolve && base.isEmpty())
            base = QUrl::fromEncoded(record.header.value(u"base"_s).toString().toUtf8());
        PrintedAddresses thisPage;
        if (!writeLinks(links, options.raw, rewritesOf(options, base), format, &printed, &thisPage))
            return ExitUsage;
        printed.unite(thisPage);
    }
    if (!finishOutput())
        return ExitUsage;
    if (results && !found) {
        // The window's words for it.
        std::fputs("No search results found on this page\n", stderr);
        return ExitMarkersMissing;
    }
    return ExitScanned;
}

} // namespace

int runHarvestCommand(const QStringList &arguments)
{
    bool helpShown = false;
    QString parseError;
    const std::optional<HarvestOptions> options
        = parseHarvestArguments(arguments, &parseError, &helpShown);
    if (helpShown) {
        std::fputs(usageText, stdout);
        return ExitScanned;
    }
    if (!options) {
        printError(parseError);
        return ExitUsage;
    }
    if (options->version) {
        const QByteArray line
            = "webtavrin-harvest " + QCoreApplication::applicationVersion().toLocal8Bit() + '\n';
        return writeOutput(line) && finishOutput() ? ExitScanned : ExitUsage;
    }

    // Rendering finds the renderer, and the profiles, beside this program.
    std::unique_ptr<QCoreApplication> app;
    if (options->render || options->searchResults()) {
        static int argc = 1;
        static char name[] = "webtavrin-harvest";
        static char *argv[] = { name, nullptr };
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    if (options->usesProfiles() && !options->dump) {
        const std::optional<ResultProfiles> profiles = loadProfiles(*options);
        if (!profiles)
            return ExitUsage;
        return harvestRenderedPages(*options, *profiles);
    }

    // --base wins over the page's own base address.
    QUrl base = options->base;
    const bool wantPageBase = options->resolve && base.isEmpty() && !options->dump;
    std::optional<QByteArray> rendered;
    if (options->render) {
        rendered = renderedPageText(*options, wantPageBase ? &base : nullptr);
        if (!rendered)
            return ExitUsage;
        if (options->dump)
            return writeOutput(*rendered) && finishOutput() ? ExitScanned : ExitUsage;
    }

    PageBytes page;
    QString error;
    if (rendered) {
        page.setBytes(*rendered);
    } else if (!page.open(options->input, error)) {
        printError(error);
        return ExitUsage;
    }

    QStringList links;
    // The renderer always writes UTF-8, whatever the page declared.
    const PageEncoding encoding
        = rendered ? PageEncoding { "UTF-8", 0 } : detectPageEncoding(page.bytes());
    // Without a custom region the option's profile harvests, as the View Links window does.
    const HarvestProfile *profile
        = options->customRegion ? nullptr : ProfileByCommandName(options->engine);
    const qsizetype found = scanPage(*options, profile, page.bytes(), encoding, links);
    const EntryFormat format(options->format, options->input.isEmpty() ? u"-"_s : options->input);
    return reportHarvest(*options, profile, found, links, rewritesOf(*options, base), format);
}
