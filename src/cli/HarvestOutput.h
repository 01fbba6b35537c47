#pragma once

#include "HarvestOptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

struct LinkRewrites;

// What webtavrin-harvest writes: its output in the chosen format, and its messages.

// Prints "webtavrin-harvest: message" on standard error, as one line (after clearing the
// progress display, when one shows).
void printError(const QString &message);
// A text for standard error as it stands (the engine's warning of several lines, say).
void printMessage(QByteArrayView text);

// Writes to standard output. False, after saying why, when not every byte went out.
[[nodiscard]] bool writeOutput(QByteArrayView bytes);
// Flushes standard output: a full disk or a closed pipe often shows only here.
[[nodiscard]] bool finishOutput();

// Appends the text's UTF-8, fast for ASCII.
void appendUtf8(QByteArray &out, QStringView text);
// A JSON string, in UTF-8.
void appendJsonString(QByteArray &out, QStringView text);

// How each entry is printed, with what the format adds to it: the page it came from and its title.
class EntryFormat
{
public:
    EntryFormat(HarvestOptions::Format format, const QString &page);

    HarvestOptions::Format format() const { return m_format; }

    // One entry, with its line break.
    void append(QByteArray &out, QStringView url, QStringView title) const;
    // An input that failed: a line of its own in jsonl, nothing in the other formats.
    void appendFailure(QByteArray &out, QStringView error) const;

private:
    HarvestOptions::Format m_format;
    QByteArray m_pagePrefix; // tsv: the page and a tab; jsonl: {"page":"...",
};

// The addresses printed so far, by AddressKey, when each is printed once across pages.
using PrintedAddresses = QSet<QString>;

// Where a harvest's output goes, a block at a time; false when it could not be written (and
// said why).
using OutputSink = std::function<bool(QByteArrayView)>;

// Writes the links as the rewrites leave them, skipping those that are not listed (unless raw)
// and, with skipDuplicates, addresses already written. One pass: each link is rewritten, checked
// and written while it is at hand, and no rewritten link is kept, which spares a large harvest
// the memory of a second list. With earlierPages (the addresses printed for earlier pages),
// those are skipped too, and the keys of the addresses printed go into printed (which may be the
// same set). *count, when given, grows by the entries written.
[[nodiscard]] bool writeLinks(const QStringList &links, bool raw, const LinkRewrites &rewrites,
    const EntryFormat &format, const OutputSink &sink, const PrintedAddresses *earlierPages,
    PrintedAddresses *printed, qint64 *count);
