#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A list of inputs (--input): one a line, read a piece at a time so that a list of millions of
// lines is harvested as it is read, never held whole.

// Splits the bytes of a list into its inputs. A line ends with a line feed (a carriage return
// before it is dropped); spaces and tabs around an input are dropped; empty lines and lines that
// begin with # are skipped. An input is a file name in the system's encoding or an address.
class InputListParser
{
public:
    // Takes the next bytes of the list; the inputs that they complete are appended to inputs.
    void feed(QByteArrayView bytes, QStringList &inputs);
    // The end of the list: its last line, when no line break ends it.
    void finish(QStringList &inputs);

private:
    void takeLine(QByteArrayView line, QStringList &inputs);

    QByteArray m_partial; // the start of a line whose end has not come yet
};

// The inputs of a run, in order: those given as arguments, then those of each list.
class InputSource
{
public:
    InputSource(const QStringList &inputs, const QStringList &lists);
    ~InputSource();
    InputSource(const InputSource &) = delete;
    InputSource &operator=(const InputSource &) = delete;

    // The next input, reading more of a list when needed (which may wait for it), or nothing at
    // the end. A list that cannot be read or opened is given as a failure: *error says why and
    // the input is the list's name.
    std::optional<QString> next(QString *error);
    // Whether every input has been given or is known: then total() counts them all.
    bool atEnd() const;
    // The inputs given and known so far.
    qint64 total() const { return m_total; }
    // Whether next() has an input at hand, without reading (then it does not wait).
    bool hasPending() const { return !m_pending.isEmpty(); }
    // The file descriptor that next() would read now, or -1.
    int pendingDescriptor() const;
    // Asked when a read is interrupted by a signal: true ends the inputs there.
    void setStopCheck(std::function<bool()> stopped) { m_stopped = std::move(stopped); }

private:
    // Reads the next piece of the current list; false at its end or on an error.
    bool readMore(QString *error);
    bool openNextList(QString *error);

    QStringList m_pending;
    qsizetype m_pendingAt = 0;
    QStringList m_lists;
    qsizetype m_nextList = 0;
    int m_fd = -1;
    bool m_ownsFd = false;
    QString m_listName;
    InputListParser m_parser;
    qint64 m_total = 0;
    std::function<bool()> m_stopped;
};
