#pragma once

#include <QString>

// The maker's web addresses, in one place. (The engines' home hosts stand in the harvest
// profiles, beside everything else that belongs to each engine.)
namespace Addresses
{

// The maker's pages, opened from Help > Ostrel On The Web. They stand in a reserved domain until
// the maker's own site is settled: a made-up address at a real domain would send users, and the
// Download item their downloads, to whoever owns that domain.
inline const QString MakerHomePage = QStringLiteral("https://www.ostrel.example/");
inline const QString MakerDownloadPage = QStringLiteral("https://www.ostrel.example/download.htm");
inline const QString MakerContactPage = QStringLiteral("https://www.ostrel.example/contact.htm");
// The maker's address on the About window: a host name without a scheme.
inline const QString MakerAboutAddress = QStringLiteral("www.ostrel.example");

} // namespace Addresses
