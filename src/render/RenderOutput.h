#pragma once

#include <QByteArray>
#include <QString>

// What webtavrin-render prints: the pages' text or records on standard output, and its messages
// on standard error, in the harvester's name, which passes them on as its own.

// "webtavrin-harvest: MESSAGE" on standard error.
void printMessage(const QString &message);
// The same, and the exit status of a page that cannot be read: 2.
int failWith(const QString &message);
// All of the bytes on standard output, flushed; false when they did not all get there.
[[nodiscard]] bool printOut(const QByteArray &bytes);
// After printOut() failed: says why, and gives the exit status 2.
int failedOutput();
