/*
 * Counts the pages done and failed and the links harvested, and draws them as one line on standard
 * error that each redraw overwrites in place. Redraws come at most once every 250 ms, through
 * update. The line's presence is kept in one file-wide flag rather than per object, so the static
 * clearShown can erase it before printError or printMessage writes other text. The destructor
 * clears the line too.
 */
#include "HarvestProgress.h"

#include <QByteArray>

#include <cstdio>

namespace
{

// Whether a progress line stands on standard error now. There is one standard error, so one
// display: the messages printed while it shows clear it through this.
bool lineShown = false;

constexpr qint64 RedrawMs = 250;

} // namespace

HarvestProgress::HarvestProgress(bool shown)
    : m_shown(shown)
{
    m_clock.start();
}

HarvestProgress::~HarvestProgress()
{
    clearShown();
}

void HarvestProgress::pageDone(qint64 links)
{
    ++m_done;
    m_links += links;
    update();
}

void HarvestProgress::pageFailed()
{
    ++m_failed;
    update();
}

void HarvestProgress::setTotal(qint64 total)
{
    m_total = total;
}

void HarvestProgress::update()
{
    if (!m_shown)
        return;
    const qint64 now = m_clock.elapsed();
    // The first call always draws, since m_drawnAt starts at -1. Later calls within RedrawMs are
    // dropped: after a draw at 1000 ms, a call at 1200 returns and one at 1250 draws.
    if (m_drawnAt >= 0 && now - m_drawnAt < RedrawMs)
        return;
    m_drawnAt = now;
    draw();
}

void HarvestProgress::draw()
{
    const qint64 finished = m_done + m_failed;
    // "\r\033[K" sends the cursor to the start of the line and erases it, so a shorter new line
    // leaves no old characters behind.
    QByteArray line = "\r\033[K" + QByteArray::number(finished);
    if (m_total >= 0)
        line += '/' + QByteArray::number(m_total);
    line += " pages";
    if (m_failed > 0)
        line += " (" + QByteArray::number(m_failed) + " failed)";
    const double seconds = double(m_clock.elapsed()) / 1000.0;
    // Right after start the elapsed time can be zero, and dividing by it is skipped.
    if (seconds > 0)
        line += ", " + QByteArray::number(double(finished) / seconds, 'f', 1) + " pages/s";
    line += ", " + QByteArray::number(m_links) + " links";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    lineShown = true;
}

void HarvestProgress::clearShown()
{
    if (!lineShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown = false;
}
