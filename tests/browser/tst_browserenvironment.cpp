/*
 * Checks the two functions that build the browser's switches from the text already set. The
 * expected strings show the rules: browserSwitches puts the user's own switches first, with single
 * spaces, then the quiet switches, and adds --no-sandbox only for root, never repeating a switch
 * that is already there. colorSchemeSwitches adds the dark Blink setting only on a dark desktop,
 * and not when the user has given --blink-settings of their own. Each function has a table of
 * existing text, a flag and the exact result.
 */
#include "BrowserEnvironment.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestBrowserEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switches_data();
    void switches();
    void colorScheme_data();
    void colorScheme();
};

void TestBrowserEnvironment::switches_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QString>("expected");

    const QString quiet
        = u"--disable-background-networking --disable-component-update --no-first-run"_s;
    QTest::newRow("user keeps the sandbox") << QString() << false << quiet;
    QTest::newRow("root runs without it") << QString() << true << quiet + u" --no-sandbox"_s;
    // The double space collapses to one, and the added switches follow the user's own.
    QTest::newRow("flags of the user's own stay first")
        << u"--disable-gpu  --lang=de"_s << false << u"--disable-gpu --lang=de "_s + quiet;
    // Switches the user already gave keep their place; only the two missing quiet switches are
    // appended.
    QTest::newRow("nothing twice") << u"--no-first-run --no-sandbox"_s << true
                                   << u"--no-first-run --no-sandbox "
                                      "--disable-background-networking "
                                      "--disable-component-update"_s;
}

void TestBrowserEnvironment::switches()
{
    QFETCH(QString, existing);
    QFETCH(bool, root);
    QFETCH(QString, expected);
    QCOMPARE(browserSwitches(existing, root), expected);
}

void TestBrowserEnvironment::colorScheme_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("expected");

    const QString dark = u"--blink-settings=preferredColorScheme=0"_s;
    QTest::newRow("light desktop: nothing") << u"--no-first-run"_s << false << u"--no-first-run"_s;
    QTest::newRow("dark desktop") << u"--no-first-run"_s << true << u"--no-first-run "_s + dark;
    QTest::newRow("dark desktop, no switches before") << QString() << true << dark;
    QTest::newRow("the user's own Blink settings win")
        << u"--blink-settings=preferredColorScheme=1 --no-first-run"_s << true
        << u"--blink-settings=preferredColorScheme=1 --no-first-run"_s;
}

void TestBrowserEnvironment::colorScheme()
{
    QFETCH(QString, existing);
    QFETCH(bool, dark);
    QFETCH(QString, expected);
    QCOMPARE(colorSchemeSwitches(existing, dark), expected);
}

QTEST_GUILESS_MAIN(TestBrowserEnvironment)
#include "tst_browserenvironment.moc"
