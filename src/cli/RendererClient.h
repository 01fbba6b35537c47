#pragma once

#include "BatchRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// webtavrin-render --batch as the harvester runs it: one process, in a process group of its own
// (so that stopping it stops the browser's processes under it too), which gets its requests on
// standard input and gives a record for each page on standard output. Its standard error is the
// harvester's.
class RendererClient
{
public:
    RendererClient(QString program, QStringList arguments);
    // Stops the renderer and everything under it, if it still runs.
    ~RendererClient();
    RendererClient(const RendererClient &) = delete;
    RendererClient &operator=(const RendererClient &) = delete;

    // False, with *error saying why, when the program cannot be started.
    [[nodiscard]] bool start(QString *error);
    // Queues bytes for its standard input; they go out while wait() waits.
    void send(const QByteArray &bytes);
    // No more requests: its standard input is closed once the queued bytes are out.
    void closeInput();

    enum class Woken { Renderer, Other, Signal, Time };
    // Waits until the renderer has given records or has ended, otherFd (when not -1) can be read,
    // a signal came or timeoutMs passed (-1: no limit); writes queued requests meanwhile.
    Woken wait(int otherFd, int timeoutMs);
    // The records received so far.
    QList<BatchRecord> takeRecords();
    // Whether the renderer has ended (its output closed), and why, for the user, when that was
    // not the end of a whole answer after closeInput() (a crash, an answer that cannot be read).
    bool hasEnded() const { return m_ended; }
    QString endError() const;
    // Waits for the renderer to end after closeInput(), up to timeoutMs, then stops it.
    void finish(int timeoutMs);
    // Stops the renderer and its processes at once.
    void stop();

private:
    void readAnswers();
    // Its output has closed, or it has exited: it is reaped (or stopped) and counts as ended.
    void ended();
    bool writeRequests();
    void reap(bool wait);

    QString m_program;
    QStringList m_arguments;
    pid_t m_pid = -1;
    int m_in = -1; // its standard input
    int m_out = -1; // its standard output
    QByteArray m_queue;
    bool m_closeWhenWritten = false;
    BatchRecordReader m_reader { QStringLiteral("htmlBytes") };
    QList<BatchRecord> m_records;
    bool m_ended = false;
    bool m_reaped = false;
    int m_status = 0;
};
