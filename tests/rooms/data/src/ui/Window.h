#pragma once

#include "List.h"
#include "Page.h"

#include <QWebEnginePage>
