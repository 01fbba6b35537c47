#pragma once

#include <QSet>
#include <QUrl>

// The results pages of one harvest, read one after the other by their next-page links: which
// pages have been read, and whether a page's next-page link leads to one more. A link back to a
// page read already would go round in a circle, so it ends the pages. Pages are told apart by
// their addresses without the fragment (a link to a place in a page is that page), and a page
// that a redirection took elsewhere is known by both its addresses.
class ResultPages
{
public:
    // At most maxPages pages are read; 0 sets no limit.
    explicit ResultPages(qsizetype maxPages = 0);

    // Counts one more page read (or being read): the address it was asked for and, when known,
    // the one it landed on after any redirection. An empty address is left out.
    void markRead(const QUrl &requested, const QUrl &landed = QUrl());
    // Whether a page at the address (its fragment aside) has been read.
    [[nodiscard]] bool wasRead(const QUrl &address) const;
    // The pages counted by markRead().
    [[nodiscard]] qsizetype count() const { return m_count; }
    // Whether the maximum leaves room for one more page.
    [[nodiscard]] bool hasRoom() const;
    // The page that a next-page link leads to when it is one to read: an address, of no page read
    // already, with room for one more page. Empty otherwise.
    [[nodiscard]] QUrl follow(const QUrl &next) const;
    // Forgets the pages read, for a new harvest.
    void clear();

private:
    qsizetype m_maxPages = 0;
    qsizetype m_count = 0;
    QSet<QUrl> m_read;
};
