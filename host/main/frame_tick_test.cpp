#include "host/main/frame_control.h"
#include <gtest/gtest.h>
