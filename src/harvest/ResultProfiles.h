#pragma once

#include "RedirectLinks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The search result profiles: for each engine the addresses its result pages have, the CSS
// selectors of its result title links, what to leave out, its redirect links and its next-page
// link. They are data, read from JSON files: the ones shipped beside the program and the user's
// own, which add engines or replace a shipped profile of the same name. The browser evaluates
// the selectors (the page script); here they are read, checked and chosen by the page address.

// One profile as loaded and checked.
struct ResultProfile {
    QString name;
    QStringList hosts; // host patterns (see HostMatchesPattern())
    QStringList paths; // path prefixes; none: any path
    QString pageTest; // a CSS selector, or empty
    QList<RedirectForm> redirects;
    QJsonObject json; // the profile as its file holds it, for the page script
    QString file; // the file it came from

    // Whether the profile applies to the address by its hosts and paths.
    bool matchesAddress(const QUrl &address) const;
};

// What is wrong with a profile file: the file, the line (1 for the first; 0 when the file could
// not be read at all) and what. text() is the one line shown to the user.
struct ProfileError {
    QString file;
    int line = 0;
    QString message;

    QString text() const;
    bool operator==(const ProfileError &) const = default;
};

// The profiles of one file, and what was wrong in it. A file whose text is no JSON, or whose
// top level is not a profile file, gives one error and no profile; otherwise each profile with
// a fault gives an error (its first fault) and is left out, and the others are loaded.
struct ProfileFile {
    QList<ResultProfile> profiles;
    QList<ProfileError> errors;
};

// Reads the text of a profile file; fileName names it in the errors.
ProfileFile ParseProfileFile(QByteArrayView text, const QString &fileName);
// Reads a profile file from disk.
ProfileFile ReadProfileFile(const QString &path);

// The shipped profiles beside the running program: <folder of the program>/results/engines.json.
// Needs a QCoreApplication.
QString ShippedProfilesFile();
// The user's own profiles: every *.json file in the program's configuration folder's "profiles"
// folder, $XDG_CONFIG_HOME/Web Tavrin/profiles on Linux (the QStandardPaths::AppConfigLocation of
// the program, whose application name is "Web Tavrin"), the same for the window and the command
// line.
QString UserProfilesFolder();

// The profiles in use, in load order, and the errors met while loading them.
class ResultProfiles
{
public:
    // Every *.json file of the folder, in the order of their names. A folder that does not exist
    // holds no profiles (the user has written none); one that cannot be listed is an error.
    void addFolder(const QString &folder);
    // One file; a missing file is an error.
    void addFile(const QString &path);
    // The profiles of a file already read, and its errors. A profile whose name a file added
    // earlier already gave is left out: the earlier file wins (the user's folder is added before
    // the shipped file).
    void add(const ProfileFile &file);

    // The program's profiles: the user's folder first, then the shipped file, whose profiles of
    // the same name as a user's are left out.
    static ResultProfiles installed();
    // The profiles of one folder only (the command line's --profiles).
    static ResultProfiles fromFolder(const QString &folder);

    const QList<ResultProfile> &profiles() const { return m_profiles; }
    const QList<ProfileError> &errors() const { return m_errors; }
    const ResultProfile *byName(const QString &name) const;

    // The candidates for a page, as the page script takes them: every profile, those whose hosts
    // and paths match the address first, each group in load order, each as its file holds it
    // with "addressMatch" added.
    QJsonArray candidates(const QUrl &page) const;

    // The profiles as one profile file, in load order: what another program reads back with
    // ParseProfileFile() to use the same profiles.
    QByteArray toFileText() const;

private:
    QList<ResultProfile> m_profiles;
    QList<ProfileError> m_errors;
};
