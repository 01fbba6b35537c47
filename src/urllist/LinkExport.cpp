/*
 * Turns a list of links into the bytes of one of five export formats and writes them to a file. A
 * constant table pairs each format with its dialog filter and its extensions, and dialogFilter,
 * filterOf and targetFor read that table to map between a dialog choice, a file name and a format.
 * format sends the links to one writer per format, and each writer builds the whole text before
 * encoding it as UTF-8. save calls format, then writes the bytes through QSaveFile and reports any
 * failure with the native form of the path.
 */
#include "LinkExport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <array>

using namespace Qt::StringLiterals;

namespace
{

// One row of the table below: the format, its file dialog entry, and up to two extensions with
// their leading dot, an unused slot left empty.
struct FormatInfo {
    LinkExport::Format format;
    QLatin1StringView filter;
    // The first is the one a name without an extension of ours gets.
    std::array<QLatin1StringView, 2> extensions;
};

// The table's order is the order of the dialog entries and the order targetFor searches the
// extensions in.
constexpr std::array<FormatInfo, 5> Formats { {
    { LinkExport::Format::PlainText, "Plain text (*.txt)"_L1, { ".txt"_L1, {} } },
    { LinkExport::Format::Csv, "CSV (*.csv)"_L1, { ".csv"_L1, {} } },
    { LinkExport::Format::Json, "JSON (*.json)"_L1, { ".json"_L1, {} } },
    { LinkExport::Format::Markdown, "Markdown list (*.md *.markdown)"_L1,
        { ".md"_L1, ".markdown"_L1 } },
    { LinkExport::Format::Html, "HTML list (*.html *.htm)"_L1, { ".html"_L1, ".htm"_L1 } },
} };

const FormatInfo &infoOf(LinkExport::Format format)
{
    for (const FormatInfo &info : Formats) {
        if (info.format == format)
            return info;
    }
    // Reached only for a value not listed in the table, which then gets the plain-text row.
    return Formats.front();
}

// Line breaks become spaces, for formats that write one link a line.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

bool isWebAddress(const QString &url)
{
    return url.startsWith(u"http://"_s, Qt::CaseInsensitive)
        || url.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

// --- CSV ---------------------------------------------------------------------------------------

void appendCsvField(QString &out, const QString &field)
{
    // A field is quoted only when it needs to be: a title of say "hi" (quotes included) becomes
    // "say ""hi""" with every inner quote doubled, while a plain title is written unchanged.
    const bool quoted = field.contains(u',') || field.contains(u'"') || field.contains(u'\r')
        || field.contains(u'\n');
    if (!quoted) {
        out += field;
        return;
    }
    out += u'"';
    for (const QChar c : field) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

QByteArray csvOf(const QList<LinkExport::Link> &links)
{
    // The header row is written even when there are no links.
    QString out = u"url,title,page\r\n"_s;
    for (const LinkExport::Link &link : links) {
        appendCsvField(out, link.url);
        out += u',';
        appendCsvField(out, link.title);
        out += u',';
        appendCsvField(out, link.page);
        out += u"\r\n"_s;
    }
    return out.toUtf8();
}

// --- Markdown ----------------------------------------------------------------------------------

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    // These are the four ASCII punctuation blocks 0x21–0x2F, 0x3A–0x40, 0x5B–0x60 and 0x7B–0x7E,
    // so letters, digits and the space are never escaped.
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`')
        || (u >= u'{' && u <= u'~');
}

// Every ASCII punctuation character escaped: the text then starts no heading, list, quote or
// code block, and makes no emphasis, link or character reference.
QString markdownText(const QString &text)
{
    QString out;
    // The extra quarter is only a guess at the room the backslashes need; the string still grows
    // past it when needed.
    out.reserve(text.size() + text.size() / 4);
    // Line breaks are turned into spaces first, so a title can't end its list item: "a*b" is
    // written as "a\*b".
    for (const QChar c : oneLine(text)) {
        if (isAsciiPunctuation(c))
            out += u'\\';
        out += c;
    }
    return out;
}

// A link destination in angle brackets, which may hold spaces and parentheses; only the brackets
// and the backslash need escaping there.
QString markdownDestination(const QString &url)
{
    QString out;
    out.reserve(url.size() + 2);
    out += u'<';
    for (const QChar c : oneLine(url)) {
        if (c == u'<' || c == u'>' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'>';
    return out;
}

QByteArray markdownOf(const QList<LinkExport::Link> &links)
{
    QString out;
    for (const LinkExport::Link &link : links) {
        // A title that is empty or only whitespace gives way to the address as the item's text.
        const QString &text = link.title.trimmed().isEmpty() ? link.url : link.title;
        out += u"- "_s;
        if (isWebAddress(link.url)) {
            out += u'[' + markdownText(text) + u"]("_s + markdownDestination(link.url) + u')';
        } else {
            out += markdownText(text);
        }
        out += u'\n';
    }
    return out.toUtf8();
}

// --- HTML --------------------------------------------------------------------------------------

QByteArray htmlOf(const QList<LinkExport::Link> &links)
{
    // The declared charset matches the UTF-8 encoding that toUtf8 produces below.
    QString out = u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                  "<title>Links</title>\n</head>\n<body>\n<ul>\n"_s;
    for (const LinkExport::Link &link : links) {
        const QString &text = link.title.trimmed().isEmpty() ? link.url : link.title;
        out += u"<li>"_s;
        if (isWebAddress(link.url)) {
            // toHtmlEscaped also escapes the double quote, so an address can't end the href
            // attribute early.
            out += u"<a href=\""_s + oneLine(link.url).toHtmlEscaped() + u"\">"_s
                + oneLine(text).toHtmlEscaped() + u"</a>"_s;
        } else {
            out += oneLine(text).toHtmlEscaped();
        }
        out += u"</li>\n"_s;
    }
    out += u"</ul>\n</body>\n</html>\n"_s;
    return out.toUtf8();
}

// --- JSON and plain text -----------------------------------------------------------------------

QByteArray jsonOf(const QList<LinkExport::Link> &links)
{
    QJsonArray array;
    for (const LinkExport::Link &link : links) {
        // The texts go in unchanged, line breaks included; QJsonDocument does the escaping that
        // JSON strings need.
        array.append(QJsonObject {
            { u"url"_s, link.url }, { u"title"_s, link.title }, { u"page"_s, link.page } });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray plainTextOf(const QList<LinkExport::Link> &links)
{
    QString out;
    for (const LinkExport::Link &link : links) {
        // Only the address is written; the title and the page are left out of plain text.
        out += oneLine(link.url);
        out += u'\n';
    }
    return out.toUtf8();
}

} // namespace

QString LinkExport::dialogFilter()
{
    QStringList filters;
    for (const FormatInfo &info : Formats)
        filters.append(info.filter);
    // ";;" is the separator that Qt's file dialogs expect between filter entries.
    return filters.join(u";;"_s);
}

QString LinkExport::filterOf(Format format)
{
    return infoOf(format).filter;
}

LinkExport::Target LinkExport::targetFor(const QString &fileName, const QString &selectedFilter)
{
    // The suffix is what follows the last dot: "a.tar.md" gives "md", and a name with no dot gives
    // an empty suffix.
    const QString suffix = QFileInfo(fileName).suffix();
    for (const FormatInfo &info : Formats) {
        for (QLatin1StringView extension : info.extensions) {
            // sliced(1) drops the stored dot, and an empty slot is skipped, so "links.HTM" matches
            // ".htm" and is saved as HTML under the same name.
            if (!suffix.isEmpty() && !extension.isEmpty()
                && extension.sliced(1).compare(suffix, Qt::CaseInsensitive) == 0)
                return { fileName, info.format };
        }
    }
    // Otherwise the filter must match an entry exactly; with no match, the last assignment leaves
    // plain text in place.
    Format chosen = Format::PlainText;
    for (const FormatInfo &info : Formats) {
        if (info.filter == selectedFilter)
            chosen = info.format;
    }
    // The format's first extension is added even when the name already has another one:
    // "notes.doc" with the CSV filter becomes "notes.doc.csv".
    return { fileName + infoOf(chosen).extensions.front(), chosen };
}

QByteArray LinkExport::format(Format format, const QList<Link> &links)
{
    switch (format) {
    case Format::PlainText:
        return plainTextOf(links);
    case Format::Csv:
        return csvOf(links);
    case Format::Json:
        return jsonOf(links);
    case Format::Markdown:
        return markdownOf(links);
    case Format::Html:
        return htmlOf(links);
    }
    // Reached only for a value outside the enum's named cases.
    return plainTextOf(links);
}

LinkExport::SaveResult LinkExport::save(
    const QString &path, Format format, const QList<Link> &links)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    const QByteArray bytes = LinkExport::format(format, links);
    // The links go to a temporary file beside the target, which replaces the target only once
    // it is whole: a failed save leaves an existing file as it was.
    QSaveFile file(path);
    // Failing to open the file leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly))
        return { false, u"%1 cannot be written: %2"_s.arg(shownPath, file.errorString()) };
    // The reason is read before cancelWriting, and cancelWriting keeps the later destruction of
    // the QSaveFile from replacing the target.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return { false, u"Writing %1 failed: %2"_s.arg(shownPath, reason) };
    }
    // commit is the step that replaces the target, so an error here also leaves the old file in
    // place.
    if (!file.commit())
        return { false, u"Writing %1 failed: %2"_s.arg(shownPath, file.errorString()) };
    return { true, QString() };
}
