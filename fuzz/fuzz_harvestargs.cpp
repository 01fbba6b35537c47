// webtavrin-harvest's option parsing. The input is the command line: its arguments, each ended by
// a NUL or newline byte (the program's name comes first by itself). Accepted options must be ones
// the harvest can run with; a refusal must say why.

#include "FuzzSupport.h"

#include "HarvestOptions.h"
#include "HarvestProfiles.h"
#include "TagScanner.h"

using namespace Qt::StringLiterals;

namespace
{

QStringList argumentsOf(QByteArrayView bytes)
{
    QStringList arguments { u"webtavrin-harvest"_s };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\0' || bytes[i] == '\n') {
            // The end of the last argument may close the input; no empty argument follows it.
            if (i < bytes.size() || i > start)
                arguments.append(QString::fromUtf8(bytes.sliced(start, i - start)));
            start = i + 1;
        }
    }
    return arguments;
}

QByteArray shownArguments(const QStringList &arguments)
{
    QByteArray out;
    for (const QString &argument : arguments)
        out += Fuzz::shown(argument) + ' ';
    return out;
}

template <typename Details> void checkAccepted(const HarvestOptions &o, const Details &details)
{
    Fuzz::check(ProfileByCommandName(o.engine) != nullptr || o.searchResults(),
        "an unknown engine was accepted", details);
    Fuzz::check(o.pages >= 1 && o.pages <= MaxPages && (o.pagesGiven || o.pages == 1),
        "a number of pages out of range was accepted", details);
    Fuzz::check(!o.pagesGiven || ((o.render || o.searchResults()) && !o.dump),
        "--pages without the browser, or with --dump, was accepted", details);
    Fuzz::check(o.profilesFolder.isEmpty() || o.usesProfiles(),
        "--profiles without a harvest that uses them was accepted", details);
    // Standard input holds a page when no input is given, or when "-" is one of the inputs.
    const bool pageOnStandardInput
        = (o.inputs.isEmpty() && o.inputLists.isEmpty()) || o.inputs.contains(u"-"_s);
    Fuzz::check(!o.searchResults() || (!o.raw && !pageOnStandardInput),
        "--engine results with --raw or standard input was accepted", details);
    Fuzz::check(!(pageOnStandardInput && o.listOnStandardInput()),
        "standard input taken for both the list and a page", details);
    Fuzz::check(o.jobs >= 1 && o.jobs <= MaxJobs && o.perHost >= 1 && o.perHost <= MaxJobs
            && o.delayMs >= 0 && o.delayMs <= MaxDelaySeconds * 1000,
        "a number of jobs or a delay out of range was accepted", details);
    Fuzz::check(!o.begin.isEmpty() && !o.end.isEmpty(), "an empty marker was accepted", details);
    Fuzz::check(
        o.key.size() >= 2 && !o.key.contains(u'>'), "a key that names no attribute", details);
    Fuzz::check(o.timeoutSeconds > 0 && o.timeoutSeconds <= MaxTimeoutSeconds,
        "a timeout out of range was accepted", details);
    Fuzz::check(!o.dump || o.render, "--dump without rendering", details);
    Fuzz::check(
        !o.render || !pageOnStandardInput, "--render from standard input was accepted", details);
    // The rewrites go with All Links and custom regions only, and resolve against a web address.
    if (o.rewritesLinks()) {
        Fuzz::check(
            o.engine == HarvestOptions().engine, "rewrites with an engine were accepted", details);
    }
    if (!o.base.isEmpty()) {
        Fuzz::check(o.resolve && o.base.isValid()
                && (o.base.scheme() == u"http" || o.base.scheme() == u"https")
                && !o.base.host().isEmpty(),
            "a base that is no web address was accepted", details);
    }
    if (o.searchResults())
        return; // the browser harvests, not the scanner below
    if (!o.customRegion) {
        const HarvestOptions defaults;
        Fuzz::check(o.begin == defaults.begin && o.end == defaults.end && !o.last
                && o.ignore == defaults.ignore && o.key == defaults.key,
            "a custom region option left customRegion unset", details);
    }

    // The harvest then runs with them; both forms of a page must agree, as ever.
    static const QString page16 = u"<html><body><a href=\"http://one.example/\">1</a>"
                                  "<A HREF=two onmouseover=\"x('http://three.example/')\">2</A>"
                                  "</body></html>"_s;
    static const QByteArray page8 = page16.toUtf8();
    QStringList links16;
    QStringList links8;
    const int upOrDown = o.last ? 1 : 0;
    const qsizetype found16 = GetLinks(page16, o.begin, o.end, upOrDown, o.ignore, o.key, links16);
    const qsizetype found8
        = GetLinks(PageText::fromUtf8(page8), o.begin, o.end, upOrDown, o.ignore, o.key, links8);
    Fuzz::check(found16 == found8 && links16 == links8,
        "the two forms of a page harvested differently", details);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList arguments = argumentsOf(Fuzz::bytesOf(data, size));
    const auto details = [&] { return shownArguments(arguments); };

    QString error = u"left over"_s;
    bool helpShown = true;
    const std::optional<HarvestOptions> options
        = parseHarvestArguments(arguments, &error, &helpShown);
    if (options) {
        Fuzz::check(
            !helpShown && error.isEmpty(), "accepted options with a reason or help", details);
        checkAccepted(*options, details);
    } else {
        Fuzz::check(helpShown != !error.isEmpty(), "a refusal without a reason, or help with one",
            [&] { return details() + "gave " + Fuzz::shown(error); });
    }
    // The parse needs no output: its pointers may be null.
    const std::optional<HarvestOptions> again = parseHarvestArguments(arguments, nullptr, nullptr);
    Fuzz::check(
        again.has_value() == options.has_value(), "the parse depends on its pointers", details);
    return 0;
}
