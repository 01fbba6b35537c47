/*
 * Finds repeated addresses by passing RepeatedAddresses views of each entry's UTF-8 bytes; its
 * result comes back as ascending indexes of the entries that repeat an earlier one. NewEntries
 * places views of the batch after the list's, so index count+i stands for batch entry i, and it
 * keeps the batch entries whose index is not among the repeats.
 */
#include "ListDuplicates.h"

#include "LinkRewrites.h"
#include "PackedList.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace
{

std::vector<QByteArrayView> entriesOf(const PackedList &list, qsizetype extra)
{
    std::vector<QByteArrayView> views;
    views.reserve(size_t(list.size() + extra));
    for (qsizetype row = 0; row < list.size(); ++row)
        views.push_back(list.utf8At(row));
    return views;
}

} // namespace

QList<qsizetype> DuplicateRows(const PackedList &list)
{
    return RepeatedAddresses(entriesOf(list, 0));
}

QStringList NewEntries(const PackedList &list, const QStringList &batch)
{
    // The batch's bytes live here while their views are matched.
    QList<QByteArray> batchUtf8;
    batchUtf8.reserve(batch.size());
    for (const QString &entry : batch)
        batchUtf8.append(entry.toUtf8());
    std::vector<QByteArrayView> views = entriesOf(list, batch.size());
    for (const QByteArray &entry : batchUtf8)
        views.push_back(entry);

    const QList<qsizetype> repeated = RepeatedAddresses(views);
    const qsizetype count = list.size();
    QStringList added;
    qsizetype next
        = std::lower_bound(repeated.cbegin(), repeated.cend(), count) - repeated.cbegin();
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (next < repeated.size() && repeated.at(next) == count + i)
            ++next;
        else
            added.append(batch.at(i));
    }
    return added;
}
