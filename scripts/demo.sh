#!/usr/bin/env bash
# What the system can show so far, without a window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
echo "Built in $BUILD_DIR."
