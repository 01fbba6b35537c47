#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Called once in every pass of the scan, the first included. Returning false abandons the scan.
using ScanYield = std::function<bool()>;

// GetLinks' results besides a count of stored entries.
inline constexpr qsizetype ScanMarkersMissing = -1;
inline constexpr qsizetype ScanAbandoned = -2;

// A page's text as the harvest reads it, without a copy: UTF-16 text, as the browser hands it
// over, or UTF-8 bytes, as the command line maps a file. Every match of the harvest folds ASCII
// letters only, so both forms of one page give the same results.
class PageText
{
public:
    PageText(QStringView utf16)
        : m_utf16(utf16)
    {
    }
    PageText(const QString &utf16)
        : m_utf16(utf16)
    {
    }
    static PageText fromUtf8(QByteArrayView utf8)
    {
        PageText page;
        page.m_utf8 = utf8;
        page.m_isUtf8 = true;
        return page;
    }

    bool isUtf8() const { return m_isUtf8; }
    QStringView utf16() const { return m_utf16; }
    QByteArrayView utf8() const { return m_utf8; }

private:
    PageText() = default;

    QStringView m_utf16;
    QByteArrayView m_utf8;
    bool m_isUtf8 = false;
};

// Walks the tags of PageHtml from strBegin (its first occurrence when UpOrDown is 0, its last
// otherwise) to the first tag whose whole text equals strEnd, and stores in FoundLinks the cleaned
// value of the attribute named by href ("href=", "onmouseover=") of every anchor tag. Every search
// and comparison ignores letter case; the stored values keep the page's.
//
// FoundLinks is emptied first and then holds exactly the stored entries. Returns their number,
// ScanMarkersMissing when strBegin is absent or strEnd does not occur after it, or ScanAbandoned
// (with FoundLinks emptied) when yield returned false.
qsizetype GetLinks(PageText PageHtml, const QString &strBegin, const QString &strEnd, int UpOrDown,
    const QString &Ignore, const QString &href, QStringList &FoundLinks,
    const ScanYield &yield = {});
