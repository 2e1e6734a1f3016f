#!/usr/bin/env bash
# The test command: installs what is needed, builds, and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "${TEQA_JOBS:-$(nproc)}"
