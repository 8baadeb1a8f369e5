// The headers nearly every test source includes, compiled once into a precompiled header that
// every test target reuses (korv_add_test, KORV_TEST_PCH). Only headers that declare, define
// inline and build no object at start-up belong here, so that a test that does not use them
// links as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/kit/kit.h"
#include "game/kit/layout.h"
#include "game/testing/diff_harness.h"
#include "game/testing/encoders.h"
#include "game/testing/guest_bench.h"
#include "game/testing/image_records.h"
#include "game/testing/traced_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"
