#!/usr/bin/env bash
# The preview benchmark (build/bench/preview_bench) while every core is kept busy by a loop of the
# shell, as on a machine that is doing other work: the double-click to the first page drawn, and
# the same conversion alone.
#
# usage: bench/preview_under_load.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
loads=()
stop_loads() { ((${#loads[@]})) && kill "${loads[@]}" 2>/dev/null; return 0; }
trap stop_loads EXIT
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  loads+=($!)
done
VELMOR_RESOURCE_ROOT="${VELMOR_RESOURCE_ROOT:-$build}" "$build/bench/preview_bench"
