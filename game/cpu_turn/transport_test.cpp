// Carriers and transports: the cargo tests, boarding and pick-up, the transport passes, the
// unloading draws, the pass into the enemy army's reach and the enemy reach count map.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/transport_routines.h"

namespace {

using namespace cpu_turn_test;

} // namespace
