#pragma once

#include <QString>
#include <QUrl>

// The address of an input given to webtavrin-render: an http, https or file address as it
// stands, anything else as a local file path. Invalid when the input names neither, or names an
// http or https address without a host; then *error, when given, says why.
QUrl renderAddress(const QString &input, QString *error = nullptr);
