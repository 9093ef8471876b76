/*
 * Registers the picked-pixel value type with Qt's meta-type system by name.
 */
#include "PickedPointInfo.h"

int registerPickedPointInfoMetaType() { return qRegisterMetaType<PickedPointInfo>("PickedPointInfo"); }
