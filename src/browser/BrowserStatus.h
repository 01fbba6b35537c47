#pragma once

#include "WebBrowser.h"

#include <QString>

// What the main window's status boxes say of the browser's loads and downloads: plain texts from
// the browser's outcomes, so that they are checked without a window.
namespace BrowserStatus
{

// When a load ends: "Complete", "Complete (404)" for a server's error page, "Failed: " and the
// reason, or "Stopped".
QString afterLoad(const WebBrowser::LoadOutcome &load);
// While a page loads: "Loading..." and how far it has come.
QString progress(int percent);
// Of a download: "Downloading 45%", "Saved", "Download cancelled", "Failed: " and the reason. The
// second status box names the file.
QString fileDownload(const WebBrowser::FileDownload &download);

} // namespace BrowserStatus
