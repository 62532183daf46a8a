#!/usr/bin/env bash
# One large document (all of Node's API docs in one file, "node-all", 3.5 MB) to DOCX and to PDF:
# velmor-md-convert (classic mode unless MARKDOWN says otherwise) against pandoc (markdown reader,
# to DOCX) and pandoc to HTML piped into wkhtmltopdf (to PDF), in the same run on the same machine. With a second build
# (BEFORE), its program runs paired with this one, alternating, so that whatever else the machine
# does falls on both alike. Prints the median wall time, CPU time (user + system) and peak memory
# (maximum resident set) of each, and the ratios to the peers. The peers run once per round.
#
# usage: bench/large_document.sh [BUILD_DIR] [RUNS] [OUTPUT_PARENT]
#        BEFORE=other/velmor-md-convert  adds that program's runs (the build before a change)
#        PEERS=0                         leaves pandoc and wkhtmltopdf out
#        MARKDOWN=gfm                    reads GitHub-flavoured Markdown (both builds; default classic)
#        (defaults: build, 5, a new temporary folder; an output folder on tmpfs such as /dev/shm
#        leaves out the disk's sync time, which our program waits for and the peers do not)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/large-document.XXXXXX")
trap 'rm -rf "$work"' EXIT
input=$work/node-all.md
zcat -f /usr/share/doc/nodejs/api/*.md* >"$input"
echo "input: node-all, $(wc -c <"$input") bytes; $(nproc) cores; output in $work"

ours=$build/velmor-md-convert
before=${BEFORE:-}
peers=${PEERS:-1}
mode=(--markdown "${MARKDOWN:-classic}")
if [[ $peers == 1 ]] && ! command -v wkhtmltopdf >/dev/null; then
  echo "wkhtmltopdf is not installed: the PDF peer is left out"
fi

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

for ((i = 0; i < runs; i++)); do
  for format in docx pdf; do
    run_once "after-$format" "$ours" "$input" -o "$work/after.$format" "${mode[@]}" --quiet
    [[ -n $before ]] && run_once "before-$format" "$before" "$input" -o "$work/before.$format" "${mode[@]}" --quiet
  done
  if [[ $peers == 1 ]]; then
    run_once pandoc-docx pandoc -f markdown -t docx "$input" -o "$work/pandoc.docx"
    if command -v wkhtmltopdf >/dev/null; then
      run_once wkhtmltopdf bash -c 'pandoc -f markdown -t html -s --metadata title=node-all "$1" |
        QT_QPA_PLATFORM=offscreen wkhtmltopdf -q - "$2"' _ "$input" "$work/wkhtml.pdf"
    fi
  fi
done

printf '%-36s %8s %8s %8s\n' "median of $runs" "wall s" "CPU s" "peak MB"
for label in before-docx after-docx pandoc-docx before-pdf after-pdf wkhtmltopdf; do
  [[ -f $work/$label.times ]] || continue
  printf '%-36s %8.3f %8.3f %8.1f\n' "$label" "$(median "$label" 1)" "$(median "$label" 2)" \
    "$(awk -v k="$(median "$label" 3)" 'BEGIN { print k / 1024 }')"
done
ratio() {  # peer label, our label
  [[ -f $work/$1.times && -f $work/$2.times ]] || return 0
  awk -v a="$(median "$1" 1)" -v b="$(median "$2" 1)" -v n="$1 / $2" 'BEGIN { printf "%-36s %8.0fx (wall)\n", n, a / b }'
}
ratio pandoc-docx after-docx
ratio pandoc-docx before-docx
ratio wkhtmltopdf after-pdf
ratio wkhtmltopdf before-pdf
