#include "runtime/interp/flat_bus_test.h"

FlatMemory& flat_memory()
{
    static FlatMemory m;
    return m;
}
