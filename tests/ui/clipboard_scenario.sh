#!/usr/bin/env bash
# The clipboard between the real workbench and another program under an X server (run by
# xvfb-run), with xclip as the other program:
#   1. xclip holds FASTA text; the workbench's Edit > Paste reads it and File > Save keeps
#      the sequences, which kudra-cli then finds after the example's six, names and
#      residues as pasted;
#   2. the workbench copies a pasted row of the saved workspace (Edit > Copy); xclip reads
#      the FASTA text of that sequence, title included, with CR LF line ends, while the
#      workbench holds the clipboard.
# Every step waits for what it needs (the clipboard's owner, the text, the end of the
# program), each wait bounded.
#
#     clipboard_scenario.sh KUDRA KUDRA-CLI SOURCE-DIR WORK-DIR
set -euo pipefail
kudra=$1 cli=$2 src=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
export KUDRA_PROFILE="$work/KUDRA.INI"
export QT_QPA_PLATFORM=xcb
fail() { echo "scenario: $*" >&2; exit 1; }
command -v xclip >/dev/null || { echo "scenario: skipped, xclip is not installed" >&2; exit 77; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
# Waits until the command succeeds, at most 20 s.
wait_for() {
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

"$cli" --quiet convert "$src/examples/family.pep" -o "$work/family.kdr" >/dev/null

# 1. Paste what another program holds.
cat > "$work/pasted.fa" <<'FASTA'
>pasted1 a first pasted sequence
MKVLAAGIVALLLAAGCSSSKEETPAAPAA
GHIKLMNPQR
>pasted2
MKTLLVAGAVLLASQAFAQE
FASTA
# In the foreground (-quiet), so that it is this script's to end.
xclip -quiet -selection clipboard -i "$work/pasted.fa" >/dev/null 2>&1 &
pids+=($!)
holds_fasta() { clipboard | grep -q '^>pasted1'; }
wait_for holds_fasta || fail "xclip did not take the clipboard"
"$kudra" --command "Edit>Paste" --command "File>Save" --screenshot "$work/pasted.png" \
  "$work/family.kdr" || fail "the workbench ended with $? after Paste and Save"
kill "${pids[0]}" 2>/dev/null || true
"$cli" dump --json "$work/family.kdr" > "$work/pasted.json"
python3 - "$work/pasted.json" <<'PY' || fail "the pasted sequences are not as xclip held them"
import json, sys
rows = json.load(open(sys.argv[1]))["rows"]
got = [(r["name"], "".join(c for c in r["cells"] if c != "-")) for r in rows]
want = [("pasted1", "MKVLAAGIVALLLAAGCSSSKEETPAAPAAGHIKLMNPQR"), ("pasted2", "MKTLLVAGAVLLASQAFAQE")]
print("scenario: rows after Paste:", [g[0] for g in got])
sys.exit(0 if len(got) == 8 and got[6:] == want else 1)
PY

# 2. Copy for another program: row 7 (pasted1) selected, Edit > Copy; the workbench stays
# up, holding the clipboard, until xclip has read it.
"$kudra" --select 7 --command "Edit>Copy" "$work/family.kdr" &
pid=$!
pids+=($pid)
holds_copy() { clipboard | grep -q '^>pasted1 a first pasted sequence'; }
wait_for holds_copy || fail "xclip never read the copied sequence"
clipboard > "$work/copied.txt"
printf '>pasted1 a first pasted sequence\r\nMKVLAAGIVALLLAAGCSSSKEETPAAPAA\r\nGHIKLMNPQR\r\n' > "$work/want.txt"
cmp "$work/copied.txt" "$work/want.txt" || fail "the copied text differs: $(od -c "$work/copied.txt" | head -5)"
kill "$pid"
echo "scenario: pasted from xclip, copied to xclip"
