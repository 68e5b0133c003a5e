#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, skipping those already present.
#   scripts/deps.sh run    build and run the workbench
#   scripts/deps.sh test   build and run every test (adds test, sanitizer and fuzzing tools)
set -euo pipefail

build_pkgs=(g++ cmake ninja-build pkg-config libcli11-dev nlohmann-json3-dev qt6-base-dev fonts-dejavu-core)
test_pkgs=(clang-format libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth poppler-utils cups printer-driver-cups-pdf xdotool xclip hmmer clustalo parallel)

case "${1:-}" in
  run) pkgs=("${build_pkgs[@]}") ;;
  test) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
