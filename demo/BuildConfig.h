// Scene population, fixed per program at build time.
#pragma once

#include <cstdint>

// Monitor copies and animated instances of each kind.
extern const uint32_t InstanceCount;
// Copies of the torus that stand in a row.
extern const uint32_t TorusRowCount;
