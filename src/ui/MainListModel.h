#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The entries of the main list. Appends arrive in batches (a harvest can bring a hundred thousand
// links at once), so a batch is one insertion for the view, not one per entry.
class MainListModel : public QAbstractListModel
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

private:
    QStringList m_entries;
};
