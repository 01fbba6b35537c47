#pragma once

#include <QString>

// Every web address that the program itself puts into the address box, in one place.
namespace Addresses {

// The maker's pages, opened from Help > Ostrel On The Web.
inline const QString MakerHomePage = QStringLiteral("https://www.ostrel.com/");
inline const QString MakerDownloadPage = QStringLiteral("https://www.ostrel.com/download.htm");
inline const QString MakerContactPage = QStringLiteral("https://www.ostrel.com/contact.htm");
// The maker's address on the About window: a host name without a scheme.
inline const QString MakerAboutAddress = QStringLiteral("www.ostrel.com");

// The engines' home pages, bare host names that the engine options put into the address box.
inline const QString YahooHost = QStringLiteral("www.yahoo.com");
inline const QString ExciteHost = QStringLiteral("www.excite.com");
inline const QString AltavistaHost = QStringLiteral("www.altavista.com");
inline const QString DmozHost = QStringLiteral("www.dmoz.org");
inline const QString GoogleHost = QStringLiteral("www.google.com");

} // namespace Addresses
