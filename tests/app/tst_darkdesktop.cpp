// The program on a desktop with a dark palette: the instructions page and the help take their dark
// look. The palette is dark before anything starts the browser, as on such a desktop.

#include "BrowserTestSupport.h"
#include "Dialogs.h"
#include "HelpViewer.h"
#include "StartUp.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTextBrowser>
#include <QTextFrame>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// The help viewer keeps its index in the cache folder: a folder of the test's own.
void isolateCache()
{
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
}

void useDarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
}

} // namespace

class TestDarkDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instructionsAndHelpLookDark();
};

void TestDarkDesktop::instructionsAndHelpLookDark()
{
    Dialogs::reset();
    StartUp startUp(QStringLiteral(TAVRIN_BIN_DIR));
    QVERIFY(startUp.Main());
    frmTavrin *main = startUp.mainWindow();
    QTRY_COMPARE_WITH_TIMEOUT(
        main->findChild<QLabel *>(u"lblStatus"_s)->text(), u"Complete"_s, 30000);
    // Chromium's first start prints its own notes; later warnings are faults.
    failOnUnexpectedWarnings();

    // The browser tells the page that the desktop is dark, and the page looks it.
    WebBrowser *browser = main->browser();
    QCOMPARE(browser->location().fileName(), u"index.htm"_s);
    QCOMPARE(browser->runScript(u"matchMedia('(prefers-color-scheme: dark)').matches"_s), true);
    QCOMPARE(browser->runScript(u"getComputedStyle(document.body).backgroundColor"_s).toString(),
        u"rgb(28, 28, 38)"_s);
    QCOMPARE(browser->runScript(u"getComputedStyle(document.body).color"_s).toString(),
        u"rgb(220, 220, 232)"_s);

    // So does the help.
    startUp.showHelpContents();
    QVERIFY(startUp.helpViewer());
    auto *topic = startUp.helpViewer()->findChild<QTextBrowser *>(u"topic"_s);
    QTRY_COMPARE(topic->documentTitle(), u"Web Tavrin Help"_s);
    QCOMPARE(topic->document()->rootFrame()->frameFormat().background().color(),
        QColor(0x1c, 0x1c, 0x26));
}

TAVRIN_BROWSER_TEST_MAIN_WITH(TestDarkDesktop, isolateCache(), useDarkPalette())
#include "tst_darkdesktop.moc"
