#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

// What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput; libFuzzer calls it with
// generated inputs, and the replay program (ReplayMain.cpp) with the files of its seed corpus and
// its regression folder. A broken expectation prints what differed and aborts: libFuzzer then
// keeps the input, and the replay test fails on it.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace Fuzz
{

inline QByteArrayView bytesOf(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Shows a text with its control characters escaped, as the report of a finding needs it.
inline QByteArray shown(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != u'"' && u != u'\\')
            out += char(u);
        else
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out + '"';
}

inline QByteArray shown(const QStringList &list)
{
    QByteArray out = "(" + QByteArray::number(list.size()) + ")";
    for (const QString &entry : list)
        out += ' ' + shown(entry);
    return out;
}

[[noreturn]] inline void fail(const char *what, const QByteArray &details = {})
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what);
    if (!details.isEmpty())
        std::fprintf(stderr, "%s\n", details.constData());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

// The details are only worked out for a finding: showing a long text costs more than checking it.
template <typename Details> void check(bool ok, const char *what, const Details &details)
{
    if (!ok)
        fail(what, details());
}

// UTF-8 bytes as the browser's text holds them: a leading U+FEFF is a character like any other.
inline QString decodeUtf8KeepingBom(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Reads an input as a few fields: each ends at the separator byte, the last at the input's end.
class Fields
{
public:
    explicit Fields(QByteArrayView bytes)
        : m_rest(bytes)
    {
    }

    bool atEnd() const { return m_rest.isEmpty(); }
    QByteArrayView rest() const { return m_rest; }

    QByteArrayView next(char separator)
    {
        const qsizetype at = m_rest.indexOf(separator);
        if (at < 0)
            return std::exchange(m_rest, QByteArrayView());
        const QByteArrayView field = m_rest.first(at);
        m_rest = m_rest.sliced(at + 1);
        return field;
    }

    uint8_t nextByte()
    {
        if (m_rest.isEmpty())
            return 0;
        const auto byte = static_cast<uint8_t>(m_rest.front());
        m_rest = m_rest.sliced(1);
        return byte;
    }

private:
    QByteArrayView m_rest;
};

} // namespace Fuzz
