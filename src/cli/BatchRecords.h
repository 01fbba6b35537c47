#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

// The messages between webtavrin-harvest and its page renderer, webtavrin-render --batch. Each
// is a record: one line of JSON (an object), then as many bytes as a length member of that line
// says (none when it is missing). Requests go to the renderer's standard input; the pages come
// back on its standard output, in the order they finish.
//
// Requests:
//   {"profiles": N} and N bytes: the search result profiles, as a profile file (first, once)
//   {"id": 7, "input": "page.html"}: a page to load; the input as the user gave it
// Answers, one for each page loaded (the pages that --pages follows share their input's id):
//   {"id": 7, "page": "file:///...", "ok": true, "last": true, "next": "...", "base": "...",
//    "htmlBytes": N} and N bytes of the page's text (UTF-8)
//   {"id": 7, "page": ..., "ok": true, "last": true, "next": "...", "engine": ..., "method": ...,
//    "results": [{"url": ..., "title": ...}], "invalidSelectors": [{"profile": ..., "selector":
//    ...}]} for search results
//   {"id": 7, "ok": false, "last": true, "error": "timed out after 30 s"} for a page that failed
// "last" is false while more pages of the input follow. The end of the requests (standard input
// closed) ends the renderer once its pages are done.

struct BatchRecord {
    QJsonObject header;
    QByteArray payload;
};

// Reads records from a stream that arrives in pieces.
class BatchRecordReader
{
public:
    // lengthKey: the member of the header that gives the length of the bytes that follow it.
    explicit BatchRecordReader(QString lengthKey);

    // Takes the next bytes; the records that they complete are appended to records. False when
    // the stream is not made of records (then error() says why and nothing more is read).
    bool feed(QByteArrayView bytes, QList<BatchRecord> &records);
    // Whether the stream ends between two records (a stream cut inside one is not whole).
    bool atRecordEnd() const { return m_buffer.isEmpty() && m_payloadLeft < 0; }
    const QString &error() const { return m_error; }

private:
    bool fail(const QString &error);

    QString m_lengthKey;
    QByteArray m_buffer; // the start of a header line, or of a payload
    BatchRecord m_current;
    qint64 m_payloadLeft = -1; // the bytes of the current payload still to come; -1: none
    QString m_error;
};

// The requests, as the harvester writes them.
QByteArray batchProfilesRequest(const QByteArray &profileFileText);
QByteArray batchPageRequest(qint64 id, const QString &input);
// A header line of an answer or request, compact and with its line break.
QByteArray batchHeaderLine(const QJsonObject &header);
