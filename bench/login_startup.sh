#!/usr/bin/env bash
# Start-up benchmark of the client: from process start to the main window's first paint, signing
# in offscreen against a local record server with a warm cache (one sign-in with the save box
# checked before the measured runs: certificate pinned, code tables cached, remember-token saved). Measured: the
# sign-in with the saved token (the target: under 1.5 s) and, for comparison, with the password,
# which adds the server's Argon2id check. Floor: a process that only opens an empty window (to its
# first paint).
# Prints the median of RUNS each and the ratios to the 1.5 s target and to the floor.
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

# Warm: certificate pinned, caches filled, remember-token saved.
"$DRIVE" --user xxuser --password "$PASSWORD" --save >/dev/null
token=$(for _ in $(seq "$RUNS"); do measure --user xxuser; done | median)
password=$(for _ in $(seq "$RUNS"); do measure --user xxuser --password "$PASSWORD"; done | median)
floor=$(for _ in $(seq "$RUNS"); do measure --floor; done | median)
awk -v t="$token" -v p="$password" -v f="$floor" 'BEGIN {
  printf "start-up to main window, saved token: %7.1f ms (median)  %.2f of 1.5 s  %.2f x floor\n", t/1000, t/1.5e6, t/f
  printf "start-up to main window, password:    %7.1f ms (median)  %.2f of 1.5 s  %.2f x floor\n", p/1000, p/1.5e6, p/f
  printf "floor (empty window):                 %7.1f ms (median)\n", f/1000 }'
