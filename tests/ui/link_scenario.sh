#!/usr/bin/env bash
# A Ctrl-drag with the real pointer on the real workbench under an X server (run by
# xvfb-run): open the example, show the alignment window, Ctrl-drag from residue 6 of row 1
# to residue 9 of row 2, quit saving.  The saved workspace must hold exactly that link.
#
# Where the residues are on the screen is measured, not assumed: two pairs of residues of
# rows 3 and 4 are linked beforehand (kudra-cli link), and a screenshot of the same start
# with By Links shading shows them as the only shaded cells; their boxes give the cell width,
# the row pitch and the origin.
#
#     link_scenario.sh KUDRA KUDRA-CLI SOURCE-DIR WORK-DIR
set -euo pipefail
kudra=$1 cli=$2 src=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
export KUDRA_PROFILE="$work/KUDRA.INI"
export QT_QPA_PLATFORM=xcb
fail() { echo "scenario: $*" >&2; exit 1; }

"$cli" --quiet link "$src/examples/family.pep" --range 3:2-3 --range 4:2-3 -o "$work/a.kdr" >/dev/null
"$cli" --quiet link "$work/a.kdr" --range 3:12-13 --range 4:12-13 -o "$work/family.kdr" >/dev/null

# The calibration picture: the same start, with the linked cells shaded.
"$kudra" --command "Window>Alignment" --command "Shade>By Links" --screenshot "$work/calibration.png" \
  "$work/family.kdr" || fail "the calibration screenshot failed"
read -r x1 y1 x2 y2 < <(python3 - "$work/calibration.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, chunks = 8, {}
idat = b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR": w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    if kind == b"IDAT": idat += body
    pos += 12 + n
bpp = {2: 3, 6: 4}[ctype]
raw, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
stride = w * bpp + 1
for y in range(h):
    f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
# The cells of a step of the links shading: the background of attribute 3 and up.
shaded = {(0x6B, 0xAE, 0xD6), (0x21, 0x71, 0xB5), (0x08, 0x30, 0x6B)}
pts = [(x, y) for y in range(h) for x in range(w) if tuple(rows[y][x * bpp:x * bpp + 3]) in shaded]
if not pts: sys.exit("no shaded cells in the picture")
xs = sorted({x for x, _ in pts}); ys = sorted({y for _, y in pts})
# Two columns of cells (residues 3 and 13) in two rows (3 and 4): split at the gaps.
def runs(v):
    out, start = [], v[0]
    for a, b in zip(v, v[1:]):
        if b != a + 1: out.append((start, a)); start = b
    out.append((start, v[-1])); return out
cx = runs(xs)
if len(cx) != 2: sys.exit(f"expected two columns of shaded cells, found {cx}")
cell_w = (cx[1][0] - cx[0][0]) / 10.0          # residues 3 and 13: ten cells apart
# Rows 3 and 4 of one column: two cells one above the other (the letters in them leave
# some lines without a shaded pixel, so the extent counts, not the runs).
col_ys = [y for x, y in pts if cx[0][0] <= x <= cx[0][1]]
top3 = min(col_ys)
pitch = (max(col_ys) - top3 + 1) / 2.0
col0 = cx[0][0] - 2 * cell_w                   # the left edge of residue 1
def centre(row, res):
    return int(col0 + (res + 0.5) * cell_w), int(top3 + (row - 3 + 0.5) * pitch)
a, b = centre(1, 5), centre(2, 8)
print(a[0], a[1], b[0], b[1])
PY
) || fail "the calibration picture could not be read"

window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | tail -1; }
"$kudra" --command "Window>Alignment" "$work/family.kdr" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
frame=$(window '^KUDRA -- family.kdr$') || fail "the frame did not show"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$frame")"
ax=$((X + x1)) ay=$((Y + y1)) bx=$((X + x2)) by=$((Y + y2))
xdotool mousemove "$ax" "$ay" sleep 0.3 keydown ctrl sleep 0.2 mousedown 1 sleep 0.2 \
  mousemove $(((ax + bx) / 2)) $(((ay + by) / 2)) sleep 0.2 mousemove "$bx" "$by" sleep 0.2 \
  mouseup 1 sleep 0.2 keyup ctrl sleep 0.5

python3 "$here/x11_close_window.py" "$frame"
question=$(window '^KUDRA$') || fail "quitting asked nothing: the drag changed nothing"
# Yes, save the changes: the button's mnemonic once the box has the keyboard (pressed again
# while the box stands).
for _ in $(seq 10); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.5
  xdotool windowfocus --sync "$question" 2>/dev/null || break
  xdotool key --delay 80 alt+y
done
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "the workbench did not end"
wait $pid || fail "the workbench ended with $?"
trap - EXIT

"$cli" dump --json "$work/family.kdr" > "$work/dump.json"
python3 - "$work/dump.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["rows"]
def column(row, pos):
    seen = -1
    for c, ch in enumerate(rows[row - 1]["cells"]):
        if ch != "-":
            seen += 1
            if seen == pos: return c
col = column(1, 5)
ok = col == column(2, 8)
links = {(r["row"], c): w for r in rows for c, w in enumerate(r["links"]) if w}
s1, s2 = rows[0]["slot"], rows[1]["slot"]
ok = ok and links.get((1, col)) == 1 << s2 and links.get((2, col)) == 1 << s1
# Besides the two calibration links, nothing else is linked.
ok = ok and len(links) == 6
print(f"scenario: residue 6 of row 1 and residue 9 of row 2 in column {col}: "
      f"{'linked' if ok else 'NOT linked as expected'}; linked cells {sorted(links)}")
sys.exit(0 if ok else 1)
PY
