/*
 * Rewrites serialized markup into classic form in a single left-to-right pass, appending each
 * piece to a new string. A piece is a text run, a comment, a "<" that starts no tag, an end tag or
 * a start tag. A start tag's name is lowercased. Each of its attributes is written again as
 * name=value: the value has its character references decoded, then is quoted by
 * appendAttributeValue only when it must be. After a raw-text element's start tag, its contents
 * are copied unparsed up to its end tag. Every copied run goes through appendWithCrLf.
 */
#include "ClassicHtml.h"

#include "TextCleaning.h"

using namespace Qt::StringLiterals;

namespace
{

bool isSpace(QChar c)
{
    // Only these five characters count as space; any other character, including other Unicode
    // spaces, stays part of a name or an unquoted value.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isRawTextElement(QStringView name)
{
    // Names arrive lowercased from classicHtml, so an exact comparison is enough.
    static constexpr QStringView raw[] = { u"script", u"style", u"xmp", u"iframe", u"noembed",
        u"noframes", u"noscript", u"plaintext" };
    for (QStringView candidate : raw) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Appends text with every LF written as CR LF.
void appendWithCrLf(QString &out, QStringView text)
{
    // Example: "a\nb" appends "a", then CR LF, then "b" once no LF remains. A CR LF already in the
    // text becomes CR CR LF.
    qsizetype from = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', from);
        if (lf < 0) {
            out.append(text.sliced(from));
            return;
        }
        out.append(text.sliced(from, lf - from));
        out.append(u"\r\n"_s);
        from = lf + 1;
    }
}

void appendAttributeValue(QString &out, const QString &value)
{
    // An empty value is never bare, so it is written as "".
    bool bare = !value.isEmpty();
    for (QChar c : value) {
        if (isSpace(c) || c == u'"' || c == u'\'' || c == u'=' || c == u'<' || c == u'>'
            || c == u'`' || c == u'&') {
            bare = false;
            break;
        }
    }
    if (bare) {
        out.append(value);
        return;
    }
    // Single quotes and backticks stay as they are inside double quotes; only & " < > are escaped.
    out.append(u'"');
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out.append(u"&amp;"_s);
            break;
        case u'"':
            out.append(u"&quot;"_s);
            break;
        case u'<':
            out.append(u"&lt;"_s);
            break;
        case u'>':
            out.append(u"&gt;"_s);
            break;
        default:
            out.append(c);
        }
    }
    out.append(u'"');
}

} // namespace

QString classicHtml(QStringView in)
{
    QString out;
    // One extra character per sixteen leaves room for added CRs and quotes before the string must
    // grow.
    out.reserve(in.size() + in.size() / 16);
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        if (in[i] != u'<') {
            qsizetype next = in.indexOf(u'<', i);
            if (next < 0)
                next = n;
            appendWithCrLf(out, in.sliced(i, next - i));
            i = next;
            continue;
        }
        const QStringView rest = in.sliced(i);
        if (rest.startsWith(u"<!--")) {
            // An unterminated comment takes the rest of the input, and "-->" is still appended
            // after it.
            qsizetype end = in.indexOf(u"-->", i + 4);
            if (end < 0)
                end = n;
            out.append(u"<!--"_s);
            appendWithCrLf(out, in.sliced(i + 4, end - i - 4));
            out.append(u"-->"_s);
            i = qMin(n, end + 3);
            continue;
        }
        // A "<" followed by a non-letter other than "/", or at the very end, is copied through the
        // next ">", or to the end when there is none.
        if (rest.size() < 2 || !(rest[1].isLetter() || rest[1] == u'/')) {
            // Processing instructions and anything else that is not a tag, as it stands.
            qsizetype end = in.indexOf(u'>', i);
            end = end < 0 ? n : end + 1;
            appendWithCrLf(out, in.sliced(i, end - i));
            i = end;
            continue;
        }
        if (rest[1] == u'/') {
            qsizetype end = in.indexOf(u'>', i);
            end = end < 0 ? n : end;
            out.append(u"</"_s);
            // Everything between "</" and ">" is lowercased as one name.
            out.append(in.sliced(i + 2, end - i - 2).toString().toLower());
            out.append(u'>');
            i = qMin(n, end + 1);
            continue;
        }

        // A start tag: <name( name="value")*>
        qsizetype j = i + 1;
        // The tag name ends at space, ">" or "/".
        while (j < n && !isSpace(in[j]) && in[j] != u'>' && in[j] != u'/')
            ++j;
        const QString name = in.sliced(i + 1, j - i - 1).toString().toLower();
        out.append(u'<');
        out.append(name);
        for (;;) {
            // Slashes are skipped like spaces, so a self-closing "/" is dropped from the output.
            while (j < n && (isSpace(in[j]) || in[j] == u'/'))
                ++j;
            if (j >= n)
                break;
            if (in[j] == u'>') {
                ++j;
                break;
            }
            // An attribute: name, then "=" and a value, or no value. A name may start with "="
            // (browsers keep "=x" of <a =x=1> as a name), but ends at the next one. Every branch
            // below moves past at least one character.
            const qsizetype nameStart = j;
            // Example: in <a =x=1> the name is "=x" and the value is 1.
            if (in[j] == u'=')
                ++j;
            while (j < n && !isSpace(in[j]) && in[j] != u'=' && in[j] != u'>' && in[j] != u'/')
                ++j;
            out.append(u' ');
            out.append(in.sliced(nameStart, j - nameStart));
            out.append(u'=');
            if (j < n && in[j] == u'=') {
                ++j;
                while (j < n && isSpace(in[j]))
                    ++j;
                if (j < n && (in[j] == u'"' || in[j] == u'\'')) {
                    const QChar quote = in[j];
                    // With no closing quote, the value runs to the end of the input.
                    qsizetype close = in.indexOf(quote, j + 1);
                    if (close < 0)
                        close = n;
                    // The browser's markup escapes only what it must, so its references decode
                    // as any attribute value's do.
                    appendAttributeValue(
                        out, DecodeCharacterReferences(in.sliced(j + 1, close - j - 1).toString()));
                    j = qMin(n, close + 1);
                } else {
                    qsizetype valueEnd = j;
                    // An unquoted value ends only at space or ">", so a "/" stays in it.
                    while (valueEnd < n && !isSpace(in[valueEnd]) && in[valueEnd] != u'>')
                        ++valueEnd;
                    appendAttributeValue(
                        out, DecodeCharacterReferences(in.sliced(j, valueEnd - j).toString()));
                    j = valueEnd;
                }
            } else {
                // An attribute without a value, such as checked, is written as checked="".
                out.append(u"\"\""_s);
            }
        }
        out.append(u'>');
        i = j;

        if (isRawTextElement(name)) {
            // The contents run to the element's end tag, whatever they hold.
            qsizetype end = i;
            for (;;) {
                end = in.indexOf(u"</", end);
                // Each "</" not followed by the element's name, in any case, is skipped. The end
                // tag itself is then handled by the end-tag branch on the next pass of the loop.
                if (end < 0 || in.sliced(end + 2).startsWith(name, Qt::CaseInsensitive))
                    break;
                end += 2;
            }
            if (end < 0)
                end = n;
            appendWithCrLf(out, in.sliced(i, end - i));
            i = end;
        }
    }
    return out;
}
