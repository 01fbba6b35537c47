#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How a page's bytes become text, as a browser decides it: a byte-order mark first, else the
// page's own charset declaration near its start, else UTF-8.
struct PageEncoding {
    QByteArray name; // "UTF-8", "UTF-16LE", "UTF-16BE", or a declared name such as "windows-1252"
    qsizetype bomLength = 0; // bytes of byte-order mark to skip
    bool isUtf8() const { return name == "UTF-8"; }
};

PageEncoding detectPageEncoding(QByteArrayView bytes);

// The page's text. A declared encoding that this system cannot decode falls back to UTF-8.
QString decodePage(QByteArrayView bytes);
QString decodePage(QByteArrayView bytes, const PageEncoding &encoding);
