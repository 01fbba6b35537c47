#pragma once

#include "HarvestProfiles.h"
#include "LinkRewrites.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// A harvest over many pages at once (the main window's Harvest Main List): each page's text is
// harvested as View Links harvests the shown page once its address is accepted, without a
// question or a warning box; what a box would say becomes the page's failure.

struct BatchPageHarvest {
    // The page lacks the engine's markers (View Links would warn that it is not the engine's
    // page): nothing is listed.
    bool notAPage = false;
    // The links that View Links would list, in page order, duplicates kept.
    QStringList links;
};

// The option's profile: its variant, the scan, its rewriting of the found links; then the
// user's rewrites (an engine's links keep the engine's own processing, so only All Links is
// resolved and unwrapped against baseUrl); then the links that begin with "http". Skipping
// duplicates is the batch's (see BatchDuplicates): rewrites.skipDuplicates is not looked at.
BatchPageHarvest HarvestPageText(
    const HarvestProfile &profile, const QString &html, LinkRewrites rewrites, const QUrl &baseUrl);

// The reason of a page that is not the engine's, for a list of failures: "not a Google page".
QString NotAPageReason(QStringView warningName);

// Each address once over all the pages of a batch, at its first place (the case of the scheme
// and host does not count, as AddressKey says).
class BatchDuplicates
{
public:
    // True the first time the address comes, false after.
    [[nodiscard]] bool firstTime(const QString &address);

private:
    QSet<QString> m_keys;
};
