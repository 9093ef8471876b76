/*
 * Looks up the generated Nivra register rows by name. The table is built once on first use, and
 * lookup is a linear string comparison that returns the first match.
 */
#include "NivraRegisterTable.h"

#include <cstring>

namespace camsim {

const std::vector<NivraRegisterRow>& NivraRegisterRows() {
    static const std::vector<NivraRegisterRow> rows{
#include "NivraRegisterRows.inc"
    };
    return rows;
}

const NivraRegisterRow* FindNivraRegister(const char* name) {
    for (const NivraRegisterRow& row : NivraRegisterRows()) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

}  // namespace camsim
