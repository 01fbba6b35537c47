#pragma once

#include <QString>
#include <QWidget>

#include "Window.h"
