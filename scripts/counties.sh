#!/usr/bin/env bash
# Runs two demo counties side by side on this machine: teqa-server for 470102 on 127.0.0.1 and for
# its neighbour 470103 on 127.0.0.2, on the same free port, each trusting the other's ticket key
# (so a user of one may read the other through a delegation ticket), and the upper exam server of
# both on 127.0.0.3, trusting both. Prints the accounts (the same
# names in both, one password), then starts teqa-client, whose login dialog offers both
# addresses; without a display it reads 470103's schools as jyjuser of 470102 with teqa-call and
# stops. Ctrl+C (or closing the client) stops the servers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh >/dev/null
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
SERVER="$BUILD_DIR/server/app/teqa-server"
CALL="$BUILD_DIR/server/call/teqa-call"
CLIENT="$BUILD_DIR/app/teqa-client"

port_free() { ! (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
PORT=2120
while ! port_free 127.0.0.1 "$PORT" || ! port_free 127.0.0.2 "$PORT" || ! port_free 127.0.0.3 "$PORT"; do PORT=$((PORT + 1)); done

mkdir -p "$BUILD_DIR/run"
DATA="$(mktemp -d "$(cd "$BUILD_DIR/run" && pwd)/XXXXXX")"
PASSWORD="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$DATA"
}
trap cleanup EXIT

start() { # county address
  mkdir -p "$DATA/$1"
  echo "\$ teqa-server --db $DATA/$1/county.db --demo --demo-county $1 --demo-password *** --bind $2 --port $PORT --http-port -1"
  "$SERVER" --db "$DATA/$1/county.db" --demo --demo-county "$1" --demo-password "$PASSWORD" \
    --bind "$2" --port "$PORT" --http-port -1 >"$DATA/$1/server.out" 2>&1 &
  PIDS+=($!)
}
wait_ready() { # county
  for _ in $(seq 1 600); do grep -q '^ready$' "$DATA/$1/server.out" 2>/dev/null && return 0; sleep 0.1; done
  cat "$DATA/$1/server.out"; echo "teqa-server for $1 did not start." >&2; exit 1
}
start 470102 127.0.0.1
start 470103 127.0.0.2
# The upper exam server of both (the demo city and province) on 127.0.0.3.
mkdir -p "$DATA/upper"
echo "\$ teqa-server --db $DATA/upper/county.db --demo --exam-upper --demo-password *** --bind 127.0.0.3 --port $PORT --http-port -1"
"$SERVER" --db "$DATA/upper/county.db" --demo --exam-upper --demo-password "$PASSWORD" --bind 127.0.0.3 --port "$PORT" \
  --http-port -1 >"$DATA/upper/server.out" 2>&1 &
PIDS+=($!)
wait_ready 470102
wait_ready 470103
wait_ready upper
key() { sed -n 's/^ticket-key: //p' "$DATA/$1/server.out"; }
fingerprint() { sed -n 's/^fingerprint: //p' "$DATA/$1/server.out"; }
echo "\$ teqa-server --db $DATA/470103/county.db --trust-county 470102 $(key 470102)"
"$SERVER" --db "$DATA/470103/county.db" --trust-county 470102 "$(key 470102)"
echo "\$ teqa-server --db $DATA/470102/county.db --trust-county 470103 $(key 470103)"
"$SERVER" --db "$DATA/470102/county.db" --trust-county 470103 "$(key 470103)"
for county in 470102 470103; do
  "$SERVER" --db "$DATA/upper/county.db" --trust-county "$county" "$(key "$county")" >/dev/null
done

echo
echo "470102 (示范县) on 127.0.0.1:$PORT, certificate $(fingerprint 470102)"
echo "470103 (南湖区) on 127.0.0.2:$PORT, certificate $(fingerprint 470103)"
echo "Accounts of both (password $PASSWORD):"
sed -n 's/^demo account: /  470102 /p' "$DATA/470102/server.out"
sed -n 's/^demo account: /  470103 /p' "$DATA/470103/server.out"

export TEQA_CLIENT_DIR="$DATA/client"
mkdir -p "$TEQA_CLIENT_DIR/VorendClient"
install -m 600 /dev/null "$TEQA_CLIENT_DIR/VorendClient/ConfigVorend.ini"
printf '[Common]\nServerPort=%s\n' "$PORT" >"$TEQA_CLIENT_DIR/VorendClient/ConfigVorend.ini"
export TEQA_SERVER=127.0.0.1

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo
  echo "Starting teqa-client: sign in at 127.0.0.1 (470102) or 127.0.0.2 (470103)."
  "$CLIENT" || true
else
  echo
  echo "No display: jyjuser of 470102 reads 470103's primary schools through a ticket."
  # A function the user holds at home: the first node of its function tree.
  FUNCTION="$("$CALL" --server "127.0.0.1:$PORT" --fingerprint "$(fingerprint 470102)" --user jyjuser --password "$PASSWORD" \
    call --open login_open_main_node @UserId @UserType '"2"' @SXM 1 | sed -n 's/.*"CPN_ID": *\([0-9]*\).*/\1/p' | head -1)"
  set -x
  "$CALL" --server "127.0.0.1:$PORT" --fingerprint "$(fingerprint 470102)" --user jyjuser --password "$PASSWORD" \
    --remote "127.0.0.2:$PORT" --remote-county 470103 --remote-fingerprint "$(fingerprint 470103)" --function "$FUNCTION" \
    call --open pub_open_data_third 355 @UserId @UserType @SXM '"999990"' "$FUNCTION" 2024/2025 上 '"470103"' '"470103"' '""'
  set +x
fi
echo "Stopping both servers."
