#pragma once

#include "PackedList.h"

#include <QList>
#include <QStringList>

#include <utility>

// One change to a list of texts, told by the list once it has made it, with what a record of the
// change needs: the list's own entries, shared rather than copied. The recovery journal records
// the main list from these, so whatever changes the list (its editing, undo and redo, any other
// window or job that appends to it) is recorded alike.
struct ListChange {
    enum class Kind {
        // `entries` were put at the end.
        Appended,
        // The list was cut back to its first `count` entries.
        Truncated,
        // The entries at `rows` (ascending, rows of the list before) were taken out.
        Removed,
        // Entries were put in at `rows` (ascending, rows of the list after): `entries`, one per
        // row, or when `entries` is empty those of `list` at the same rows.
        Inserted,
        // The list was replaced as a whole.
        Replaced,
    };

    Kind kind = Kind::Replaced;
    qsizetype count = 0;
    QList<qsizetype> rows;
    QStringList entries;
    PackedList list;

    static ListChange appended(QStringList entries)
    {
        ListChange change;
        change.kind = Kind::Appended;
        change.entries = std::move(entries);
        return change;
    }
    static ListChange truncated(qsizetype count)
    {
        ListChange change;
        change.kind = Kind::Truncated;
        change.count = count;
        return change;
    }
    static ListChange removed(QList<qsizetype> rows)
    {
        ListChange change;
        change.kind = Kind::Removed;
        change.rows = std::move(rows);
        return change;
    }
    static ListChange inserted(QList<qsizetype> rows, QStringList entries)
    {
        ListChange change;
        change.kind = Kind::Inserted;
        change.rows = std::move(rows);
        change.entries = std::move(entries);
        return change;
    }
    // The entries put in are those of `list`, the list after the change, at the same rows.
    static ListChange insertedFrom(QList<qsizetype> rows, PackedList list)
    {
        ListChange change;
        change.kind = Kind::Inserted;
        change.rows = std::move(rows);
        change.list = std::move(list);
        return change;
    }
    static ListChange replaced() { return {}; }
};
