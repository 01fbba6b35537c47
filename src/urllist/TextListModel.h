#pragma once

#include "ListChange.h"
#include "PackedList.h"

#include <QAbstractListModel>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <utility>

// The entries of a list of texts, for the main list and the harvested links. A harvest brings
// tens of thousands of links and appends arrive in batches, so the lists are models with plain
// views rather than an item per entry, and a batch is one insertion for the view.
//
// A list opened from a file can hold a million entries: the model then keeps them packed (see
// PackedList) and makes a string only for the rows the view shows. Changing or removing an entry
// of a packed list unpacks it first.
//
// Every change is told by listChanged() once it is made, in the list's own terms (see ListChange):
// the recovery journal records the main list from it, whoever changed the list.
class TextListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(count());
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= count())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return shown(entry(index.row()));
        if (role == Qt::EditRole)
            return entry(index.row());
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Entries can be dragged out: they carry their addresses.
        return QAbstractListModel::flags(index)
            | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
    }

    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    QStringList mimeTypes() const override
    {
        return { QStringLiteral("text/plain"), QStringLiteral("text/uri-list") };
    }

    // The entries of the rows, one a line, as text; those that are addresses also as a URI list.
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QList<int> rows;
        for (const QModelIndex &index : indexes) {
            if (index.isValid() && index.row() < count())
                rows.append(index.row());
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        QStringList texts;
        for (int row : std::as_const(rows))
            texts.append(entry(row));
        return mimeDataOf(texts);
    }

    // The texts, one a line, as text; those that are addresses also as a URI list.
    static QMimeData *mimeDataOf(const QStringList &texts)
    {
        QList<QUrl> urls;
        for (const QString &text : texts) {
            const QUrl url(text, QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty())
                urls.append(url);
        }
        auto *data = new QMimeData;
        data->setText(texts.join(u'\n'));
        if (!urls.isEmpty())
            data->setUrls(urls);
        return data;
    }

    // A row shows at most this many characters. A page can hold a link of megabytes, and the view
    // lays out the whole text of a row each time it paints it: the window would freeze for
    // seconds. The entry itself stays whole for Find, copying and saving.
    static constexpr qsizetype ShownLength = 4096;

    static QString shown(const QString &text)
    {
        if (text.size() <= ShownLength)
            return text;
        QStringView head = QStringView(text).first(ShownLength);
        if (head.back().isHighSurrogate())
            head.chop(1);
        return head.toString() + QChar(0x2026);
    }

    QStringList entries() const { return m_isPacked ? m_packed.toStrings() : m_entries; }
    qsizetype count() const { return m_isPacked ? m_packed.size() : m_entries.size(); }
    // Whether the entries are kept packed (see PackedList) rather than as strings.
    bool isPacked() const { return m_isPacked; }
    QString entry(qsizetype row) const
    {
        return m_isPacked ? m_packed.at(row) : m_entries.value(row);
    }
    // The entries from the row to the end.
    QStringList entriesFrom(qsizetype row) const
    {
        const qsizetype total = count();
        if (!m_isPacked)
            return m_entries.mid(row);
        QStringList tail;
        tail.reserve(std::max<qsizetype>(0, total - row));
        for (qsizetype k = std::max<qsizetype>(0, row); k < total; ++k)
            tail.append(m_packed.at(k));
        return tail;
    }

    // The entries as a packed list: shared, not copied, when the model keeps them packed.
    PackedList packed() const { return m_isPacked ? m_packed : PackedList::fromStrings(m_entries); }

    void setPacked(PackedList entries)
    {
        replacePacked(std::move(entries));
        Q_EMIT listChanged(ListChange::replaced());
    }

    // The list becomes `after`, which is the list without the entries at `rows` (ascending): for
    // the view one reset rather than a removal per run of rows.
    void setPackedWithoutRows(PackedList after, const QList<qsizetype> &rows)
    {
        replacePacked(std::move(after));
        Q_EMIT listChanged(ListChange::removed(rows));
    }

    // The list becomes `after`, which holds new entries at `rows` (ascending).
    void setPackedWithRows(PackedList after, const QList<qsizetype> &rows)
    {
        replacePacked(after);
        Q_EMIT listChanged(ListChange::insertedFrom(rows, std::move(after)));
    }

    void append(const QStringList &batch)
    {
        if (batch.isEmpty())
            return;
        const int first = int(count());
        beginInsertRows({}, first, first + int(batch.size()) - 1);
        if (m_isPacked)
            m_packed.append(batch);
        else
            m_entries.append(batch);
        endInsertRows();
        Q_EMIT listChanged(ListChange::appended(batch));
    }

    void setEntries(const QStringList &entries)
    {
        beginResetModel();
        m_entries = entries;
        m_packed = {};
        m_isPacked = false;
        endResetModel();
        Q_EMIT listChanged(ListChange::replaced());
    }

    void clear()
    {
        if (count() == 0)
            return;
        beginResetModel();
        m_entries.clear();
        m_packed = {};
        m_isPacked = false;
        endResetModel();
        Q_EMIT listChanged(ListChange::replaced());
    }

    // Sets entry k; k at (or past) the end appends.
    void set(qsizetype k, const QString &text)
    {
        unpack();
        if (k >= 0 && k < m_entries.size()) {
            m_entries[k] = text;
            const QModelIndex changed = index(int(k));
            Q_EMIT dataChanged(changed, changed);
            // For a record, the entry taken out and the new one put in its place.
            Q_EMIT listChanged(ListChange::removed({ k }));
            Q_EMIT listChanged(ListChange::inserted({ k }, { text }));
            return;
        }
        const int row = int(m_entries.size());
        beginInsertRows({}, row, row);
        m_entries.append(text);
        endInsertRows();
        Q_EMIT listChanged(ListChange::appended({ text }));
    }

    // Keeps the first `rows` entries: the undo of an append. A packed list stays packed.
    void truncate(qsizetype rows)
    {
        const qsizetype total = count();
        if (rows < 0 || rows >= total)
            return;
        beginRemoveRows({}, int(rows), int(total) - 1);
        if (m_isPacked)
            m_packed.truncate(rows);
        else
            m_entries.resize(rows);
        endRemoveRows();
        Q_EMIT listChanged(ListChange::truncated(rows));
    }

    // Puts the text in at the row (at the end when the row is past it).
    void insert(qsizetype row, const QString &text)
    {
        row = qBound<qsizetype>(0, row, count());
        beginInsertRows({}, int(row), int(row));
        if (m_isPacked)
            m_packed.insert(row, text);
        else
            m_entries.insert(row, text);
        endInsertRows();
        Q_EMIT listChanged(ListChange::inserted({ row }, { text }));
    }

    void removeAt(qsizetype row)
    {
        if (row < 0 || row >= count())
            return;
        beginRemoveRows({}, int(row), int(row));
        if (m_isPacked)
            m_packed.removeAt(row);
        else
            m_entries.removeAt(row);
        endRemoveRows();
        Q_EMIT listChanged(ListChange::removed({ row }));
    }

    // Removes the rows, given in ascending order, a run of adjacent rows at a time.
    void removeSortedRows(const QList<qsizetype> &rows)
    {
        if (rows.isEmpty())
            return;
        unpack();
        qsizetype end = rows.size();
        while (end > 0) {
            qsizetype begin = end - 1;
            while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
                --begin;
            const qsizetype first = rows.at(begin);
            const qsizetype last = rows.at(end - 1);
            beginRemoveRows({}, int(first), int(last));
            m_entries.remove(first, last - first + 1);
            endRemoveRows();
            end = begin;
        }
        Q_EMIT listChanged(ListChange::removed(rows));
    }

Q_SIGNALS:
    // After every change of the list, in the list's own terms.
    void listChanged(const ListChange &change);

private:
    void replacePacked(PackedList entries)
    {
        beginResetModel();
        m_entries.clear();
        m_packed = std::move(entries);
        m_isPacked = true;
        endResetModel();
    }

    // The same entries as strings; the view sees no change.
    void unpack()
    {
        if (!m_isPacked)
            return;
        m_entries = m_packed.toStrings();
        m_packed = {};
        m_isPacked = false;
    }

    QStringList m_entries;
    PackedList m_packed;
    bool m_isPacked = false;
};
