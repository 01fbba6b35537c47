/*
 * Hands out a run's inputs one at a time: first those given as arguments, then the lines of each
 * list file in turn, read 64 KiB at a time. InputListParser splits those bytes into lines and
 * keeps an unfinished line across reads. It trims blanks and skips empty lines and lines whose
 * first non-blank is '#'. m_total grows as lines arrive, so it counts every input found so far.
 * When a list cannot be opened or read, next returns that list's name with the reason in *error.
 */
#include "InputList.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

void InputListParser::feed(QByteArrayView bytes, QStringList &inputs)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break;
        // With no partial line waiting, the line is taken straight from the buffer and nothing is
        // copied.
        if (m_partial.isEmpty()) {
            takeLine(bytes.sliced(start, end - start), inputs);
        } else {
            m_partial.append(bytes.sliced(start, end - start));
            takeLine(m_partial, inputs);
            m_partial.clear();
        }
        start = end + 1;
    }
    // Bytes after the last newline wait for the next feed or finish: feeding "a\nb" yields "a" and
    // keeps "b".
    m_partial.append(bytes.sliced(start));
}

void InputListParser::finish(QStringList &inputs)
{
    // A last line with no line break after it still counts.
    if (!m_partial.isEmpty())
        takeLine(m_partial, inputs);
    m_partial.clear();
}

void InputListParser::takeLine(QByteArrayView line, QStringList &inputs)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && blank(line[begin]))
        ++begin;
    while (end > begin && blank(line[end - 1]))
        --end;
    // Only a '#' at the first non-blank marks a comment: "  # x" is skipped, while "a#b" is kept
    // whole.
    if (begin == end || line[begin] == '#')
        return;
    inputs.append(QFile::decodeName(line.sliced(begin, end - begin).toByteArray()));
}

InputSource::InputSource(const QStringList &inputs, const QStringList &lists)
    : m_pending(inputs)
    , m_lists(lists)
    , m_total(inputs.size())
{
}

InputSource::~InputSource()
{
    if (m_ownsFd)
        ::close(m_fd);
}

std::optional<QString> InputSource::next(QString *error)
{
    // error must not be null, since it is cleared here and set on failure.
    error->clear();
    for (;;) {
        if (m_stopped && m_stopped())
            return std::nullopt;
        if (m_pendingAt < m_pending.size()) {
            QString input = m_pending.at(m_pendingAt++);
            // Once every pending input has been handed out, the list is emptied so it does not
            // grow across reads.
            if (m_pendingAt == m_pending.size()) {
                m_pending.clear();
                m_pendingAt = 0;
            }
            return input;
        }
        if (m_fd < 0) {
            if (m_nextList >= m_lists.size())
                return std::nullopt;
            // m_nextList has already moved on, so the next call goes on to the list after the one
            // that failed.
            if (!openNextList(error))
                return m_listName;
            continue;
        }
        // False with no error means end of file: the loop goes on to the next list.
        if (!readMore(error) && !error->isEmpty())
            return m_listName;
    }
}

bool InputSource::atEnd() const
{
    return m_fd < 0 && m_nextList >= m_lists.size();
}

int InputSource::pendingDescriptor() const
{
    // Gives -1 while inputs are waiting, so the caller only waits on the descriptor when next
    // would need to read.
    return m_pendingAt < m_pending.size() ? -1 : m_fd;
}

bool InputSource::openNextList(QString *error)
{
    m_listName = m_lists.at(m_nextList++);
    // "-" reads standard input, which is not owned and so never closed here.
    if (m_listName == u"-") {
        m_fd = STDIN_FILENO;
        m_ownsFd = false;
        return true;
    }
    m_fd = ::open(QFile::encodeName(m_listName).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        *error = u"cannot read the list %1: %2"_s.arg(
            m_listName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_ownsFd = true;
    return true;
}

bool InputSource::readMore(QString *error)
{
    char buffer[1 << 16];
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got > 0) {
        const qsizetype before = m_pending.size();
        m_parser.feed(QByteArrayView(buffer, got), m_pending);
        m_total += m_pending.size() - before;
        return true;
    }
    // Nothing was read: the caller's loop checks m_stopped before reading again.
    if (got < 0 && errno == EINTR)
        return true; // the caller looks at what interrupted it
    if (got < 0) {
        *error = u"cannot read the list %1: %2"_s.arg(
            m_listName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // End of file and a read error both end the list: the partial line is taken and the descriptor
    // dropped.
    const qsizetype before = m_pending.size();
    m_parser.finish(m_pending);
    m_total += m_pending.size() - before;
    if (m_ownsFd)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    return false;
}
