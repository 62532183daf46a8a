#!/usr/bin/env bash
# Peak memory (maximum resident set, in MB of 10^6 bytes) and wall time of velmor-md-convert on
# three huge Markdown inputs that each stress one structure: a table of 1 000 000 rows (19.9 MB),
# 400 000 headings (7.5 MB) and 4.4 MB of C++ in one fenced block highlighted with monokai. Each
# input in both reading modes to both formats, one run each, against the bound the program is to
# keep: 20 times the input plus 100 MB (the highlighted block up to 1 GB), and 10 s. Runs under
# the frozen clock and private settings of bench/document_set.sh, so that the documents of two
# builds can be compared with cmp.
#
# usage: bench/huge_inputs.sh [BUILD_DIR] [OUT_DIR]
#        SCALE=10   inputs that many times smaller (a quick look; default 1)
#        ONLY=table run only the inputs whose names contain this (table, heads, code)
#        (defaults: build, a new folder under /dev/shm or TMPDIR; OUT_DIR keeps the inputs,
#        documents/INPUT-MODE.FORMAT and times.txt, the table printed at the end)
#        Inputs already in OUT_DIR/inputs are used as they are: the C++ is this checkout's
#        src/core/pdf/document.cpp, so to compare two builds, copy the first run's inputs/ into
#        the second run's OUT_DIR.
set -euo pipefail
program=$(cd "${1:-build}" && pwd)/velmor-md-convert
[[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
command -v faketime >/dev/null || { echo "faketime is not installed (apt-get install faketime)" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
if [[ -n ${2:-} ]]; then
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
else
  parent=/dev/shm
  [[ -d $parent && -w $parent ]] || parent=${TMPDIR:-/tmp}
  out=$(mktemp -d "$parent/huge-inputs.XXXXXX")
fi
scale=${SCALE:-1}
only=${ONLY:-}
mkdir -p "$out/inputs" "$out/documents"
home=$(mktemp -d "${TMPDIR:-/tmp}/huge-inputs-home.XXXXXX")
trap 'rm -rf "$home"' EXIT

python3 - "$out/inputs" "$scale" "$repo/src/core/pdf/document.cpp" <<'PY'
import os, sys
folder, scale, source = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def write(name, fill):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        with open(path, 'w') as f:
            fill(f)
def table(f):
    f.write('| a | b | c |\n|---|---|---|\n')
    for i in range(1000000 // scale):
        f.write(f'| r{i} | x | y |\n')
def heads(f):
    for i in range(400000 // scale):
        f.write(f'## Heading {i}\n\n')
def code(f):
    text, n = open(source).read(), 0
    f.write('```cpp\n')
    while n < 4400000 // scale:
        f.write(text)
        n += len(text)
    f.write('```\n')
write('table.md', table)
write('heads.md', heads)
write('code.md', code)
PY

times=$out/times.txt
: >"$times"
for input in table heads code; do
  [[ -z $only || $input == *"$only"* ]] || continue
  file=$out/inputs/$input.md
  bytes=$(wc -c <"$file")
  budget=$((bytes * 20 + 100000000))  # bytes
  extra=()
  if [[ $input == code ]]; then
    extra=(--syntax-style monokai)
    budget=1000000000
  fi
  for mode in gfm classic; do
    for format in docx pdf; do
      document=$out/documents/$input-$mode.$format
      rm -f "$document"
      status=0
      env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
        /usr/bin/time -f '%e %M' -o "$out/time" \
        timeout -k 10 300 faketime -m -f '2024-09-17 12:00:00' \
        "$program" --markdown "$mode" "${extra[@]}" -o "$document" "$file" >"$out/log" 2>&1 || status=$?
      read -r seconds kilobytes < <(tail -n 1 "$out/time")
      verdict=ok
      ((kilobytes * 1024 <= budget)) || verdict=OVER
      [[ $(echo "$seconds <= 10" | bc) == 1 ]] || verdict="$verdict SLOW"
      ((status == 0)) || verdict="$verdict exit $status"
      printf '%-6s %9d B  %-7s %-4s  %6d MB  %6.1f s  budget %5d MB  %s\n' "$input" "$bytes" "$mode" \
        "$format" $((kilobytes * 1024 / 1000000)) "$seconds" $((budget / 1000000)) "$verdict" | tee -a "$times"
    done
  done
done
rm -f "$out/time" "$out/log"
echo "documents and times in $out"
