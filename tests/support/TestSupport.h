#pragma once

// Helpers that many tests share for their own files, in their temporary folders. QtCore only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>

// The whole of the file, or "<missing>" when it cannot be read (no test writes that text).
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the bytes as the whole of the file; false when it cannot.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Makes folder a program's folder as far as the main window needs one: the instructions page
// tavrinhelp/index.htm, a heading only. The page's address; empty when it cannot be written.
inline QUrl writeInstructionsPage(const QString &folder)
{
    const QString page = QDir(folder).filePath(QStringLiteral("tavrinhelp/index.htm"));
    if (!QDir(folder).mkpath(QStringLiteral("tavrinhelp"))
        || !writeFile(page, "<html><body><h1>Instructions</h1></body></html>"))
        return {};
    return QUrl::fromLocalFile(page);
}
