/*
 * Provides a flat list model of harvested links and a filter proxy that sits over it. The model
 * shows each row's address in the form given by TextListModel::shown. It hands out the raw address
 * for editing, dragging and filtering, and builds the tooltip and the accessible description from
 * the same shortened detail lines. Changes go through clear, set, append and removeSortedRows, and
 * each one sends the matching begin/end or dataChanged signals so that views and proxies stay in
 * step. LinkFilterModel compares case-folded addresses with its case-folded text, and sourceRows
 * turns shown rows into the ascending source rows that removeSortedRows takes.
 */
#include "LinkListModel.h"

#include "TextListModel.h"

#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// A tooltip line at most this long: a page's title can be of any length.
constexpr qsizetype LongestTipLine = 500;

// The title is simplified, which collapses whitespace runs to single spaces and trims the ends.
// The page, a QUrl, is shown in its display form.
QStringList detailLines(const HarvestedLink &link)
{
    QStringList lines;
    const QString title = link.title.simplified();
    if (!title.isEmpty())
        lines.append(title);
    if (!link.page.isEmpty())
        lines.append(u"From "_s + link.page.toDisplayString());
    for (QString &line : lines) {
        if (line.size() <= LongestTipLine)
            continue;
        // A long line is cut to 500 UTF-16 units, or to 499 when that would split a surrogate
        // pair, and then gets an ellipsis (U+2026).
        QStringView head = QStringView(line).first(LongestTipLine);
        if (head.back().isHighSurrogate())
            head.chop(1);
        line = head.toString() + QChar(0x2026);
    }
    return lines;
}

} // namespace

int LinkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_links.size());
}

QVariant LinkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_links.size())
        return {};
    const HarvestedLink &link = m_links.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return TextListModel::shown(link.url);
    case Qt::EditRole:
        return link.url;
    case Qt::ToolTipRole: {
        const QString tip = toolTipOf(link);
        // With no title and no page the tooltip is an empty variant rather than an empty text.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::AccessibleDescriptionRole:
        return descriptionOf(link);
    case TitleRole:
        return link.title;
    case PageRole:
        return link.page;
    default:
        return {};
    }
}

Qt::ItemFlags LinkListModel::flags(const QModelIndex &index) const
{
    // Entries can be dragged out: they carry their addresses.
    return QAbstractListModel::flags(index)
        | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList LinkListModel::mimeTypes() const
{
    return { u"text/plain"_s, u"text/uri-list"_s };
}

QMimeData *LinkListModel::mimeData(const QModelIndexList &indexes) const
{
    // Rows are sorted and made unique, so each address is dragged once and in list order, whatever
    // order the selection gives.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < m_links.size())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList texts;
    texts.reserve(rows.size());
    for (int row : std::as_const(rows))
        texts.append(m_links.at(row).url);
    return TextListModel::mimeDataOf(texts);
}

QStringList LinkListModel::entries() const
{
    QStringList addresses;
    addresses.reserve(m_links.size());
    for (const HarvestedLink &link : m_links)
        addresses.append(link.url);
    return addresses;
}

void LinkListModel::clear()
{
    // An empty list needs no reset, so no signals are sent.
    if (m_links.isEmpty())
        return;
    beginResetModel();
    m_links.clear();
    endResetModel();
}

void LinkListModel::set(qsizetype k, const HarvestedLink &link)
{
    // A row in range is replaced in place, with a change signal for that row only; a negative k or
    // a k at or past the end appends instead.
    if (k >= 0 && k < m_links.size()) {
        m_links[k] = link;
        const QModelIndex changed = index(int(k));
        Q_EMIT dataChanged(changed, changed);
        return;
    }
    append({ link });
}

void LinkListModel::append(const QList<HarvestedLink> &links)
{
    // Skipped because beginInsertRows would otherwise get a last row that comes before the first.
    if (links.isEmpty())
        return;
    const int first = int(m_links.size());
    beginInsertRows({}, first, first + int(links.size()) - 1);
    m_links.append(links);
    endInsertRows();
}

void LinkListModel::removeSortedRows(const QList<qsizetype> &rows)
{
    if (rows.isEmpty())
        return;
    // Each removal of a run of rows moves every row after it, in the list and in the views and
    // filters over it: many scattered rows are removed in one rebuild instead.
    qsizetype runs = 1;
    // Counts the runs of consecutive rows: 2,3,4,9,10 is two runs.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows.at(i) != rows.at(i - 1) + 1)
            ++runs;
    }
    constexpr qsizetype MostRunsOneByOne = 32;
    if (runs > MostRunsOneByOne) {
        beginResetModel();
        QList<HarvestedLink> kept;
        kept.reserve(m_links.size() - rows.size());
        qsizetype next = 0;
        // A single pass that relies on the rows being ascending: next walks through rows alongside
        // i.
        for (qsizetype i = 0; i < m_links.size(); ++i) {
            if (next < rows.size() && rows.at(next) == i) {
                ++next;
                continue;
            }
            // The old list is replaced below, so its elements can be moved out.
            kept.append(std::move(m_links[i]));
        }
        m_links = std::move(kept);
        endResetModel();
        return;
    }
    qsizetype end = rows.size();
    // Runs are taken from the last one to the first, so removing a run never shifts the rows of
    // the runs still to come: 2,3,7 removes row 7 and then rows 2 to 3.
    while (end > 0) {
        qsizetype begin = end - 1;
        while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
            --begin;
        const qsizetype first = rows.at(begin);
        const qsizetype last = rows.at(end - 1);
        // A run that reaches outside the list is skipped.
        if (first >= 0 && last < m_links.size()) {
            beginRemoveRows({}, int(first), int(last));
            m_links.remove(first, last - first + 1);
            endRemoveRows();
        }
        end = begin;
    }
}

QString LinkListModel::toolTipOf(const HarvestedLink &link)
{
    QStringList lines = detailLines(link);
    if (lines.isEmpty())
        return {};
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    // The "<qt>" wrapper makes Qt treat the text as rich text, so "<br>" breaks the line.
    return u"<qt>"_s + lines.join(u"<br>"_s) + u"</qt>"_s;
}

QString LinkListModel::descriptionOf(const HarvestedLink &link)
{
    return detailLines(link).join(u'\n');
}

// --- The filter --------------------------------------------------------------------------------

void LinkFilterModel::setFilterText(const QString &text)
{
    // Setting the same text again causes no refiltering.
    if (text == m_text)
        return;
    m_text = text;
    m_folded = text.toCaseFolded();
    invalidateFilter();
}

bool LinkFilterModel::matches(const QString &address, const QString &filterText)
{
    // This static check folds both sides on every call, unlike filterAcceptsRow, which uses the
    // stored folded text.
    return filterText.isEmpty() || address.toCaseFolded().contains(filterText.toCaseFolded());
}

QList<qsizetype> LinkFilterModel::sourceRows(const QList<qsizetype> &shownRows) const
{
    QList<qsizetype> rows;
    rows.reserve(shownRows.size());
    for (qsizetype shown : shownRows) {
        // Rows that don't map to a valid source row are dropped; the rest are sorted, since the
        // shown rows may arrive in any order.
        const QModelIndex source = mapToSource(index(int(shown), 0));
        if (source.isValid())
            rows.append(source.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool LinkFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_folded.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // EditRole gives the raw address rather than its displayed form, so the filter matches the
    // address itself.
    return index.data(Qt::EditRole).toString().toCaseFolded().contains(m_folded);
}
