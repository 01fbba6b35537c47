/*
 * Counts the results pages of one harvest and keeps the addresses already read, so that follow()
 * passes on a next-page link only while the limit leaves room and the page is a new one.
 */
#include "ResultPages.h"

#include <algorithm>

namespace
{

QUrl pageKey(const QUrl &address)
{
    // Without the fragment, page#top and page#results count as one page.
    return address.adjusted(QUrl::RemoveFragment);
}

} // namespace

ResultPages::ResultPages(qsizetype maxPages)
    : m_maxPages(std::max<qsizetype>(maxPages, 0))
{
}

void ResultPages::markRead(const QUrl &requested, const QUrl &landed)
{
    ++m_count;
    for (const QUrl &address : { requested, landed }) {
        if (!address.isEmpty())
            m_read.insert(pageKey(address));
    }
}

bool ResultPages::wasRead(const QUrl &address) const
{
    return m_read.contains(pageKey(address));
}

bool ResultPages::hasRoom() const
{
    return m_maxPages == 0 || m_count < m_maxPages;
}

QUrl ResultPages::follow(const QUrl &next) const
{
    if (next.isEmpty() || !next.isValid() || !hasRoom() || wasRead(next))
        return {};
    return next;
}

void ResultPages::clear()
{
    m_count = 0;
    m_read.clear();
}
