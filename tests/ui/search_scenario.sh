#!/usr/bin/env bash
# A search from the keyboard on the real workbench under an X server (run by xvfb-run):
# Ctrl+S, Begin, down the results list with the arrow keys, Keep two, Link one, Done,
# then quit saving.  The saved workspace must hold the two kept blocks, one of them linked.
#
#     search_scenario.sh KUDRA KUDRA-CLI SOURCE-DIR WORK-DIR
set -euo pipefail
kudra=$1 cli=$2 src=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
export KUDRA_PROFILE="$work/KUDRA.INI"
export QT_QPA_PLATFORM=xcb
"$cli" convert "$src/examples/family.pep" -o "$work/family.kdr"

fail() { echo "scenario: $*" >&2; exit 1; }
# The window named so, once it is shown (the id of the last one).
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | tail -1; }
# Keys to the window, which gets the focus first (there is no window manager to give it).
keys() {
  local w=$1; shift
  xdotool windowfocus --sync "$w"
  for k in "$@"; do xdotool key --delay 80 "$k"; sleep 0.2; done
}
# Closes the window as a window manager's close button does (WM_DELETE_WINDOW).
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
d = x.XOpenDisplay(None)
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

"$kudra" --range 1:0-148 --range 2:0-151 --range 3:0-142 --range 4:0-149 --range 5:0-149 \
  --range 6:0-145 "$work/family.kdr" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

frame=$(window '^KUDRA -- family.kdr$') || fail "the frame did not show"
keys "$frame" ctrl+s
search=$(window '^Search for Blocks$') || fail "Ctrl+S showed no search dialog"
# Begin is the default button: Enter, from the threshold field that has the focus.
keys "$search" Return
results=$(window '^Search Results$') || fail "the search showed no results"
# Keep is the default button: Enter keeps the current entry.  Tab three times from the list
# reaches Link (View / Edit, Keep, Link); Space presses it; Esc is Done.
keys "$results" Return Down Return Down Up Tab Tab Tab space Escape
sleep 0.5
close_window "$frame"
question=$(window '^KUDRA$') || fail "quitting asked nothing"
keys "$question" Return   # Yes, save the changes
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "the workbench did not end"
wait $pid || fail "the workbench ended with $?"
trap - EXIT

"$cli" dump --json "$work/family.kdr" > "$work/dump.json"
python3 - "$work/dump.json" <<'PY'
import json, sys
blocks = json.load(open(sys.argv[1]))["blocks"]
linked = [b for b in blocks if b["linked"]]
print(f"scenario: {len(blocks)} blocks saved, {len(linked)} linked")
sys.exit(0 if len(blocks) == 2 and len(linked) == 1 else 1)
PY
