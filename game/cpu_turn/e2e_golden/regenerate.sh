#!/bin/sh
# Rewrites the computer turn's golden record from the current build, on purpose only: run it
# after a change that is meant to change what the turn does, read the new record's first
# changed call, and commit it with that change.
# Usage: game/cpu_turn/e2e_golden/regenerate.sh [build folder]
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
ninja -C "$build" cpu_turn_e2e_test
KORV_TURN_REGENERATE=1 "$build/game/cpu_turn/cpu_turn_e2e_test" --gtest_filter='ComputerTurn.OneTurnOfArmyOneMatchesTheGoldenCallByCall'
echo "The computer turn's golden record in $here was REWRITTEN from this build; check it before committing."
