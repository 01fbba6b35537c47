#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace
{

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// The environment of a session without a display: no X11, no Wayland, no platform asked for.
QProcessEnvironment withoutDisplay(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"WAYLAND_SOCKET"_s,
             u"QT_QPA_PLATFORM"_s, u"XDG_SESSION_TYPE"_s })
        env.remove(name);
    // An empty runtime folder, so that no default Wayland socket is found either.
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
    // The programs' settings, data and cache in the test's folder, never the user's.
    env.insert(u"XDG_CONFIG_HOME"_s, runtimeDir + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, runtimeDir + u"/data"_s);
    env.insert(u"XDG_CACHE_HOME"_s, runtimeDir + u"/cache"_s);
    return env;
}

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
    int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = "did not run to its end: " + process.errorString().toLocal8Bit();
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of a key of the [Desktop Entry] group.
QString desktopValue(const QByteArray &entry, const QString &key)
{
    bool inGroup = false;
    for (const QByteArray &rawLine : entry.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'['))
            inGroup = line == u"[Desktop Entry]";
        else if (inGroup && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

} // namespace

// Installs the build into a temporary prefix as `cmake --install` does for a user, and runs the
// installed programs from there: through their launchers on the PATH, away from the build.
class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void launchers_data();
    void launchers();
    void stagedInstall();
    void desktopEntry();
    void metainfo();
    void icons_data();
    void icons();
    void manPage();
    void version_data();
    void version();
    void installedHarvesterRenders();
    void noDisplay_data();
    void noDisplay();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    // The one file of a folder of the prefix that ends in suffix, as the test's identity of the
    // program: the desktop entry's name is the application id.
    QString onlyFile(const QString &folder, const QString &suffix) const;
    QString appId() const;

    QTemporaryDir m_prefix;
    QTemporaryDir m_runtime;
};

void TestInstall::initTestCase()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QVERIFY(m_prefix.isValid());
    QVERIFY(m_runtime.isValid());
    const Run install = run(QStringLiteral(TAVRIN_CMAKE_COMMAND),
        { u"--install"_s, QStringLiteral(TAVRIN_BUILD_DIR), u"--prefix"_s, m_prefix.path() },
        QProcessEnvironment::systemEnvironment());
    QVERIFY2(install.exitStatus == QProcess::NormalExit && install.exitCode == 0,
        install.out.right(2000) + install.err.constData());
}

QString TestInstall::onlyFile(const QString &folder, const QString &suffix) const
{
    const QStringList files = QDir(installed(folder)).entryList({ u"*"_s + suffix }, QDir::Files);
    return files.size() == 1 ? installed(folder + u'/' + files.constFirst()) : QString();
}

QString TestInstall::appId() const
{
    const QString entry = onlyFile(u"share/applications"_s, u".desktop"_s);
    return QFileInfo(entry).completeBaseName();
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    // The program's folder, laid out as the build's bin/: the programs find the instructions
    // pages, the help file and the page renderer beside themselves.
    QTest::newRow("program") << u"lib/webtavrin/webtavrin"_s << true;
    QTest::newRow("harvester") << u"lib/webtavrin/webtavrin-harvest"_s << true;
    QTest::newRow("renderer") << u"lib/webtavrin/webtavrin-render"_s << true;
    QTest::newRow("instructions page") << u"lib/webtavrin/tavrinhelp/index.htm"_s << false;
    QTest::newRow("help file") << u"lib/webtavrin/tavrin.qch"_s << false;
    QTest::newRow("help collection") << u"lib/webtavrin/tavrin.qhc"_s << false;
    QTest::newRow("search result profiles") << u"lib/webtavrin/results/engines.json"_s << false;
    QTest::newRow("program launcher") << u"bin/webtavrin"_s << true;
    QTest::newRow("harvester launcher") << u"bin/webtavrin-harvest"_s << true;
    QTest::newRow("manual page") << u"share/man/man1/webtavrin-harvest.1.gz"_s << false;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(path));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
}

void TestInstall::launchers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("program") << u"webtavrin"_s;
    QTest::newRow("harvester") << u"webtavrin-harvest"_s;
}

void TestInstall::launchers()
{
    QFETCH(QString, name);
    const QString launcher = installed(u"bin/"_s + name);
    QVERIFY(QFileInfo(launcher).isSymLink());
    // Relative, so that the prefix may move and a staged install stays correct.
    std::error_code error;
    const std::filesystem::path target
        = std::filesystem::read_symlink(QFile::encodeName(launcher).toStdString(), error);
    QVERIFY2(!error, error.message().c_str());
    QVERIFY2(target.is_relative(), target.c_str());
    QCOMPARE(QFileInfo(launcher).canonicalFilePath(),
        QFileInfo(installed(u"lib/webtavrin/"_s + name)).canonicalFilePath());
}

void TestInstall::stagedInstall()
{
    // A package is built from an install into a staging folder (DESTDIR) for the prefix /usr:
    // everything, the launchers too, lands inside the staging folder.
    QTemporaryDir stage;
    QVERIFY(stage.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DESTDIR"_s, stage.path());
    const QString prefix = u"/usr/local/webtavrin-staged-test"_s;
    const Run install = run(QStringLiteral(TAVRIN_CMAKE_COMMAND),
        { u"--install"_s, QStringLiteral(TAVRIN_BUILD_DIR), u"--prefix"_s, prefix }, env);
    QVERIFY2(install.exitStatus == QProcess::NormalExit && install.exitCode == 0,
        install.out.right(2000) + install.err.constData());
    QVERIFY(!QFileInfo::exists(prefix));

    const QDir staged(stage.path() + prefix);
    for (const QString &name : { u"webtavrin"_s, u"webtavrin-harvest"_s }) {
        const QFileInfo launcher(staged.filePath(u"bin/"_s + name));
        QVERIFY2(launcher.isSymLink(), qPrintable(launcher.filePath()));
        QCOMPARE(launcher.canonicalFilePath(),
            QFileInfo(staged.filePath(u"lib/webtavrin/"_s + name)).canonicalFilePath());
    }
    QVERIFY(QFileInfo(staged.filePath(u"lib/webtavrin/tavrin.qch"_s)).isFile());
}

void TestInstall::desktopEntry()
{
    const QString entryPath = onlyFile(u"share/applications"_s, u".desktop"_s);
    QVERIFY2(!entryPath.isEmpty(), "no single .desktop entry in share/applications");
    const QString id = appId();
    // An application id is a reverse domain name.
    QVERIFY2(QRegularExpression(u"^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*){2,}$"_s)
                 .match(id)
                 .hasMatch(),
        qPrintable(id));

    const QByteArray entry = readFile(entryPath);
    QCOMPARE(desktopValue(entry, u"Type"_s), u"Application"_s);
    QCOMPARE(desktopValue(entry, u"Name"_s), u"Web Tavrin"_s);
    // The command is the launcher on the PATH, the icon the theme's name for it.
    const QString exec = desktopValue(entry, u"Exec"_s).section(u' ', 0, 0);
    QVERIFY2(QFileInfo(installed(u"bin/"_s + exec)).isExecutable(), qPrintable(exec));
    QCOMPARE(desktopValue(entry, u"Icon"_s), id);

    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils): the "
              "entry was not validated");
    const Run check = run(validator, { entryPath }, QProcessEnvironment::systemEnvironment());
    QVERIFY2(
        check.exitStatus == QProcess::NormalExit && check.exitCode == 0, check.out + check.err);
}

void TestInstall::metainfo()
{
    const QString id = appId();
    QVERIFY(!id.isEmpty());
    const QString path = installed(u"share/metainfo/"_s + id + u".metainfo.xml"_s);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));

    QString componentId;
    QString launchable;
    QStringList binaries;
    QStringList releases;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == u"id")
            componentId = xml.readElementText();
        else if (name == u"launchable")
            launchable = xml.readElementText();
        else if (name == u"binary")
            binaries.append(xml.readElementText());
        else if (name == u"release")
            releases.append(xml.attributes().value(u"version"_s).toString());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(componentId, id);
    QCOMPARE(launchable, id + u".desktop"_s);
    QCOMPARE(binaries, QStringList({ u"webtavrin"_s, u"webtavrin-harvest"_s }));
    for (const QString &binary : std::as_const(binaries))
        QVERIFY2(QFileInfo(installed(u"bin/"_s + binary)).isExecutable(), qPrintable(binary));
    // The newest release is the program's version.
    QVERIFY(!releases.isEmpty());
    QCOMPARE(releases.constFirst(), QStringLiteral(TAVRIN_VERSION));

    const QString validator = QStandardPaths::findExecutable(u"appstreamcli"_s);
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (Debian package appstream): the AppStream "
              "description was not validated");
    const Run check = run(validator, { u"validate"_s, u"--no-net"_s, path },
        QProcessEnvironment::systemEnvironment());
    QVERIFY2(
        check.exitStatus == QProcess::NormalExit && check.exitCode == 0, check.out + check.err);
}

void TestInstall::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::icons()
{
    QFETCH(int, size);
    const QString id = appId();
    QVERIFY(!id.isEmpty());
    QVERIFY(QFileInfo(installed(u"share/icons/hicolor/scalable/apps/%1.svg"_s.arg(id))).isFile());

    const QString path = installed(u"share/icons/hicolor/%1x%1/apps/%2.png"_s.arg(size).arg(id));
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    // The picture is drawn, on a transparent ground: the globe fills the middle, and the corner
    // away from the chain link is empty.
    QCOMPARE(qAlpha(image.pixel(size * 7 / 16, size * 7 / 16)), 255);
    QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
}

void TestInstall::manPage()
{
    const QString path = installed(u"share/man/man1/webtavrin-harvest.1.gz"_s);
    const Run unpack = run(u"gzip"_s, { u"-dc"_s, path }, QProcessEnvironment::systemEnvironment());
    QVERIFY2(unpack.exitStatus == QProcess::NormalExit && unpack.exitCode == 0, unpack.err);
    const QString page = QString::fromUtf8(unpack.out);
    QVERIFY2(page.startsWith(u".TH WEBTAVRIN-HARVEST 1 "_s), qPrintable(page.left(80)));
    // Written by hand, so it must follow the program: its version, and every option of --help.
    QVERIFY2(page.section(u'\n', 0, 0).contains(QStringLiteral("Web Tavrin " TAVRIN_VERSION)),
        qPrintable(page.section(u'\n', 0, 0)));

    const Run help = run(installed(u"bin/webtavrin-harvest"_s), { u"--help"_s },
        QProcessEnvironment::systemEnvironment());
    QCOMPARE(help.exitCode, 0);
    const QRegularExpression option(u"^  (--[a-z-]+)"_s, QRegularExpression::MultilineOption);
    QStringList options;
    for (const QRegularExpressionMatch &match : option.globalMatch(QString::fromUtf8(help.out)))
        options.append(match.captured(1));
    QVERIFY2(options.size() >= 15, qPrintable(options.join(u' ')));
    for (const QString &name : std::as_const(options)) {
        // An entry of its own: ".TP", then the option in bold (with its value in italics).
        const QString roff = QRegularExpression::escape(QString(name).replace(u"-"_s, u"\\-"_s));
        const QRegularExpression entry(
            u"^\\.TP\n\\.B[IR]? "_s + roff + u"\\b"_s, QRegularExpression::MultilineOption);
        QVERIFY2(
            page.contains(entry), qPrintable(name + u" is not described in the manual page"_s));
    }
}

void TestInstall::version_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");

    const QByteArray version = TAVRIN_VERSION;
    QTest::newRow("program") << u"webtavrin"_s << QStringList { u"--version"_s } << 0
                             << "webtavrin " + version + "\n";
    QTest::newRow("program, among Qt's options")
        << u"webtavrin"_s << QStringList { u"-platform"_s, u"xcb"_s, u"--version"_s } << 0
        << "webtavrin " + version + "\n";
    QTest::newRow("harvester") << u"webtavrin-harvest"_s << QStringList { u"--version"_s } << 0
                               << "webtavrin-harvest " + version + "\n";
    // As for --help, the harvester stops at the first argument that it cannot take.
    QTest::newRow("harvester, what follows is not read")
        << u"webtavrin-harvest"_s
        << QStringList { u"--version"_s, u"--bogus"_s, u"--engine"_s, u"nowhere"_s } << 0
        << "webtavrin-harvest " + version + "\n";
    QTest::newRow("harvester, an error comes first")
        << u"webtavrin-harvest"_s << QStringList { u"--bogus"_s, u"--version"_s } << 2
        << QByteArray();
    QTest::newRow("harvester, a bad value comes first")
        << u"webtavrin-harvest"_s << QStringList { u"--timeout"_s, u"0"_s, u"--version"_s } << 2
        << QByteArray();
}

void TestInstall::version()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);

    // No display is needed to tell the version.
    const Run result
        = run(installed(u"bin/"_s + program), arguments, withoutDisplay(m_runtime.path()), 30000);
    QVERIFY2(result.exitStatus == QProcess::NormalExit, result.err);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, output);
    if (exitCode == 0)
        QCOMPARE(result.err, QByteArray());
    else
        QVERIFY(result.err.startsWith(program.toUtf8() + ": "));
}

void TestInstall::installedHarvesterRenders()
{
    // One link is written by the page's script, so only the rendered page has it; the relative
    // link is harvested but not printed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(u"page.html"_s);
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><a href=\"http://one.example/a\">1</a> <a href=\"two.html\">2</a>\n"
               "<script>const a = document.createElement('a');\n"
               "a.setAttribute('hr' + 'ef', 'https://three.example/');\n"
               "document.body.appendChild(a);</script></body></html>\n");
    file.close();

    // The installed launcher finds the renderer beside the program it links to, with no display.
    const Run result = run(installed(u"bin/webtavrin-harvest"_s),
        { u"--render"_s, u"--timeout"_s, u"60"_s, QUrl::fromLocalFile(page).toString() },
        withoutDisplay(m_runtime.path()));
    QVERIFY2(result.exitStatus == QProcess::NormalExit, result.err);
    QVERIFY2(result.exitCode == 0, result.err);
    QCOMPARE(result.out, QByteArray("http://one.example/a\nhttps://three.example\n"));

    // The Search Results harvest finds the shipped profiles and the page script beside the
    // installed program: a page without results is told so, and nothing else is.
    const QString empty = dir.filePath(u"empty.html"_s);
    QFile emptyFile(empty);
    QVERIFY(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.write("<html><body><p>Nothing was found.</p></body></html>\n");
    emptyFile.close();
    QProcessEnvironment env = withoutDisplay(m_runtime.path());
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    const Run results = run(installed(u"bin/webtavrin-harvest"_s),
        { u"--engine"_s, u"results"_s, u"--timeout"_s, u"60"_s, empty }, env);
    QVERIFY2(results.exitStatus == QProcess::NormalExit, results.err);
    QCOMPARE(results.err, QByteArray("No search results found on this page\n"));
    QCOMPARE(results.exitCode, 1);
    QCOMPARE(results.out, QByteArray());
}

void TestInstall::noDisplay_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=value, over a session without a display
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("named"); // what the message must name

    QTest::newRow("no platform asked for")
        << QStringList {} << QStringList {}
        << QStringList { u"neither DISPLAY nor WAYLAND_DISPLAY is set"_s };
    QTest::newRow("xcb") << QStringList { u"QT_QPA_PLATFORM=xcb"_s } << QStringList {}
                         << QStringList { u"DISPLAY is not set"_s, u"xcb"_s };
    QTest::newRow("xcb, with a Wayland display only")
        << QStringList { u"QT_QPA_PLATFORM=xcb"_s, u"WAYLAND_DISPLAY=wayland-7"_s }
        << QStringList {} << QStringList { u"DISPLAY is not set"_s };
    QTest::newRow("wayland, with an X display only")
        << QStringList { u"QT_QPA_PLATFORM=wayland"_s, u"DISPLAY=:97"_s } << QStringList {}
        << QStringList { u"WAYLAND_DISPLAY is not set"_s, u"wayland"_s };
    QTest::newRow("a list of platforms with options")
        << QStringList { u"QT_QPA_PLATFORM=wayland-egl:foo;xcb"_s } << QStringList {}
        << QStringList { u"neither WAYLAND_DISPLAY nor DISPLAY is set"_s };
    // The command line names the platform over the environment, as QApplication reads it.
    QTest::newRow("-platform over QT_QPA_PLATFORM")
        << QStringList { u"QT_QPA_PLATFORM=offscreen"_s }
        << QStringList { u"-platform"_s, u"xcb"_s } << QStringList { u"DISPLAY is not set"_s };
    QTest::newRow("--platform over QT_QPA_PLATFORM")
        << QStringList { u"QT_QPA_PLATFORM=offscreen"_s }
        << QStringList { u"--platform"_s, u"wayland"_s }
        << QStringList { u"WAYLAND_DISPLAY is not set"_s };
}

void TestInstall::noDisplay()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, named);

    QProcessEnvironment env = withoutDisplay(m_runtime.path());
    for (const QString &setting : std::as_const(environment))
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    // Started without a window system, the program says why in one line and ends: no abort.
    const Run result = run(installed(u"bin/webtavrin"_s), arguments, env, 30000);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.startsWith("webtavrin: ") && result.err.endsWith('\n')
            && result.err.count('\n') == 1,
        result.err);
    for (const QString &name : std::as_const(named))
        QVERIFY2(result.err.contains(name.toUtf8()), result.err);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
