#pragma once

// The program as the benchmarks that drive its windows start it.

#include "StartUp.h"
#include "frmLinks.h"
#include "frmTavrin.h"

#include <memory>

namespace bench
{

// The program of the build's folder, started as its main() starts it, with its main window and
// its View Links window. No start-up when it failed.
struct Program {
    std::unique_ptr<StartUp> startUp;
    frmTavrin *main = nullptr;
    frmLinks *links = nullptr;
};

inline Program startProgram()
{
    Program program;
    auto startUp = std::make_unique<StartUp>(QStringLiteral(TAVRIN_BIN_DIR));
    if (!startUp->Main())
        return program;
    program.main = startUp->mainWindow();
    program.links = startUp->linksWindow();
    program.startUp = std::move(startUp);
    return program;
}

} // namespace bench
