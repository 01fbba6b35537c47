#pragma once

#include "HarvestProfiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The result pages of data/, one for each way a profile scans a page. Each page has a .links
// file beside it: the list the harvest shows, one link a line.
struct FixturePage {
    const char *name; // data/<name>.htm and data/<name>.links
    HarvestOption option;
    int variant; // the index of the profile's variant the page calls for
    const char *address; // an address of the engine, as the address box shows it
};

inline constexpr FixturePage fixturePages[] = {
    { "yahoo-site-matches", HarvestOption::Yahoo, 0, "http://search.yahoo.com/bin/search?p=jazz" },
    { "yahoo-page-matches", HarvestOption::Yahoo, 1,
        "http://search.yahoo.com/bin/search?p=tuba+repair" },
    { "yahoo-last-table", HarvestOption::Yahoo, 2,
        "http://dir.yahoo.com/Entertainment/Music/Genres/Jazz/" },
    { "altavista-news", HarvestOption::Altavista, 0,
        "http://www.altavista.com/web/results?q=solar+cooker" },
    { "altavista-div", HarvestOption::Altavista, 1,
        "http://www.altavista.com/sites/search/web?q=kite+aerial+photography" },
    { "dmoz-open-directory", HarvestOption::DMOZ, 0,
        "http://search.dmoz.org/cgi-bin/search?search=beekeeping" },
    { "dmoz-hr-ul", HarvestOption::DMOZ, 1,
        "http://dmoz.org/Recreation/Outdoors/Fishing/Fly_Fishing/" },
    { "excite-view-by-url", HarvestOption::Excite, 0,
        "http://search.excite.com/search.gw?search=telescope+mirrors" },
    { "excite-list", HarvestOption::Excite, 1,
        "http://www.excite.com/directory/Home/Gardening/Roses/" },
    { "google", HarvestOption::Google, 0, "http://www.google.com/search?q=sourdough+starter" },
    { "all-links", HarvestOption::AllLinks, 0, "http://www.harrys-pages.example.com/links.html" },
};

inline QString fixturePath(const char *name, const char *extension)
{
    return QStringLiteral(TEST_DATA_DIR "/") + QString::fromLatin1(name)
        + QString::fromLatin1(extension);
}

inline QByteArray readFixture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The expected list of a page.
inline QStringList fixtureLinks(const char *name)
{
    const QString text = QString::fromUtf8(readFixture(fixturePath(name, ".links")));
    return text.split(u'\n', Qt::SkipEmptyParts);
}
