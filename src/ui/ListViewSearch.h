#pragma once

#include "ListSearch.h"
#include "SearchableList.h"
#include "TextListModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <functional>
#include <utility>

// A list view over a TextListModel as the Find window searches it. The search runs on the
// model's entries as they are kept (a packed list stays packed); a match is selected as the
// view's selection mode allows, and `makeCurrent` is the window's own operation that makes an
// entry current as a click on it would.
class ListViewSearch : public SearchableList
{
public:
    ListViewSearch(
        QAbstractItemView *view, TextListModel *model, std::function<void(qsizetype)> makeCurrent)
        : m_view(view)
        , m_model(model)
        , m_makeCurrent(std::move(makeCurrent))
    {
    }

    qsizetype entryCount() const override { return m_model->count(); }
    QString entryText(qsizetype index) const override { return m_model->entry(index); }

    void markSelected(qsizetype index) override
    {
        if (index < 0 || index >= m_model->count())
            return;
        // A list of one selection has only the found entry selected; a list of many keeps the
        // others.
        const auto command = m_view->selectionMode() == QAbstractItemView::SingleSelection
            ? QItemSelectionModel::ClearAndSelect
            : QItemSelectionModel::Select;
        m_view->selectionModel()->select(m_model->index(int(index)), command);
    }

    void makeCurrent(qsizetype index) override { m_makeCurrent(index); }

    qsizetype findEntry(qsizetype start, const QString &searchText) const override
    {
        if (m_model->isPacked())
            return ListSearch::find(m_model->packed(), start, searchText);
        return ListSearch::find(m_model->entries(), start, searchText);
    }

private:
    QAbstractItemView *m_view;
    TextListModel *m_model;
    std::function<void(qsizetype)> m_makeCurrent;
};
