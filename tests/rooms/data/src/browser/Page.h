#pragma once

#include "Box.h"
#include "Scanner.h"

#include <QWebEngineView>
