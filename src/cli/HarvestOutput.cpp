#include "HarvestOutput.h"

#include "HarvestProfiles.h"
#include "HarvestProgress.h"
#include "LinkRewrites.h"
#include "TagScanner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

void printError(const QString &message)
{
    printMessage("webtavrin-harvest: " + message.toLocal8Bit() + '\n');
}

void printMessage(QByteArrayView text)
{
    // An empty view may hold no buffer at all, which fwrite must not be given.
    if (text.isEmpty())
        return;
    HarvestProgress::clearShown();
    std::fwrite(text.data(), 1, size_t(text.size()), stderr);
}

bool writeOutput(QByteArrayView bytes)
{
    if (bytes.isEmpty()
        || std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()))
        return true;
    printError(u"cannot write the output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

bool finishOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    printError(u"cannot write the output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Nearly every link is ASCII: its bytes go straight into the buffer, without a converted copy of
// each link on the way.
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

namespace
{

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

} // namespace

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

EntryFormat::EntryFormat(HarvestOptions::Format format, const QString &page)
    : m_format(format)
{
    if (format == HarvestOptions::Format::Tsv) {
        appendTsvField(m_pagePrefix, page);
        m_pagePrefix += '\t';
    } else if (format == HarvestOptions::Format::Jsonl) {
        m_pagePrefix = "{\"page\":";
        appendJsonString(m_pagePrefix, page);
    }
}

void EntryFormat::append(QByteArray &out, QStringView url, QStringView title) const
{
    switch (m_format) {
    case HarvestOptions::Format::Lines:
        appendUtf8(out, url);
        out += '\n';
        break;
    case HarvestOptions::Format::Tsv:
        out += m_pagePrefix;
        appendTsvField(out, url);
        out += '\t';
        appendTsvField(out, title);
        out += '\n';
        break;
    case HarvestOptions::Format::Jsonl:
        out += m_pagePrefix;
        out += ",\"url\":";
        appendJsonString(out, url);
        out += ",\"title\":";
        appendJsonString(out, title);
        out += "}\n";
        break;
    }
}

void EntryFormat::appendFailure(QByteArray &out, QStringView error) const
{
    if (m_format != HarvestOptions::Format::Jsonl)
        return;
    out += m_pagePrefix;
    out += ",\"error\":";
    appendJsonString(out, error);
    out += "}\n";
}

bool writeLinks(const QStringList &links, bool raw, const LinkRewrites &rewrites,
    const EntryFormat &format, const OutputSink &sink, const PrintedAddresses *earlierPages,
    PrintedAddresses *printed, qint64 *count)
{
    constexpr qsizetype OutputBlock = 1 << 16;
    constexpr qsizetype OutputSlice = 1 << 14;
    QByteArray out;
    out.reserve(OutputBlock + OutputSlice * 3);
    qint64 written = 0;
    const auto flush = [&] {
        if (!sink(out))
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
    bool ok = true;
    for (qsizetype i = 0; i < links.size() && ok; ++i) {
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
        ++written;
        if (format.format() != HarvestOptions::Format::Lines) {
            format.append(out, link, QStringView());
            if (out.size() >= OutputBlock)
                ok = flush();
            continue;
        }
        // A link of megabytes is written a slice at a time rather than copied whole: the page,
        // the link and its UTF-8 would otherwise be in memory together with the copy.
        QStringView rest = link;
        while (rest.size() > OutputSlice && ok) {
            QStringView slice = rest.first(OutputSlice);
            if (slice.back().isHighSurrogate())
                slice.chop(1); // a pair is encoded whole
            out.append(slice.toUtf8());
            rest = rest.sliced(slice.size());
            if (out.size() >= OutputBlock)
                ok = flush();
        }
        appendUtf8(out, rest);
        out.append('\n');
        if (out.size() >= OutputBlock && ok)
            ok = flush();
    }
    if (count)
        *count += written;
    return ok && flush();
}
