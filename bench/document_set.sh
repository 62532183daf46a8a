#!/usr/bin/env bash
# A fixed set of documents made by one build's velmor-md-convert, to check that a change to the
# engine makes the same bytes as the build before it (bench/compare_document_sets.py compares two
# sets, bench/same_documents.sh does both). Both reading modes and both formats, with and without
# cover and contents, a PNG and an SVG logo, highlighting, two-line footers, a reference document,
# a changed resolution, merged and single-file output, over every Markdown file of tests/data, a
# few fixtures written here, three Debian READMEs and Node's fs.md (a PDF of well over 32 pages).
#
# Every run sees the same world: a frozen clock (faketime), an empty private home and settings
# folder, a fixed locale and time zone, and inputs copied into OUT_DIR/inputs and named by paths
# relative to OUT_DIR, so two builds, or two folders, give the same bytes when the program does.
#
# usage: bench/document_set.sh [--inputs OTHER_SET] BUILD_DIR OUT_DIR
#        --inputs OTHER_SET  convert the inputs of an earlier set instead of gathering them again
#                            (use it when comparing with a set made before tests/data changed)
#        OUT_DIR must be missing or empty. Needs faketime (Debian package faketime).
# OUT_DIR afterwards: inputs/, documents/CASE/*.docx|pdf, logs/CASE/INPUT.stderr (standard error
# of the run of one input; logs/CASE.stderr for a run of several), .result beside it (exit status
# and standard output), cases.txt (every run's command line) and about.txt (the build, the clock,
# the time taken; not compared).
set -euo pipefail

inputs_from=
if [[ ${1:-} == --inputs ]]; then
  inputs_from=$(cd "${2:?--inputs needs a document set}" && pwd)
  shift 2
fi
if [[ $# -ne 2 ]]; then
  sed -n '/^# usage:/,/^set -/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
program=$(cd "$1" && pwd)/velmor-md-convert
[[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
command -v faketime >/dev/null || { echo "faketime is not installed (apt-get install faketime)" >&2; exit 2; }
mkdir -p "$2"
out=$(cd "$2" && pwd)
[[ -z $(ls -A "$out") ]] || { echo "$out is not empty" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)

# A month whose name is long, a day and hour past which no time zone changes the date.
readonly CLOCK='2024-09-17 12:00:00'

page_filler() {  # paragraphs: that many one-line paragraphs, a heading before every tenth
  local k
  for ((k = 1; k <= $1; k++)); do
    ((k % 10 == 1)) && printf '## Part %d\n\n' "$k"
    # shellcheck disable=SC2016 # the backticks are Markdown
    printf 'Paragraph %d of a document long enough to cross the page limit, with **bold**, *italic* and `code` in it.\n\n' "$k"
  done
}

gather_inputs() {
  local data=$repo/tests/data
  mkdir -p inputs/data inputs/fixtures inputs/real
  (cd "$data" && find . -name '*.md' -exec cp --parents {} "$out/inputs/data" \;)
  cp -r "$data/gfm_images" inputs/data/
  mkdir -p inputs/data/reference
  cp "$data/reference/house_style_libreoffice.docx" inputs/data/reference/

  : >inputs/fixtures/empty.md
  printf '\n\n   \n\t\n\n' >inputs/fixtures/blank_lines.md
  printf '# Only a heading\n' >inputs/fixtures/heading_only.md
  cat >inputs/fixtures/unicode.md <<'EOF'
# Grüße — «ünïcödé» text

Café, naïve, Ελληνικά, Русский текст, ½ € ™ “quotes” ‘single’ … – —

## 中文标题

这是中文段落。日本語のテキスト。한국어 문장.

## Right to left

مرحبا بالعالم، هذا نص عربي. עברית: שלום עולם.

- Emoji: 🚀 ✓ ★
- Maths: ∑ ≤ ≥ ≠ → ∞

| Language | Text |
|---|---|
| Deutsch | Straße |
| 日本語 | 東京 |
EOF

  # Either side of the 32 pages a PDF holds before it streams them out: with the layout of the
  # builds this set was made for, and without cover and contents, 32 and 33 pages in each mode.
  mkdir -p inputs/pages
  page_filler 691 >inputs/pages/classic-32.md
  page_filler 692 >inputs/pages/classic-33.md
  page_filler 830 >inputs/pages/gfm-32.md
  page_filler 831 >inputs/pages/gfm-33.md

  # Long enough that the PDF runs far past 32 pages. Debian ships some of Node's pages compressed.
  zcat -f /usr/share/doc/nodejs/api/fs.md* >inputs/real/node-fs.md
  # READMEs of packages the project installs anyway (scripts/deps).
  zcat -f /usr/share/doc/nlohmann-json3-dev/README.md* >inputs/real/nlohmann-json-readme.md
  zcat -f /usr/share/doc/libbenchmark-dev/README.md* >inputs/real/benchmark-readme.md
  zcat -f /usr/share/doc/fonts-dejavu-core/README.md* >inputs/real/dejavu-readme.md
}

cd "$out"
if [[ -n $inputs_from ]]; then
  cp -r "$inputs_from/inputs" inputs
else
  gather_inputs
fi
mkdir -p documents logs
home=$(mktemp -d "${TMPDIR:-/tmp}/document-set-home.XXXXXX")
trap 'rm -rf "$home"' EXIT

# Whatever the inputs folder holds, in a fixed order.
mapfile -t data < <(find inputs/data -name '*.md' | LC_ALL=C sort)
mapfile -t fixtures < <(find inputs/fixtures -name '*.md' | LC_ALL=C sort)
mapfile -t readmes < <(find inputs/real -name '*-readme.md' | LC_ALL=C sort)
[[ ${#data[@]} -gt 0 && -s inputs/real/node-fs.md && ${#readmes[@]} -eq 3 && -s inputs/pages/gfm-33.md ]] ||
  { echo "inputs are incomplete: $(ls -R inputs)" >&2; exit 1; }
long=inputs/real/node-fs.md
all_blocks=inputs/data/all_blocks.md
code=inputs/data/code/code_blocks.md
pictures=inputs/data/gfm_features.md
logo_png=inputs/data/gfm_images/diagram.png
logo_svg=inputs/data/gfm_images/logo.svg
reference=inputs/data/reference/house_style_libreoffice.docx

run() {  # log name, arguments...: one run of the converter, under the fixed clock and settings
  local name=$1 status=0
  shift
  mkdir -p "$(dirname "logs/$name")"
  { printf '%s:' "$name"; printf ' %q' "$@"; printf '\n'; } >>cases.txt
  # Only the wall clock is frozen (it is what documents show): the time limits of waits, such as
  # a picture from the web whose host never answers, run on the monotonic clock. Each run has a
  # time limit too (exit status 124 in its result).
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 \
    timeout -k 10 300 faketime -m -f "$CLOCK" "$program" "$@" >"logs/$name.out" 2>"logs/$name.stderr" ||
    status=$?
  { echo "exit status $status"; cat "logs/$name.out"; } >"logs/$name.result"
  rm "logs/$name.out"
}

each() {  # case, options... -- inputs...: one run per input, so that each has its own log
  local name=$1 options=()
  shift
  while [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  mkdir -p "documents/$name"
  for input; do
    run "$name/$(basename "$input" .md)" "${options[@]}" "$input" -o "documents/$name"
  done
}

started=$SECONDS
for mode in classic gfm; do
  m=(--markdown "$mode")
  each "$mode-defaults" "${m[@]}" --format both -- "${data[@]}" "${fixtures[@]}" "${readmes[@]}"
  each "$mode-bare" "${m[@]}" --format both --no-cover --no-toc -- "${data[@]}" "${fixtures[@]}"
  each "$mode-contents-deep" "${m[@]}" --format both --no-cover --toc-depth 6 -- \
    "$all_blocks" "$pictures" inputs/data/edge_cases.md inputs/fixtures/heading_only.md
  each "$mode-cover-only" "${m[@]}" --format both --no-toc -- "$all_blocks" inputs/data/no_headings.md
  each "$mode-logo-png" "${m[@]}" --format both --logo "$logo_png" -- "$all_blocks" "$pictures"
  each "$mode-logo-svg" "${m[@]}" --format both --logo "$logo_svg" -- "$all_blocks" inputs/fixtures/unicode.md
  each "$mode-monokai" "${m[@]}" --format both --syntax-style monokai -- "$code" "$pictures" inputs/real/benchmark-readme.md
  each "$mode-github" "${m[@]}" --format both --syntax-style github -- "$code" "$pictures" inputs/real/benchmark-readme.md
  each "$mode-footer-line-feed" "${m[@]}" --format both --footer $'Velmor Code Ltd\nConfidential' -- "$all_blocks"
  each "$mode-footer-typed" "${m[@]}" --format both --footer 'Velmor Code Ltd\nConfidential' -- "$all_blocks"
  each "$mode-reference" "${m[@]}" --format docx --reference-doc "$reference" --syntax-style github -- \
    "${data[@]}" inputs/fixtures/unicode.md
  each "$mode-dpi-300" "${m[@]}" --format both --dpi 300 --logo "$logo_png" -- "$pictures"
  each "$mode-dpi-72" "${m[@]}" --format both --dpi 72 --logo "$logo_svg" -- "$pictures"
  each "$mode-long" "${m[@]}" --format both --logo "$logo_png" --footer $'Node.js\nfs' --syntax-style monokai -- "$long"
  each "$mode-missing-logo" "${m[@]}" --format both --logo inputs/no-such-logo.png \
    --reference-doc inputs/no-such-style.docx -- inputs/fixtures/heading_only.md
  each "$mode-page-limit" "${m[@]}" --format pdf --no-cover --no-toc -- inputs/pages/"$mode"-*.md
  run "$mode-merge-three" "${m[@]}" --format both --merge Handbook "$all_blocks" "$code" "$pictures" \
    -o "documents/$mode-merge-three"
  run "$mode-merge-two" "${m[@]}" --format both --merge "Release notes" --no-cover --logo "$logo_svg" \
    inputs/data/edge_cases.md inputs/fixtures/unicode.md -o "documents/$mode-merge-two"
  run "$mode-named-docx" "${m[@]}" "$all_blocks" -o "documents/$mode-named-docx/Report.docx"
  run "$mode-named-pdf" "${m[@]}" "$pictures" -o "documents/$mode-named-pdf/Report.pdf"
  # Many files in one run, on the default number of workers; they finish in any order, and their
  # warnings with them, so this run's standard error is kept sorted.
  run "$mode-batch" "${m[@]}" --format both "${data[@]}" "${fixtures[@]}" "${readmes[@]}" -o "documents/$mode-batch"
  LC_ALL=C sort -o "logs/$mode-batch.stderr" "logs/$mode-batch.stderr"
done
seconds=$((SECONDS - started))

# Anything the program left in the private home (its settings folder included) is behaviour too.
(cd "$home" && find . -path ./cache -prune -o -print | LC_ALL=C sort) >logs/home-after.txt

documents=$(find documents -type f | wc -l)
{
  echo "build: $program"
  echo "version: $(env -i PATH=/usr/bin:/bin HOME="$home" "$program" --version 2>&1 || true)"
  echo "clock: $CLOCK (faketime, frozen), TZ=UTC, LC_ALL=C.UTF-8"
  echo "inputs: ${inputs_from:-gathered from $repo/tests/data, /usr/share/doc}"
  echo "made: $(date -u '+%Y-%m-%d %H:%M:%S') UTC in $seconds s"
  echo "documents: $documents in $(wc -l <cases.txt) runs"
} >about.txt
echo "$documents documents from $(wc -l <cases.txt) runs in $seconds s: $out"
