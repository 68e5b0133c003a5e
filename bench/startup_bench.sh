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
python3 - "$build/kudra" "$work" "$runs" <<'PY'
import os, resource, statistics, subprocess, sys, time
kudra, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
command = [kudra, "--command", "Window>Alignment", "--screenshot", work + "/shot.png",
           work + "/wide.kdr"]
wall, cpu = [], []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
    wall.append((time.perf_counter() - start) * 1000)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000)
print("runs %d  median wall %.0f ms (min %.0f)  median cpu %.0f ms (min %.0f)"
      % (runs, statistics.median(wall), min(wall), statistics.median(cpu), min(cpu)))
PY
