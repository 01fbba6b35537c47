#pragma once

// Helpers for tests that start the program and drive its main window.

#include "StartUp.h"
#include "WebBrowser.h"
#include "frmTavrin.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// Loads address as the user does (typed into the address box, then Go) and waits until the
// browser shows it, loaded.
inline void loadInMainWindow(frmTavrin *main, const QUrl &address, int timeoutMs)
{
    QSignalSpy complete(main->browser(), &WebBrowser::downloadComplete);
    main->setAddressText(address.toString());
    main->Go();
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && main->browser()->location() == address
            && !main->browser()->isLoading(),
        timeoutMs);
}

// Starts the program as its main() does and waits until its main window shows, with the
// instructions page that start-up loads loaded. False when start-up fails or the page does not
// load within timeoutMs.
inline bool startProgram(StartUp &startUp, int timeoutMs)
{
    if (!startUp.Main())
        return false;
    frmTavrin *main = startUp.mainWindow();
    // Start-up has put the page's address in place but its load has not begun yet: the wait is
    // for the end of that load.
    QSignalSpy loaded(main->browser(), &WebBrowser::downloadComplete);
    return QTest::qWaitForWindowExposed(main)
        && QTest::qWaitFor(
            [&] {
                return !loaded.isEmpty() && !main->browser()->isLoading()
                    && main->browser()->location().isLocalFile();
            },
            timeoutMs);
}
