// Compiled, never run, by the format tests of GENICAM_THROW: the compilers must take the
// throws whose arguments match their formats without a warning, and refuse the one built
// with THROW_FORMAT_MISMATCH, whose argument disagrees with its format.
#include <GenICam/GCException.h>

void ThrowWithMatchingFormats(int value, const char* name) {
    if (value < 0)
        GENICAM_THROW(RuntimeException, "A format without arguments.");
    if (value == 0)
        GENICAM_THROW(AccessException, "Node '%s' is not readable.", name);
    GENICAM_THROW(OutOfRangeException, "Value %d of '%s' is out of range.", value, name);
}

#ifdef THROW_FORMAT_MISMATCH
void ThrowWithMismatchedFormat(int value) {
    GENICAM_THROW(RuntimeException, "%s", value);
}
#endif
