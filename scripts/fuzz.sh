#!/usr/bin/env bash
# Runs the fuzz targets, growing their corpora in build-fuzz/corpus/<name>/ from the kept
# inputs of tests/fuzz/corpus/<name>/.
#   scripts/fuzz.sh [-j JOBS] [-n RUNS] [-m] [seconds] [target...]
#     seconds  how long each target runs (default 120; ignored with -n)
#     -j JOBS  fuzz each target in JOBS processes at once (libFuzzer's -jobs and -workers),
#              sharing one corpus; default 1
#     -n RUNS  run each target for about RUNS executions in all, split among the jobs
#     -m       afterwards merge what the campaign found into tests/fuzz/corpus/<name>/,
#              keeping only the inputs that add coverage (libFuzzer's -merge=1)
# Scripts started at once may run different targets (they build one at a time).
# Inputs that find faults land in build-fuzz/crashes/<name>/; keep each, once fixed, in
# tests/fuzz/corpus/<name>/.  Each job's log is build-fuzz/logs/<name>/fuzz-<n>.log, and
# the script ends with the executions and rate of every target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=1 runs=0 merge=0
while getopts "j:n:m" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    n) runs=$OPTARG ;;
    m) merge=1 ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds=120
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
root=$PWD
fuzzers=${*:-$(sed -n 's/^ *kudra_fuzzer(\([a-z0-9_]*\) .*/\1/p' tests/CMakeLists.txt)}
# Several runs of this script may start at once (a target each): one at a time configures
# and builds, the others wait for it and find the targets built.
mkdir -p build-fuzz
{
  flock 9
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target $fuzzers
} 9>build-fuzz/.build.lock
# The longest input per target (libFuzzer's default is 4096 bytes).  Past these lengths an
# input only repeats what shorter ones reach, at a cost that grows faster than its length
# (every record is a new object in the registry's sorted list; every profile edit looks up
# the lines before it), and the campaign slows to a few hundred inputs a second.
declare -A max_len=([fuzz_fasta]=1024 [fuzz_profile]=512 [fuzz_workspace]=2048)
summary=()
for f in $fuzzers; do
  name=${f#fuzz_}
  corpus=$root/build-fuzz/corpus/$f kept=$root/tests/fuzz/corpus/$name
  logs=$root/build-fuzz/logs/$f crashes=$root/build-fuzz/crashes/$f
  mkdir -p "$corpus" "$kept" "$logs" "$crashes"
  rm -f "$logs"/fuzz-*.log
  limit=(-max_total_time="$seconds")
  if [[ $runs -gt 0 ]]; then limit=(-runs=$(((runs + jobs - 1) / jobs))); fi
  limit+=(-max_len="${max_len[$f]:-4096}")
  # Entropic scheduling counts every feature of every execution against its list of rare
  # features, which holds every feature seen fewer times than the threshold (255 by
  # default) and is searched linearly: started from a kept corpus of hundreds of inputs
  # that list holds thousands, and the search took a fifth of a target's time.  At 32 it
  # still took a tenth of the FASTA target's; at 8 it stays short (that target ran 5 100 to
  # 5 600 inputs a second against 3 600 to 4 100 at 32), and the schedule still favours what
  # is rare.  Lower still, the list is pruned so often that the runs are slower again.
  limit+=(-entropic_feature_frequency_threshold=8)
  start=$(date +%s.%N)
  # Every job is its own process (-jobs, -workers); they read each other's new inputs from
  # the shared corpus.  The log names the executions each job ran.
  (cd "$logs" && "$root/build-fuzz/tests/$f" -jobs="$jobs" -workers="$jobs" "${limit[@]}" \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$kept" >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  total=$(cat "$logs"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
          awk '{s += $1} END {print s + 0}')
  rate=$(cat "$logs"/fuzz-*.log | sed -n 's/^stat::average_exec_per_sec: *//p' |
         awk '{s += $1; n++} END {if (n) printf "%d", s / n; else print 0}')
  faults=$(ls "$crashes" | wc -l)
  seconds_taken=$(awk "BEGIN {printf \"%.0f\", $end - $start}")
  summary+=("$f: $total executions in $seconds_taken s, $rate a second per job ($jobs jobs), $faults faulting inputs")
  if [[ $merge -eq 1 ]]; then
    before=$(ls "$kept" | wc -l)
    "$root/build-fuzz/tests/$f" -merge=1 "$kept" "$corpus" >"$logs/merge.log" 2>&1
    summary+=("  kept inputs: $before -> $(ls "$kept" | wc -l)")
  fi
done
printf '%s\n' "${summary[@]}"
