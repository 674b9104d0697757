#pragma once
// The units of the in-house library the program body brings up after the
// library's start-up and takes down before its end: the message unit and the
// busy animation (its hidden form and the wait cursors). Held for the life
// of the message loop, so every window finds them and none outlives them.

namespace gx514 {

class TProgramUnits {
public:
    TProgramUnits();
    ~TProgramUnits();
    TProgramUnits(const TProgramUnits&) = delete;
    TProgramUnits& operator=(const TProgramUnits&) = delete;
};

}  // namespace gx514
