#pragma once

#include <QString>
#include <QUrl>

// Loads a page in the embedded browser without showing it and reads its HTML text the way the
// main window's harvest does. Needs a QApplication (made after prepareBrowserEnvironment()).

struct RenderedPage {
    bool ok = false;
    QString html; // the serializer's text when ok
    QUrl baseUrl; // the document's base address when ok (<base href>, else its address)
    QString error; // a message for the user otherwise
};

// The address of an input given on the command line: an http, https or file address as it
// stands, anything else as a local file path. Invalid when the input names neither, or names an
// http or https address without a host; then *error, when given, says why.
QUrl renderAddress(const QString &input, QString *error = nullptr);

// Loads the address and reads its text, both within timeoutSeconds together.
RenderedPage renderPage(const QUrl &address, int timeoutSeconds);
