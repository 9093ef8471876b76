/*
 * Gives readonly_value, a std::runtime_error, its fixed message about values that have an updater.
 */
#include "observable/Value.h"

namespace observable {

readonly_value::readonly_value()
    : std::runtime_error("Can't set a value that has an associated updater. These values are readonly.") {}

}  // namespace observable
