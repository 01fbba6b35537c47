#pragma once

#include "PackedList.h"

#include <QList>
#include <QString>
#include <QStringList>

// The search of the Find windows: an entry matches when its text in lower case holds the search
// text in lower case (Unicode lower case, then an exact comparison).
//
// Both lists give the answer of that definition, entry by entry, but only the few entries that
// could match are ever put in lower case: the rest are passed over by a scan of their characters
// (of the packed list's bytes, without making a text of them).
namespace ListSearch
{

// The first entry at or after start whose lower-case text holds the lower-case search text; -1
// when none (or when the search text is empty). A start below 0 counts as 0.
qsizetype find(const QStringList &entries, qsizetype start, const QString &searchText);
qsizetype find(const PackedList &entries, qsizetype start, const QString &searchText);

// The characters beyond ASCII whose lower case holds an ASCII character (U+0130 LATIN CAPITAL
// LETTER I WITH DOT ABOVE gives "i" and a combining dot, U+212A KELVIN SIGN gives "k"), in
// ascending order. Through them an entry can hold an ASCII search text without holding its
// letters. Worked out from QString::toLower on the first call.
const QList<char32_t> &asciiLoweringCharacters();

} // namespace ListSearch
