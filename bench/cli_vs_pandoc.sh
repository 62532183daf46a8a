#!/usr/bin/env bash
# Separate mode over a folder of Markdown files, to DOCX and PDF, with velmor-md-convert, against
# pandoc converting each file to DOCX in a shell loop. Prints wall time and peak memory of both.
#
# usage: bench/cli_vs_pandoc.sh [BUILD_DIR] [MARKDOWN_DIR]
#        (defaults: build, /usr/share/doc/nodejs/api)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
inputs=${2:-/usr/share/doc/nodejs/api}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=("$inputs"/*.md)
echo "${#files[@]} files, $(cat "${files[@]}" | wc -c) bytes of Markdown"

seconds=0
measure() {  # label, command...; leaves the wall time in $seconds
  local label=$1 kilobytes
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  # time puts a line about a non-zero exit status first; the figures are on the last line.
  read -r seconds kilobytes < <(tail -n 1 "$work/time")
  printf '%-34s %8.2f s %8d MB\n' "$label" "$seconds" $((kilobytes / 1024))
}

measure "velmor-md-convert --format both" \
  "$build/velmor-md-convert" "${files[@]}" -o "$work/velmor" --format both --quiet
ours=$seconds
mkdir -p "$work/pandoc"
measure "pandoc, one file at a time (DOCX)" \
  bash -c 'out=$1; shift; for f in "$@"; do pandoc "$f" -o "$out/$(basename "$f" .md).docx"; done' _ \
  "$work/pandoc" "${files[@]}"
awk -v a="$seconds" -v b="$ours" 'BEGIN { printf "velmor-md-convert is %.0fx faster\n", a / b }'
