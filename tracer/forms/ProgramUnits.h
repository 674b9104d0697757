#pragma once
// What the program body gives the in-house library: the start-up's options,
// and the units it brings up after the library's start-up and takes down
// before its end: the message unit and the busy animation (its hidden form
// and the wait cursors). Held for the life of the message loop, so every
// window finds them and none outlives them.

#include "applib/ZVInit.h"

namespace gx514 {

// The library's start-up options of this process with the program's version,
// which the build gives it (the project's version): the window's title shows
// it as its build.
zv::StartUpOptions ProgramStartUpOptions();

class TProgramUnits {
public:
    TProgramUnits();
    ~TProgramUnits();
    TProgramUnits(const TProgramUnits&) = delete;
    TProgramUnits& operator=(const TProgramUnits&) = delete;
};

}  // namespace gx514
