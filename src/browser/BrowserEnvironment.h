#pragma once

#include <QString>

// Everything the embedded browser needs before the application object exists: the Chromium
// switches that keep it from reaching the network on its own, the sandbox rule and the OpenGL
// context sharing that QtWebEngine asks for. Call it first in every program that shows pages.
void prepareBrowserEnvironment();

// The Chromium switches that prepareBrowserEnvironment() adds to what QTWEBENGINE_CHROMIUM_FLAGS
// already holds, in order. Each is added once only.
QString browserSwitches(const QString &existingFlags, bool runningAsRoot);

// Pages that offer a dark look (the CSS media feature prefers-color-scheme), the instructions page
// among them, show it when the desktop's palette is dark, as in the desktop's own browsers. Call
// it once the application object exists and before the first page is made: the browser reads its
// switches once, when it starts.
void followDesktopColorScheme();

// The switches with the dark preference added when `dark`; a preference the user's switches give
// (Blink settings of their own) is left as it is.
QString colorSchemeSwitches(const QString &existingFlags, bool dark);

// An empty text when the browser's helper process can be found, otherwise a message for the user
// that says the browser cannot start and why.
QString browserComponentProblem();
