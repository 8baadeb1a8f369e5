#include "runtime/interp/flat_bus_test.h"

#include "runtime/interp/interp_impl.h"

FlatMemory flat_memory_block;

int flat_bus_step() { return interp_detail::step<FlatBus>(); }

void flat_bus_decode(uint32_t pc, DecodedInsn& record) { interp_detail::decode<FlatBus>(pc, record); }
