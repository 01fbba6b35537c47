#include "Window.h"

#include <QApplication>
