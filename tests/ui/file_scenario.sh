#!/usr/bin/env bash
# A whole piece of work from the keyboard on the real workbench under an X server (run by
# xvfb-run): File > Open a FASTA file through the dialog, File > Merge a second, File >
# Save As a workspace, File > Export as text with line length 50, File > Exit.  The files
# must be those kudra-cli convert and export make of the same sequences.
#
#     file_scenario.sh KUDRA KUDRA-CLI SOURCE-DIR WORK-DIR
set -euo pipefail
kudra=$1 cli=$2 src=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
export KUDRA_PROFILE="$work/KUDRA.INI"
export QT_QPA_PLATFORM=xcb
cp "$src/examples/family.pep" "$work/family.pep"
cat > "$work/more.pep" <<'FASTA'
>more1 an added sequence
MKVLAAGIVALLLAAGCSSSKEETPAAPAA
>more2
MKTLLVAGAVLLASQAFAQE
FASTA

fail() {
  echo "scenario: $*" >&2
  for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do echo "  shown: '$(xdotool getwindowname "$w")'" >&2; done
  exit 1
}
# The window named so, once it is shown (the id of the last one).
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | tail -1; }
# Keys to the window, which gets the focus first (there is no window manager to give it).
keys() {
  local w=$1; shift
  xdotool windowfocus --sync "$w"
  for k in "$@"; do xdotool key --delay 80 "$k"; sleep 0.2; done
}
# Return in a file dialog: a first one may only take the name the completion offers; the
# dialog ends at the next.
confirm() {
  keys "$1" Return
  for _ in 1 2; do
    xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1 || return 0
    keys "$1" Return
  done
}
# Text typed into the window that has the focus.
type_text() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 30 "$2"
  sleep 0.2
}
# The File menu's item: a click on the menu's title opens it (Alt+F does not reach the
# menu bar without a window manager), the first Down goes to its first item that is not
# grayed, each further Down one on, Return chooses.
file_item() {
  local frame=$1 downs=$2
  xdotool windowfocus --sync "$frame"
  xdotool mousemove --window "$frame" 15 10 click 1
  sleep 0.5
  for _ in $(seq "$downs"); do xdotool key Down; sleep 0.2; done
  xdotool key Return
  sleep 0.3
}

cd "$work"
"$kudra" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

frame=$(window '^KUDRA$') || fail "the frame did not show"
# Open: with nothing loaded, New is grayed and Open is the first item.
file_item "$frame" 1
dialog=$(window '^File Open$') || fail "File > Open showed no dialog"
type_text "$dialog" "$work/family.pep"
confirm "$dialog" "File Open"
sleep 0.5
# Merge: New, Open, Merge.
file_item "$frame" 3
dialog=$(window '^File Merge$') || fail "File > Merge showed no dialog"
type_text "$dialog" "more.pep"
confirm "$dialog" "File Merge"
sleep 0.5
# Save As: the fifth item; the name without an extension becomes merged.KDR.
file_item "$frame" 5
dialog=$(window '^File Save$') || fail "File > Save As showed no dialog"
type_text "$dialog" "$work/merged"
confirm "$dialog" "File Save"
frame=$(window '^KUDRA -- merged.KDR$') || fail "the caption does not name the saved workspace"
# Export: the sixth item; Alt+L is the line-length field, Alt+N the name.
file_item "$frame" 6
dialog=$(window '^File Export$') || fail "File > Export showed no dialog"
keys "$dialog" alt+l ctrl+a
type_text "$dialog" "50"
keys "$dialog" alt+n
type_text "$dialog" "$work/merged.txt"
confirm "$dialog" "File Export"
sleep 0.5
# Exit: Up wraps to About, then Exit.  The workspace is saved: no question.
xdotool windowfocus --sync "$frame"
xdotool mousemove --window "$frame" 15 10 click 1
sleep 0.5
for k in Up Up Return; do xdotool key "$k"; sleep 0.2; done
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "the workbench did not end"
wait $pid || fail "the workbench ended with $?"
trap - EXIT

[ -f "$work/merged.KDR" ] || fail "no merged.KDR was saved"
[ -f "$work/merged.txt" ] || fail "no merged.txt was exported"
cat "$work/family.pep" "$work/more.pep" > "$work/both.pep"
"$cli" --profile "$work/cli.ini" convert "$work/both.pep" -o "$work/cli.kdr"
"$cli" --profile "$work/cli.ini" export "$work/both.pep" --line-length 50 -o "$work/cli.txt"
cmp "$work/merged.KDR" "$work/cli.kdr" || fail "the saved workspace differs from kudra-cli convert"
cmp "$work/merged.txt" "$work/cli.txt" || fail "the export differs from kudra-cli export --line-length 50"
grep -q '^ELINELEN=50' "$work/KUDRA.INI" || fail "the line length was not kept in the profile"
echo "scenario: opened, merged, saved and exported as kudra-cli does"
