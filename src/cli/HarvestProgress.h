#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The counts of a run, and the one-line progress display on standard error while it runs: shown
// only when standard error is a terminal, redrawn at most a few times a second.
class HarvestProgress
{
public:
    // shown: whether the display may show at all (a terminal, no --quiet).
    explicit HarvestProgress(bool shown);
    ~HarvestProgress();
    HarvestProgress(const HarvestProgress &) = delete;
    HarvestProgress &operator=(const HarvestProgress &) = delete;

    void pageDone(qint64 links);
    void pageFailed();
    // The number of inputs, once the whole list has been read.
    void setTotal(qint64 total);
    void update();

    qint64 done() const { return m_done; }
    qint64 failed() const { return m_failed; }
    qint64 links() const { return m_links; }

    // Clears the display line, if one shows, before another text goes to standard error.
    static void clearShown();

private:
    void draw();

    bool m_shown = false;
    qint64 m_done = 0;
    qint64 m_failed = 0;
    qint64 m_links = 0;
    qint64 m_total = -1;
    QElapsedTimer m_clock;
    qint64 m_drawnAt = -1;
};
