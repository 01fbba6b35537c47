#pragma once

#include <QString>
#include <QUrl>

// What the pages that the browser shows may do, as plain decisions on addresses. The browser
// wrapper (WebBrowser.cpp) asks these and enforces the answers; nothing else decides for pages.
//
// The rules, all in one list (the wrapper holds the settings that go with them):
// - A local page reads no local file but itself: not its neighbours, not the user's files, not
//   the program's settings. Only the program's own pages (the instructions pages in the
//   "tavrinhelp" folder beside the program) read files, and only the files of their own folder
//   (their style sheet and pictures).
// - A local page reaches no web address on its own: no requests, no sockets, no frames; the user
//   clicking one of its links is the only way from it to the web.
// - Page scripts neither read nor write the clipboard, and open no window without a click. A
//   window that a click opens (target=_blank, window.open) shows its page in the same browser.
// - Every permission a page asks for (location, camera, microphone, notifications, screen
//   capture, ...) is refused.
// - A download is saved only where the user chose, after asking; nobody to ask means none.
// - A certificate error ends the load with the browser's error page; there is no way past it.
// - Nothing of the program is exposed to page scripts: no web channel, and the program's own
//   scripts run in a world of their own.
namespace PageRules
{

// Whether the page is one of the program's own: a local file inside ownFolder (symbolic links
// resolved). Never when ownFolder is empty.
bool isOwnPage(const QUrl &page, const QString &ownFolder);

// Whether the page may load the local file (as a style sheet, picture, script, frame or fetch):
// only the program's own pages, and only files inside their own folder.
bool mayReadLocalFile(const QUrl &page, const QUrl &file, const QString &ownFolder);

// The address that the browser loads, in place of the page that asked, for a new window that a
// click opened: a web address (http or https with a host), or a local file when the page that
// asked is a local one too. Invalid when the page may not go there (a local file from a web page,
// the browser's own pages, data and script addresses, an empty window).
QUrl newWindowTarget(const QUrl &opener, const QUrl &requested);

// The title of a page's alert, confirm or prompt box: the host of the page that asked, for a
// local page its file name; never the program's own title, which the page would borrow.
QString dialogTitle(const QUrl &origin, const QUrl &page);

} // namespace PageRules
