#pragma once

#include "sim/simmemories.h"

// Fills the simulator's memories with a pattern (the passwords too), so that every byte a run writes
// can be told from one it left alone.
void FillMemoryPattern(SimMemories& m);
// Compares two memory images byte for byte, as test failures.
void ExpectSameMemories(const SimMemories& actual, const SimMemories& expected);
