#!/usr/bin/env bash
# The test command: installs what is needed, builds, and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# A new build tree is made with Ninja where it is installed: it keeps every core busy to the end
# of the build and starts each step without make's own checks.
if [[ ! -f "${TEQA_BUILD_DIR:-build}/CMakeCache.txt" ]] && command -v ninja >/dev/null; then
  export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
fi
# The tests need no debug information: without it the build takes a fraction of the disk
# (a full build with it filled a small CI disk) and links faster.
# TEQA_WERROR=ON (as CI sets it) fails the build on a compiler warning. The build's own output is
# read for them rather than passing -Werror, which would change every compile command and so miss
# the compiler cache: the cache replays a warning with the object it kept, so none goes unseen.
BUILD_LOG="$(mktemp)"
bash scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  2>&1 | tee "$BUILD_LOG"
if [[ "${TEQA_WERROR:-}" == ON ]] && grep -q ": warning:" "$BUILD_LOG"; then
  echo "The build printed compiler warnings:" >&2
  grep ": warning:" "$BUILD_LOG" | sort -u >&2
  rm -f "$BUILD_LOG"
  exit 1
fi
rm -f "$BUILD_LOG"
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
# The store tests also run on PostgreSQL when a throw-away cluster can be started.
if PG_URL="$(bash scripts/pg-test-cluster.sh start)"; then
  export TEQA_TEST_PG_URL="$PG_URL"
  trap "bash '$PWD/scripts/pg-test-cluster.sh' stop '$PG_URL'" EXIT
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "${TEQA_JOBS:-$(nproc)}"
