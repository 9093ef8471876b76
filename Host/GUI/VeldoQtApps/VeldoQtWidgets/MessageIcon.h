// The pixmaps of the message kinds (information, warning, error) that windows show next to
// messages, from the widget library's own icons.
#pragma once

#include <QPixmap>

// The icon of message kind `kind`: 2 and 3 information, 4 warning, 5 error, 7 and 8 the
// large information and warning icons. Kinds 1 and 6 have no icon; they and every unknown
// kind give a null pixmap. With a width and height of at least 1 each, the icon is scaled
// smoothly to exactly that size; otherwise it keeps its own size.
QPixmap messageIcon(int kind, int width, int height);
