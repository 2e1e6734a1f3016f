#!/usr/bin/env bash
# Runs the system: installs what is needed, builds, and shows the engine and the record rules at work.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh >/dev/null
exec bash scripts/demo.sh
