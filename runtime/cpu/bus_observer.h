#pragma once
// An observer of every bus access (tests: the guest bench's access log).
#include <cstdint>

// Called by the six bus accessors after each access is made, with the 24-bit address, the
// BusAccessKind and the value read or written. Null (the default) observes nothing.
using BusAccessObserver = void (*)(uint32_t address, uint8_t kind, uint32_t value);
extern BusAccessObserver bus_access_observer;
