#!/usr/bin/env bash
# Installs what the tests need, checks the formatting of the tracked sources, then builds
# and runs every test: the suite, the fuzz targets over their kept inputs, the suite again
# under the address and undefined-behaviour sanitizers, and the search tests (the code with
# worker threads) under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

echo "== formatting of the tracked sources (clang-format, .clang-format)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== suite"
cmake --preset dev -DKUDRA_TESTS=ON >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== fuzz targets over their kept inputs"
cmake --preset fuzz >/dev/null
fuzzers=$(sed -n 's/^ *kudra_fuzzer(\([a-z0-9_]*\) .*/\1/p' tests/CMakeLists.txt)
cmake --build --preset fuzz -j "$jobs" --target $fuzzers
for f in $fuzzers; do
  corpus="tests/fuzz/corpus/${f#fuzz_}"
  mkdir -p "$corpus"
  if ! build-fuzz/tests/$f -runs=0 "$corpus" >"build-fuzz/$f.log" 2>&1; then
    cat "build-fuzz/$f.log"; echo "$f fails on its kept inputs"; exit 1
  fi
  echo "$f: $(ls "$corpus" | wc -l) inputs clean"
done

echo "== suite under sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# Leaks that Qt's own libraries keep until the process ends are suppressed (tests/lsan.supp).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --preset asan -j "$jobs"

echo "== search tests under the thread sanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_search
ctest --preset tsan -j "$jobs" -R '^(Findsim|Findpat|Results|TimeBar)Test\.'
