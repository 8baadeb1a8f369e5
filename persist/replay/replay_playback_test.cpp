#include "persist/replay/replay_test_kit.h"
using namespace replay_kit;
