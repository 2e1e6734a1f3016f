#!/usr/bin/env bash
# A short tour of the client core without a window: pinyin keys, the identity-card check, school
# years, packets and cache files of the dataset engine, filters and the duplicate check.
# Runs the programs of the build folder $TEQA_BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TEQA_BUILD_DIR:-build}"
TOOL="$BUILD_DIR/core/tool/teqa-core"
if [[ ! -x "$TOOL" ]]; then
  echo "No $TOOL: build first (cmake -S . -B $BUILD_DIR && cmake --build $BUILD_DIR)." >&2
  exit 1
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

step() {
  echo
  echo "\$ teqa-core $*"
  "$TOOL" "$@" 2>&1 || echo "(exit code $?)"
}

step pinyin 张三
step pinyin 1号楼 6
step idcard 47010220100315001X
step idcard 470102201003150011
step schoolyear 2008/2009 上
step packet demo "$WORK/students.pkt"
step packet dump "$WORK/students.pkt"
step filter "$WORK/students.pkt" "XBM='1' OR SUBSTRING(SFZJH,1,2)<>'47'"
step dupcheck "$WORK/students.pkt" "XM;CSRQ:1"
step dupcheck "$WORK/students.pkt" XM 姓名
step packet demo "$WORK/MB_XS.cde"
echo
echo "A .cde cache file stores every byte minus 5:"
od -A d -t x1 -N 16 "$WORK/MB_XS.cde"
step packet dump "$WORK/MB_XS.cde"
