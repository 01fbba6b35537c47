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

// Walks the tags of PageHtml from strBegin (its first occurrence when UpOrDown is 0, its last
// otherwise) to the first tag whose whole text equals strEnd, and stores in FoundLinks the cleaned
// value of the attribute named by href ("href=", "onmouseover=") of every anchor tag. Every search
// and comparison ignores letter case; the stored values keep the page's.
//
// FoundLinks is emptied first and then holds exactly the stored entries. Returns their number,
// ScanMarkersMissing when strBegin is absent or strEnd does not occur after it, or ScanAbandoned
// (with FoundLinks emptied) when yield returned false.
qsizetype GetLinks(QStringView PageHtml, const QString &strBegin, const QString &strEnd,
                   int UpOrDown, const QString &Ignore, const QString &href,
                   QStringList &FoundLinks, const ScanYield &yield = {});

// The same scan over a page held as UTF-8 bytes, for the command line: no decoded copy of a large
// page is made. Gives the same entries as GetLinks on the decoded text.
qsizetype GetLinksUtf8(QByteArrayView PageUtf8, const QString &strBegin, const QString &strEnd,
                       int UpOrDown, const QString &Ignore, const QString &href,
                       QStringList &FoundLinks, const ScanYield &yield = {});
