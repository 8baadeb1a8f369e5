#include "runtime/interp/flat_bus_test.h"

FlatMemory flat_memory_block;
