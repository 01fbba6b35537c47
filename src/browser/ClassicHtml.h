#pragma once

#include <QString>
#include <QStringView>

// Rewrites markup as the browser serializes it (HTML's serialization algorithm: every attribute
// value in double quotes with & " and the no-break space escaped, text with & < > and the no-break
// space escaped, raw-text elements verbatim, LF line ends) into the classic form that the
// engines' result markers were written against:
//  - element names in lower case;
//  - an attribute as name=value, the value bare when it is not empty and holds none of space, TAB,
//    LF, CR, FF, " ' = < > ` and &, otherwise in double quotes with & " < > escaped;
//  - text, comments and the contents of script, style, xmp, iframe, noembed, noframes, noscript
//    and plaintext as the browser wrote them, but with every LF written as CR LF.
QString classicHtml(QStringView serialized);
