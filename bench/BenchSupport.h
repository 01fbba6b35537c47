#pragma once

// Small helpers the benchmarks share.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench
{

// The median of the values (the mean of the middle two for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Runs the event loop until done() holds; false after timeoutMs.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// How the calling thread has spent its time so far: on a core, and ready but waiting for one
// (/proc/thread-self/schedstat). The rest of a stretch of wall time it was blocked.
struct ThreadTimes {
    double cpuMs = 0;
    double waitMs = 0;
};

inline ThreadTimes threadTimes()
{
    ThreadTimes times;
    // Read with the C library: a QFile per tick of the stall timer would be noise of its own.
    if (FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long cpu = 0;
        unsigned long long wait = 0;
        if (std::fscanf(file, "%llu %llu", &cpu, &wait) == 2) {
            times.cpuMs = cpu / 1e6;
            times.waitMs = wait / 1e6;
        }
        std::fclose(file);
    }
    return times;
}

// The event loop's stalls: how late a timer that asks for every tickMs comes, and how much of the
// longest the program's thread spent working or ready and waiting for a core (the rest it was
// blocked).
class StallWatch
{
public:
    explicit StallWatch(int tickMs)
        : m_tickMs(tickMs)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(tickMs);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] { tick(); });
    }

    void start()
    {
        m_clock.start();
        restartFromNow();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    // The figures start anew; the next tick is timed from now.
    void reset()
    {
        longest = longestCpu = longestWait = busiest = longestOwn = 0;
        over100 = over200 = 0;
        restartFromNow();
    }

    double longest = 0; // the longest stall, in ms
    double longestCpu = 0; // the thread's time on a core in it
    double longestWait = 0; // its time ready and waiting for a core in it
    // The most CPU time the thread spent between two ticks: the program's own work.
    double busiest = 0;
    // The longest stall less the time waiting for a core in it: what is left when the machine
    // is busy with other work.
    double longestOwn = 0;
    int over100 = 0;
    int over200 = 0;

private:
    void restartFromNow()
    {
        m_lastTick = m_clock.nsecsElapsed() / 1e6;
        m_lastTimes = threadTimes();
    }
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const ThreadTimes times = threadTimes();
        const double cpu = times.cpuMs - m_lastTimes.cpuMs;
        const double wait = times.waitMs - m_lastTimes.waitMs;
        const double late = now - m_lastTick - m_tickMs;
        if (late > longest) {
            longest = late;
            longestCpu = cpu;
            longestWait = wait;
        }
        busiest = std::max(busiest, cpu);
        longestOwn = std::max(longestOwn, late - wait);
        over100 += late >= 100;
        over200 += late >= 200;
        m_lastTick = now;
        m_lastTimes = times;
    }

    int m_tickMs;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    double m_lastTick = 0;
    ThreadTimes m_lastTimes;
};

} // namespace bench
