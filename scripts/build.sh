#!/usr/bin/env bash
# Configures and builds the project into ./build (or $TEQA_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
JOBS="${TEQA_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
