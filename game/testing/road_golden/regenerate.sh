#!/bin/sh
# Rewrites the road's golden pictures from the current build, on purpose only: run it after a
# change that is meant to change what the road shows, look at the new pictures, and commit them
# with that change. Usage: game/testing/road_golden/regenerate.sh [build folder]
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
ninja -C "$build" road_e2e_test Korvrun
KORV_ROAD_REGENERATE=1 "$build/game/testing/road_e2e_test" --gtest_filter='RoadEndToEnd.*:RoadTurn.*:RoadSave.*:Variants/RoadEnding.*'
echo "The road's golden pictures in $here were REWRITTEN from this build; check them before committing."
