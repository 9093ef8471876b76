// The viewer's dark look: light text on dark grey, a violet highlight, and dark grey for
// whatever is disabled.
#pragma once

#include <QPalette>

QPalette darkPalette();
