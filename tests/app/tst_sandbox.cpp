// The browser's sandbox stays on for every user but root: the program started as a normal user
// (the test drops to "nobody" when it runs as root) must not pass --no-sandbox to the browser's
// processes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSandbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalUserKeepsTheSandbox();
};

namespace
{

// The command lines of the browser processes that the user runs, each as its arguments.
QList<QStringList> browserProcesses(uid_t user)
{
    QList<QStringList> found;
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const qsizetype uidAt = text.indexOf("\nUid:");
        if (uidAt < 0 || text.mid(uidAt + 5).trimmed().split('\t').value(0).toUInt() != user)
            continue;
        QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        for (const QByteArray &argument : cmdline.readAll().split('\0'))
            arguments.append(QString::fromLocal8Bit(argument));
        if (!arguments.isEmpty() && arguments.first().endsWith(u"QtWebEngineProcess"_s))
            found.append(arguments);
    }
    return found;
}

} // namespace

void TestSandbox::normalUserKeepsTheSandbox()
{
    const QString program = QStringLiteral(TAVRIN_BIN_DIR "/webtavrin");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QFile::setPermissions(home.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther);

    QProcess started;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
    // Its settings, data (the recovery journals) and cache in the test's folder.
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/cache"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.remove(u"QTWEBENGINE_CHROMIUM_FLAGS"_s);
    started.setProcessEnvironment(environment);
    uid_t user = geteuid();
    if (user == 0) {
        // Root runs the program as "nobody", where the machine lets that user run it.
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (setpriv.isEmpty())
            QSKIP("runs as root and setpriv (util-linux) is missing: no normal user to start");
        user = 65534;
        started.setProgram(setpriv);
        started.setArguments(
            { u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, program });
    } else {
        started.setProgram(program);
    }
    started.start();
    QVERIFY(started.waitForStarted());

    // The browser's processes come up with the instructions page.
    QList<QStringList> processes;
    const bool cameUp = QTest::qWaitFor(
        [&] {
            processes = browserProcesses(user);
            return processes.size() >= 2 || started.state() == QProcess::NotRunning;
        },
        30000);
    if (!cameUp)
        qInfo("only %d browser processes came up", int(processes.size()));
    const QByteArray errors = started.readAllStandardError();
    started.terminate();
    if (!started.waitForFinished(10000)) {
        started.kill();
        started.waitForFinished();
    }
    if (processes.isEmpty() && errors.contains("No usable sandbox"))
        QSKIP("this machine offers a normal user no sandbox (no user namespaces)");
    QVERIFY2(!processes.isEmpty(), errors.constData());
    for (const QStringList &arguments : std::as_const(processes))
        QVERIFY2(!arguments.contains(u"--no-sandbox"_s), qPrintable(arguments.join(u' ')));
}

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
