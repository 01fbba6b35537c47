/*
 * Turns an input into the address to load: http and https addresses with a host and any valid file
 * address as given, otherwise an existing local path as a file address with its absolute path.
 */
#include "RenderInput.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QUrl renderAddress(const QString &input, QString *error)
{
    const QUrl given(input, QUrl::StrictMode);
    const QString scheme = given.scheme().toLower();
    if (given.isValid() && (scheme == u"http"_s || scheme == u"https"_s)) {
        // The browser would wait out the whole timeout for an address that names no server.
        if (given.host().isEmpty()) {
            if (error)
                *error = u"%1 names no host"_s.arg(input);
            return {};
        }
        return given;
    }
    if (given.isValid() && scheme == u"file"_s)
        return given;
    // Everything else, invalid addresses included, is tried as a path, relative ones against the
    // current directory.
    const QFileInfo file(input);
    if (input.isEmpty() || !file.exists()) {
        if (error)
            *error = u"not a readable file or an http, https or file address"_s;
        return {};
    }
    return QUrl::fromLocalFile(file.absoluteFilePath());
}
