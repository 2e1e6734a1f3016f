#!/usr/bin/env bash
# Runs the system: installs what is needed, builds, shows the engine and the record rules at work,
# then starts the record server with a demo county, signs in with teqa-call, calls a procedure and
# stops the server. (The client program comes with a later issue.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh >/dev/null
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
bash scripts/demo.sh

SERVER="$BUILD_DIR/server/app/teqa-server"
CALL="$BUILD_DIR/server/call/teqa-call"
for p in "$SERVER" "$CALL"; do
  if [[ ! -x "$p" ]]; then
    echo "No $p: build first (cmake -S . -B $BUILD_DIR && cmake --build $BUILD_DIR)." >&2
    exit 1
  fi
done

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p=$1
  while ! port_free "$p"; do p=$((p + 1)); done
  echo "$p"
}
PORT="$(free_port 2120)"
HTTP_PORT="$(free_port $((PORT + 1)))"

# A fresh data folder each run: the demo password is generated and printed once, never stored.
DATA="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [[ -n "$SERVER_PID" ]] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$DATA"
}
trap cleanup EXIT

echo
echo "\$ teqa-server --db $DATA/teqa.db --demo --port $PORT --http-port $HTTP_PORT --bind 127.0.0.1"
"$SERVER" --db "$DATA/teqa.db" --demo --port "$PORT" --http-port "$HTTP_PORT" --bind 127.0.0.1 \
  >"$DATA/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 600); do
  grep -q '^ready$' "$DATA/server.out" 2>/dev/null && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
cat "$DATA/server.out"
if ! grep -q '^ready$' "$DATA/server.out"; then
  echo "teqa-server did not start." >&2
  exit 1
fi
PASSWORD="$(sed -n 's/^demo password: //p' "$DATA/server.out")"
FINGERPRINT="$(sed -n 's/^fingerprint: //p' "$DATA/server.out")"

call() {
  local user=$1
  shift
  echo
  echo "\$ teqa-call --server 127.0.0.1:$PORT --user $user --password *** --fingerprint ${FINGERPRINT:0:16}... $*"
  "$CALL" --server "127.0.0.1:$PORT" --user "$user" --password "$PASSWORD" --fingerprint "$FINGERPRINT" "$@" 2>&1 \
    || echo "(exit code $?)"
}
call xx1user login
call xx1user call pub_return_sys_config 1 @UserType @UserId @SXM DQXN

echo
echo "Stopping teqa-server."
