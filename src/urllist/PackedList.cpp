#include "PackedList.h"

#include "Utf8Text.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace
{

// Fresh memory costs a page fault per 4 KiB page on first touch, which for a list of tens of
// megabytes takes longer than reading the file. Blocks this large are aligned to, and asked to
// be backed by, 2 MiB pages where the system offers them: a fault per 2 MiB instead.
constexpr std::size_t LargePage = std::size_t(2) << 20;

void *allocateBlock(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
#ifdef Q_OS_LINUX
    if (bytes >= LargePage) {
        const std::size_t rounded = (bytes + LargePage - 1) & ~(LargePage - 1);
        void *block = nullptr;
        if (::posix_memalign(&block, LargePage, rounded) != 0)
            throw std::bad_alloc();
        ::madvise(block, rounded, MADV_HUGEPAGE); // only a hint: ignored where not offered
        return block;
    }
#endif
    void *block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

// A growable array of plain values in a block of its own.
template <typename T> class Block
{
public:
    Block() = default;
    Block(const Block &other) { assign(other); }
    Block &operator=(const Block &) = delete;
    ~Block() { std::free(m_data); }

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }

    // Room for `capacity` values, the first `keep` of them kept.
    void reserve(qsizetype capacity, qsizetype keep)
    {
        if (capacity <= m_capacity)
            return;
        T *grown = static_cast<T *>(allocateBlock(std::size_t(capacity) * sizeof(T)));
        if (keep > 0)
            std::memcpy(grown, m_data, std::size_t(keep) * sizeof(T));
        std::free(m_data);
        m_data = grown;
        m_capacity = capacity;
    }
    void grow(qsizetype needed)
    {
        if (needed > m_capacity)
            reserve(std::max(needed, m_capacity + m_capacity / 2 + 16), m_size);
    }
    void resize(qsizetype size)
    {
        grow(size);
        m_size = size;
    }
    void push(T value)
    {
        grow(m_size + 1);
        m_data[m_size++] = value;
    }

private:
    void assign(const Block &other)
    {
        reserve(other.m_size, 0);
        if (other.m_size > 0)
            std::memcpy(m_data, other.m_data, std::size_t(other.m_size) * sizeof(T));
        m_size = other.m_size;
    }

    T *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace

struct PackedList::Data {
    Block<char> bytes; // size(): the end of the last entry's line
    // ends[i]: where the line of entry i ends, after its CR LF; it starts where line i-1 ends.
    Block<qsizetype> ends;
};

namespace
{
constexpr qsizetype LineEndSize = 2;
}

PackedList::PackedList()
    : d(std::make_shared<Data>())
{
}

PackedList::Data &PackedList::detach()
{
    if (d.use_count() > 1)
        d = std::make_shared<Data>(*d);
    return *d;
}

PackedList PackedList::fromStrings(const QStringList &entries)
{
    PackedList list;
    list.append(entries);
    return list;
}

QStringList PackedList::toStrings() const
{
    QStringList entries;
    entries.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        entries.append(at(i));
    return entries;
}

qsizetype PackedList::size() const
{
    return d->ends.size();
}

QByteArrayView PackedList::utf8At(qsizetype index) const
{
    if (index < 0 || index >= size())
        return {};
    const qsizetype begin = index == 0 ? 0 : d->ends.data()[index - 1];
    return QByteArrayView(d->bytes.data() + begin, d->ends.data()[index] - LineEndSize - begin);
}

QString PackedList::at(qsizetype index) const
{
    // A byte order mark that starts an entry is text.
    return fromUtf8KeepingMark(utf8At(index));
}

bool PackedList::isValidUtf8() const
{
    // The entries are separated by line ends, which are ASCII and so can neither end nor continue
    // a longer character: all the lines are valid exactly when each entry is on its own.
    return lines().isValidUtf8();
}

QByteArrayView PackedList::lines() const
{
    return QByteArrayView(d->bytes.data(), d->bytes.size());
}

qsizetype PackedList::lineStart(qsizetype index) const
{
    if (index <= 0)
        return 0;
    return d->ends.data()[std::min(index, size()) - 1];
}

qsizetype PackedList::entryAtByte(qsizetype offset, qsizetype from) const
{
    const qsizetype count = size();
    const qsizetype *const ends = d->ends.data();
    qsizetype low = std::max<qsizetype>(from, 0);
    if (low >= count || ends[low] > offset)
        return std::min(low, count);
    // Gallop forward from `from` until an end lies past the offset, then halve what is left:
    // the cost grows with the logarithm of the distance moved.
    qsizetype step = 1;
    qsizetype high = low + 1;
    while (high < count && ends[high] <= offset) {
        low = high;
        step *= 2;
        high = low + step;
    }
    high = std::min(high, count);
    // ends[low] <= offset, and ends[high] > offset unless high is the count.
    return std::upper_bound(ends + low + 1, ends + high, offset) - ends;
}

void PackedList::append(const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    Data &data = detach();
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    data.ends.grow(data.ends.size() + entries.size());
    for (const QString &entry : entries) {
        const qsizetype oldSize = data.bytes.size();
        data.bytes.grow(oldSize + encoder.requiredSpace(entry.size()) + LineEndSize);
        char *end = encoder.appendToBuffer(data.bytes.data() + oldSize, entry);
        *end++ = '\r';
        *end++ = '\n';
        data.bytes.resize(end - data.bytes.data());
        data.ends.push(data.bytes.size());
    }
}

void PackedList::appendUtf8(QByteArrayView entry)
{
    Data &data = detach();
    const qsizetype oldSize = data.bytes.size();
    data.bytes.resize(oldSize + entry.size() + LineEndSize);
    char *to = data.bytes.data() + oldSize;
    if (!entry.isEmpty())
        std::memcpy(to, entry.data(), std::size_t(entry.size()));
    to[entry.size()] = '\r';
    to[entry.size() + 1] = '\n';
    data.ends.push(data.bytes.size());
}

char *PackedList::byteSpace(qsizetype keep, qsizetype capacity, qsizetype expectedEntries)
{
    Data &data = detach();
    if (capacity > data.bytes.capacity())
        data.bytes.reserve(std::max(capacity, data.bytes.capacity() * 2), keep);
    if (expectedEntries > data.ends.capacity())
        data.ends.reserve(expectedEntries, data.ends.size());
    return data.bytes.data();
}

qsizetype PackedList::byteCapacity() const
{
    return d->bytes.capacity();
}

void PackedList::endEntryAt(qsizetype end)
{
    Data &data = detach();
    if (end + LineEndSize > data.bytes.capacity())
        data.bytes.reserve(end + LineEndSize, end);
    data.bytes.resize(end + LineEndSize);
    data.bytes.data()[end] = '\r';
    data.bytes.data()[end + 1] = '\n';
    data.ends.push(end + LineEndSize);
}

void PackedList::truncate(qsizetype count)
{
    if (count < 0 || count >= size())
        return;
    Data &data = detach();
    data.bytes.resize(count == 0 ? 0 : data.ends.data()[count - 1]);
    data.ends.resize(count);
}

void PackedList::removeAt(qsizetype index)
{
    if (index < 0 || index >= size())
        return;
    Data &data = detach();
    qsizetype *const ends = data.ends.data();
    const qsizetype begin = index == 0 ? 0 : ends[index - 1];
    const qsizetype removed = ends[index] - begin;
    const qsizetype total = data.bytes.size();
    std::memmove(data.bytes.data() + begin, data.bytes.data() + ends[index],
        std::size_t(total - ends[index]));
    data.bytes.resize(total - removed);
    const qsizetype count = data.ends.size();
    for (qsizetype i = index + 1; i < count; ++i)
        ends[i - 1] = ends[i] - removed;
    data.ends.resize(count - 1);
}

void PackedList::insert(qsizetype index, const QString &entry)
{
    if (index >= size()) {
        append({ entry });
        return;
    }
    index = std::max<qsizetype>(index, 0);
    const QByteArray utf8 = entry.toUtf8();
    const qsizetype added = utf8.size() + LineEndSize;
    Data &data = detach();
    const qsizetype begin = index == 0 ? 0 : data.ends.data()[index - 1];
    const qsizetype total = data.bytes.size();
    data.bytes.resize(total + added);
    char *const bytes = data.bytes.data();
    std::memmove(bytes + begin + added, bytes + begin, std::size_t(total - begin));
    if (!utf8.isEmpty())
        std::memcpy(bytes + begin, utf8.constData(), std::size_t(utf8.size()));
    bytes[begin + utf8.size()] = '\r';
    bytes[begin + utf8.size() + 1] = '\n';
    const qsizetype count = data.ends.size();
    data.ends.resize(count + 1);
    qsizetype *const ends = data.ends.data();
    for (qsizetype i = count; i > index; --i)
        ends[i] = ends[i - 1] + added;
    ends[index] = begin + added;
}
