/* Compiles the GenTL header as strict C11 and checks there what only a C
 * compiler can see. */
#include <gentl/GenTL.h>

#include "GenTLLayoutFacts.h"

/* _Generic does not evaluate its operand, so the functions stay undefined. */
#define GENTL_CHECK_POINTER_TYPE(name) \
    _Static_assert(_Generic(&name, P##name: 1, default: 0), "P" #name " does not match " #name);
GENTL_FOR_EACH_FUNCTION(GENTL_CHECK_POINTER_TYPE)

#define GENTL_FACT_VALUE(expr) (size_t)(expr),
const size_t gentlLayoutFactsInC[] = {GENTL_LAYOUT_FACTS(GENTL_FACT_VALUE)};
const size_t gentlLayoutFactCountInC = sizeof(gentlLayoutFactsInC) / sizeof(gentlLayoutFactsInC[0]);
