#!/usr/bin/env bash
# Whether two builds make the same documents: the document set of bench/document_set.sh made by
# each (the new one from the old one's inputs), then bench/compare_document_sets.py on the two.
# Exit status as the comparison's: 0 when every document and log is the same.
#
# usage: bench/same_documents.sh [--keep] OLD_BUILD_DIR NEW_BUILD_DIR
#        --keep  leave both sets in the temporary folder (named at the end) to look at
set -euo pipefail
keep=0
if [[ ${1:-} == --keep ]]; then
  keep=1
  shift
fi
if [[ $# -ne 2 ]]; then
  sed -n '/^# usage:/,/^set -/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/same-documents.XXXXXX")
if [[ $keep == 0 ]]; then
  trap 'rm -rf "$work"' EXIT
fi

"$here/document_set.sh" "$1" "$work/old"
"$here/document_set.sh" --inputs "$work/old" "$2" "$work/new"
status=0
python3 "$here/compare_document_sets.py" "$work/old" "$work/new" || status=$?
[[ $keep == 1 ]] && echo "sets kept in $work"
exit "$status"
