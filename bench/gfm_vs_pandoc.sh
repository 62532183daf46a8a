#!/usr/bin/env bash
# GitHub-flavoured mode, one large document to DOCX: velmor-md-convert --markdown gfm against
# `pandoc -f gfm -t docx` on the same file in the same run, both without cover and contents.
# Prints each run's wall time and peak memory, then the best of each and the ratio.
#
# usage: bench/gfm_vs_pandoc.sh [BUILD_DIR] [RUNS] [MARKDOWN_FILE]
#        (defaults: build, 3, all of /usr/share/doc/nodejs/api/*.md concatenated: "node-all")
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=${3:-}
if [[ -z $input ]]; then
  input=$work/node-all.md
  # Debian's nodejs-doc ships the pages compressed; zcat -f reads both.
  zcat -f /usr/share/doc/nodejs/api/*.md* > "$input"
fi
echo "input: $input, $(wc -c < "$input") bytes"

measure() {  # label, command...: prints "seconds kilobytes"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
  tail -n 1 "$work/time"
}

best_ours=999999 best_pandoc=999999 peak_ours=0 peak_pandoc=0
for ((i = 1; i <= runs; i++)); do
  read -r s kb < <(measure "$build/velmor-md-convert" "$input" -o "$work/ours.docx" --markdown gfm --no-cover --no-toc --quiet)
  printf 'run %d  velmor-md-convert --markdown gfm  %6.2f s %5d MB\n' "$i" "$s" $((kb / 1024))
  best_ours=$(awk -v a="$s" -v b="$best_ours" 'BEGIN { print (a < b) ? a : b }')
  peak_ours=$((kb > peak_ours ? kb : peak_ours))
  read -r s kb < <(measure pandoc -f gfm -t docx "$input" -o "$work/pandoc.docx")
  printf 'run %d  pandoc -f gfm -t docx             %6.2f s %5d MB\n' "$i" "$s" $((kb / 1024))
  best_pandoc=$(awk -v a="$s" -v b="$best_pandoc" 'BEGIN { print (a < b) ? a : b }')
  peak_pandoc=$((kb > peak_pandoc ? kb : peak_pandoc))
done
echo "best: velmor ${best_ours} s (peak $((peak_ours / 1024)) MB), pandoc ${best_pandoc} s (peak $((peak_pandoc / 1024)) MB)"
awk -v a="$best_pandoc" -v b="$best_ours" 'BEGIN { printf "velmor-md-convert is %.0fx faster\n", a / b }'
