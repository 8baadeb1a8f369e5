// Supply level and supplier search.
#include "game/combat/combat_test_support.h"
