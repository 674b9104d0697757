// Included folder-relative: the check names both lines.
#include "base/Clock.h"
#include "exports/Qv7Library.h"
// Included by the path from the top of the tree: the check lets it through.
#include "instrument/src/usb/EzUsb.h"
