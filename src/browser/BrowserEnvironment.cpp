/*
 * Sets up the embedded browser through the QTWEBENGINE_CHROMIUM_FLAGS variable.
 * prepareBrowserEnvironment must run before QApplication is made, and followDesktopColorScheme
 * after it, since it reads the palette. browserComponentProblem checks that the browser's helper
 * executable exists.
 */
#include "BrowserEnvironment.h"

#include "DarkPalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QStringList>

#include <algorithm>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The existing flags keep their order, and each wanted switch is appended only when absent. For
// example, "--foo --no-first-run" for a user other than root becomes "--foo --no-first-run
// --disable-background-networking --disable-component-update".
QString browserSwitches(const QString &existingFlags, bool runningAsRoot)
{
    QStringList wanted = { u"--disable-background-networking"_s, u"--disable-component-update"_s,
        u"--no-first-run"_s };
    // Chromium refuses its sandbox for the root user; everyone else keeps it.
    if (runningAsRoot)
        wanted.append(u"--no-sandbox"_s);

    QStringList flags = existingFlags.split(u' ', Qt::SkipEmptyParts);
    for (const QString &flag : std::as_const(wanted)) {
        if (!flags.contains(flag))
            flags.append(flag);
    }
    return flags.join(u' ');
}

void prepareBrowserEnvironment()
{
    const QString existing = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    const QString flags = browserSwitches(existing, geteuid() == 0);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toLocal8Bit());
    // Qt takes this attribute only when it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString colorSchemeSwitches(const QString &existingFlags, bool dark)
{
    QStringList flags = existingFlags.split(u' ', Qt::SkipEmptyParts);
    // Any --blink-settings switch counts, whatever it sets, so no second one is added beside it.
    const bool userSettings = std::any_of(flags.cbegin(), flags.cend(),
        [](const QString &flag) { return flag.startsWith(u"--blink-settings="_s); });
    // Blink's own value for "dark" (its light one is the default).
    if (dark && !userSettings)
        flags.append(u"--blink-settings=preferredColorScheme=0"_s);
    return flags.join(u' ');
}

void followDesktopColorScheme()
{
    // Without a QGuiApplication the palette is not read, and dark stays false.
    const bool dark = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && isDarkPalette(QGuiApplication::palette());
    const QString existing = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    const QString flags = colorSchemeSwitches(existing, dark);
    // The variable is written only when something was added.
    if (flags != existing)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toLocal8Bit());
}

QString browserComponentProblem()
{
    // The variable, when set, replaces Qt's libexec location.
    QString helper = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (helper.isEmpty()) {
        helper
            = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u"/QtWebEngineProcess"_s;
    }
    const QFileInfo info(helper);
    if (info.isFile() && info.isExecutable())
        return {};
    return u"The web browser component could not be started: its helper program %1 is missing. "
           "Please reinstall the Qt WebEngine runtime (package libqt6webenginecore6-bin)."_s.arg(
               QDir::toNativeSeparators(helper));
}
