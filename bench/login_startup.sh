#!/usr/bin/env bash
# Start-up benchmark of the client: from process start to the stand-in main window, signing in
# offscreen against a local record server with a warm cache (one sign-in before the measured
# runs). Floor: a process that only opens an empty window. Prints the median of RUNS each.
#   bash bench/login_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${TEQA_BUILD_DIR:-build}}"
RUNS="${2:-9}"
SERVER="$BUILD_DIR/server/app/teqa-server"
DRIVE="$BUILD_DIR/app/teqa-client-drive"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
PORT=2220; while ! port_free "$PORT"; do PORT=$((PORT + 1)); done
DATA="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$DATA"
}
trap cleanup EXIT
"$SERVER" --db "$DATA/teqa.db" --demo --port "$PORT" --http-port -1 --bind 127.0.0.1 >"$DATA/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 600); do grep -q '^ready$' "$DATA/server.out" 2>/dev/null && break; sleep 0.1; done
PASSWORD="$(sed -n 's/^demo password: //p' "$DATA/server.out")"

export QT_QPA_PLATFORM=offscreen TEQA_CLIENT_DIR="$DATA/client" TEQA_SERVER=127.0.0.1
mkdir -p "$TEQA_CLIENT_DIR/VorendClient"
printf '[Common]\nServerPort=%s\n' "$PORT" >"$TEQA_CLIENT_DIR/VorendClient/ConfigVorend.ini"

# Milliseconds from launch to the "shown-ns:" line of one run.
measure() {
  local start end
  start=$(date +%s%N)
  end=$("$DRIVE" "$@" | sed -n 's/^shown-ns: //p')
  [[ -n "$end" ]] || { echo "run failed: $*" >&2; exit 1; }
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

"$DRIVE" --user xxuser --password "$PASSWORD" >/dev/null # warm: certificate pinned, caches filled
login=$(for _ in $(seq "$RUNS"); do measure --user xxuser --password "$PASSWORD"; done | median)
floor=$(for _ in $(seq "$RUNS"); do measure --floor; done | median)
awk -v l="$login" -v f="$floor" 'BEGIN {
  printf "start-up to main window: %.1f ms (median)\nfloor (empty window):   %.1f ms\nratio: %.2f\n", l/1000, f/1000, l/f }'
