/*
 * Reads and writes the records that pass between the harvester and its renderer: a compact JSON
 * header line, then as many payload bytes as one of its members gives. BatchRecordReader keeps its
 * state across feed() calls, with a partly arrived header line in m_buffer and the payload bytes
 * still due in m_payloadLeft, so a record may be split anywhere between pieces. The request
 * builders write the same shape that the reader takes.
 */
#include "BatchRecords.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <utility>

using namespace Qt::StringLiterals;

namespace
{

// The longest header line taken: far beyond any page's search results, short of a runaway.
constexpr qsizetype MaxHeaderBytes = qsizetype(1) << 28;
// The longest page text taken.
constexpr qint64 MaxPayloadBytes = qint64(1) << 31;

} // namespace

BatchRecordReader::BatchRecordReader(QString lengthKey)
    : m_lengthKey(std::move(lengthKey))
{
}

bool BatchRecordReader::fail(const QString &error)
{
    m_error = error;
    m_buffer.clear();
    return false;
}

bool BatchRecordReader::feed(QByteArrayView bytes, QList<BatchRecord> &records)
{
    // Once an error is set, every later feed returns false at once and reads nothing more.
    if (!m_error.isEmpty())
        return false;
    while (!bytes.isEmpty()) {
        // A count of zero or more means the bytes continue a payload; for example, with 10 bytes
        // due and 4 arriving, all 4 are taken and 6 stay due.
        if (m_payloadLeft >= 0) {
            const qsizetype take = qsizetype(std::min<qint64>(m_payloadLeft, bytes.size()));
            m_current.payload.append(bytes.first(take));
            bytes = bytes.sliced(take);
            m_payloadLeft -= take;
            if (m_payloadLeft == 0) {
                records.append(std::move(m_current));
                m_current = {};
                m_payloadLeft = -1;
            }
            continue;
        }
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0) {
            // A line without its break waits in m_buffer for the next piece, up to 2^28 bytes in
            // all.
            if (m_buffer.size() + bytes.size() > MaxHeaderBytes)
                return fail(u"a record's line is too long"_s);
            m_buffer.append(bytes);
            return true;
        }
        QByteArrayView line = bytes.first(end);
        // Earlier pieces of the line come first, so the line is parsed whole.
        if (!m_buffer.isEmpty()) {
            m_buffer.append(line);
            line = m_buffer;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parseError);
        m_buffer.clear();
        bytes = bytes.sliced(end + 1);
        if (!document.isObject())
            return fail(u"a record's line is not a JSON object"_s);
        m_current.header = document.object();
        const QJsonValue length = m_current.header.value(m_lengthKey);
        if (length.isUndefined()) {
            records.append(std::move(m_current));
            m_current = {};
            continue;
        }
        const double size = length.toDouble(-1);
        // The length must be a whole JSON number from 0 to 2^31; 12.5 fails because qint64(12.5)
        // is 12.
        if (!length.isDouble() || size < 0 || size > double(MaxPayloadBytes)
            || size != double(qint64(size)))
            return fail(u"a record's length is not a number of bytes"_s);
        m_payloadLeft = qint64(size);
        // A zero length ends the record here, even if no more bytes ever arrive.
        if (m_payloadLeft == 0) {
            records.append(std::move(m_current));
            m_current = {};
            m_payloadLeft = -1;
        }
    }
    return true;
}

QByteArray batchHeaderLine(const QJsonObject &header)
{
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray batchProfilesRequest(const QByteArray &profileFileText)
{
    // The member is named "profiles", so the renderer's reader must use that name as its length
    // key.
    return batchHeaderLine(QJsonObject { { u"profiles"_s, profileFileText.size() } })
        + profileFileText;
}

QByteArray batchPageRequest(qint64 id, const QString &input)
{
    return batchHeaderLine(QJsonObject { { u"id"_s, id }, { u"input"_s, input } });
}
