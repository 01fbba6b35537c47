#pragma once

// Helpers for the tests of the main list's recovery journal.

#include "JournalFormat.h"

#include <QFile>
#include <QString>

// The journal file as its reader reads it; nothing when the file cannot be read.
inline JournalFormat::Content readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return JournalFormat::read(file.readAll());
}
