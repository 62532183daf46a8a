#!/usr/bin/env bash
# A separate-mode batch of many Markdown files to DOCX and PDF (--format both) with one worker and
# with the default of one per core: wall time, CPU time (user + system), their ratio and peak
# memory, as medians of paired runs; then whether both made the same bytes.
#
# usage: bench/batch_workers.sh [BUILD_DIR] [MARKDOWN_DIR] [RUNS] [OUTPUT_PARENT]
#        (defaults: build, /usr/share/doc/nodejs/api, 5, a new temporary folder; an output folder
#        on tmpfs such as /dev/shm leaves out the disk's sync time)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
inputs=${2:-/usr/share/doc/nodejs/api}
runs=${3:-5}
work=$(mktemp -d "${4:-${TMPDIR:-/tmp}}/batch-workers.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=("$inputs"/*.md)
echo "${#files[@]} files, $(cat "${files[@]}" | wc -c) bytes of Markdown, $(nproc) cores, output in $work"

run_once() {  # label, extra arguments...; appends "wall cpu kilobytes" to $work/label.times
  local label=$1
  shift
  rm -rf "$work/$label"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
    "$build/velmor-md-convert" "${files[@]}" -o "$work/$label" --format both --quiet "$@"
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time" >>"$work/$label.times"
}

median() {  # column of $work/label.times
  sort -n <(cut -d' ' -f"$2" "$work/$1.times") | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Paired, so that whatever else the machine does falls on both alike.
for ((i = 0; i < runs; i++)); do
  run_once one --jobs 1
  run_once all
done

printf '%-22s %8s %8s %9s %8s\n' "" "wall s" "CPU s" "wall/CPU" "peak MB"
for label in one all; do
  wall=$(median "$label" 1)
  cpu=$(median "$label" 2)
  kilobytes=$(median "$label" 3)
  name=$([ "$label" = one ] && echo "--jobs 1" || echo "default ($(nproc) cores)")
  printf '%-22s %8.2f %8.2f %9.2f %8d\n' "$name" "$wall" "$cpu" "$(awk -v w="$wall" -v c="$cpu" 'BEGIN { print w / c }')" \
    $((kilobytes / 1024))
done
if diff -r "$work/one" "$work/all" >/dev/null; then
  echo "documents: the same bytes ($(ls "$work/all" | wc -l) files)"
else
  echo "documents: DIFFERENT"
  exit 1
fi
