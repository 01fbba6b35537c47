#pragma once

#include <QString>

// The cleaning steps that every stored link text goes through.

// Trims spaces at both ends, removes NUL and TAB characters and the CR of every line break, then
// strips LF, CR and TAB characters from both ends (spaces that this brings to an end stay).
QString TrimNull(const QString &What);

// Deletes the first character of each occurrence of Char, searching again from the start after
// every deletion, so that a deletion can make a new occurrence (CR CR LF with Char CR LF gives LF).
QString RemoveChar(const QString &Buf, const QString &Char);

// Removes one double quote at the start and, independently, one at the end.
QString StripQuotes(const QString &StringWithQuotes);

// Decodes the character references that attribute values use: every named reference of HTML's
// table that ends with ";" (&amp; &colon; &hellip; ...) and numeric ones, &#NN; and &#xHH;, read
// as HTML reads them (&#150; is the dash of Windows-1252). Anything else that starts with "&",
// names without their ";" among them, stays as it is.
QString DecodeCharacterReferences(const QString &value);
