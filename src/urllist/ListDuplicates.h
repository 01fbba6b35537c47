#pragma once

#include <QList>
#include <QStringList>

class PackedList;

// Duplicates in the main list, worked out on its packed UTF-8 bytes without making a string per
// entry. Addresses are the same as the harvest's Skip Duplicates takes them (AddressKey): a
// million entries take a small part of a second.

// The rows whose address an earlier row already has, in ascending order: what Remove Duplicates
// takes out.
QList<qsizetype> DuplicateRows(const PackedList &list);

// The entries of batch, in order, whose address is neither in list nor earlier in batch: what an
// append that skips duplicates adds.
QStringList NewEntries(const PackedList &list, const QStringList &batch);
