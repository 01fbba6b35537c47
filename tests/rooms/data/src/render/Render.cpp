#include "Command.h"
#include "Missing.h"
#include "Page.h"

#include <QtWidgets/QApplication>
