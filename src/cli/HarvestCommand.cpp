#include "HarvestCommand.h"

#include "BatchRecords.h"
#include "HarvestOutput.h"
#include "HarvestProfiles.h"
#include "HarvestProgress.h"
#include "InputList.h"
#include "LinkRewrites.h"
#include "PageDecoding.h"
#include "RendererClient.h"
#include "ResultProfiles.h"
#include "TagScanner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace
{

// The signal that asks the run to stop (SIGINT, SIGTERM), or 0. The run looks at it between
// pages and while it waits, and then ends with what it has written, in whole lines.
volatile std::sig_atomic_t stopSignal = 0;

void askToStop(int signal)
{
    stopSignal = signal;
}

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read or a wait that the signal interrupts returns, so the run sees it.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopAsked()
{
    return stopSignal != 0;
}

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

// Whether the input is a web address, which only the browser can read.
bool isWebAddress(const QString &input)
{
    return input.startsWith(u"http://"_s, Qt::CaseInsensitive)
        || input.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

// The file that an input names: a file address is read as its file.
QString localPath(const QString &input)
{
    if (input.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        const QUrl url(input);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return input;
}

// The engine's warning, as the window shows it, on one line.
QString notAPageText(const HarvestProfile &profile)
{
    return NotAPagePrompt(profile.warningName).replace(u"\r\n"_s, u" "_s);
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

// How one input ended.
struct InputOutcome {
    int status = ExitScanned;
    qint64 links = 0;
    // When status is not ExitScanned: why, for the user. inputNamed: the message names the input
    // already.
    QString error;
    bool inputNamed = false;
    // Already on standard error as it is to be shown (the engine's warning of old, the
    // renderer's own words).
    bool told = false;
};

InputOutcome failure(int status, const QString &error, bool inputNamed)
{
    InputOutcome outcome;
    outcome.status = status;
    outcome.error = error;
    outcome.inputNamed = inputNamed;
    return outcome;
}

// An input of the run, from the moment it is taken until its output is written: the inputs
// after one that the browser is still loading wait, with what they print, in a window of slots.
struct InputSlot {
    QString name;
    bool done = false;
    InputOutcome outcome;
    QByteArray out; // printed while an input before it was not written yet
    // The pages of an input that the browser reads: how many came, the addresses printed over
    // them, whether any search result was, and whether the pages stopped (a page that follows
    // is not one of the engine's).
    int pages = 0;
    PrintedAddresses printed;
    bool found = false;
    bool stopped = false;
    bool answered = false; // the renderer's last answer for it has come
    // With --unique an input that this program harvests itself waits for the inputs before it:
    // an address belongs to the first input that has it, whichever page the browser read first.
    bool deferred = false;
    // With --unique the answers are taken in the order of the inputs, so an input's answers wait
    // here until the inputs before it are written.
    QList<BatchRecord> held;
};

// The most inputs taken ahead of the first one not written yet. The browser's pages are loaded
// out of order and their output held back for the order of the inputs; a page that never
// finishes holds back at most this many, for as long as its time-out.
constexpr size_t InputWindow = 1024;

// A run of the harvester over its inputs, in order.
class HarvestRun
{
public:
    HarvestRun(const HarvestOptions &options, const ResultProfiles *profiles)
        : m_options(options)
        , m_profiles(profiles)
        , m_progress(options.isBatch() && !options.quiet && ::isatty(STDERR_FILENO))
        , m_profile(options.customRegion || options.searchResults()
                  ? nullptr
                  : ProfileByCommandName(options.engine))
    {
        m_sink = [this](QByteArrayView bytes) { return print(*m_current, bytes); };
    }
    ~HarvestRun()
    {
        if (m_renderer)
            m_renderer->stop();
    }

    int run();

private:
    void startInput(const QString &input, const QString &listError);
    bool inRendererPool(const QString &input) const;
    bool ensureRenderer(QString *error);
    void takeAnswers();
    // The longest that the renderer may answer nothing while it has pages: a page's time-out
    // and its host's pause, and time for the browser to start.
    [[nodiscard]] qint64 silenceLimitMs() const
    {
        return (qint64(m_options.timeoutSeconds) + 30) * 1000 + m_options.delayMs;
    }
    void takeAnswer(InputSlot &slot, const BatchRecord &record);
    void failWaitingInputs(const QString &error);
    bool print(InputSlot &slot, QByteArrayView bytes);
    void writeFront();
    void finishInput(InputSlot &slot);
    InputSlot *slotOf(qint64 id);

    InputOutcome harvest(const QString &input, const EntryFormat &format);
    InputOutcome harvestFile(const QString &input, const EntryFormat &format);
    InputOutcome harvestRendered(const QString &input, const EntryFormat &format);
    InputOutcome harvestRenderedPages(const QString &input, const EntryFormat &format);
    bool takePage(InputSlot &slot, const QJsonObject &header, const QByteArray &html);
    void endPages(InputSlot &slot);
    InputOutcome writeHarvest(
        const QStringList &links, qsizetype found, const QUrl &base, const EntryFormat &format);
    InputOutcome notFound() const;
    std::optional<QByteArray> runRenderer(
        const QStringList &arguments, const QByteArray &input, QString *error, bool *told);
    void tell(const QString &input, const InputOutcome &outcome, const EntryFormat &format);
    void ensureApplication();

    const HarvestOptions &m_options;
    const ResultProfiles *m_profiles;
    HarvestProgress m_progress;
    const HarvestProfile *m_profile;
    OutputSink m_sink; // prints for m_current
    InputSlot *m_current = nullptr;
    bool m_outputFailed = false;
    // --unique over the whole run: the addresses printed for the inputs before.
    PrintedAddresses m_printed;
    std::unique_ptr<QCoreApplication> m_app;
    // Selectors that the browser refused, told once in the run.
    QSet<QPair<QString, QString>> m_refused;
    // The inputs taken and not yet written, the first one's id, and the next id.
    std::deque<InputSlot> m_slots;
    qint64 m_firstId = 1;
    std::unique_ptr<RendererClient> m_renderer;
    // The ids of the inputs that the renderer has.
    QSet<qint64> m_waiting;
    // Until when the renderer may answer nothing while it has pages.
    QDeadlineTimer m_silence;
    int m_worst = ExitScanned;
};

void HarvestRun::ensureApplication()
{
    // The renderer and the profiles are found beside this program; a harvest of files needs no
    // application object, which keeps starting it cheap.
    if (m_app || QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "webtavrin-harvest";
    static char *argv[] = { name, nullptr };
    m_app = std::make_unique<QCoreApplication>(argc, argv);
}

// Whether a descriptor has something to read now.
bool readable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll(&entry, 1, 0) > 0;
}

int HarvestRun::run()
{
    // Without any input the page comes on standard input.
    const bool none = m_options.inputs.isEmpty() && m_options.inputLists.isEmpty();
    InputSource inputs(none ? QStringList { u"-"_s } : m_options.inputs, m_options.inputLists);
    inputs.setStopCheck(stopAsked);
    int worst = ExitScanned;
    bool inputsDone = false;
    while (!m_outputFailed && !stopAsked()) {
        while (!inputsDone && m_slots.size() < InputWindow && !m_outputFailed && !stopAsked()) {
            // While the browser loads pages, a list is read only as far as it has come: waiting
            // for the rest of it would hold back the pages' output.
            const int listFd = inputs.pendingDescriptor();
            if (!m_waiting.isEmpty() && !inputs.hasPending() && listFd >= 0 && !readable(listFd))
                break;
            QString listError;
            const std::optional<QString> input = inputs.next(&listError);
            if (!input) {
                inputsDone = true;
                break;
            }
            if (inputs.atEnd())
                m_progress.setTotal(inputs.total());
            startInput(*input, listError);
            writeFront();
        }
        writeFront();
        if (m_outputFailed || stopAsked() || (inputsDone && m_slots.empty()))
            break;
        if (m_waiting.isEmpty())
            continue;
        const int listFd
            = !inputsDone && m_slots.size() < InputWindow ? inputs.pendingDescriptor() : -1;
        m_renderer->wait(listFd, 500);
        takeAnswers();
        if (m_renderer->hasEnded()) {
            failWaitingInputs(m_renderer->endError());
            m_renderer.reset();
        } else if (m_silence.hasExpired()) {
            // Every page has its time-out in the renderer, so one that answers nothing for far
            // longer has hung: its pages fail rather than the run waiting for ever.
            m_renderer->stop();
            failWaitingInputs(u"the page renderer stopped answering"_s);
            m_renderer.reset();
        }
        writeFront();
        m_progress.update();
    }
    for (const InputSlot &slot : m_slots)
        worst = std::max(worst, slot.outcome.status);
    if (m_renderer) {
        // A renderer with nothing left to do ends on its own; one that still has pages nobody
        // wants any more (a stop, output that cannot be written) is stopped at once.
        if (stopAsked() || m_outputFailed || !m_waiting.isEmpty())
            m_renderer->stop();
        else
            m_renderer->finish(10000);
        m_renderer.reset();
    }
    if (m_outputFailed)
        return ExitFailed;
    worst = std::max(worst, m_worst);
    const bool flushed = finishOutput();
    if (m_options.isBatch() || stopAsked()) {
        HarvestProgress::clearShown();
        printError(
            u"%1 pages done, %2 failed, %3 links printed"_s.arg(QString::number(m_progress.done()),
                QString::number(m_progress.failed()), QString::number(m_progress.links())));
    }
    if (stopAsked())
        return ExitInterrupted + stopSignal;
    return flushed ? worst : ExitFailed;
}

InputSlot *HarvestRun::slotOf(qint64 id)
{
    const qint64 index = id - m_firstId;
    if (index < 0 || index >= qint64(m_slots.size()))
        return nullptr;
    return &m_slots[size_t(index)];
}

// Prints for an input: at once when the inputs before it are written, else when they are.
bool HarvestRun::print(InputSlot &slot, QByteArrayView bytes)
{
    if (&slot != &m_slots.front()) {
        slot.out.append(bytes);
        return true;
    }
    if (!slot.out.isEmpty()) {
        const QByteArray held = std::exchange(slot.out, {});
        if (!writeOutput(held)) {
            m_outputFailed = true;
            return false;
        }
    }
    if (writeOutput(bytes))
        return true;
    m_outputFailed = true;
    return false;
}

void HarvestRun::startInput(const QString &input, const QString &listError)
{
    m_slots.emplace_back();
    InputSlot &slot = m_slots.back();
    slot.name = input;
    m_current = &slot;
    const qint64 id = m_firstId + qint64(m_slots.size()) - 1;
    if (!listError.isEmpty()) {
        slot.outcome = failure(ExitFailed, listError, true);
        slot.done = true;
        return;
    }
    if (!inRendererPool(input)) {
        if (m_options.unique && &slot != &m_slots.front()) {
            slot.deferred = true;
            return;
        }
        slot.outcome = harvest(input, EntryFormat(m_options.format, input));
        slot.done = true;
        return;
    }
    QString error;
    if (!ensureRenderer(&error)) {
        slot.outcome = failure(ExitFailed, error, false);
        slot.done = true;
        return;
    }
    m_renderer->send(batchPageRequest(id, input));
    if (m_waiting.isEmpty())
        m_silence.setRemainingTime(silenceLimitMs());
    m_waiting.insert(id);
}

// Whether the input goes to the one renderer of the run. A run of one input keeps the renderer
// of old, one process for the page.
bool HarvestRun::inRendererPool(const QString &input) const
{
    if (!m_options.isBatch() || input == u"-")
        return false;
    return m_options.render || m_options.searchResults() || isWebAddress(input);
}

bool HarvestRun::ensureRenderer(QString *error)
{
    if (m_renderer)
        return true;
    ensureApplication();
    const QString program
        = QDir(QCoreApplication::applicationDirPath()).filePath(u"webtavrin-render"_s);
    const bool results = m_options.searchResults();
    QStringList arguments { u"--batch"_s, u"--timeout"_s, QString::number(m_options.timeoutSeconds),
        u"--jobs"_s, QString::number(m_options.jobs), u"--per-host"_s,
        QString::number(m_options.perHost), u"--delay-ms"_s, QString::number(m_options.delayMs),
        u"--pages"_s, QString::number(m_options.pages), results ? u"--results"_s : u"--html"_s };
    auto renderer = std::make_unique<RendererClient>(program, arguments);
    if (!renderer->start(error))
        return false;
    // The profiles find the results, and the next page of a harvest of several pages.
    if ((results || m_options.pages > 1) && m_profiles)
        renderer->send(batchProfilesRequest(m_profiles->toFileText()));
    m_renderer = std::move(renderer);
    return true;
}

void HarvestRun::takeAnswers()
{
    const QList<BatchRecord> records = m_renderer->takeRecords();
    if (!records.isEmpty())
        m_silence.setRemainingTime(silenceLimitMs());
    for (const BatchRecord &record : records) {
        const qint64 id = record.header.value(u"id"_s).toInteger(-1);
        InputSlot *slot = m_waiting.contains(id) ? slotOf(id) : nullptr;
        if (!slot)
            continue; // not one of the inputs it has: nothing to do with it
        if (record.header.value(u"last"_s).toBool(true)) {
            m_waiting.remove(id);
            slot->answered = true;
        }
        if (m_options.unique && slot != &m_slots.front())
            slot->held.append(record);
        else
            takeAnswer(*slot, record);
    }
}

// A renderer that ended with pages unanswered: each of them fails with the reason, and the inputs
// after them go to a new renderer.
void HarvestRun::failWaitingInputs(const QString &error)
{
    for (const qint64 id : std::as_const(m_waiting)) {
        if (InputSlot *slot = slotOf(id)) {
            slot->held.clear();
            slot->outcome = failure(ExitFailed, error, false);
            slot->answered = true;
            slot->done = true;
        }
    }
    m_waiting.clear();
}

void HarvestRun::takeAnswer(InputSlot &slot, const BatchRecord &record)
{
    m_current = &slot;
    const QJsonObject &header = record.header;
    if (slot.done)
        return;
    if (!header.value(u"ok"_s).toBool()) {
        const QString error = header.value(u"error"_s).toString();
        if (slot.pages == 0) {
            slot.outcome
                = failure(ExitFailed, u"cannot render %1: %2"_s.arg(slot.name, error), true);
        } else if (!slot.stopped) {
            // A page that follows: what came before stands.
            printError(u"%1: page %2: %3"_s.arg(slot.name, QString::number(slot.pages + 1), error));
        }
        ++slot.pages;
        slot.stopped = true;
    } else if (!slot.stopped) {
        if (m_options.dump) {
            ++slot.pages;
            if (!print(slot, record.payload))
                slot.outcome.status = ExitFailed;
        } else {
            slot.stopped = !takePage(slot, header, record.payload);
        }
    }
    if (header.value(u"last"_s).toBool(true))
        endPages(slot);
}

// The input's pages are all in.
void HarvestRun::endPages(InputSlot &slot)
{
    if (m_options.searchResults() && !slot.found && slot.outcome.status == ExitScanned) {
        // The window's words for it, alone when the run has one input.
        slot.outcome
            = failure(ExitMarkersMissing, u"No search results found on this page"_s, false);
        if (!m_options.isBatch()) {
            printMessage("No search results found on this page\n");
            slot.outcome.told = true;
        }
    }
    slot.done = true;
}

void HarvestRun::writeFront()
{
    while (!m_slots.empty() && !m_outputFailed) {
        InputSlot &front = m_slots.front();
        m_current = &front;
        if (!front.out.isEmpty() && !print(front, {}))
            break;
        for (const BatchRecord &record : std::exchange(front.held, {}))
            takeAnswer(front, record);
        if (front.deferred) {
            front.deferred = false;
            front.outcome = harvest(front.name, EntryFormat(m_options.format, front.name));
            front.done = true;
        }
        if (!front.done)
            break;
        finishInput(front);
        m_slots.pop_front();
        ++m_firstId;
    }
}

// An input is written: its failure told, and it is counted.
void HarvestRun::finishInput(InputSlot &slot)
{
    const InputOutcome &outcome = slot.outcome;
    if (outcome.status != ExitScanned)
        tell(slot.name, outcome, EntryFormat(m_options.format, slot.name));
    m_worst = std::max(m_worst, outcome.status);
    if (outcome.status == ExitScanned)
        m_progress.pageDone(outcome.links);
    else
        m_progress.pageFailed();
    // Each input's output goes out when it is done, not when a buffer is full: whoever reads it
    // (a pipe, another program) has it while the run goes on.
    if (m_options.isBatch() && !finishOutput())
        m_outputFailed = true;
}

// An input's failure on standard error, and in jsonl as a line of the output. A run of one input
// says it as it always has; a run of several names the input in each message.
void HarvestRun::tell(const QString &input, const InputOutcome &outcome, const EntryFormat &format)
{
    if (!outcome.told) {
        if (m_options.isBatch() && !outcome.inputNamed)
            printError(input + u": "_s + outcome.error);
        else
            printError(outcome.error);
    }
    QByteArray line;
    format.appendFailure(line, outcome.error);
    if (!line.isEmpty())
        m_sink(line);
}

InputOutcome HarvestRun::harvest(const QString &input, const EntryFormat &format)
{
    if (m_options.render || m_options.searchResults() || isWebAddress(input)) {
        if (input == u"-")
            return failure(ExitFailed,
                u"standard input cannot be loaded in the browser: give a file or an address"_s,
                false);
        ensureApplication();
        if (m_options.usesProfiles() && !m_options.dump)
            return harvestRenderedPages(input, format);
        return harvestRendered(input, format);
    }
    return harvestFile(input, format);
}

InputOutcome HarvestRun::notFound() const
{
    if (m_profile && !m_profile->warningName.isEmpty()) {
        if (m_options.isBatch())
            return failure(ExitMarkersMissing, notAPageText(*m_profile), false);
        // The engine's warning, as the window shows it, one line each.
        InputOutcome outcome = failure(ExitMarkersMissing, notAPageText(*m_profile), false);
        printMessage(
            NotAPagePrompt(m_profile->warningName).replace(u"\r\n"_s, u"\n"_s).toLocal8Bit()
            + '\n');
        outcome.told = true;
        return outcome;
    }
    return failure(ExitMarkersMissing,
        u"the page has no \"%1\" followed by the end tag \"%2\""_s.arg(
            m_options.begin, m_options.end),
        false);
}

InputOutcome HarvestRun::writeHarvest(
    const QStringList &links, qsizetype found, const QUrl &base, const EntryFormat &format)
{
    if (found < 0)
        return notFound();
    InputOutcome outcome;
    // --unique holds across the inputs of a run.
    const bool acrossInputs = m_options.unique && m_options.isBatch();
    if (!writeLinks(links, m_options.raw, rewritesOf(m_options, base), format, m_sink,
            acrossInputs ? &m_printed : nullptr, acrossInputs ? &m_printed : nullptr,
            &outcome.links))
        outcome.status = ExitFailed;
    return outcome;
}

InputOutcome HarvestRun::harvestFile(const QString &input, const EntryFormat &format)
{
    PageBytes page;
    QString error;
    if (!page.open(localPath(input), error))
        return failure(ExitFailed, error, true);
    QStringList links;
    const PageEncoding encoding = detectPageEncoding(page.bytes());
    const qsizetype found = scanPage(m_options, m_profile, page.bytes(), encoding, links);
    return writeHarvest(links, found, m_options.base, format);
}

// Runs webtavrin-render beside this program and gives what it printed, or nothing with *error
// saying why. The browser lives in that program so that a plain harvest never loads it. input
// goes to its standard input. *told: the renderer's own words are on standard error already.
std::optional<QByteArray> HarvestRun::runRenderer(
    const QStringList &arguments, const QByteArray &input, QString *error, bool *told)
{
    *told = false;
    const QString renderer
        = QDir(QCoreApplication::applicationDirPath()).filePath(u"webtavrin-render"_s);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(renderer, arguments);
    if (!process.waitForStarted()) {
        *error = u"cannot start %1: %2"_s.arg(renderer, process.errorString());
        return std::nullopt;
    }
    if (!input.isEmpty()) {
        process.write(input);
        process.waitForBytesWritten(-1);
    }
    process.closeWriteChannel();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        // A short wait at a time, so that Ctrl+C ends the page at once.
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (stopAsked()) {
            process.kill();
            process.waitForFinished(-1);
            *error = u"stopped"_s;
            return std::nullopt;
        }
    }
    output += process.readAllStandardOutput();
    const QByteArray messages = process.readAllStandardError();
    const bool failed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
    if (!failed || !m_options.isBatch()) {
        // Its notes on later pages, or the one input's failure, as the renderer words them.
        printMessage(messages);
        *told = !messages.isEmpty();
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        *error = u"the page renderer crashed"_s;
        *told = false;
        return std::nullopt;
    }
    if (process.exitCode() != 0) {
        // The renderer says why when the load or the read fails or times out.
        *error = QString::fromLocal8Bit(messages).trimmed().remove(u"webtavrin-harvest: "_s);
        if (error->isEmpty()) {
            *error = u"the page renderer exited with status %1"_s.arg(process.exitCode());
            *told = false;
        }
        return std::nullopt;
    }
    return output;
}

// A rendered page's text, harvested or dumped.
InputOutcome HarvestRun::harvestRendered(const QString &input, const EntryFormat &format)
{
    // --base wins over the page's own base address.
    QUrl base = m_options.base;
    const bool wantPageBase = m_options.resolve && base.isEmpty() && !m_options.dump;
    QStringList arguments { u"--timeout"_s, QString::number(m_options.timeoutSeconds) };
    if (wantPageBase)
        arguments << u"--with-base"_s;
    arguments << u"--"_s << input;
    QString error;
    bool told = false;
    std::optional<QByteArray> html = runRenderer(arguments, {}, &error, &told);
    if (!html) {
        InputOutcome outcome = failure(ExitFailed, error, told);
        outcome.told = told;
        return outcome;
    }
    if (wantPageBase) {
        // The first line is the base address.
        const qsizetype end = html->indexOf('\n');
        base = QUrl::fromEncoded(html->first(end < 0 ? html->size() : end));
        html->remove(0, end < 0 ? html->size() : end + 1);
    }
    if (m_options.dump) {
        InputOutcome outcome;
        if (!m_sink(*html))
            outcome.status = ExitFailed;
        return outcome;
    }
    QStringList links;
    // The renderer always writes UTF-8, whatever the page declared.
    const qsizetype found
        = scanPage(m_options, m_profile, *html, PageEncoding { "UTF-8", 0 }, links);
    return writeHarvest(links, found, base, format);
}

// One input in its own renderer, for a run of one input (--engine results, or a rendered harvest of
// several pages): the browser reads each page in webtavrin-render, which prints a record for each.
InputOutcome HarvestRun::harvestRenderedPages(const QString &input, const EntryFormat &)
{
    const bool results = m_options.searchResults();
    QStringList arguments { u"--timeout"_s, QString::number(m_options.timeoutSeconds),
        u"--records"_s, u"--pages"_s, QString::number(m_options.pages) };
    arguments << (results ? u"--results"_s : u"--html"_s);
    arguments << u"--"_s << input;
    QString error;
    bool told = false;
    const std::optional<QByteArray> output
        = runRenderer(arguments, m_profiles->toFileText(), &error, &told);
    if (!output) {
        InputOutcome outcome = failure(ExitFailed, error, told);
        outcome.told = told;
        return outcome;
    }
    QList<BatchRecord> records;
    BatchRecordReader reader(u"htmlBytes"_s);
    if (!reader.feed(*output, records) || !reader.atRecordEnd() || records.isEmpty())
        return failure(
            ExitFailed, u"the page renderer gave an answer that cannot be read"_s, false);
    InputSlot &slot = *m_current;
    for (const BatchRecord &record : std::as_const(records)) {
        if (!takePage(slot, record.header, record.payload))
            break;
    }
    endPages(slot);
    return slot.outcome;
}

// One page of an input that the browser read: its search results, or its text harvested. False
// when the input's pages end here (a failure, or a page that follows and is not the engine's).
bool HarvestRun::takePage(InputSlot &slot, const QJsonObject &header, const QByteArray &html)
{
    const int index = slot.pages++;
    // The page's name in the output: the input as given for the first, the address followed for
    // the others.
    const EntryFormat format(
        m_options.format, index == 0 ? slot.name : header.value(u"page"_s).toString());
    const bool acrossInputs = m_options.unique && m_options.isBatch();
    PrintedAddresses &printed = acrossInputs ? m_printed : slot.printed;
    if (m_options.searchResults()) {
        // Selectors that the browser refused, once each: a profile's author wants to know.
        for (const QJsonValue &value : header.value(u"invalidSelectors"_s).toArray()) {
            const QPair<QString, QString> selector { value[u"profile"_s].toString(),
                value[u"selector"_s].toString() };
            if (m_refused.contains(selector))
                continue;
            m_refused.insert(selector);
            printError(u"profile \"%1\": the browser refused the selector \"%2\""_s.arg(
                selector.first, selector.second));
        }
        // The results of each page are each address once; over the pages too.
        QByteArray out;
        for (const QJsonValue &value : header.value(u"results"_s).toArray()) {
            const QString url = value[u"url"_s].toString();
            QString key = AddressKey(url);
            if (printed.contains(key))
                continue;
            printed.insert(std::move(key));
            format.append(out, url, value[u"title"_s].toString());
            ++slot.outcome.links;
            slot.found = true;
        }
        if (!print(slot, out)) {
            slot.outcome.status = ExitFailed;
            return false;
        }
        return true;
    }
    // A rendered harvest of the page's text, as for one page.
    QStringList links;
    const qsizetype count
        = scanPage(m_options, m_profile, html, PageEncoding { "UTF-8", 0 }, links);
    if (count < 0) {
        if (index == 0) {
            slot.outcome = notFound();
            return false;
        }
        // A page that follows is not one of the engine's: what came before stands.
        if (m_profile && !m_profile->warningName.isEmpty())
            printError(slot.name + u": page %1: "_s.arg(index + 1) + notAPageText(*m_profile));
        else
            printError(u"page %1, %2, has no \"%3\" followed by the end tag \"%4\""_s.arg(
                QString::number(index + 1), header.value(u"page"_s).toString(), m_options.begin,
                m_options.end));
        return false;
    }
    QUrl base = m_options.base;
    if (m_options.resolve && base.isEmpty())
        base = QUrl::fromEncoded(header.value(u"base"_s).toString().toUtf8());
    const LinkRewrites rewrites = rewritesOf(m_options, base);
    bool written = false;
    if (acrossInputs) {
        written = writeLinks(links, m_options.raw, rewrites, format, m_sink, &m_printed, &m_printed,
            &slot.outcome.links);
    } else if (m_options.pages > 1) {
        // An address of an earlier page of the input is not printed again; duplicates within a
        // page stand, as ever, unless --unique.
        PrintedAddresses thisPage;
        PrintedAddresses &into = m_options.unique ? printed : thisPage;
        written = writeLinks(
            links, m_options.raw, rewrites, format, m_sink, &printed, &into, &slot.outcome.links);
        if (&into != &printed)
            printed.unite(thisPage);
    } else {
        written = writeLinks(
            links, m_options.raw, rewrites, format, m_sink, nullptr, nullptr, &slot.outcome.links);
    }
    if (!written) {
        slot.outcome.status = ExitFailed;
        return false;
    }
    return true;
}

} // namespace

int runHarvestCommand(const QStringList &arguments)
{
    bool helpShown = false;
    QString parseError;
    const std::optional<HarvestOptions> options
        = parseHarvestArguments(arguments, &parseError, &helpShown);
    if (helpShown) {
        const QByteArray usage = harvestUsage();
        std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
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
    catchStopSignals();

    std::unique_ptr<QCoreApplication> app;
    std::optional<ResultProfiles> profiles;
    if (options->usesProfiles() && !options->dump) {
        // The profiles are found beside this program.
        static int argc = 1;
        static char name[] = "webtavrin-harvest";
        static char *argv[] = { name, nullptr };
        app = std::make_unique<QCoreApplication>(argc, argv);
        profiles = loadProfiles(*options);
        if (!profiles)
            return ExitUsage;
    }
    HarvestRun run(*options, profiles ? &*profiles : nullptr);
    return run.run();
}
