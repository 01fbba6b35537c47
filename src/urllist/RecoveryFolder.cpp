#include "RecoveryFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

const QString JournalSuffix = u".journal"_s;
const QString LockSuffix = u".lock"_s;
const QString DiscardedSuffix = u".discarded"_s;

QString timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-hhmmss-zzz"_s);
}

// A lock that is only taken over from a run that is gone, however old it is: a lock that is
// merely old belongs to a program that has been running for a long time.
std::unique_ptr<QLockFile> makeLock(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

JournalFormat::Content readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() == 0)
        return JournalFormat::read({});
    // Mapped rather than read: a journal may be three times the size of a long list.
    if (const uchar *mapped = file.map(0, file.size())) {
        JournalFormat::Content content
            = JournalFormat::read(QByteArrayView(mapped, qsizetype(file.size())));
        file.unmap(const_cast<uchar *>(mapped));
        return content;
    }
    return JournalFormat::read(file.readAll());
}

} // namespace

RecoveryFolder::RecoveryFolder(QString path)
    : m_path(std::move(path))
{
}

RecoveryFolder::~RecoveryFolder()
{
    if (m_orphanLock)
        m_orphanLock->unlock();
    if (m_runLock)
        m_runLock->unlock();
}

QString RecoveryFolder::journalSuffix()
{
    return JournalSuffix;
}

bool RecoveryFolder::startRun(QString *error)
{
    const QString shown = QDir::toNativeSeparators(m_path);
    if (!QDir().mkpath(m_path)) {
        if (error)
            *error = u"the folder %1 cannot be made"_s.arg(shown);
        return false;
    }
    // The run's name: when it started, and which process it is. Another process of the same
    // moment has another number.
    m_run = timeStamp() + u'-' + QString::number(QCoreApplication::applicationPid());
    m_runLock = makeLock(lockPathOf(runJournalPath()));
    if (!m_runLock->tryLock(0)) {
        if (error)
            *error = m_runLock->error() == QLockFile::PermissionError
                ? u"the folder %1 cannot be written"_s.arg(shown)
                : u"the lock %1 cannot be taken"_s.arg(
                    QDir::toNativeSeparators(lockPathOf(runJournalPath())));
        m_runLock.reset();
        return false;
    }
    return true;
}

QString RecoveryFolder::runJournalPath() const
{
    return QDir(m_path).filePath(m_run + JournalSuffix);
}

void RecoveryFolder::endRun()
{
    if (m_runLock)
        m_runLock->unlock();
    m_runLock.reset();
}

QString RecoveryFolder::lockPathOf(const QString &journalPath) const
{
    return journalPath.chopped(JournalSuffix.size()) + LockSuffix;
}

std::optional<RecoveryOrphan> RecoveryFolder::takeOrphan()
{
    QDir folder(m_path);
    QFileInfoList journals
        = folder.entryInfoList({ u"*"_s + JournalSuffix }, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo &journal : std::as_const(journals)) {
        const QString path = journal.absoluteFilePath();
        if (path == runJournalPath())
            continue;
        std::unique_ptr<QLockFile> lock = makeLock(lockPathOf(path));
        // Held: its program is running.
        if (!lock->tryLock(0))
            continue;
        // A rewrite that its run did not finish; the journal itself is whole.
        QFile::remove(path + u".new"_s);
        RecoveryOrphan orphan { path, readJournal(path) };
        const bool restorable = orphan.content.hasList && !orphan.content.saved;
        if (restorable || orphan.content.lostChanges > 0) {
            m_orphanLock = std::move(lock);
            return orphan;
        }
        // Nothing to restore: no change, or a list its file holds.
        QFile::remove(path);
        lock->unlock();
    }
    return std::nullopt;
}

void RecoveryFolder::releaseOrphan(const QString &journalPath)
{
    QFile::remove(journalPath + u".new"_s);
    if (m_orphanLock)
        m_orphanLock->unlock();
    m_orphanLock.reset();
}

bool RecoveryFolder::discardOrphan(const RecoveryOrphan &orphan)
{
    const QString run = QFileInfo(orphan.journalPath).completeBaseName();
    const QString copy = QDir(m_path).filePath(timeStamp() + u'-' + run + DiscardedSuffix);
    const bool kept = QFile::rename(orphan.journalPath, copy);
    releaseOrphan(orphan.journalPath);
    if (!kept)
        return false;
    const QStringList copies = discardedCopies();
    for (qsizetype i = 0; i + KeptCopies < copies.size(); ++i)
        QFile::remove(copies.at(i));
    return true;
}

void RecoveryFolder::removeOrphan(const RecoveryOrphan &orphan)
{
    QFile::remove(orphan.journalPath);
    releaseOrphan(orphan.journalPath);
}

void RecoveryFolder::leaveOrphan(const RecoveryOrphan &orphan)
{
    releaseOrphan(orphan.journalPath);
}

QStringList RecoveryFolder::discardedCopies() const
{
    QStringList copies;
    // The names start with the time of discarding: their order is their age.
    const QStringList names
        = QDir(m_path).entryList({ u"*"_s + DiscardedSuffix }, QDir::Files, QDir::Name);
    for (const QString &name : names)
        copies.append(QDir(m_path).filePath(name));
    return copies;
}
