#include "PageRules.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{

// The file's path with every "..", "." and symbolic link resolved; empty when it does not exist
// (a page cannot read what is not there, and an unresolved path could still point anywhere).
QString resolvedPath(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isInside(const QUrl &url, const QString &folder)
{
    if (folder.isEmpty() || !url.isLocalFile() || !url.host().isEmpty())
        return false;
    const QString base = resolvedPath(folder);
    const QString path = resolvedPath(url.toLocalFile());
    if (base.isEmpty() || path.isEmpty())
        return false;
    return path.startsWith(base + u'/');
}

} // namespace

namespace PageRules
{

bool isOwnPage(const QUrl &page, const QString &ownFolder)
{
    return isInside(page, ownFolder);
}

bool mayReadLocalFile(const QUrl &page, const QUrl &file, const QString &ownFolder)
{
    return isOwnPage(page, ownFolder) && isInside(file, ownFolder);
}

QUrl newWindowTarget(const QUrl &opener, const QUrl &requested)
{
    if (!requested.isValid())
        return {};
    const QString scheme = requested.scheme();
    if ((scheme == u"http"_s || scheme == u"https"_s) && !requested.host().isEmpty())
        return requested;
    if (scheme == u"file"_s && opener.isLocalFile())
        return requested;
    return {};
}

QString dialogTitle(const QUrl &origin, const QUrl &page)
{
    if (!origin.host().isEmpty())
        return origin.host();
    if (page.isLocalFile() && !page.fileName().isEmpty())
        return page.fileName();
    if (!page.host().isEmpty())
        return page.host();
    return u"Web page"_s;
}

} // namespace PageRules
