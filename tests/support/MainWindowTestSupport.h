#pragma once

// Helpers for tests that drive the started program's main window.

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
