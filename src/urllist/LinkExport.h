#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Save Links As of the View Links window: the harvested links written to a file as plain text,
// CSV, JSON, a Markdown list or an HTML list. The format follows the file type the user chose.
//
// Every format is UTF-8 without a byte order mark. The texts come from web pages, so each format
// quotes or escapes them by its own rules: a title can hold commas, quotes, line breaks, markup.
// The file is written safely: a failed save leaves an existing file as it was.
class LinkExport
{
public:
    enum class Format { PlainText, Csv, Json, Markdown, Html };

    // One row of the harvest as it is saved. Empty texts where the harvest has none.
    struct Link {
        QString url;
        QString title;
        QString page; // the address of the page the link came from
    };

    struct [[nodiscard]] SaveResult {
        bool ok = false;
        QString error; // names the file and the reason when !ok
    };

    // The file and the format that a choice in the save dialog stands for.
    struct Target {
        QString path;
        Format format = Format::PlainText;
    };

    // The save dialog's filter: one entry per format, plain text first (its default).
    static QString dialogFilter();
    // The dialog's filter entry of one format.
    static QString filterOf(Format format);
    // A name whose extension is one of the formats' (in any case) is saved in that format; any
    // other name is saved in the format of the chosen filter, with that format's extension added,
    // as Save List adds ".txt". An unknown filter counts as plain text.
    static Target targetFor(const QString &fileName, const QString &selectedFilter);

    // The file's bytes.
    // - Plain text: each address on a line of its own, lines ended by LF.
    // - CSV (RFC 4180): a header row "url,title,page", then one row per link; a field with a
    //   comma, a quote or a line break is quoted with its quotes doubled; rows end with CR LF.
    // - JSON: an array of objects with the texts "url", "title" and "page".
    // - Markdown: a list with one item per link, the title (else the address) as the link text;
    //   an address that is not a web address (http, https) stays text, never a link.
    // - HTML: a whole page with the same list, every text escaped.
    // A line break inside an address or a title becomes a space where the format has lines
    // (plain text, Markdown and HTML lists).
    static QByteArray format(Format format, const QList<Link> &links);

    // Writes the links to the file at `path` in the format, replacing the file if it exists.
    static SaveResult save(const QString &path, Format format, const QList<Link> &links);
};
