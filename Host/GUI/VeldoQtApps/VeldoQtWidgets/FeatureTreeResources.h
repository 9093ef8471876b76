// The feature tree's resources (search field icons, the built-in feature filter) live in
// this static library, where the linker would drop them unless a used function registers
// them. Call before opening one; later calls cost nothing.
#pragma once

void initFeatureTreeResources();
