#pragma once

#include "Page.h"
#include "Scanner.h"
