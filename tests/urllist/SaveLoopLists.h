#pragma once

#include <QString>
#include <QStringList>

// The two lists that the save loop writes in turn; the test knows them to recognise either one.
inline QStringList saveLoopList(int which, int count)
{
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        entries.append(which == 0
                ? QStringLiteral("http://old.example.com/page/%1").arg(i)
                : QStringLiteral("http://new.example.org/a/longer/path/%1?x=\u00e9").arg(i));
    }
    return entries;
}
