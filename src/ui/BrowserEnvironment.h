#pragma once

#include <QString>

// Everything the embedded browser needs before the application object exists: the Chromium
// switches that keep it from reaching the network on its own, the sandbox rule and the OpenGL
// context sharing that QtWebEngine asks for. Call it first in every program that shows pages.
void prepareBrowserEnvironment();

// The Chromium switches that prepareBrowserEnvironment() adds to what QTWEBENGINE_CHROMIUM_FLAGS
// already holds, in order. Each is added once only.
QString browserSwitches(const QString &existingFlags, bool runningAsRoot);

// An empty text when the browser's helper process can be found, otherwise a message for the user
// that says the browser cannot start and why.
QString browserComponentProblem();
