#include "RendererClient.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

RendererClient::RendererClient(QString program, QStringList arguments)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
}

RendererClient::~RendererClient()
{
    stop();
}

bool RendererClient::start(QString *error)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    // Everything the child needs is made before the fork: after it only plain system calls.
    const QByteArray program = QFile::encodeName(m_program);
    std::vector<QByteArray> arguments { program };
    for (const QString &argument : std::as_const(m_arguments))
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A pipe through which the child tells why exec failed.
    int report[2];
    const auto closeAll = [&](std::initializer_list<int> fds) {
        const int failure = errno;
        for (const int fd : fds)
            ::close(fd);
        *error = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    };
    if (::pipe2(report, O_CLOEXEC) != 0)
        return closeAll({ toChild[0], toChild[1], fromChild[0], fromChild[1] });
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return closeAll(
            { toChild[0], toChild[1], fromChild[0], fromChild[1], report[0], report[1] });
    if (pid == 0) {
        // A group of its own: the browser's processes are its children, and stopping the group
        // stops them all. Ctrl+C at a terminal reaches the harvester only, which stops them.
        ::setpgid(0, 0);
        // Should the harvester die without stopping it, it goes too.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::setpgid(pid, pid); // as the child does, so that either order holds
    ::close(toChild[0]);
    ::close(fromChild[1]);
    ::close(report[1]);
    int failure = 0;
    ssize_t got;
    do
        got = ::read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    m_pid = pid;
    m_in = toChild[1];
    m_out = fromChild[0];
    ::fcntl(m_in, F_SETFL, O_NONBLOCK);
    ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    if (got == sizeof failure) {
        *error = u"cannot start %1: %2"_s.arg(
            m_program, QString::fromLocal8Bit(std::strerror(failure)));
        stop();
        return false;
    }
    return true;
}

void RendererClient::send(const QByteArray &bytes)
{
    m_queue.append(bytes);
}

void RendererClient::closeInput()
{
    m_closeWhenWritten = true;
    if (m_queue.isEmpty() && m_in >= 0) {
        ::close(m_in);
        m_in = -1;
    }
}

bool RendererClient::writeRequests()
{
    // A renderer that has gone would raise SIGPIPE, which would end the harvester: the signal
    // is held back while writing and dropped if it came.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool ok = true;
    while (!m_queue.isEmpty()) {
        const ssize_t written = ::write(m_in, m_queue.constData(), size_t(m_queue.size()));
        if (written > 0) {
            m_queue.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        ok = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!ok)
            m_queue.clear();
        break;
    }
    if (!ok) {
        const struct timespec now = { 0, 0 };
        ::sigtimedwait(&pipeSignal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (m_queue.isEmpty() && m_closeWhenWritten && m_in >= 0) {
        ::close(m_in);
        m_in = -1;
    }
    return ok;
}

void RendererClient::readAnswers()
{
    if (m_out < 0)
        return;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got > 0) {
            if (!m_reader.feed(QByteArrayView(buffer, got), m_records)) {
                // An answer that cannot be read: nothing after it can be trusted.
                stop();
                m_ended = true;
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Its output has closed: it has ended, or is about to.
        ended();
        return;
    }
}

void RendererClient::ended()
{
    if (m_out >= 0) {
        ::close(m_out);
        m_out = -1;
    }
    m_ended = true;
    // A renderer that closed its output has ended or is about to; one that does not end soon
    // after is stopped, rather than waited for without end.
    for (int waited = 0; !m_reaped && waited < 5000; waited += 20) {
        reap(false);
        if (!m_reaped)
            ::usleep(20000);
    }
    if (!m_reaped)
        stop();
}

RendererClient::Woken RendererClient::wait(int otherFd, int timeoutMs)
{
    if (m_ended)
        return Woken::Renderer;
    if (!m_queue.isEmpty() && m_in >= 0)
        writeRequests();
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = { m_out, POLLIN, 0 };
    const bool writing = !m_queue.isEmpty() && m_in >= 0;
    if (writing)
        fds[count++] = { m_in, POLLOUT, 0 };
    const nfds_t other = count;
    if (otherFd >= 0)
        fds[count++] = { otherFd, POLLIN, 0 };
    const int ready = ::poll(fds, count, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? Woken::Signal : Woken::Time;
    if (ready == 0) {
        // The browser's processes may hold its output open after it has gone: its end is seen
        // by its status too. What it wrote before is read first.
        reap(false);
        if (m_reaped) {
            readAnswers();
            if (!m_ended)
                ended();
            return Woken::Renderer;
        }
        return Woken::Time;
    }
    if (writing && fds[1].revents)
        writeRequests();
    if (fds[0].revents) {
        readAnswers();
        return Woken::Renderer;
    }
    if (otherFd >= 0 && fds[other].revents)
        return Woken::Other;
    return Woken::Time;
}

QList<BatchRecord> RendererClient::takeRecords()
{
    return std::exchange(m_records, {});
}

QString RendererClient::endError() const
{
    if (!m_reader.error().isEmpty())
        return u"the page renderer gave an answer that cannot be read: %1"_s.arg(m_reader.error());
    if (m_reaped && WIFSIGNALED(m_status))
        return u"the page renderer crashed"_s;
    if (m_reaped && WIFEXITED(m_status) && WEXITSTATUS(m_status) != 0)
        return u"the page renderer exited with status %1"_s.arg(WEXITSTATUS(m_status));
    return u"the page renderer ended before its pages were done"_s;
}

void RendererClient::reap(bool wait)
{
    if (m_pid < 0 || m_reaped)
        return;
    pid_t done;
    do
        done = ::waitpid(m_pid, &m_status, wait ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == m_pid || (done < 0 && errno == ECHILD))
        m_reaped = true;
}

void RendererClient::finish(int timeoutMs)
{
    closeInput();
    for (int waited = 0; m_pid >= 0 && !m_reaped && waited < timeoutMs; waited += 50) {
        if (m_in >= 0)
            writeRequests();
        if (m_out >= 0)
            readAnswers();
        reap(false);
        if (!m_reaped)
            ::usleep(50000);
    }
    stop();
}

void RendererClient::stop()
{
    if (m_in >= 0) {
        ::close(m_in);
        m_in = -1;
    }
    if (m_out >= 0) {
        ::close(m_out);
        m_out = -1;
    }
    if (m_pid < 0)
        return;
    // The whole group: the renderer and the browser's processes under it.
    ::kill(-m_pid, SIGTERM);
    reap(false);
    for (int waited = 0; !m_reaped && waited < 2000; waited += 20) {
        ::usleep(20000);
        reap(false);
    }
    ::kill(-m_pid, SIGKILL);
    reap(true);
    m_pid = -1;
}
