#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The entries of a list of texts, for the main list and the harvested links. A harvest brings
// tens of thousands of links and appends arrive in batches, so the lists are models with plain
// views rather than an item per entry, and a batch is one insertion for the view.
class TextListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_entries.size());
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
            return m_entries.at(index.row());
        return {};
    }

    const QStringList &entries() const { return m_entries; }
    qsizetype count() const { return m_entries.size(); }
    QString entry(qsizetype row) const { return m_entries.value(row); }

    void append(const QStringList &batch)
    {
        if (batch.isEmpty())
            return;
        const int first = int(m_entries.size());
        beginInsertRows({}, first, first + int(batch.size()) - 1);
        m_entries.append(batch);
        endInsertRows();
    }

    void setEntries(const QStringList &entries)
    {
        beginResetModel();
        m_entries = entries;
        endResetModel();
    }

    void clear()
    {
        if (m_entries.isEmpty())
            return;
        beginResetModel();
        m_entries.clear();
        endResetModel();
    }

    // Sets entry k; k at (or past) the end appends.
    void set(qsizetype k, const QString &text)
    {
        if (k >= 0 && k < m_entries.size()) {
            m_entries[k] = text;
            const QModelIndex changed = index(int(k));
            Q_EMIT dataChanged(changed, changed);
            return;
        }
        const int row = int(m_entries.size());
        beginInsertRows({}, row, row);
        m_entries.append(text);
        endInsertRows();
    }

    // Removes the rows, given in ascending order, a run of adjacent rows at a time.
    void removeSortedRows(const QList<qsizetype> &rows)
    {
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
    }

private:
    QStringList m_entries;
};
