// Save Links As: every format written from texts that pages control, and read back.
//
// Input: fields separated by NUL bytes, taken three at a time as one link's address, title and
// page (UTF-8; invalid bytes become replacement characters, as the browser's texts never hold a
// lone surrogate). Checked for each format:
// - plain text: one line per link, the address with its line breaks made spaces;
// - CSV: an RFC 4180 reading gives back the header and every field exactly;
// - JSON: QJsonDocument reads back every text exactly;
// - Markdown: one item line per link; unescaped, its text and address are the link's; no ASCII
//   punctuation of a text is left unescaped;
// - HTML: no tag but the list's own; unescaped, each item's text is the link's.
// Also the file name and filter choice: the path keeps the name typed.

#include "FuzzSupport.h"

#include "LinkExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace
{

// Each CR and each LF becomes one space, so "a\r\nb" gives "a  b" with two spaces; the plain text,
// Markdown and HTML checks expect addresses and shown texts in this form.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    // The four ranges are 0x21–0x2F, 0x3A–0x40, 0x5B–0x60 and 0x7B–0x7E: every printable ASCII
    // character that is no letter, digit or space, backslash included.
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`')
        || (u >= u'{' && u <= u'~');
}

// An RFC 4180 reading; false on anything the format does not allow.
bool parseCsv(const QString &text, QList<QStringList> &records)
{
    QStringList record;
    QString field;
    // started is true once the current field has a character or was quoted; after that a quote can
    // no longer open a quoted field.
    bool started = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        // A quote opens a quoted field only at a field's start; inside it "" stands for one quote,
        // and text that ends before the closing quote is refused.
        if (!started && c == u'"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            started = true;
            // After the closing quote only a comma, a CR or the text's end may follow, so "a"b is
            // refused.
            if (i < n && text.at(i) != u',' && text.at(i) != u'\r')
                return false;
        } else if (c == u',') {
            record.append(std::exchange(field, QString()));
            started = false;
            ++i;
        } else if (c == u'\r') {
            // A CR counts only as the first half of CRLF, which closes both the field and the
            // record; a comma before it leaves an empty last field, as in "a,\r\n".
            if (i + 1 >= n || text.at(i + 1) != u'\n')
                return false;
            record.append(std::exchange(field, QString()));
            records.append(std::exchange(record, QStringList()));
            started = false;
            i += 2;
        } else if (c == u'\n' || c == u'"') {
            return false;
        } else {
            field += c;
            started = true;
            ++i;
        }
    }
    // Every record must end with CRLF: text that stops inside a record, even a plain "a", is
    // refused, while empty text gives no records and passes.
    return !started && record.isEmpty();
}

// Undoes backslash escapes of ASCII punctuation; `clean` turns false at punctuation left bare.
QString unescapeMarkdown(QStringView text, bool &clean)
{
    QString out;
    clean = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a backslash followed by punctuation is an escape, so "\*" gives "*"; a lone
        // trailing backslash is itself bare punctuation and clears clean.
        if (text.at(i) == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1))) {
            out += text.at(++i);
            continue;
        }
        if (isAsciiPunctuation(text.at(i)))
            clean = false;
        out += text.at(i);
    }
    return out;
}

QString unescapeHtml(QString text)
{
    // &amp; is undone last, so "&amp;lt;" gives "&lt;" and not "<"; with another order an escaped
    // entity would be decoded twice.
    return text.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&amp;"_s, u"&"_s);
}

bool isWebAddress(const QString &url)
{
    // A case-insensitive prefix test only; it decides whether Markdown and HTML items are expected
    // as links or as plain text.
    return url.startsWith(u"http://"_s, Qt::CaseInsensitive)
        || url.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

QString shownText(const LinkExport::Link &link)
{
    // A title that trims to nothing gives way to the address; otherwise the untrimmed title is
    // shown, with its line breaks as spaces.
    return oneLine(link.title.trimmed().isEmpty() ? link.url : link.title);
}

void checkPlainText(const QList<LinkExport::Link> &links)
{
    const QString text
        = QString::fromUtf8(LinkExport::format(LinkExport::Format::PlainText, links));
    // Output that ends with a line end leaves one empty entry after the split; with no links an
    // empty output passes as well.
    QStringList lines = text.split(u'\n');
    Fuzz::check(lines.takeLast().isEmpty(), "plain text does not end with a line end");
    Fuzz::check(lines.size() == links.size(), "plain text has a line per link");
    // The count check before it aborts on a mismatch, so lines.at(i) stays in range here.
    for (qsizetype i = 0; i < links.size(); ++i)
        Fuzz::check(lines.at(i) == oneLine(links.at(i).url), "plain text line is the address",
            [&] { return Fuzz::shown(lines.at(i)) + " for " + Fuzz::shown(links.at(i).url); });
}

void checkCsv(const QList<LinkExport::Link> &links)
{
    const QString text = QString::fromUtf8(LinkExport::format(LinkExport::Format::Csv, links));
    QList<QStringList> records;
    Fuzz::check(parseCsv(text, records), "CSV is not RFC 4180", [&] { return Fuzz::shown(text); });
    // Passing this count check guarantees at least the header record, so records.first() below has
    // an entry.
    Fuzz::check(records.size() == links.size() + 1, "CSV has a header and a row per link");
    Fuzz::check(records.first() == QStringList({ u"url"_s, u"title"_s, u"page"_s }), "CSV header");
    for (qsizetype i = 0; i < links.size(); ++i) {
        const LinkExport::Link &link = links.at(i);
        Fuzz::check(records.at(i + 1) == QStringList({ link.url, link.title, link.page }),
            "CSV row reads back", [&] { return Fuzz::shown(records.at(i + 1)); });
    }
}

void checkJson(const QList<LinkExport::Link> &links)
{
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(LinkExport::format(LinkExport::Format::Json, links), &error);
    // A parse error or a top-level object is a finding before any entry is read.
    Fuzz::check(error.error == QJsonParseError::NoError && document.isArray(), "JSON reads");
    const QJsonArray array = document.array();
    Fuzz::check(array.size() == links.size(), "JSON has an object per link");
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        const LinkExport::Link &link = links.at(i);
        Fuzz::check(object.value(u"url"_s).toString() == link.url
                && object.value(u"title"_s).toString() == link.title
                && object.value(u"page"_s).toString() == link.page,
            "JSON object reads back");
    }
}

void checkMarkdown(const QList<LinkExport::Link> &links)
{
    const QString text = QString::fromUtf8(LinkExport::format(LinkExport::Format::Markdown, links));
    QStringList lines = text.split(u'\n');
    Fuzz::check(lines.takeLast().isEmpty(), "Markdown does not end with a line end");
    Fuzz::check(lines.size() == links.size(), "Markdown has an item line per link");
    for (qsizetype i = 0; i < links.size(); ++i) {
        const LinkExport::Link &link = links.at(i);
        const QString &line = lines.at(i);
        const auto details = [&] { return Fuzz::shown(line); };
        Fuzz::check(line.startsWith(u"- "_s), "Markdown item", details);
        bool clean = false;
        // An address without a web scheme is written as the item's text alone, with its
        // punctuation escaped.
        if (!isWebAddress(link.url)) {
            Fuzz::check(
                unescapeMarkdown(QStringView(line).sliced(2), clean) == shownText(link) && clean,
                "Markdown text item", details);
            continue;
        }
        // "- [text](<address>)": the text's brackets are escaped, so its end is the first bare
        // "](<".
        qsizetype close = 3;
        // A backslash skips the character after it, so an escaped "]" cannot end the text; in "-
        // [a\]b](<u>)" the scan stops at the "]" after b.
        while (close < line.size() && line.at(close) != u']')
            close += line.at(close) == u'\\' ? 2 : 1;
        Fuzz::check(close < line.size(), "Markdown link text without its end", details);
        Fuzz::check(line.at(2) == u'[' && QStringView(line).sliced(close).startsWith(u"](<")
                && line.endsWith(u">)"_s),
            "Markdown link item", details);
        Fuzz::check(
            unescapeMarkdown(QStringView(line).sliced(3, close - 3), clean) == shownText(link)
                && clean,
            "Markdown link text", details);
        // The destination lies between "](<" and the final ">)": for "- [a](<u>)", size 10 and
        // close 4 give a slice from 7 of length 1, "u".
        const QStringView destination
            = QStringView(line).sliced(close + 3, line.size() - close - 5);
        QString address;
        for (qsizetype k = 0; k < destination.size(); ++k) {
            const QChar c = destination.at(k);
            if (c == u'\\' && k + 1 < destination.size()
                && isAsciiPunctuation(destination.at(k + 1))) {
                address += destination.at(++k);
                continue;
            }
            // Inside the angle brackets a bare < or > would end or break the destination, so each
            // bracket must be escaped.
            Fuzz::check(c != u'<' && c != u'>', "Markdown address with a bare bracket", details);
            address += c;
        }
        Fuzz::check(address == oneLine(link.url), "Markdown address", details);
    }
}

void checkHtml(const QList<LinkExport::Link> &links)
{
    const QString html = QString::fromUtf8(LinkExport::format(LinkExport::Format::Html, links));
    const qsizetype begin = html.indexOf(u"<ul>\n"_s);
    const qsizetype end = html.lastIndexOf(u"</ul>\n"_s);
    // begin must be above zero, so something has to come before the list; end must lie at or after
    // begin.
    Fuzz::check(begin > 0 && end >= begin, "HTML list");
    QStringList items = html.sliced(begin + 5, end - begin - 5).split(u'\n');
    Fuzz::check(items.takeLast().isEmpty(), "HTML list ends with a line end");
    Fuzz::check(items.size() == links.size(), "HTML has an item per link");
    for (qsizetype i = 0; i < links.size(); ++i) {
        const LinkExport::Link &link = links.at(i);
        QString item = items.at(i);
        const auto details = [&] { return Fuzz::shown(items.at(i)); };
        Fuzz::check(item.startsWith(u"<li>"_s) && item.endsWith(u"</li>"_s), "HTML item", details);
        // Strips "<li>" and "</li>": "<li>x</li>", size 10, leaves "x".
        item = item.sliced(4, item.size() - 9);
        if (isWebAddress(link.url)) {
            const QString open = u"<a href=\""_s;
            // The first "\">" ends the opening tag only because the href may not hold a quote,
            // which the check below enforces.
            const qsizetype hrefEnd = item.indexOf(u"\">"_s);
            Fuzz::check(item.startsWith(open) && hrefEnd > 0 && item.endsWith(u"</a>"_s),
                "HTML link", details);
            const QString href = item.sliced(open.size(), hrefEnd - open.size());
            // The text runs from after "\">" to before "</a>", hence the 2 plus 4 characters taken
            // off.
            const QString text = item.sliced(hrefEnd + 2, item.size() - hrefEnd - 6);
            Fuzz::check(!href.contains(u'"') && !href.contains(u'<') && !text.contains(u'<')
                    && !text.contains(u'>'),
                "HTML markup from a text", details);
            Fuzz::check(unescapeHtml(href) == oneLine(link.url), "HTML address", details);
            Fuzz::check(unescapeHtml(text) == shownText(link), "HTML text", details);
        } else {
            Fuzz::check(!item.contains(u'<') && !item.contains(u'>'), "HTML markup", details);
            Fuzz::check(unescapeHtml(item) == shownText(link), "HTML text item", details);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // next returns an empty field once the input is used up, so a short last link gets empty
    // fields: "a\0b" gives url "a", title "b" and an empty page.
    Fuzz::Fields fields(Fuzz::bytesOf(data, size));
    QList<LinkExport::Link> links;
    // Empty input gives no links, and every format is still checked on the empty list; a trailing
    // NUL starts no extra link because it leaves nothing behind.
    while (!fields.atEnd()) {
        LinkExport::Link link;
        link.url = QString::fromUtf8(fields.next('\0'));
        link.title = QString::fromUtf8(fields.next('\0'));
        link.page = QString::fromUtf8(fields.next('\0'));
        links.append(link);
    }
    checkPlainText(links);
    checkCsv(links);
    checkJson(links);
    checkMarkdown(links);
    checkHtml(links);

    for (const LinkExport::Link &link : std::as_const(links)) {
        // The address stands in as the typed name, and the chosen path must begin with it whatever
        // filter is picked.
        const LinkExport::Target target = LinkExport::targetFor(link.url, link.title);
        Fuzz::check(target.path.startsWith(link.url), "the name typed is kept");
    }
    return 0;
}
