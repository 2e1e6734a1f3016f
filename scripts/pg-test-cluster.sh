#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the store tests.
#   pg-test-cluster.sh start        starts one on a free port of 127.0.0.1 and prints its URL
#   pg-test-cluster.sh stop URL     stops it and removes its data folder
# TEQA_PG_CORES=0,1 keeps the cluster's processes on those CPUs (the benchmarks' server cores).
# The cluster trusts local connections on 127.0.0.1 only and lives in a folder under /tmp.
set -euo pipefail
PG_BIN="${TEQA_PG_BIN:-/usr/lib/postgresql/15/bin}"

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  local port
  for port in $(seq 55432 55532); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

start() {
  [ -x "$PG_BIN/initdb" ] || { echo "PostgreSQL not found in $PG_BIN" >&2; exit 1; }
  local port dir
  port="$(free_port)" || { echo "no free port" >&2; exit 1; }
  dir="$(mktemp -d /tmp/teqa-pg.XXXXXX)"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
  as_pg "$PG_BIN/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  local pinned=()
  if [ -n "${TEQA_PG_CORES:-}" ]; then pinned=(taskset -c "$TEQA_PG_CORES"); fi
  as_pg "${pinned[@]}" "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off" start >/dev/null \
    || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }
  echo "$dir" > "/tmp/teqa-pg-$port.datadir"
  echo "postgresql://postgres@127.0.0.1:$port/postgres"
}

stop() {
  local url="${1:?URL}" port dir
  port="${url##*:}"; port="${port%%/*}"
  [ -f "/tmp/teqa-pg-$port.datadir" ] || exit 0
  dir="$(cat "/tmp/teqa-pg-$port.datadir")"
  case "$dir" in /tmp/teqa-pg.*) ;; *) echo "unexpected data folder: $dir" >&2; exit 1 ;; esac
  as_pg "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir" "/tmp/teqa-pg-$port.datadir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start | stop URL" >&2; exit 2 ;;
esac
