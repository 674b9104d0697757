#pragma once
// A program with widgets hands the libraries their windows once, before the
// start-up: the message boxes (platform), the message window, the input and
// question dialogs, the translator form and the form translation (applib).
// A program without widgets leaves them out, and links none.

namespace zv {

void UseLibraryWindows();

}  // namespace zv
