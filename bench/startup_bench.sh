#!/usr/bin/env bash
# Opening a 30 x 8191-column workspace and showing both windows: the whole process of
#   kudra --command "Window>Alignment" --screenshot FILE.png WORKSPACE
# from start to exit, on Qt's offscreen platform.  The workspace is made once from random
# sequences (kudra-cli convert).  Prints the median wall and CPU time of the runs.
#   bench/startup_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/wide.pep" <<'PY'
import random, sys
random.seed(7)
aa = "ACDEFGHIKLMNPQRSTVWY"
base = [random.choice(aa) for _ in range(8191)]
with open(sys.argv[1], "w") as f:
    for i in range(30):
        s = [c if random.random() > 0.3 else random.choice(aa) for c in base]
        f.write(">seq%02d\n" % (i + 1))
        for k in range(0, len(s), 60):
            f.write("".join(s[k:k + 60]) + "\n")
PY
export QT_QPA_PLATFORM=offscreen KUDRA_PROFILE="$work/KUDRA.INI"
"$build/kudra-cli" --quiet convert "$work/wide.pep" -o "$work/wide.kdr"
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%e %U %S" -a -o "$work/times" \
    "$build/kudra" --command "Window>Alignment" --screenshot "$work/shot.png" "$work/wide.kdr" 2>/dev/null
done
python3 - "$work/times" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
wall = [float(r[0]) * 1000 for r in rows]
cpu = [(float(r[1]) + float(r[2])) * 1000 for r in rows]
print("runs %d  median wall %.0f ms (min %.0f)  median cpu %.0f ms (min %.0f)"
      % (len(rows), statistics.median(wall), min(wall), statistics.median(cpu), min(cpu)))
PY
