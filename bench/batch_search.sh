#!/usr/bin/env bash
# A family collection searched by kudra-cli: 50 related families (8 to 15 members of about
# 300 residues, each member its ancestor with one residue in five replaced) searched with
#   kudra-cli search --min 2 --jsonl DIR/*.pep
# by one process, then split by GNU parallel into JOBS jobs (-X, as the README shows), and
# then one process a file.  Prints the median wall time of each form over RUNS runs and
# checks that every form gave the same 50 lines.
#   bench/batch_search.sh [BUILD_DIR] [RUNS] [JOBS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
jobs=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/families"
python3 - "$work/families" <<'PY'
import random, sys
aa = "ACDEFGHIKLMNPQRSTVWY"
for k in range(50):
    random.seed(1000 + k)
    base = [random.choice(aa) for _ in range(280 + k)]
    with open("%s/fam%02d.pep" % (sys.argv[1], k), "w") as f:
        for i in range(8 + k % 8):
            s = [c if random.random() > 0.2 else random.choice(aa) for c in base]
            f.write(">fam%02d_%d\n" % (k, i))
            for j in range(0, len(s), 60):
                f.write("".join(s[j:j + 60]) + "\n")
PY
export KUDRA_PROFILE="$work/KUDRA.INI"
cli="$(realpath "$build/kudra-cli")"
one() { "$cli" --quiet search --min 2 --jsonl "$work"/families/*.pep; }
split() { ls "$work"/families/*.pep | parallel --will-cite -j "$jobs" -X "$cli" --quiet search --min 2 --jsonl; }
each() { ls "$work"/families/*.pep | parallel --will-cite -j "$jobs" "$cli" --quiet search --min 2 --jsonl; }
for form in one split each; do
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e" -a -o "$work/$form.times" bash -c "$(declare -f $form); cli=$cli work=$work jobs=$jobs $form" >"$work/$form.jsonl"
  done
  sort "$work/$form.jsonl" >"$work/$form.sorted"
done
cmp -s "$work/one.sorted" "$work/split.sorted" && cmp -s "$work/one.sorted" "$work/each.sorted" ||
  { echo "the forms gave different lines" >&2; exit 1; }
[ "$(wc -l <"$work/one.sorted")" -eq 50 ] || { echo "not 50 lines" >&2; exit 1; }
python3 - "$work" "$jobs" <<'PY'
import statistics, sys
work, jobs = sys.argv[1], sys.argv[2]
for form, what in (("one", "one process"), ("split", "parallel -X, %s jobs" % jobs),
                   ("each", "parallel, one process a file, %s jobs" % jobs)):
    t = [float(x) for x in open("%s/%s.times" % (work, form)) if x.strip()]
    print("%-40s median wall %.2f s (min %.2f)" % (what, statistics.median(t), min(t)))
PY
