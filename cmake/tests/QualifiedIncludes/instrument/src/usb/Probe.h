// Inside the library's own include root: the check lets it through.
#include "base/Clock.h"
