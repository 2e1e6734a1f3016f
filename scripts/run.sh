#!/usr/bin/env bash
# Runs the system: installs what is needed, builds, starts the record server with a demo county on
# free local ports (and its neighbouring county, whose pupils it admits and sends across the
# border), prints the demo accounts and their password, and starts teqa-client pointed at it. Without a display it says so and runs the offscreen smoke check instead: the client's
# start-up signs in with a demo account and prints the main window's session record. Arguments go
# to that check (teqa-client-drive): e.g. --user xxadmin --node ID --page N --screenshot page.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
if [[ -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  # A configured tree: bring only the programs and the demo databases up to date (the build
  # configures again by itself when a CMakeLists.txt changed).
  cmake --build "$BUILD_DIR" -j "${TEQA_JOBS:-$(nproc)}" --target teqa-server teqa-client teqa-client-drive VoDezedOre \
    teqa_demo_databases >/dev/null
else
  # A new tree is made with Ninja where it is installed: its builds and its checks are faster.
  if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
  bash scripts/build.sh >/dev/null
fi

SERVER="$BUILD_DIR/server/app/teqa-server"
CLIENT="$BUILD_DIR/app/teqa-client"
DRIVE="$BUILD_DIR/app/teqa-client-drive"
UPGRADER="$BUILD_DIR/core/upgrade/VoDezedOre"
for p in "$SERVER" "$CLIENT" "$DRIVE" "$UPGRADER"; do
  if [[ ! -x "$p" ]]; then
    echo "No $p: build first (cmake -S . -B $BUILD_DIR && cmake --build $BUILD_DIR)." >&2
    exit 1
  fi
done

port_free() {
  local a
  for a in 127.0.0.1 127.0.0.2 127.0.0.3; do
    if (exec 3<>"/dev/tcp/$a/$1") 2>/dev/null; then return 1; fi
  done
}
free_port() {
  local p=$1
  while ! port_free "$p"; do p=$((p + 1)); done
  echo "$p"
}
PORT="$(free_port 2120)"
HTTP_PORT="$(free_port $((PORT + 1)))"

# A fresh data folder each run (server database, certificate, the client's settings): the demo
# password is generated and printed once, never stored.
mkdir -p "$BUILD_DIR/run"
DATA="$(mktemp -d "$(cd "$BUILD_DIR/run" && pwd)/XXXXXX")"
SERVER_PID=""
UPPER_PID=""
NEIGHBOUR_PID=""
cleanup() {
  for pid in "$SERVER_PID" "$UPPER_PID" "$NEIGHBOUR_PID"; do
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$DATA"
}
trap cleanup EXIT

# The demo county's upgrade: the upgrade program and, as the new client, this build's own, in the
# server's upgrade folder; the demo server offers them (signed) to the client given its key.
mkdir -p "$DATA/teqa_files/Docs"
cp "$UPGRADER" "$DATA/teqa_files/Docs/VoDezedOre"
cp "$CLIENT" "$DATA/teqa_files/Docs/teqa-client"

echo "\$ teqa-server --db $DATA/teqa.db --demo --port $PORT --http-port $HTTP_PORT --bind 127.0.0.1"
"$SERVER" --db "$DATA/teqa.db" --demo --port "$PORT" --http-port "$HTTP_PORT" --bind 127.0.0.1 \
  >"$DATA/server.out" 2>&1 &
SERVER_PID=$!
wait_ready() { # output pid name
  for _ in $(seq 1 3000); do
    grep -q '^ready$' "$1" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.02
  done
  cat "$1"
  echo "$3 did not start." >&2
  exit 1
}
wait_ready "$DATA/server.out" "$SERVER_PID" teqa-server
PASSWORD="$(sed -n 's/^demo password: //p' "$DATA/server.out")"
FINGERPRINT="$(sed -n 's/^fingerprint: //p' "$DATA/server.out")"

# The upper exam server of the demo city and province on 127.0.0.3, same port, taking the
# county's tickets: the exam's reports go there and its grades come from there.
mkdir -p "$DATA/upper"
echo "\$ teqa-server --db $DATA/upper/upper.db --demo --exam-upper --demo-password *** --bind 127.0.0.3 --port $PORT --http-port -1"
"$SERVER" --db "$DATA/upper/upper.db" --demo --exam-upper --demo-password "$PASSWORD" --bind 127.0.0.3 --port "$PORT" \
  --http-port -1 >"$DATA/upper/server.out" 2>&1 &
UPPER_PID=$!
wait_ready "$DATA/upper/server.out" "$UPPER_PID" "The upper exam server"
"$SERVER" --db "$DATA/upper/upper.db" --trust-county 470102 "$(sed -n 's/^ticket-key: //p' "$DATA/server.out")" >/dev/null

# The neighbouring county 470103 (南湖区) on 127.0.0.2, same port and password: the demo county's
# first junior school admits some of its graduates and it admits some of ours, and each side
# approves its half on its own server. The two trust each other's tickets.
mkdir -p "$DATA/470103"
echo "\$ teqa-server --db $DATA/470103/county.db --demo --demo-county 470103 --demo-password *** --bind 127.0.0.2 --port $PORT --http-port -1"
"$SERVER" --db "$DATA/470103/county.db" --demo --demo-county 470103 --demo-password "$PASSWORD" --bind 127.0.0.2 --port "$PORT" \
  --http-port -1 >"$DATA/470103/server.out" 2>&1 &
NEIGHBOUR_PID=$!
wait_ready "$DATA/470103/server.out" "$NEIGHBOUR_PID" "The neighbouring county's server"
"$SERVER" --db "$DATA/470103/county.db" --trust-county 470102 "$(sed -n 's/^ticket-key: //p' "$DATA/server.out")" >/dev/null
"$SERVER" --db "$DATA/teqa.db" --trust-county 470103 "$(sed -n 's/^ticket-key: //p' "$DATA/470103/server.out")" >/dev/null
"$SERVER" --db "$DATA/upper/upper.db" --trust-county 470103 "$(sed -n 's/^ticket-key: //p' "$DATA/470103/server.out")" >/dev/null

echo
echo "Record server on 127.0.0.1:$PORT (through a proxy: $HTTP_PORT)."
echo "Certificate fingerprint: $FINGERPRINT"
echo "The neighbouring county 470103 (南湖区) on 127.0.0.2:$PORT, certificate $(sed -n 's/^fingerprint: //p' "$DATA/470103/server.out")"
echo "Demo accounts (password for all: $PASSWORD):"
sed -n 's/^demo account: /  /p' "$DATA/server.out"

# The client's settings: where this server listens. TEQA_SERVER puts its address first in the
# login dialog's server list.
export TEQA_CLIENT_DIR="$DATA/client"
mkdir -p "$TEQA_CLIENT_DIR/VorendClient"
install -m 600 /dev/null "$TEQA_CLIENT_DIR/VorendClient/ConfigVorend.ini"
printf '[Common]\nServerPort=%s\nHttpServerPort=%s\n' "$PORT" "$HTTP_PORT" >"$TEQA_CLIENT_DIR/VorendClient/ConfigVorend.ini"
export TEQA_SERVER=127.0.0.1

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  # The server's upgrade key: the client then verifies the demo's signed upgrade and offers it at
  # the sign-in (the smoke check below goes without, so that nothing stops its sign-in).
  printf 'UpgradePublicKey=%s\n' "$(sed -n 's/^upgrade-key: //p' "$DATA/server.out")" \
    >>"$TEQA_CLIENT_DIR/VorendClient/ConfigVorend.ini"
  echo
  echo "Starting teqa-client. Sign in with one of the accounts above; on the first connection"
  echo "compare the fingerprint it shows with the one above and trust it."
  "$CLIENT" || true
  # "软件注销" and the upgrade start a new client and end this one: keep the server while a
  # client of this run (its settings folder) is still open.
  client_open() {
    local pid
    for pid in $(pgrep -x teqa-client); do
      # A client that is just ending refuses the read ("No such process"): it is not open.
      { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "TEQA_CLIENT_DIR=$TEQA_CLIENT_DIR" && return 0
    done
    return 1
  }
  while client_open; do sleep 1; done
else
  echo
  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): running the offscreen smoke check instead."
  echo "\$ teqa-client-drive --user xxuser --password *** $*   (QT_QPA_PLATFORM=offscreen)"
  QT_QPA_PLATFORM=offscreen "$DRIVE" --user xxuser --password "$PASSWORD" "$@"
fi

echo
echo "Stopping teqa-server, the neighbouring county's and the upper exam server."
