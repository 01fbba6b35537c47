#pragma once

#include "HarvestOptions.h"

#include <QStringList>

// webtavrin-harvest: the program's harvest for scripts, tests and benchmarks. Runs the command
// line (the first argument is the program) and gives the exit status.
int runHarvestCommand(const QStringList &arguments);
