# Shared by the timing benchmarks (sourced): they set $work, a folder for the times.

run_once() {  # label, command...; appends "wall cpu kilobytes" to $work/label.times
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "$label failed" >&2; return 1; }
  tail -n 1 "$work/time" | awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' >>"$work/$label.times"
}

median() {  # label, column of $work/label.times
  sort -n <(cut -d' ' -f"$2" "$work/$1.times") | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
