#!/usr/bin/env bash
# GitHub-flavoured mode on one large document (node-all, Node's API docs in one file, 3.5 MB) to
# DOCX and PDF, plain and highlighted (--syntax-style monokai), in paired alternating runs: the
# medians of wall time, CPU time (user + system) and peak memory, and what highlighting costs (the
# highlighted time over the plain one). With a second build (BEFORE), its program runs in the same
# rounds. The machine's load (uptime) is printed before and after: a busy machine slows both alike
# but stretches the figures.
#
# usage: bench/gfm_styles.sh [BUILD_DIR] [RUNS] [OUTPUT_PARENT]
#        BEFORE=other/velmor-md-convert  adds that program's runs (the build before a change)
#        (defaults: build, 5, a new temporary folder; an output folder on tmpfs such as /dev/shm
#        leaves out the disk's sync time)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/gfm-styles.XXXXXX")
trap 'rm -rf "$work"' EXIT
input=$work/node-all.md
zcat -f /usr/share/doc/nodejs/api/*.md* >"$input"
echo "input: node-all, $(wc -c <"$input") bytes; $(nproc) cores; output in $work"
echo "load before: $(uptime)"

programs=("after=$build/velmor-md-convert")
[[ -n ${BEFORE:-} ]] && programs+=("before=$BEFORE")

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

for ((i = 0; i < runs; i++)); do
  for format in docx pdf; do
    for style in default monokai; do
      for program in "${programs[@]}"; do
        name=${program%%=*}
        run_once "$name-$format-$style" "${program#*=}" "$input" -o "$work/$name-$style.$format" --markdown gfm \
          --no-remote-pictures --syntax-style "$style" --quiet
      done
    done
  done
done
echo "load after: $(uptime)"

printf '%-28s %8s %8s %8s\n' "median of $runs" "wall s" "CPU s" "peak MB"
for program in "${programs[@]}"; do
  name=${program%%=*}
  for format in docx pdf; do
    for style in default monokai; do
      label=$name-$format-$style
      printf '%-28s %8.3f %8.3f %8.1f\n' "$label" "$(median "$label" 1)" "$(median "$label" 2)" \
        "$(awk -v k="$(median "$label" 3)" 'BEGIN { print k / 1024 }')"
    done
    awk -v a="$(median "$name-$format-monokai" 1)" -v b="$(median "$name-$format-default" 1)" -v n="$name-$format" \
      'BEGIN { printf "%-28s %8.2fx (monokai / plain, wall)\n", n, a / b }'
  done
done
