#!/usr/bin/env bash
# GitHub-flavoured mode, one large document to PDF: velmor-md-convert --markdown gfm --format pdf
# (cover and contents with page numbers included) against `pandoc -f gfm -t html | wkhtmltopdf`
# on the same file in the same run. Prints each run's wall time and peak memory (for the
# pipeline: the sum of the times and the larger peak of its two programs), then the best of each
# and the ratio.
#
# usage: bench/gfm_pdf_vs_wkhtmltopdf.sh [BUILD_DIR] [RUNS] [MARKDOWN_FILE]
#        (defaults: build, 3, all of /usr/share/doc/nodejs/api/*.md concatenated)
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
command -v wkhtmltopdf >/dev/null || { echo "wkhtmltopdf is not installed (apt-get install wkhtmltopdf)"; exit 1; }
echo "input: $input, $(wc -c < "$input") bytes"

measure() {  # command...: prints "seconds kilobytes"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time"
}

best_ours=999999 best_theirs=999999 peak_ours=0 peak_theirs=0
for ((i = 1; i <= runs; i++)); do
  read -r s kb < <(measure "$build/velmor-md-convert" "$input" -o "$work/ours.pdf" --markdown gfm --format pdf --quiet)
  printf 'run %d  velmor-md-convert --markdown gfm --format pdf  %7.2f s %5d MB\n' "$i" "$s" $((kb / 1024))
  best_ours=$(awk -v a="$s" -v b="$best_ours" 'BEGIN { print (a < b) ? a : b }')
  peak_ours=$((kb > peak_ours ? kb : peak_ours))

  read -r s1 kb1 < <(measure pandoc -f gfm -t html -s --metadata title=node "$input" -o "$work/theirs.html")
  read -r s2 kb2 < <(measure wkhtmltopdf --quiet "$work/theirs.html" "$work/theirs.pdf")
  s=$(awk -v a="$s1" -v b="$s2" 'BEGIN { print a + b }')
  kb=$((kb1 > kb2 ? kb1 : kb2))
  printf 'run %d  pandoc -f gfm -t html | wkhtmltopdf           %7.2f s %5d MB (pandoc %.2f s, wkhtmltopdf %.2f s)\n' \
    "$i" "$s" $((kb / 1024)) "$s1" "$s2"
  best_theirs=$(awk -v a="$s" -v b="$best_theirs" 'BEGIN { print (a < b) ? a : b }')
  peak_theirs=$((kb > peak_theirs ? kb : peak_theirs))
done
echo "pages: ours $(pdfinfo "$work/ours.pdf" 2>/dev/null | awk '/^Pages/ { print $2 }'), theirs $(pdfinfo "$work/theirs.pdf" 2>/dev/null | awk '/^Pages/ { print $2 }')"
echo "best: velmor ${best_ours} s (peak $((peak_ours / 1024)) MB), pandoc | wkhtmltopdf ${best_theirs} s (peak $((peak_theirs / 1024)) MB)"
awk -v a="$best_theirs" -v b="$best_ours" 'BEGIN { printf "velmor-md-convert is %.0fx faster\n", a / b }'
