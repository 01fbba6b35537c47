#pragma once

#include "JournalFormat.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Writes a recovery journal on a thread of its own. The list's operations hand over what changed
// and go on at once: the thread makes the records (a payload is made there, from data the caller
// shares with it), writes them in order and syncs them to the disk. Changes that come within
// GatherMs of each other are written and synced together, so an append of any size is one record
// and one sync, and a burst of small changes a few syncs a second.
class JournalWriter
{
public:
    // How long the thread waits for more changes before it writes what it has.
    static constexpr int GatherMs = 100;

    struct Record {
        Record(JournalFormat::RecordType type, std::function<void(QByteArray &out)> write)
            : type(type)
            , write(std::move(write))
        {
        }
        explicit Record(PackedList snapshot)
            : type(JournalFormat::RecordType::Snapshot)
            , snapshot(std::move(snapshot))
        {
        }

        JournalFormat::RecordType type;
        // Writes the payload at the end of the buffer it is given, on the writer's thread.
        std::function<void(QByteArray &out)> write;
        // For a snapshot instead: the list, whose block is written from where it lies.
        PackedList snapshot;
    };

    explicit JournalWriter(QString path);
    // Stops the thread after writing what it was given; the file stays.
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // Makes the file (its header synced to the disk, and the folder that holds it) and starts the
    // thread. False, with the reason, when the file cannot be made.
    [[nodiscard]] bool start(QString *error);

    // Records appended at the end, in order.
    void append(std::vector<Record> records);
    // Back to the file header alone.
    void clear();
    // A new file with these records in place of the old one: written beside it, synced, then
    // renamed over it, so that the old or the new file is whole at every moment.
    void rebase(std::vector<Record> records);
    // Waits until everything handed over so far is on the disk, or has failed.
    void flush();
    // Writes what it was given and stops the thread; then removes the file, or leaves it.
    void stop(bool removeFile);

    QString path() const { return m_path; }
    // The size of the file as last written.
    qint64 fileBytes() const { return m_fileBytes.load(); }
    // How many rebases the thread is done with: written, failed, or passed over for a later one.
    quint64 rebasesDone() const { return m_rebasesDone.load(); }
    bool hasFailed() const { return m_failed.load(); }

    // Called once, on the writer's thread, when a write fails; the journal is gone by then (it
    // can no longer follow the list) and nothing is written after it.
    void setFailureHandler(std::function<void(const QString &reason)> handler);

private:
    struct Job {
        enum class Kind { Append, Clear, Rebase, Barrier, Stop };
        Kind kind;
        std::vector<Record> records;
        quint64 barrier = 0;
        bool removeFile = false;
    };

    // Where records go: the journal, or the new file of a rebase.
    struct Target {
        int fd = -1;
        qint64 offset = 0;
        QString path;
    };

    void enqueue(Job job);
    void run();
    // Each returns false after failing the journal.
    void process(std::vector<Job> &jobs, bool &stopped);
    bool writeRecords(Target &target, std::vector<Record> &records, quint32 &sequence);
    bool writeSnapshot(Target &target, const PackedList &list, quint32 sequence);
    bool writeBuffer(Target &target);
    bool writeAt(Target &target, const std::vector<QByteArrayView> &pieces);
    bool sync(const Target &target);
    bool doClear();
    bool doRebase(std::vector<Record> &records);
    void fail(const QString &reason);
    void closeFile();

    const QString m_path;
    std::function<void(const QString &)> m_failureHandler;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_barrierPassed;
    std::deque<Job> m_jobs;
    quint64 m_barriersAsked = 0;
    quint64 m_barriersDone = 0;
    bool m_running = false;
    std::thread m_thread;

    // The thread's own. The buffer of small records keeps its room from one batch to the next:
    // fresh memory is slow to come by.
    Target m_file;
    quint32 m_sequence = 0;
    QByteArray m_buffer;
    bool m_unsynced = false;

    std::atomic<qint64> m_fileBytes { 0 };
    std::atomic<quint64> m_rebasesDone { 0 };
    std::atomic<bool> m_failed { false };
};
