#pragma once

// Small helpers the benchmarks share.

#include <QCoreApplication>
#include <QElapsedTimer>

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

} // namespace bench
