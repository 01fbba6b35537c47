// The help file as built, and the help viewer over it: every topic number that a control carries
// opens its own page, the contents, the index and the search work, links between pages lead
// somewhere, and a missing or broken help file is reported, not shown.

#include "HelpViewer.h"
#include "Twips.h"

#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFrame>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Path from the build; initTestCase checks that the file exists and carries the name HelpViewer
// looks for.
const QString HelpFile = QStringLiteral(TAVRIN_HELP_FILE);

// Indexing, searching and building the contents run on threads of their own.
constexpr int SlowTimeoutMs = 30000;

// Only the last path segment: the namespace, folders and fragment drop out, so a URL ending in
// tavrinhelp/index.htm#top gives "index.htm".
QString pageOf(const QUrl &url)
{
    return url.fileName();
}

// Clicks the link with that text in a text browser, where the user would click it.
bool clickLink(QTextBrowser *browser, const QString &text)
{
    // Takes the first anchor fragment whose trimmed text matches; a link whose text is split over
    // several fragments is not found as one. Returns false when nothing matches, and otherwise
    // leaves the navigation to the browser's own handling of the click.
    QTextDocument *document = browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.text().trimmed() != text)
                continue;
            QTextCursor cursor(document);
            // The middle of the fragment keeps the click off the link's edges: a fragment at
            // position 100 with length 10 puts the cursor at 105.
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            // The point comes from the cursor rectangle after scrolling, so it is in viewport
            // coordinates and on screen.
            QTest::mouseClick(
                browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(cursor).center());
            return true;
        }
    }
    return false;
}

// Every link of a page: its text and its target as written.
QList<std::pair<QString, QString>> linksOf(const QTextDocument &document)
{
    QList<std::pair<QString, QString>> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Fragments with an anchor name but no href are places, not links, and are left to
            // anchorsOf; a link spread over several fragments gives one pair for each.
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links.append({ it.fragment().text(), format.anchorHref() });
        }
    }
    return links;
}

// The places inside a page that a link can name after '#'.
QStringList anchorsOf(const QTextDocument &document)
{
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            anchors += it.fragment().charFormat().anchorNames();
    }
    return anchors;
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // Empty when the widget has no accessibility interface, which everyControlHasAnAccessibleName
    // counts as a missing name.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

class TestHelpViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void topicNumbersOpenTheirPages_data();
    void topicNumbersOpenTheirPages();
    void unknownTopicsAreRefused();
    void contentsPageAndTree();
    void indexFindsKeyWords();
    void searchFindsTheOneTopicWithAWord_data();
    void searchFindsTheOneTopicWithAWord();
    void viewerWindowFollowsLinksAndGoesBack();
    void everyLinkLeadsToAPageAndPlaceThatExist();
    void everyPageTakesTheStyleSheet();
    void everyControlHasAnAccessibleName();
    void unusableHelpFileIsReported_data();
    void unusableHelpFileIsReported();
    void nothingIsWrittenBesideTheHelpFile();
    void updatedHelpFileIsReadAgain();
    void pagesFollowThePalette();
    void styleSheetForThePalette_data();
    void styleSheetForThePalette();

    void helpTopicOfFocus_data();
    void helpTopicOfFocus();

private:
    void open(const QString &helpFile = HelpFile);
    // Looks up by object name anywhere below the viewer; qFatal ends the whole run, not just the
    // test, when the name is missing.
    template <typename T> T *child(const char *name) const
    {
        T *found = m_viewer->findChild<T *>(QLatin1StringView(name));
        if (!found)
            qFatal("the help viewer has no %s", name);
        return found;
    }
    QTextBrowser *topicPane() const { return child<QTextBrowser>("topic"); }
    // The first help engine among the viewer's children; the tests use it without a null check.
    QHelpEngine *engine() const { return m_viewer->findChild<QHelpEngine *>(); }
    // The pages that the viewer's search engine finds for the words.
    QStringList hitsFor(const QString &words);

    // Made by open, destroyed in cleanup or when a test opens another.
    std::unique_ptr<HelpViewer> m_viewer;
};

void TestHelpViewer::initTestCase()
{
    // The viewer keeps its collection and search index in the cache folder: in the tests, a
    // folder of their own, emptied here so that the first viewer registers the help file.
    QStandardPaths::setTestModeEnabled(true);
    // Test mode is switched on before the cache location is asked for, so the folder removed
    // belongs to the tests.
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/help"_s)
        .removeRecursively();
    QVERIFY2(QFileInfo::exists(HelpFile), qPrintable(HelpFile));
    // The build puts the help file where the program looks for it.
    QCOMPARE(QFileInfo(HelpFile).fileName(), QString(HelpViewer::FileName));
}

void TestHelpViewer::init()
{
    // The headless platform says what it cannot do with windows; anything else fails the test.
    QTest::failOnWarning(QRegularExpression(
        u"^(?!This plugin does not support).*"_s, QRegularExpression::DotMatchesEverythingOption));
}

void TestHelpViewer::cleanup()
{
    // The previous viewer is gone before the next test calls open.
    m_viewer.reset();
}

void TestHelpViewer::open(const QString &helpFile)
{
    // Replaces any earlier viewer, which the unique_ptr destroys.
    m_viewer = std::make_unique<HelpViewer>(helpFile);
}

void TestHelpViewer::topicNumbersOpenTheirPages_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("title");
    // The words of the controls that carry the number, which the page has to explain.
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("25 engine options")
        << 25 << u"Browse Search Engine"_s
        << QStringList { u"Yahoo!"_s, u"Google"_s, u"Excite"_s, u"DMOZ"_s, u"Altavista"_s };
    QTest::newRow("30 main list") << 30 << u"Main List Of URLs"_s
                                  << QStringList { u"Open List"_s, u".txt"_s };
    QTest::newRow("35 saving") << 35 << u"Save List"_s
                               << QStringList { u"Save List As..."_s, u".bk_"_s };
    QTest::newRow("40 finding") << 40 << u"Search List and Find Link"_s
                                << QStringList { u"Find What?"_s, u"Find First"_s, u"Find Next"_s,
                                       u"Close"_s };
    QTest::newRow("45 View Links")
        << 45 << u"View Links"_s
        << QStringList { u"Append All Links to the Main List"_s, u"Append Only Selected Links"_s,
               u"Remove Link(s)"_s, u"Add Link"_s, u"Find Link"_s, u"Close"_s };
    QTest::newRow("85 address box and Go")
        << 85 << u"The address box and Go"_s << QStringList { u"Go"_s, u"Enter"_s };
    QTest::newRow("100 All Links") << 100 << u"All Links"_s << QStringList { u"http"_s };
    QTest::newRow("115 Harvest Main List")
        << 115 << u"Harvest Main List"_s
        << QStringList { u"Harvest Main List..."_s, u"Cancel"_s, u"Skip Duplicates"_s };
}

void TestHelpViewer::topicNumbersOpenTheirPages()
{
    QFETCH(int, topic);
    QFETCH(QString, title);
    QFETCH(QStringList, captions);

    open();
    // An empty problem means the file loaded with nothing to report.
    QCOMPARE(m_viewer->problem(), QString());
    QVERIFY(m_viewer->showTopic(topic));
    QVERIFY(m_viewer->isVisible());
    QCOMPARE(m_viewer->currentTopic().scheme(), u"qthelp"_s);
    QCOMPARE(topicPane()->documentTitle(), title);
    const QString text = topicPane()->toPlainText();
    QCOMPARE(text.section(u'\n', 1, 1).trimmed(), title); // the heading under the Contents link
    for (const QString &caption : captions)
        QVERIFY2(text.contains(caption), qPrintable(caption));
}

void TestHelpViewer::unknownTopicsAreRefused()
{
    open();
    // Zero, a negative number and numbers beside real topics are all refused, and none of them
    // shows the window or sets a page.
    for (int topic : { 0, -25, 26, 99, 101 })
        QVERIFY2(!m_viewer->showTopic(topic), qPrintable(QString::number(topic)));
    QVERIFY(!m_viewer->isVisible());
    QCOMPARE(m_viewer->currentTopic(), QUrl());

    // A refused number leaves the page that is shown.
    QVERIFY(m_viewer->showTopic(45));
    const QUrl shown = m_viewer->currentTopic();
    // 46, one past 45, is not a topic, and the page of 45 has to stay.
    QVERIFY(!m_viewer->showTopic(46));
    QCOMPARE(m_viewer->currentTopic(), shown);
}

void TestHelpViewer::contentsPageAndTree()
{
    open();
    auto *contents = child<QHelpContentWidget>("contents");

    m_viewer->showContents();
    QVERIFY(m_viewer->isVisible());
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"contents.htm"_s);
    QCOMPARE(topicPane()->documentTitle(), u"Web Tavrin Help"_s);
    QCOMPARE(child<QTabWidget>("tabs")->currentWidget(), contents);

    // The tree holds the contents page with every topic under it, and opens what is chosen.
    QTRY_VERIFY_WITH_TIMEOUT(contents->model()->rowCount() > 0, SlowTimeoutMs);
    const QModelIndex root = contents->model()->index(0, 0);
    QCOMPARE(root.data().toString(), u"Web Tavrin Help"_s);
    QTRY_COMPARE(contents->currentIndex(), root); // the page shown before the tree was built
    QVERIFY(contents->isExpanded(root));
    QStringList titles;
    for (int row = 0; row < contents->model()->rowCount(root); ++row)
        titles += contents->model()->index(row, 0, root).data().toString();
    QCOMPARE(titles,
        QStringList({ u"The main window"_s, u"Keys"_s, u"The address box and Go"_s,
            u"The browser"_s, u"Browse Search Engine"_s, u"All Links"_s, u"Search Results"_s,
            u"View Links"_s, u"The Harvest menu"_s, u"Harvest Main List"_s, u"Main List Of URLs"_s,
            u"Save List"_s, u"Recovery of the main list"_s, u"Search List and Find Link"_s,
            u"Writing a search results profile"_s, u"Instructions"_s }));

    contents->setFocus();
    // indexOf gives a qsizetype; the cast fits the int that index takes.
    contents->setCurrentIndex(
        contents->model()->index(int(titles.indexOf(u"All Links"_s)), 0, root));
    // Return on the chosen item has to open its page.
    QTest::keyClick(contents, Qt::Key_Return);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"alllinks.htm"_s);

    // A page opened some other way is marked in the tree.
    QVERIFY(m_viewer->showTopic(35));
    QCOMPARE(contents->currentIndex().data().toString(), u"Save List"_s);
}

void TestHelpViewer::indexFindsKeyWords()
{
    open();
    auto *index = child<QHelpIndexWidget>("index");
    auto *filter = child<QLineEdit>("indexFilter");

    m_viewer->showIndex();
    QVERIFY(m_viewer->isVisible());
    // The filter sits on the index tab's page, so its parent is the tab's widget.
    QCOMPARE(child<QTabWidget>("tabs")->currentWidget(), filter->parentWidget());
    QTRY_COMPARE(QApplication::focusWidget(), filter);
    // The topic pane is not left empty beside the index.
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"contents.htm"_s);

    QTRY_VERIFY_WITH_TIMEOUT(index->model()->rowCount() > 0, SlowTimeoutMs);
    // The index model derives from QStringListModel, so its key words are read as one list.
    const QStringList keywords = qobject_cast<QStringListModel *>(index->model())->stringList();
    for (const QString &keyword : { u"Append Only Selected Links"_s, u"Open List"_s,
             u"Save List As..."_s, u"Find Link"_s, u"Yahoo!"_s, u"All Links"_s })
        QVERIFY2(keywords.contains(keyword), qPrintable(keyword));

    // Typing narrows the index to the words that begin so; Enter opens the first.
    QTest::keyClicks(filter, u"append only"_s);
    QCOMPARE(index->currentIndex().data().toString(), u"Append Only Selected Links"_s);
    QTest::keyClick(filter, Qt::Key_Return);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"viewlinks.htm"_s);
    QCOMPARE(m_viewer->currentTopic().fragment(), u"append"_s);

    // The arrow keys move through the index without leaving the box.
    filter->clear();
    QTest::keyClicks(filter, u"Save Lis"_s);
    QCOMPARE(index->currentIndex().data().toString(), u"Save List"_s);
    // Down moves the index selection from "Save List" to the next key word while the focus stays
    // in the box.
    QTest::keyClick(filter, Qt::Key_Down);
    QCOMPARE(index->currentIndex().data().toString(), u"Save List As..."_s);
    QCOMPARE(QApplication::focusWidget(), filter);

    // Showing the index again selects what was typed, ready to be typed over.
    m_viewer->showIndex();
    QCOMPARE(filter->selectedText(), u"Save Lis"_s);
}

void TestHelpViewer::searchFindsTheOneTopicWithAWord_data()
{
    QTest::addColumn<QString>("word");
    // Every page that holds it; the one to open.
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    // Each row gives the word, every page that holds it in sorted order, the page to open and the
    // title of its entry among the results.
    QTest::newRow("wrap") << u"wrap"_s << QStringList { u"finding.htm"_s } << u"finding.htm"_s
                          << u"Search List and Find Link"_s;
    // Once a word of no page of the help.
    QTest::newRow("redirect") << u"redirect"_s
                              << QStringList { u"contents.htm"_s, u"harvestmenu.htm"_s,
                                     u"profiles.htm"_s, u"searchresults.htm"_s }
                              << u"harvestmenu.htm"_s << u"The Harvest menu"_s;
    QTest::newRow("DuckDuckGo") << u"DuckDuckGo"_s
                                << QStringList { u"harvestmenu.htm"_s, u"profiles.htm"_s }
                                << u"harvestmenu.htm"_s << u"The Harvest menu"_s;
}

void TestHelpViewer::searchFindsTheOneTopicWithAWord()
{
    QFETCH(QString, word);
    QFETCH(QStringList, pages);
    QFETCH(QString, page);
    QFETCH(QString, title);
    open();
    QHelpSearchEngine *search = engine()->searchEngine();
    // Both spies exist before showContents, so indexingFinished cannot come before anything is
    // listening.
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    m_viewer->showContents();
    QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, SlowTimeoutMs);

    // The word stands in those pages and nowhere else.
    auto *tabs = child<QTabWidget>("tabs");
    tabs->setCurrentWidget(child<QWidget>("searchTab"));
    auto *query = child<QHelpSearchQueryWidget>("searchQuery");
    auto *input = query->findChild<QLineEdit *>();
    QVERIFY(input);
    QTest::keyClicks(input, word);
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(searched.count(), 1, SlowTimeoutMs);
    // The first argument of searchingFinished is the number of hits, which has to equal the number
    // of expected pages.
    QCOMPARE(searched.constFirst().constFirst().toInt(), pages.size());
    QStringList found;
    // Exactly that many results are fetched, and sorting them makes their order irrelevant.
    for (const QHelpSearchResult &result : search->searchResults(0, int(pages.size())))
        found += pageOf(result.url());
    found.sort();
    QCOMPARE(found, pages);

    // Choosing the result opens its page.
    auto *resultList = child<QHelpSearchResultWidget>("searchResults")->findChild<QTextBrowser *>();
    QVERIFY(resultList);
    QVERIFY(clickLink(resultList, title));
    QTRY_COMPARE(pageOf(m_viewer->currentTopic()), page);
}

void TestHelpViewer::viewerWindowFollowsLinksAndGoesBack()
{
    open();
    m_viewer->showContents();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    auto *back = child<QToolButton>("back");
    auto *forward = child<QToolButton>("forward");
    QVERIFY(!back->isEnabled());
    // A fresh viewer has no history, so both buttons start disabled.
    QVERIFY(!forward->isEnabled());

    QVERIFY(clickLink(topicPane(), u"View Links"_s));
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"viewlinks.htm"_s);
    QCOMPARE(topicPane()->documentTitle(), u"View Links"_s);
    QVERIFY(back->isEnabled());

    // From topic to topic, and into a place within a page.
    QVERIFY(clickLink(topicPane(), u"Find Link"_s));
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"finding.htm"_s);
    // The Find Link link on that page points into the findlink place of finding.htm.
    QCOMPARE(m_viewer->currentTopic().fragment(), u"findlink"_s);

    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"viewlinks.htm"_s);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"contents.htm"_s);
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"viewlinks.htm"_s);

    // The contents page leads to the instructions, which the help holds too, and back.
    QTest::mouseClick(child<QToolButton>("home"), Qt::LeftButton);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"contents.htm"_s);
    QVERIFY(clickLink(topicPane(), u"instructions"_s));
    // The last two path segments show the instructions come from the tavrinhelp folder held inside
    // the help.
    QCOMPARE(m_viewer->currentTopic().path().section(u'/', -2), u"tavrinhelp/index.htm"_s);
    QCOMPARE(topicPane()->documentTitle(), u"Web Tavrin - Instructions"_s);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"contents.htm"_s);

    // The browser keys go back and forward wherever the focus is.
    QVERIFY(QTest::qWaitForWindowActive(m_viewer.get()));
    auto *filter = child<QLineEdit>("indexFilter");
    child<QTabWidget>("tabs")->setCurrentWidget(filter->parentWidget());
    filter->setFocus();
    // After going back from the instructions, Alt+Right goes forward to them again even though the
    // index filter has the focus, and Alt+Left returns.
    QTest::keyClick(filter, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(topicPane()->documentTitle(), u"Web Tavrin - Instructions"_s);
    QTest::keyClick(filter, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"contents.htm"_s);
}

void TestHelpViewer::everyLinkLeadsToAPageAndPlaceThatExist()
{
    open();
    QHelpEngine *help = engine();
    const QString helpNamespace = QHelpEngineCore::namespaceName(HelpFile);
    // Every file of the help's namespace, with no filter attribute; only those ending in .htm
    // count as pages.
    const QList<QUrl> files = help->files(helpNamespace, QString());
    QList<QUrl> pages;
    for (const QUrl &file : files) {
        if (file.path().endsWith(u".htm"_s))
            pages += file;
    }
    QVERIFY2(pages.size() >= 9, qPrintable(QString::number(pages.size())));

    const auto load = [help](const QUrl &page, QTextDocument &document) {
        const QByteArray html = help->fileData(page);
        document.setHtml(QString::fromUtf8(html));
        // Empty file data means the help holds no such page.
        return !html.isEmpty();
    };
    for (const QUrl &page : std::as_const(pages)) {
        QTextDocument document;
        QVERIFY(load(page, document));
        for (const auto &[text, href] : linksOf(document)) {
            // Relative hrefs resolve against the page that holds them, so every target ends as a
            // full URL whose scheme can be checked.
            const QUrl target = page.resolved(QUrl(href));
            const QString where = page.fileName() + u": "_s + text + u" -> "_s + href;
            QCOMPARE(target.scheme(), u"qthelp"_s); // nothing outside the help
            QUrl targetPage = target;
            // The fragment is stripped before loading, since it names a place in the page and not
            // a file; it is then looked for among the page's anchor names.
            targetPage.setFragment(QString());
            QTextDocument targetDocument;
            QVERIFY2(load(targetPage, targetDocument), qPrintable(where));
            if (target.hasFragment())
                QVERIFY2(anchorsOf(targetDocument).contains(target.fragment()), qPrintable(where));
        }
    }

    // The key words of the index lead to places that exist as well.
    const QStringList keywords = [&] {
        // The spy exists before the model is checked, so an index created in between is not
        // missed; when the list is already filled no wait happens.
        QSignalSpy created(help->indexModel(), &QHelpIndexModel::indexCreated);
        if (help->indexModel()->stringList().isEmpty())
            created.wait(SlowTimeoutMs);
        return help->indexModel()->stringList();
    }();
    QVERIFY(!keywords.isEmpty());
    for (const QString &keyword : keywords) {
        const QList<QHelpLink> documents = help->documentsForKeyword(keyword);
        // A key word with two or more documents fails here as much as one with none.
        QCOMPARE(documents.size(), 1);
        QUrl targetPage = documents.constFirst().url;
        const QString fragment = targetPage.fragment();
        targetPage.setFragment(QString());
        QTextDocument targetDocument;
        QVERIFY2(load(targetPage, targetDocument), qPrintable(keyword));
        if (!fragment.isEmpty())
            QVERIFY2(anchorsOf(targetDocument).contains(fragment), qPrintable(keyword));
    }
}

void TestHelpViewer::everyPageTakesTheStyleSheet()
{
    open();
    const QString helpNamespace = QHelpEngineCore::namespaceName(HelpFile);
    int pages = 0;
    for (const QUrl &file : engine()->files(helpNamespace, QString())) {
        if (!file.path().endsWith(u".htm"_s))
            continue;
        ++pages;
        // The pane applies a style sheet only when the page names its type.
        topicPane()->setSource(file);
        QCOMPARE(topicPane()->source(), file);
        // The same background that pagesFollowThePalette expects under the default palette.
        QVERIFY2(topicPane()->document()->rootFrame()->frameFormat().background().color()
                == QColor(0xf6, 0xf6, 0xff),
            qPrintable(file.fileName()));
    }
    QVERIFY(pages >= 12);
}

void TestHelpViewer::everyControlHasAnAccessibleName()
{
    open();
    m_viewer->showContents();
    auto *tabs = child<QTabWidget>("tabs");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Each tab is made current in turn so its widgets become visible; hidden widgets and those
        // that never take focus are skipped.
        tabs->setCurrentIndex(tab);
        const QList<QWidget *> widgets = m_viewer->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(m_viewer.get()))
                continue;
            QVERIFY2(!accessibleName(widget).isEmpty(),
                qPrintable(QString::fromLatin1(widget->metaObject()->className()) + u' '
                    + widget->objectName() + u" on tab "_s + tabs->tabText(tab)));
        }
    }
}

void TestHelpViewer::unusableHelpFileIsReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << u"missing"_s;
    QTest::newRow("not a help file") << u"text"_s;
    QTest::newRow("empty") << u"empty"_s;
    QTest::newRow("a folder") << u"folder"_s;
}

void TestHelpViewer::unusableHelpFileIsReported()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The help file name inside a fresh temporary folder. For missing nothing is made there, for
    // empty the file is created and closed with no bytes, and for folder a directory takes the
    // name.
    const QString path = folder.filePath(QString(HelpViewer::FileName));
    if (kind == u"text" || kind == u"empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"text")
            file.write("This is no help file.\r\n");
    } else if (kind == u"folder") {
        QVERIFY(QDir(folder.path()).mkdir(QString(HelpViewer::FileName)));
    }

    open(path);
    // The problem text has to name the path with the platform's separators.
    QVERIFY(m_viewer->problem().contains(QDir::toNativeSeparators(path)));
    QVERIFY(!m_viewer->showTopic(25));
    // Contents and index are asked for too, and still nothing may be shown.
    m_viewer->showContents();
    m_viewer->showIndex();
    QVERIFY(!m_viewer->isVisible());
    QCOMPARE(m_viewer->currentTopic(), QUrl());
}

void TestHelpViewer::nothingIsWrittenBesideTheHelpFile()
{
    // The program's folder may be read-only: the collection and the search index go elsewhere.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QString(HelpViewer::FileName));
    QVERIFY(QFile::copy(HelpFile, copy));
    const auto entries = [&] {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Hidden entries count as well, so a hidden file left by the viewer is caught.
    const QStringList before = entries();

    open(copy);
    QCOMPARE(m_viewer->problem(), QString());
    QSignalSpy indexed(engine()->searchEngine(), &QHelpSearchEngine::indexingFinished);
    QVERIFY(m_viewer->showTopic(30));
    m_viewer->showIndex();
    QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, SlowTimeoutMs);
    // The viewer is destroyed before the second listing so anything it writes while closing is
    // counted too.
    m_viewer.reset();

    QCOMPARE(entries(), before);
}

void TestHelpViewer::updatedHelpFileIsReadAgain()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QString(HelpViewer::FileName));
    QVERIFY(QFile::copy(HelpFile, copy));
    // The copy takes the source's permissions, so owner write is added before the test edits it as
    // a database.
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner));

    open(copy);
    {
        QSignalSpy indexed(engine()->searchEngine(), &QHelpSearchEngine::indexingFinished);
        QVERIFY(m_viewer->showTopic(40));
        // 41 is no topic in the built file, which the second half of the test relies on.
        QVERIFY(!m_viewer->showTopic(41));
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, SlowTimeoutMs);
        QCOMPARE(hitsFor(u"wrap"_s), QStringList { u"finding.htm"_s });
    }
    m_viewer.reset();

    // A new help file in the same place, as an update of the program leaves it: in this one the
    // finding page is topic 41, and it says "zigzag" where it said "wrap".
    {
        // The help file is an SQLite database; the connection is named so it can be removed
        // afterwards.
        QSqlDatabase helpFile = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"edit"_s);
        helpFile.setDatabaseName(copy);
        QVERIFY(helpFile.open());
        QSqlQuery edit(helpFile);
        // Moves topic number 40 to 41; exactly one row must change.
        QVERIFY(edit.exec(u"UPDATE IndexTable SET Identifier = '41' WHERE Identifier = '40'"_s));
        QCOMPARE(edit.numRowsAffected(), 1);
        QVERIFY(edit.exec(u"SELECT d.Id, d.Data FROM FileDataTable d JOIN FileNameTable n "
                          u"ON n.FileId = d.Id WHERE n.Name = 'finding.htm'"_s));
        QVERIFY(edit.next());
        const QVariant id = edit.value(0);
        // Page data is stored compressed with qCompress, so it is uncompressed, edited and
        // compressed again.
        QByteArray page = qUncompress(edit.value(1).toByteArray());
        QVERIFY(page.contains("wrap"));
        page.replace("wrap", "zigzag");
        QVERIFY(edit.prepare(u"UPDATE FileDataTable SET Data = ? WHERE Id = ?"_s));
        edit.addBindValue(qCompress(page));
        edit.addBindValue(id);
        QVERIFY(edit.exec());
    }
    // Removed only after the database and query objects have left the scope; removing a connection
    // still in use makes Qt warn, which init turns into a failure.
    QSqlDatabase::removeDatabase(u"edit"_s);
    {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time moves a minute ahead of now, so it differs from the time the file
        // had when the first viewer opened it.
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }

    open(copy);
    QCOMPARE(m_viewer->problem(), QString());
    QSignalSpy indexed(engine()->searchEngine(), &QHelpSearchEngine::indexingFinished);
    QVERIFY(m_viewer->showTopic(41));
    QCOMPARE(pageOf(m_viewer->currentTopic()), u"finding.htm"_s);
    QVERIFY(topicPane()->toPlainText().contains(u"zigzag"_s));
    QVERIFY(!m_viewer->showTopic(40));
    // Only the help's namespace is registered, so reading the new file left no second registration
    // beside the old.
    QCOMPARE(engine()->registeredDocumentations(),
        QStringList { QHelpEngineCore::namespaceName(HelpFile) });

    // The search knows the new words and forgets the old.
    QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, SlowTimeoutMs);
    QCOMPARE(hitsFor(u"zigzag"_s), QStringList { u"finding.htm"_s });
    QCOMPARE(hitsFor(u"wrap"_s), QStringList());
}

QStringList TestHelpViewer::hitsFor(const QString &words)
{
    QHelpSearchEngine *search = engine()->searchEngine();
    // The spy is made before the search starts so a quick answer is not missed.
    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    search->search(words);
    // A timeout returns a marker that no expected list contains, so the comparison fails with a
    // readable value.
    if (!searched.wait(SlowTimeoutMs))
        return { u"(no answer)"_s };
    QStringList pages;
    for (const QHelpSearchResult &result : search->searchResults(0, search->searchResultCount()))
        pages += pageOf(result.url());
    return pages;
}

void TestHelpViewer::pagesFollowThePalette()
{
    open();
    QVERIFY(m_viewer->showTopic(45));
    QTextBrowser *topic = topicPane();
    const auto background
        = [topic] { return topic->document()->rootFrame()->frameFormat().background().color(); };
    // The colour of the page's heading.
    const auto heading = [topic] {
        for (QTextBlock block = topic->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == u"View Links"_s && block.blockFormat().headingLevel() == 1)
                return block.begin().fragment().charFormat().foreground().color();
        }
        return QColor();
    };
    // The colours the page shows under the default palette.
    QCOMPARE(background(), QColor(0xf6, 0xf6, 0xff));
    QCOMPARE(heading(), QColor(0x30, 0x30, 0xa0));

    // The desktop turns dark, and back.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    // The page is restyled after the palette changes, hence QTRY; the page shown stays the same.
    m_viewer->setPalette(dark);
    QTRY_COMPARE(background(), QColor(0x1c, 0x1c, 0x26));
    QCOMPARE(heading(), QColor(0xa8, 0xa8, 0xff));
    QCOMPARE(m_viewer->currentTopic().fileName(), u"viewlinks.htm"_s);
    // A QPalette built from one colour derives a light palette from it, which brings back the
    // light page colours.
    m_viewer->setPalette(QPalette(QColor(0xe0, 0xe0, 0xe0)));
    QTRY_COMPARE(background(), QColor(0xf6, 0xf6, 0xff));

    // The instructions inside the help too.
    m_viewer->setPalette(dark);
    QTRY_COMPARE(background(), QColor(0x1c, 0x1c, 0x26));
    const QList<QHelpLink> instructions = engine()->documentsForKeyword(u"Instructions"_s);
    QVERIFY(!instructions.isEmpty());
    // Opened straight from its key word's URL rather than through a link; the dark colours still
    // apply.
    topic->setSource(instructions.constFirst().url);
    QTRY_COMPARE(topic->documentTitle(), u"Web Tavrin - Instructions"_s);
    QCOMPARE(background(), QColor(0x1c, 0x1c, 0x26));
}

void TestHelpViewer::styleSheetForThePalette_data()
{
    QTest::addColumn<QByteArray>("css");
    QTest::addColumn<QByteArray>("light");
    QTest::addColumn<QByteArray>("dark");

    const QByteArray rules = "body { color: black; }\n";
    QTest::newRow("no dark block") << rules << rules << rules;
    QTest::newRow("dark block") << rules
            + "@media (prefers-color-scheme: dark) {\nbody { color: white; }\n}\n"
                                << rules << rules + "\n\nbody { color: white; }\n";
    QTest::newRow("a block inside it")
        << rules + "@media (prefers-color-scheme: dark) { @page { margin: 0 } p { x: y } }" << rules
        << rules + "\n @page { margin: 0 } p { x: y } ";
    QTest::newRow("never closed") << rules + "@media (prefers-color-scheme: dark) { p { x: y }"
                                  << rules << rules + "\n p { x: y }";
    QTest::newRow("no rules after it")
        << rules + "@media (prefers-color-scheme: dark)" << rules << rules;
}

void TestHelpViewer::styleSheetForThePalette()
{
    QFETCH(QByteArray, css);
    QFETCH(QByteArray, light);
    QFETCH(QByteArray, dark);
    // styleSheetFor is static on HelpBrowser, so it is tested with no viewer.
    QCOMPARE(HelpBrowser::styleSheetFor(css, false), light);
    QCOMPARE(HelpBrowser::styleSheetFor(css, true), dark);
}

void TestHelpViewer::helpTopicOfFocus_data()
{
    QTest::addColumn<QVariant>("own");
    QTest::addColumn<QVariant>("around");
    QTest::addColumn<bool>("ownWindow");
    QTest::addColumn<int>("topic");

    // own is the property of the focused widget, around that of its parent; when ownWindow is set,
    // a Qt::Dialog window between them cuts the search off at that window.
    QTest::newRow("its own number") << QVariant(30) << QVariant() << false << 30;
    QTest::newRow("its own before the one around it")
        << QVariant(25) << QVariant(100) << false << 25;
    QTest::newRow("inside a control with a number") << QVariant() << QVariant(40) << false << 40;
    QTest::newRow("a number given as text") << QVariant(u"45"_s) << QVariant() << false << 45;
    QTest::newRow("none") << QVariant() << QVariant() << false << 0;
    QTest::newRow("not a number") << QVariant(u"help"_s) << QVariant() << false << 0;
    // A zero of its own counts as none, so the search goes on to the parent's 85.
    QTest::newRow("zero") << QVariant(0) << QVariant(85) << false << 85;
    QTest::newRow("not from another window") << QVariant() << QVariant(35) << true << 0;
}

void TestHelpViewer::helpTopicOfFocus()
{
    QFETCH(QVariant, own);
    QFETCH(QVariant, around);
    QFETCH(bool, ownWindow);
    QFETCH(int, topic);

    QWidget window;
    auto *outer = new QWidget(&window);
    // An invalid QVariant leaves the widget without the dynamic property, which the rows with no
    // number rely on.
    outer->setProperty(HelpTopicProperty, around);
    // A window of its own, such as a dialog that a control opens, has topics of its own.
    QWidget *holder = ownWindow ? new QWidget(outer, Qt::Dialog) : outer;
    auto *focus = new QWidget(holder);
    focus->setProperty(HelpTopicProperty, own);

    QCOMPARE(helpTopicOf(focus), topic);
    // A null widget gives 0 rather than a failure.
    QCOMPARE(helpTopicOf(nullptr), 0);
}

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
