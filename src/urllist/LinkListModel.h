#pragma once

#include "HarvestDispatch.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QStringList>

// The View Links window's list: each row a link as the harvest gave it, its address with the
// title and the page that the harvest knows of it (see HarvestedLink). The view shows the
// address; the tooltip (and a screen reader's description of the row) gives the title and the
// page; Save Links As writes all three.
//
// A harvest brings tens of thousands of links: they come in as one batch, and removing many
// scattered rows rebuilds the list once rather than row by row.
class LinkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // the row's title, empty where the harvest has none
        PageRole, // the address of the row's page (a QUrl), empty where unknown
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override;
    // The addresses of the rows, as the main list gives its entries.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    qsizetype count() const { return m_links.size(); }
    // The address of the row (an empty text past the end).
    QString entry(qsizetype row) const { return m_links.value(row).url; }
    const HarvestedLink &link(qsizetype row) const { return m_links.at(row); }
    const QList<HarvestedLink> &links() const { return m_links; }
    // The addresses, first to last.
    QStringList entries() const;

    void clear();
    // Sets row k to the link; k at (or past) the end appends.
    void set(qsizetype k, const HarvestedLink &link);
    // Appends the links as one insertion.
    void append(const QList<HarvestedLink> &links);
    // Removes the rows, given in ascending order.
    void removeSortedRows(const QList<qsizetype> &rows);

    // The tooltip of a row: its title and the page it came from, one a line; empty when the
    // harvest knows neither. Rich text with the texts escaped, so that a title that looks like
    // markup shows as it is.
    static QString toolTipOf(const HarvestedLink &link);
    // The same as plain text, for a screen reader.
    static QString descriptionOf(const HarvestedLink &link);

private:
    QList<HarvestedLink> m_links;
};

// The rows of the list that the View Links window's filter box lets through: those whose address
// contains the filter's text, letters in either case (Unicode case folding on both sides, so "Ü"
// finds "ü" and "Σ" finds "ς"). An empty text lets every row through. The rows keep their order.
class LinkFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }
    bool isFiltering() const { return !m_text.isEmpty(); }

    // Whether an address passes the filter text.
    static bool matches(const QString &address, const QString &filterText);

    // The source rows of the shown rows, ascending.
    QList<qsizetype> sourceRows(const QList<qsizetype> &shownRows) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
    // The text case folded, once per change rather than once per row.
    QString m_folded;
};
