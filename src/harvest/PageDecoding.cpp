/*
 * Decides a page's encoding as a browser's prescan does and turns its bytes into text.
 * detectPageEncoding checks for a byte-order mark, then for the first <meta> charset in the first
 * 1024 bytes. It maps labels that browsers read as another encoding, and falls back to UTF-8 when
 * Qt has no decoder for the name. decodePage skips the mark's bytes and decodes with the chosen
 * encoding; a PageEncoding kept from detectPageEncoding can be passed to the second overload.
 */
#include "PageDecoding.h"

#include "AsciiCase.h"

#include <QStringDecoder>

namespace
{

qsizetype findCi(QByteArrayView hay, QByteArrayView needle, qsizetype from)
{
    return AsciiCase::find(AsciiCase::view(hay), from, AsciiCase::view(needle));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The charset named by the first <meta> tag that declares one, in the page's first 1024 bytes.
// Comments are skipped, as a browser's prescan skips them: a declaration commented out declares
// nothing.
QByteArray declaredCharset(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 1024));
    qsizetype p = 0;
    while ((p = head.indexOf('<', p)) >= 0) {
        const QByteArrayView rest = head.sliced(p);
        if (rest.startsWith("<!--")) {
            // "<!-->" and "<!--->" are whole (empty) comments.
            const qsizetype close = findCi(head, "-->", p + 2);
            // An unclosed comment hides the rest of the head, so no declaration after it is read.
            if (close < 0)
                break;
            p = close + 3;
            continue;
        }
        // Compares up to five bytes with "<meta" in any letter case; any other "<" is passed by
        // one byte.
        if (findCi(rest.first(std::min<qsizetype>(rest.size(), 5)), "<meta", 0) != 0) {
            ++p;
            continue;
        }
        qsizetype tagEnd = head.indexOf('>', p);
        // A tag cut off by the 1024-byte limit is read up to the end of the head.
        if (tagEnd < 0)
            tagEnd = head.size();
        const QByteArrayView tag = head.sliced(p, tagEnd - p);
        // Only the first "charset" in the tag counts. For example, ` charset = "Shift_JIS"` skips
        // the spaces, "=" and quote, reads up to the closing quote and gives "shift_jis".
        qsizetype c = findCi(tag, "charset", 0);
        if (c >= 0) {
            c += 7;
            while (c < tag.size() && isSpace(tag[c]))
                ++c;
            if (c < tag.size() && tag[c] == '=') {
                ++c;
                while (c < tag.size() && isSpace(tag[c]))
                    ++c;
                if (c < tag.size() && (tag[c] == '"' || tag[c] == '\''))
                    ++c;
                qsizetype e = c;
                while (e < tag.size() && !isSpace(tag[e]) && tag[e] != '"' && tag[e] != '\''
                    && tag[e] != ';' && tag[e] != '/')
                    ++e;
                // An empty value declares nothing, and the scan goes on with the next tag.
                if (e > c)
                    return tag.sliced(c, e - c).toByteArray().toLower();
            }
        }
        p = tagEnd;
    }
    return {};
}

// Labels that browsers read as another encoding than their name says.
QByteArray browserEncodingFor(const QByteArray &label)
{
    static const char *const windows1252[] = {
        "ascii",
        "us-ascii",
        "iso-8859-1",
        "iso8859-1",
        "iso_8859-1",
        "latin1",
        "l1",
        "cp819",
        "ibm819",
        "cp1252",
        "x-cp1252",
        "windows-1252",
        "iso-ir-100",
        "csisolatin1",
        "iso88591",
        "iso_8859-1:1987",
        "ansi_x3.4-1968",
        "x-user-defined",
    };
    for (const char *name : windows1252) {
        if (label == name)
            return "windows-1252";
    }
    // A page that says it is UTF-16 in its own text cannot be; browsers read it as UTF-8.
    if (label == "utf8" || label == "utf-8" || label == "unicode-1-1-utf-8"
        || label.startsWith("utf-16") || label == "unicode" || label == "ucs-2")
        return "UTF-8";
    return label;
}

} // namespace

PageEncoding detectPageEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return { "UTF-8", 3 };
    if (bytes.startsWith("\xFF\xFE"))
        return { "UTF-16LE", 2 };
    if (bytes.startsWith("\xFE\xFF"))
        return { "UTF-16BE", 2 };
    const QByteArray declared = declaredCharset(bytes);
    if (declared.isEmpty())
        return { "UTF-8", 0 };
    QByteArray name = browserEncodingFor(declared);
    // A label that is in neither list comes back as declared, lowercased, and needs a decoder from
    // Qt to be kept.
    if (name != "UTF-8" && !QStringDecoder(name.constData()).isValid())
        name = "UTF-8";
    return { name, 0 };
}

QString decodePage(QByteArrayView bytes, const PageEncoding &encoding)
{
    const QByteArrayView body = bytes.sliced(encoding.bomLength);
    if (encoding.isUtf8())
        return QString::fromUtf8(body);
    // Stateless, since the whole body is decoded in this one call.
    QStringDecoder decoder(encoding.name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

QString decodePage(QByteArrayView bytes)
{
    return decodePage(bytes, detectPageEncoding(bytes));
}
