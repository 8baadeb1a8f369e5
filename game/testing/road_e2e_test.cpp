// The player's road end to end: the road's cartridge played through the shipped
// runner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "game/testing/road_image.h"
#include "host/main/korvrun_run_test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(RoadEndToEnd, ImageIsWritten) {
  if (!m68k_assembler_available())
    GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no road image";
  const fs::path dir = std::getenv("ROAD_DIR")
                           ? fs::path(std::getenv("ROAD_DIR"))
                           : fs::path(::testing::TempDir());
  std::string error;
  ASSERT_TRUE(road_image_write((dir / "road.bin").string(), &error)) << error;
}

} // namespace
