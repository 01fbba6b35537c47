// Save Links As on its own: each format written and read back by a reader of that format (an
// RFC 4180 reader, QJsonDocument, a CommonMark reading of the list's escapes, Qt's HTML reader),
// the format that a file name and a dialog filter choose, and saves that fail.

#include "LinkExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <unistd.h>

using namespace Qt::StringLiterals;

using Links = QList<LinkExport::Link>;
// Lets the Format enum travel through QTest data columns, so addColumn and QFETCH can carry it in
// the data-driven tests below.
Q_DECLARE_METATYPE(LinkExport::Format)

namespace
{

// Titles as pages give them: separators of every format, quotes, line breaks, markup.
const Links &trickyLinks()
{
    // Built once, on the first call. The tests compare output with these links by index, so their
    // order matters. The list covers an empty title, an empty page, a non-ASCII address and a
    // javascript: address that is not a web address.
    static const Links links {
        { u"http://plain.example/"_s, QString(), u"http://page.example/results"_s },
        { u"https://q.example/search?q=a,b&c=\"d\""_s, u"Commas, \"quotes\", and ;"_s,
            u"http://page.example/results"_s },
        { u"http://lines.example/"_s, u"First line\r\nsecond line\nthird"_s,
            u"http://page.example/results"_s },
        { u"http://markup.example/<x>"_s, u"<b>bold</b> & *stars* [brackets](paren) `code` #"_s,
            u"http://page.example/a,b"_s },
        { u"http://non-ascii.example/über"_s, u"Grüße — ΣΊΣΥΦΟΣ 日本"_s, QString() },
        { u"javascript:alert(1)"_s, u"not a web address"_s, QString() },
    };
    // Every test gets the same static list, so writing the expected values and checking the output
    // read the same links.
    return links;
}

// RFC 4180: fields separated by commas, records by CR LF; a quoted field may hold commas, CR, LF
// and doubled quotes. Fails the test on anything else.
QList<QStringList> parseCsv(const QString &text)
{
    // Complete records, each a list of field texts. The header row is included, because this
    // parser does not know about headers.
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // True once the current field has a character or a closed quoted section. A quote opens a
    // quoted field only while this is false. For example, ,"a", is quoted, but a"b is rejected.
    bool fieldStarted = false;
    while (i < n) {
        const QChar c = text.at(i);
        // A quoted field runs until a lone quote. Inside it, commas, CR and LF are plain text. For
        // example, "a""b" gives the field a"b.
        if (!fieldStarted && c == u'"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    qWarning("unterminated quoted field");
                    // The warning alone fails the test through failOnWarning in init. The empty
                    // result then makes the size comparison fail as well.
                    return {};
                }
                if (text.at(i) == u'"') {
                    // A doubled quote stands for one quote and does not close the field.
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
            fieldStarted = true;
            // After a closing quote, only a comma, CR, or the end of the text may follow. At the
            // end of the text, the check after the loop still rejects the record, because it has
            // no CR LF.
            if (i < n && text.at(i) != u',' && text.at(i) != u'\r') {
                qWarning("text after a quoted field");
                return {};
            }
            continue;
        }
        // A comma ends the field. The next field starts empty and unquoted, so a,,b gives an empty
        // middle field.
        if (c == u',') {
            record.append(field);
            field.clear();
            fieldStarted = false;
            ++i;
        } else if (c == u'\r') {
            // The record must end with CR LF. A CR followed by anything else, or a CR as the last
            // character, is rejected.
            if (i + 1 >= n || text.at(i + 1) != u'\n') {
                qWarning("a CR without LF");
                return {};
            }
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            fieldStarted = false;
            i += 2;
        } else if (c == u'\n' || c == u'"') {
            qWarning("a line break or quote in an unquoted field");
            return {};
        } else {
            field += c;
            fieldStarted = true;
            ++i;
        }
    }
    // Every record, the last one included, must end with CR LF. Empty text gives no records at
    // all.
    if (fieldStarted || !record.isEmpty()) {
        qWarning("the last record has no CR LF");
        return {};
    }
    return records;
}

// Each CR and each LF becomes one space, so the length stays the same. For example, "First
// line\r\nsecond line\nthird" becomes "First line  second line third". These are the titles as the
// formats show them on a single line.
QString oneLine(QString text)
{
    return text.replace(u"\r\n"_s, u"  "_s).replace(u'\r', u' ').replace(u'\n', u' ');
}

bool isWebAddress(const QString &url)
{
    // Matches both http and https. The javascript: address does not match, and the tests expect it
    // to get no link.
    return url.startsWith(u"http"_s);
}

// ASCII punctuation as CommonMark counts it (symbols such as < | ~ included).
bool isAsciiPunctuation(QChar c)
{
    // Symbol categories are included because characters such as < > | ~ ` ^ $ + = are Unicode
    // symbols, not punctuation, yet CommonMark lets them be escaped.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// CommonMark's backslash escapes: a backslash before ASCII punctuation stands for that character.
// Any punctuation left unescaped in a text (of `escapable`, else any) could start markup.
QString unescapeMarkdown(QStringView text, bool *allEscaped = nullptr, QStringView escapable = {})
{
    // A backslash followed by ASCII punctuation becomes that character. A backslash before
    // anything else stays as it is. allEscaped turns false at the first unescaped character that
    // counts. For example, \*a* gives *a*, and allEscaped is false because of the second *.
    QString out;
    if (allEscaped)
        *allEscaped = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1))) {
            out += text.at(++i);
            continue;
        }
        // A lone trailing backslash is itself ASCII punctuation. It therefore clears allEscaped
        // whenever the backslash counts.
        if (allEscaped && isAsciiPunctuation(c) && (escapable.isEmpty() || escapable.contains(c)))
            *allEscaped = false;
        out += c;
    }
    return out;
}

} // namespace

class TestLinkExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void plainText();
    void csvReadsBack();
    void jsonReadsBack();
    void markdownReadsBack();
    void htmlReadsBack();
    void emptyList_data();
    void emptyList();

    void targetFor_data();
    void targetFor();

    void saveWritesUtf8File_data();
    void saveWritesUtf8File();
    void saveReplacesFile();
    void failedSave_data();
    void failedSave();
};

void TestLinkExport::init()
{
    // Any warning fails the test, including the ones parseCsv raises for malformed output.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

void TestLinkExport::plainText()
{
    // Plain text writes one address per line and no titles or pages. The javascript: address is
    // kept too.
    const QByteArray bytes = LinkExport::format(LinkExport::Format::PlainText, trickyLinks());
    QStringList expected;
    for (const LinkExport::Link &link : trickyLinks())
        expected.append(link.url);
    QVERIFY(bytes.endsWith('\n'));
    // The first pieces of the split must be the addresses in order. The count below then rules out
    // extra lines.
    QCOMPARE(QString::fromUtf8(bytes).split(u'\n').mid(0, expected.size()), expected);
    // Exactly one LF per link, so no line break from a title reached the file.
    QCOMPARE(bytes.count('\n'), expected.size());
    // A line break inside an address cannot start a new line of its own.
    QCOMPARE(LinkExport::format(LinkExport::Format::PlainText, { { u"http://a\r\nb"_s, {}, {} } }),
        QByteArray("http://a  b\n"));
}

void TestLinkExport::csvReadsBack()
{
    // A header record comes first, then one record per link in the same order.
    const QByteArray bytes = LinkExport::format(LinkExport::Format::Csv, trickyLinks());
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes));
    // The extra record is the url,title,page header.
    QCOMPARE(records.size(), trickyLinks().size() + 1);
    QCOMPARE(records.first(), QStringList({ u"url"_s, u"title"_s, u"page"_s }));
    for (qsizetype i = 0; i < trickyLinks().size(); ++i) {
        const LinkExport::Link &link = trickyLinks().at(i);
        QCOMPARE(records.at(i + 1), QStringList({ link.url, link.title, link.page }));
    }
    // Quoted only where it must be.
    QVERIFY(bytes.contains("\r\nhttp://plain.example/,,http://page.example/results\r\n"));
    // The title holds commas and quotes, so it is wrapped in quotes and each inner quote is
    // doubled.
    QVERIFY(bytes.contains("\"Commas, \"\"quotes\"\", and ;\""));
}

void TestLinkExport::jsonReadsBack()
{
    // Expected to be a JSON array with one object per link, in order.
    const QByteArray bytes = LinkExport::format(LinkExport::Format::Json, trickyLinks());
    QJsonParseError error;
    // The parse error shows whether the bytes are valid JSON at all, before the structure is
    // checked.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isArray());
    const QJsonArray array = document.array();
    QCOMPARE(array.size(), trickyLinks().size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const LinkExport::Link &link = trickyLinks().at(i);
        const QJsonObject object = array.at(i).toObject();
        // QJsonObject keeps its keys sorted, so this checks that there are exactly these three
        // keys, whatever order the file wrote them in.
        QCOMPARE(object.keys(), QStringList({ u"page"_s, u"title"_s, u"url"_s }));
        // The keys check above ensures that an empty string here comes from a written empty value,
        // not from a missing key.
        QCOMPARE(object.value(u"url"_s).toString(), link.url);
        QCOMPARE(object.value(u"title"_s).toString(), link.title);
        QCOMPARE(object.value(u"page"_s).toString(), link.page);
    }
}

void TestLinkExport::markdownReadsBack()
{
    const QString text
        = QString::fromUtf8(LinkExport::format(LinkExport::Format::Markdown, trickyLinks()));
    // The output ends with one LF. After it is chopped, the split gives one line per link, so
    // every title's line breaks must already be folded.
    QVERIFY(text.endsWith(u'\n'));
    const QStringList lines = text.chopped(1).split(u'\n');
    QCOMPARE(lines.size(), trickyLinks().size());
    // One list item a line: "- [text](<address>)" for a web address, "- text" for anything else.
    static const QRegularExpression linkItem(
        uR"(^- \[((?:[^\\\[\]]|\\.)*)\]\(<((?:[^\\<>]|\\.)*)>\)$)"_s);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LinkExport::Link &link = trickyLinks().at(i);
        const QString &line = lines.at(i);
        // What a reader sees: the title, or the address when there is no title, folded to one
        // line.
        const QString shownText = oneLine(link.title.isEmpty() ? link.url : link.title);
        bool allEscaped = false;
        if (isWebAddress(link.url)) {
            const QRegularExpressionMatch match = linkItem.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            // Nothing in the link text makes emphasis, code, a link or a character reference.
            QCOMPARE(unescapeMarkdown(match.captured(1), &allEscaped, u"*_`[]<>&!~|\\"), shownText);
            QVERIFY2(allEscaped, qPrintable(line));
            // The address is compared after folding too, so a line break in it cannot split the
            // item. The < > in the markup address must come out escaped.
            QCOMPARE(unescapeMarkdown(match.captured(2)), oneLine(link.url));
        } else {
            QVERIFY(line.startsWith(u"- "_s));
            // Text only, every punctuation mark escaped: a javascript: address makes no link.
            QCOMPARE(unescapeMarkdown(QStringView(line).sliced(2), &allEscaped), shownText);
            QVERIFY2(allEscaped, qPrintable(line));
        }
    }
}

void TestLinkExport::htmlReadsBack()
{
    const QString html
        = QString::fromUtf8(LinkExport::format(LinkExport::Format::Html, trickyLinks()));
    // The page is a full HTML document that declares UTF-8, so a browser reads the non-ASCII
    // titles correctly.
    QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
    QVERIFY(html.contains(u"<meta charset=\"utf-8\">"_s));
    // The page's markup shows as text: no tag of the titles reaches the file.
    QVERIFY(!html.contains(u"<b>"_s));
    QVERIFY(!html.contains(u"<x>"_s));

    QTextDocument document;
    // QTextDocument's HTML reader turns each list item into a block that belongs to a text list.
    document.setHtml(html);
    QStringList texts;
    QStringList hrefs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blocks outside the list, such as a heading or a paragraph, are not link items.
        if (!block.textList())
            continue;
        texts.append(block.text());
        QString href;
        // The href of the last anchor fragment in the item is kept. An item with no anchor records
        // an empty href.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor())
                href = fragment.fragment().charFormat().anchorHref();
        }
        hrefs.append(href);
    }
    // One list item per link, so no title's line break or markup produced an extra item.
    QCOMPARE(texts.size(), trickyLinks().size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const LinkExport::Link &link = trickyLinks().at(i);
        const QString shownText = oneLine(link.title.isEmpty() ? link.url : link.title);
        // The reader folds runs of white space, as a browser does.
        QCOMPARE(texts.at(i).simplified(), shownText.simplified());
        // Only web addresses become links, so the javascript: entry must give no anchor at all.
        QCOMPARE(hrefs.at(i), isWebAddress(link.url) ? link.url : QString());
    }
}

void TestLinkExport::emptyList_data()
{
    // Each row gives the exact bytes expected when formatting an empty list in that format.
    QTest::addColumn<LinkExport::Format>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain text") << LinkExport::Format::PlainText << QByteArray();
    // Even with no links, the CSV keeps its header record, ended by CR LF.
    QTest::newRow("csv: the header alone")
        << LinkExport::Format::Csv << QByteArray("url,title,page\r\n");
    QTest::newRow("json: an empty array") << LinkExport::Format::Json << QByteArray("[\n]\n");
    QTest::newRow("markdown") << LinkExport::Format::Markdown << QByteArray();
}

void TestLinkExport::emptyList()
{
    QFETCH(LinkExport::Format, format);
    QFETCH(QByteArray, expected);
    // The braces pass an empty list of links.
    QCOMPARE(LinkExport::format(format, {}), expected);
}

void TestLinkExport::targetFor_data()
{
    // name is the path typed in the dialog, filter the filter chosen there. path and format are
    // the target that targetFor should return.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("path");
    QTest::addColumn<LinkExport::Format>("format");

    using F = LinkExport::Format;
    // The filter strings come from filterOf itself, so the rows do not depend on their wording.
    const QString text = LinkExport::filterOf(F::PlainText);
    const QString csv = LinkExport::filterOf(F::Csv);
    const QString json = LinkExport::filterOf(F::Json);
    const QString markdown = LinkExport::filterOf(F::Markdown);
    const QString html = LinkExport::filterOf(F::Html);
    // With no extension, the chosen filter decides the format and its extension is appended.
    QTest::newRow("no extension: the filter's format and extension")
        << u"/d/links"_s << csv << u"/d/links.csv"_s << F::Csv;
    QTest::newRow("no extension, json") << u"/d/links"_s << json << u"/d/links.json"_s << F::Json;
    QTest::newRow("no extension, markdown")
        << u"/d/links"_s << markdown << u"/d/links.md"_s << F::Markdown;
    QTest::newRow("no extension, html") << u"/d/links"_s << html << u"/d/links.html"_s << F::Html;
    // A known extension decides the format whatever filter was chosen, and the path is left as
    // typed.
    QTest::newRow("the extension wins over the filter")
        << u"/d/links.json"_s << text << u"/d/links.json"_s << F::Json;
    // Extensions are matched regardless of case, and the capitals stay in the path.
    QTest::newRow("an extension in capitals")
        << u"/d/LINKS.CSV"_s << text << u"/d/LINKS.CSV"_s << F::Csv;
    QTest::newRow("the second extension of a format")
        << u"/d/links.htm"_s << csv << u"/d/links.htm"_s << F::Html;
    QTest::newRow("markdown's long extension")
        << u"/d/l.markdown"_s << text << u"/d/l.markdown"_s << F::Markdown;
    // An extension that belongs to no format counts as part of the name, so the filter's extension
    // is added after it. For example, links.v2 becomes links.v2.csv.
    QTest::newRow("an extension of no format: the filter's added")
        << u"/d/links.v2"_s << csv << u"/d/links.v2.csv"_s << F::Csv;
    // Only the file name's own suffix counts. /d.csv/links has no extension, so the plain text
    // filter adds .txt.
    QTest::newRow("a dot in the folder only")
        << u"/d.csv/links"_s << text << u"/d.csv/links.txt"_s << F::PlainText;
    // A filter that filterOf never returns falls back to plain text and .txt.
    QTest::newRow("an unknown filter is plain text")
        << u"/d/links"_s << u"All files (*)"_s << u"/d/links.txt"_s << F::PlainText;
}

void TestLinkExport::targetFor()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, path);
    QFETCH(LinkExport::Format, format);
    const LinkExport::Target target = LinkExport::targetFor(name, filter);
    QCOMPARE(target.path, path);
    QCOMPARE(target.format, format);
}

void TestLinkExport::saveWritesUtf8File_data()
{
    QTest::addColumn<LinkExport::Format>("format");
    QTest::newRow("plain text") << LinkExport::Format::PlainText;
    QTest::newRow("csv") << LinkExport::Format::Csv;
    QTest::newRow("json") << LinkExport::Format::Json;
    QTest::newRow("markdown") << LinkExport::Format::Markdown;
    QTest::newRow("html") << LinkExport::Format::Html;
}

void TestLinkExport::saveWritesUtf8File()
{
    QFETCH(LinkExport::Format, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name without an extension shows that save writes exactly the given path in the given
    // format.
    const QString path = dir.filePath(u"links"_s);
    const LinkExport::SaveResult saved = LinkExport::save(path, format, trickyLinks());
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // save writes the same bytes that format returns for that format.
    QCOMPARE(bytes, LinkExport::format(format, trickyLinks()));
    // UTF-8 without a byte order mark, non-ASCII letters included.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\xC3\xBC")); // ü
    // Nothing is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"links"_s });
}

void TestLinkExport::saveReplacesFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"links.txt"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is much longer than the new content, so any leftover tail would show in the
    // comparison below.
    old.write(QByteArray(10000, 'x'));
    old.close();
    const Links one { { u"http://one.example/"_s, {}, {} } };
    QVERIFY(LinkExport::save(path, LinkExport::Format::PlainText, one).ok);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Exactly the new bytes: the file is replaced or truncated, not overwritten in place.
    QCOMPARE(file.readAll(), QByteArray("http://one.example/\n"));
}

void TestLinkExport::failedSave_data()
{
    // readOnlyFolder marks the row that needs permission bits to fail, which is why it is skipped
    // for root below.
    QTest::addColumn<QString>("where"); // below the temporary folder
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("a folder that does not exist") << u"missing/links.csv"_s << false;
    // file is a regular file made below, so a path through it cannot be created.
    QTest::newRow("a file where the folder should be") << u"file/links.csv"_s << false;
    QTest::newRow("a folder without write permission") << u"locked/links.csv"_s << true;
    // The target itself is an existing folder, which the save must fail on and leave in place.
    QTest::newRow("a folder of that name") << u"folder"_s << false;
}

void TestLinkExport::failedSave()
{
    QFETCH(QString, where);
    QFETCH(bool, readOnlyFolder);
    // geteuid of 0 means root, whose writes ignore the folder's missing write permission.
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("the administrator writes into a folder without write permission");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every row gets the same setup: a regular file named file, a folder named folder, and a
    // folder named locked that only its owner can read and enter.
    QFile file(dir.filePath(u"file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
    const QString locked = dir.filePath(u"locked"_s);
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    const QString path = dir.filePath(where);
    const LinkExport::SaveResult saved
        = LinkExport::save(path, LinkExport::Format::Csv, trickyLinks());
    // Write permission is restored before any check can return early. Otherwise QTemporaryDir
    // could not delete locked and the files in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved.ok);
    // The message names the file and says why.
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(path)), qPrintable(saved.error));
    // The text after the last ": " must not be blank. When there is no ": ", the whole message is
    // checked instead.
    QVERIFY2(!saved.error.section(u": "_s, -1).trimmed().isEmpty(), qPrintable(saved.error));
    // The failed save must not have removed or replaced the folder.
    QVERIFY(QFileInfo(dir.filePath(u"folder"_s)).isDir());
    // Nothing, hidden temporaries included, was left in the folder the save could not write to.
    QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Generates main(), which runs each private slot in declaration order and calls init before each
// one.
QTEST_MAIN(TestLinkExport)
#include "tst_linkexport.moc"
