#pragma once

#include "Scanner.h"

#include <QAbstractListModel>
