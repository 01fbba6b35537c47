// The recovery of the main list against SIGKILL: the real program edits its list at random and is
// killed at a random moment; started again and answered Yes, it must hold the list of the last
// change made at least one second before the kill (or of a later change: the changes within that
// second may or may not have reached the disk). Each round starts from the list the round before
// restored, so the journal written after a restore is tried too.
//
// The quick form runs in `make test`; bench/kill-recovery runs the long one (200 kills).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// One run of the program, and what it printed.
class Run
{
public:
    Run(const QString &home, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program's data (its journals), settings and cache in the test's own folder.
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                take(m_process.readLine().trimmed());
        });
        m_process.start(QStringLiteral(KILL_LOOP_PROGRAM), arguments);
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool waitForStart(int ms)
    {
        return QTest::qWaitFor([this] { return m_started || !running(); }, ms) && m_started;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // SIGKILL: no chance to clean up. Returns the moment of the kill.
    qint64 kill()
    {
        const qint64 at = monotonicMs();
        m_process.kill();
        m_process.waitForFinished();
        m_process.setReadChannel(QProcess::StandardOutput);
        while (m_process.canReadLine())
            take(m_process.readLine().trimmed());
        return at;
    }

    // The list after start-up, and the count the question offered (-1: no question).
    QByteArray startHash;
    qsizetype startCount = 0;
    qsizetype offered = -1;
    qint64 startedAt = 0;
    // How long the program's start-up took, the restore included.
    qint64 startMs = 0;
    // Per change (from 1): the list it makes, and when it was made (0: not yet).
    QHash<qint64, QByteArray> hashes;
    QHash<qint64, qsizetype> counts;
    QHash<qint64, qint64> doneAt;
    qint64 lastWill = 0;
    QList<QByteArray> problems;

private:
    void take(const QByteArray &line)
    {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "start" && words.size() == 5) {
            startCount = words.at(1).toLongLong();
            startHash = words.at(2);
            offered = words.at(3).toLongLong();
            startMs = words.at(4).toLongLong();
            startedAt = monotonicMs();
            m_started = true;
        } else if (words.value(0) == "will" && words.size() == 4) {
            lastWill = words.at(1).toLongLong();
            counts.insert(lastWill, words.at(2).toLongLong());
            hashes.insert(lastWill, words.at(3));
        } else if (words.value(0) == "done" && words.size() == 3) {
            doneAt.insert(words.at(1).toLongLong(), words.at(2).toLongLong());
        } else if (!line.isEmpty()) {
            problems.append(line);
        }
    }

    QProcess m_process;
    bool m_started = false;
};

// The lists a start after the kill may give back: change `must` (the last one made at least a
// second before the kill; 0 is the list at start-up) or any later one.
struct Allowed {
    QList<QByteArray> hashes; // from `must` on
    QList<qsizetype> counts;
    // How long before the kill each was made (for the list at start-up: since the start).
    QList<qint64> ages;
    qint64 must = 0;
    qint64 last = 0;
};

Allowed allowedAfter(const Run &run, qint64 killedAt)
{
    Allowed allowed;
    for (auto done = run.doneAt.cbegin(); done != run.doneAt.cend(); ++done) {
        if (done.value() <= killedAt - 1000)
            allowed.must = std::max(allowed.must, done.key());
    }
    allowed.last = run.lastWill;
    for (qint64 change = allowed.must; change <= allowed.last; ++change) {
        allowed.hashes.append(change == 0 ? run.startHash : run.hashes.value(change));
        allowed.counts.append(change == 0 ? run.startCount : run.counts.value(change));
        const qint64 made = change == 0 ? run.startedAt : run.doneAt.value(change, killedAt);
        allowed.ages.append(killedAt - made);
    }
    return allowed;
}

} // namespace

class TestRecoveryKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedProgramGivesBackItsList();
    void secondProgramNeverTakesTheRunningOnesList();
};

void TestRecoveryKill::killedProgramGivesBackItsList()
{
    // The quick form by default; bench/kill-recovery runs the long one.
    const int rounds = setting("TAVRIN_RECOVERY_KILL_ROUNDS", 12);
    const int entries = setting("TAVRIN_RECOVERY_KILL_ENTRIES", 100000);
    const int longestMs = setting("TAVRIN_RECOVERY_KILL_MS", 4000);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const quint32 seed = random.generate();
    qInfo("seed %u", seed);
    random.seed(seed);

    std::optional<Allowed> allowed;
    int latest = 0; // restored the last change printed before the kill
    int earlier = 0; // restored a change within the last second, not the last
    // Starts that gave back none of the lists allowed, or asked wrongly: the rounds go on, so
    // that a long run counts them all.
    QStringList wrong;
    auto wrongly = [&wrong](const QString &what) {
        qInfo("%s", qPrintable(what));
        wrong.append(what);
    };
    int changes = 0;
    qsizetype largest = 0;
    // How long before its kill the change was made that each start gave back.
    QList<qint64> ages;
    // The start-ups that gave a list back, and those that had nothing to give back.
    QList<qint64> restoringStarts;
    QList<qint64> plainStarts;
    QElapsedTimer all;
    all.start();
    for (int round = 0; round <= rounds; ++round) {
        Run run(home.path(), { QString::number(random.generate()), QString::number(entries) });
        QVERIFY2(run.waitForStart(120000), "the program did not start");
        const QString where = u"round %1"_s.arg(round);
        (run.offered >= 0 ? restoringStarts : plainStarts).append(run.startMs);
        if (allowed) {
            const qsizetype at = allowed->hashes.lastIndexOf(run.startHash);
            if (at < 0) {
                wrongly(where
                    + u": restored %1 entries, none of changes %2 to %3 (must: %2)"_s
                          .arg(run.startCount)
                          .arg(allowed->must)
                          .arg(allowed->last));
            } else if (run.offered >= 0 ? run.offered != run.startCount : run.startCount != 0) {
                // The question must name the list it gives back, and come whenever there is one.
                wrongly(where
                    + u": offered %1 entries, holds %2"_s.arg(run.offered).arg(run.startCount));
            } else {
                if (allowed->must + at == allowed->last)
                    ++latest;
                else
                    ++earlier;
                ages.append(allowed->ages.at(at));
            }
        }
        QVERIFY2(run.problems.isEmpty(), run.problems.join('\n').constData());
        if (round == rounds)
            break;

        // Edit for a while, then the kill.
        QTest::qWait(random.bounded(300, longestMs));
        QVERIFY2(run.running(), run.problems.join('\n').constData());
        const qint64 killedAt = run.kill();
        QVERIFY2(run.problems.isEmpty(), run.problems.join('\n').constData());
        allowed = allowedAfter(run, killedAt);
        changes += int(run.lastWill);
        for (qsizetype count : std::as_const(run.counts))
            largest = std::max(largest, count);
    }
    std::sort(ages.begin(), ages.end());
    qInfo("%d kills: %d restored correctly (%d the last change, %d a change of the last second), "
          "%d wrongly; %d changes, lists up to %lld entries (%lld ms)",
        rounds, latest + earlier, latest, earlier, int(wrong.size()), changes, qlonglong(largest),
        qlonglong(all.elapsed()));
    if (!ages.isEmpty()) {
        qInfo("the list given back was made before its kill: median %lld ms, largest %lld ms",
            qlonglong(ages.at(ages.size() / 2)), qlonglong(ages.constLast()));
    }
    auto medianOf = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? qint64(-1) : values.at(values.size() / 2);
    };
    qInfo("start-up with a list to restore: median %lld ms of %d; with none: median %lld ms of %d",
        qlonglong(medianOf(restoringStarts)), int(restoringStarts.size()),
        qlonglong(medianOf(plainStarts)), int(plainStarts.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    QVERIFY2(changes > rounds, "the program hardly changed its list: no test");
}

void TestRecoveryKill::secondProgramNeverTakesTheRunningOnesList()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    Run first(home.path(), { u"1"_s, u"5000"_s });
    QVERIFY(first.waitForStart(120000));
    QVERIFY(QTest::qWaitFor([&] { return first.doneAt.size() > 10; }, 60000));
    QTest::qWait(1500);

    // Started while the first edits its list: nothing offered, and it holds its own.
    {
        Run second(home.path(), { u"--idle"_s });
        QVERIFY(second.waitForStart(120000));
        QCOMPARE(second.offered, -1);
        QCOMPARE(second.startCount, 0);
        QVERIFY(first.running());
    }

    // The first is killed: its lock is left behind, and the next start takes it over.
    const Allowed allowed = allowedAfter(first, first.kill());
    Run third(home.path(), { u"--idle"_s });
    QVERIFY(third.waitForStart(120000));
    QVERIFY(third.offered >= 0);
    QVERIFY2(allowed.hashes.contains(third.startHash), "not the list the first program held");
}

QTEST_GUILESS_MAIN(TestRecoveryKill)
#include "tst_recoverykill.moc"
