// The shared pieces of the alignment and schematic windows: pane layout, scroll steps, the
// row marker and the two gestures.
#include "ui/panes.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "core/limits.h"
#include "model/aln.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/menu.h"
#include "resources/ids.h"
#include "ui/clr.h"
#include "ui/dialog.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra {

using namespace platform;

// Handles what the document windows share: it works out pane rectangles, scroll steps and menu
// states, and turns presses in the name pane into row commands. A name drag runs through one
// NameDrag in the order press, move, release. The press selects the row, captures the mouse and
// confines the pointer; moves past the threshold shift an inverted outline; the release lifts
// capture and confinement and hands the row to ALN_MOVE. The caller owns the gesture state, and
// selection and row order are changed through the CMD_ and ALN_ functions.
PaneLayout pane_layout(int w, int h, int n, int r, int xborder, int yborder, int xscroll,
                       int yscroll) {
    PaneLayout l;
    int ruler_x = n - xborder, ruler_y = -yborder;
    // With w 800, n 100, xborder 1 and xscroll 16 the ruler spans x 99 to 786 while the data pane
    // spans 99 to 801, so the data pane's outer border falls outside the client area.
    l.ruler = {ruler_x, ruler_y, ruler_x + (w - n - xscroll + 3 * xborder), ruler_y + r + yborder};
    int names_x = -xborder, names_y = r - yborder;
    l.names = {names_x, names_y, names_x + n + xborder, names_y + (h - r - yscroll + 3 * yborder)};
    int data_x = n - xborder, data_y = r - yborder;
    l.data = {data_x, data_y, data_x + (w - n + 2 * xborder), data_y + (h - r + 2 * yborder)};
    return l;
}

AttributeTable::AttributeTable() {
    // The table is indexed by the unsigned byte, so the cell value -1 has its entry at 255, where
    // attribute() looks for it.
    for (int v = 0; v < 256; ++v)
        attribute_[v] = clr_cell_attribute(static_cast<std::int8_t>(static_cast<std::uint8_t>(v)));
    // Passing kKeep as the current fill marks the attributes that leave the fill alone: it comes
    // back unchanged, and fill() then returns its caller's color.
    for (int k = 0; k < kAttributes; ++k) fill_[k] = clr_fill_color(k, kKeep);
}

std::uint32_t AttributeTable::fill_outside(int attribute, std::uint32_t current) {
    return clr_fill_color(attribute, current);
}

void document_edit_command(Window w, int id) {
    // mwin_command also knows operations outside the Edit menu, so the id is checked before the
    // lookup.
    if (id != IDM_CUT && id != IDM_COPY && id != IDM_PASTE && id != IDM_CLEAR) return;
    if (FrameCommand cmd = mwin_command(id)) cmd(w);
}

void document_edit_popup(Menu popup) {
    // A popup without a Cut item is not the Edit popup.
    if (get_menu_state(popup, IDM_CUT, MF_BYCOMMAND) == -1) return;
    auto enable = [popup](int id, bool on) {
        if (!mwin_command(id)) on = false;
        enable_menu_item(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    bool row = ALN_GETSELECT() != 0;
    enable(IDM_CUT, row);
    enable(IDM_COPY, row);
    enable(IDM_CLEAR, row);
    enable(IDM_PASTE, clipboard_has_text());
}

void document_install_menu() {
    send_message(HCLIENTWND, WM_MDISETMENU, menu_wparam(HMENU2),
                 static_cast<std::intptr_t>(menu_wparam(get_sub_menu(HMENU2, MENUPOS_WINDOW))));
    draw_menu_bar(HAPPWND);
}

int last_used_row() {
    // Searching from the top makes gaps harmless: with rows 1, 2 and 5 in use the result is 5.
    for (int row = limits::kMaxRows; row >= 1; --row)
        if (ALN_SEQID(row) != 0) return row;
    return 0;
}

void confine_cursor_to(Window w) {
    Rect c = get_client_rect(w);
    // The clip rectangle is in screen coordinates, so both corners are converted first.
    Point tl = client_to_screen(w, {c.left, c.top});
    Point br = client_to_screen(w, {c.right, c.bottom});
    Rect screen{tl.x, tl.y, br.x, br.y};
    clip_cursor(&screen);
}

// The SB_ codes mean towards the start or the end on either axis, so Left sends SB_LINEUP to the
// horizontal handler.
bool scroll_by_key(int key, ScrollHandler horizontal, ScrollHandler vertical) {
    switch (key) {
        case VK_LEFT:
            horizontal({SB_LINEUP, 0});
            return true;
        case VK_RIGHT:
            horizontal({SB_LINEDOWN, 0});
            return true;
        case VK_UP:
            vertical({SB_LINEUP, 0});
            return true;
        case VK_DOWN:
            vertical({SB_LINEDOWN, 0});
            return true;
        case VK_PRIOR:
            vertical({SB_PAGEUP, 0});
            return true;
        case VK_NEXT:
            vertical({SB_PAGEDOWN, 0});
            return true;
        case VK_HOME:
            horizontal({SB_TOP, 0});
            return true;
        case VK_END:
            horizontal({SB_BOTTOM, 0});
            return true;
        default:
            return false;
    }
}

int scroll_step(unsigned code, int thumb, int pos, int max, int line, int page) {
    int step = 0;
    switch (code) {
        case SB_LINEUP:
            step = -line;
            break;
        case SB_LINEDOWN:
            step = line;
            break;
        case SB_PAGEUP:
            step = -page;
            break;
        case SB_PAGEDOWN:
            step = page;
            break;
        case SB_THUMBPOSITION:
            step = thumb - pos;
            break;
        case SB_TOP:
            step = -pos;
            break;
        case SB_BOTTOM:
            step = max - pos;
            break;
        default:
            return 0;
    }
    // At pos 95 with max 100 a page of 20 becomes 5. The inner max keeps the upper bound from
    // falling below the lower one when max is negative, since std::clamp needs ordered bounds.
    return std::clamp(step, -pos, std::max(-pos, max - pos));
}

std::vector<Point> marker_points(int x0, int y0, int q) {
    // For a tip at (20, 10) and q 4 the base corners are (11, 6) and (11, 14).
    return {{x0, y0}, {x0 - 2 * q - 1, y0 - q}, {x0 - 2 * q - 1, y0 + q}};
}

void draw_row_marker(DrawContext& dc, const std::vector<Point>& points, MarkerStyle style) {
    Pen pen = style == MarkerStyle::erase ? stock_white_pen() : stock_black_pen();
    Brush brush = style == MarkerStyle::filled ? stock_black_brush() : stock_white_brush();
    Pen old_pen = dc.select_pen(pen);
    Brush old_brush = dc.select_brush(brush);
    // Copy mode makes the colors come out as chosen; in an inverting mode the white erase would
    // not blank the marker.
    DrawMode old_mode = dc.set_draw_mode(DrawMode::copy);
    dc.polygon(points);
    dc.set_draw_mode(old_mode);
    dc.select_pen(old_pen);
    dc.select_brush(old_brush);
}

void PointerGesture::begin(Kind k, Point p, bool right_button, bool shift) {
    kind = k;
    right = right_button;
    extend = shift;
    press = p;
    // The first move then returns the press point as the old one.
    previous = p;
}

Point PointerGesture::move(Point p) {
    assert(active());
    Point old = previous;
    previous = p;
    return old;
}

void PointerGesture::end() {
    kind = Kind::none;
    right = false;
    extend = false;
}

Rect span_box(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void NameDrag::press(Point p, int pressed_row) {
    down = pressed_row > 0;
    started = false;
    row = pressed_row;
    last = p;
}

NameDrag::Step NameDrag::move(Point p, int threshold) {
    if (!down || row <= 0) return Step::none;
    int dy = p.y - last.y;
    Step step = Step::none;
    if (started) {
        step = Step::moved;
    } else if (std::abs(dy) > threshold) {
        started = true;
        step = Step::started;
    } else {
        // The last position stays the press, so the threshold is measured from it.
        return Step::none;
    }
    // With threshold 8 and a press at y 100, a move to 105 changes nothing, one to 110 starts the
    // drag and shifts the outline by 10, and one to 113 shifts it by 3 more.
    outline.top += dy;
    outline.bottom += dy;
    last = p;
    assert(!started || (down && row > 0));
    return step;
}

// Leaves row alone, because name_pane_release and name_pane_double_click read it afterwards.
bool NameDrag::release() {
    bool was = started;
    down = false;
    started = false;
    return was;
}

namespace {

void draw_name_outline(Window pane, const Rect& r) {
    WindowContext dc(pane);
    // Inverting twice restores the pixels, so the same call draws and erases the outline.
    dc.set_draw_mode(DrawMode::invert);
    dc.select_pen(HDOTPEN);
    dc.select_brush(stock_null_brush());
    dc.set_bk_mode(BkMode::transparent);
    dc.rectangle(r);
}

}  // namespace

void name_pane_press(NameDrag& drag, const NamePane& pane, const MouseParams& mouse) {
    const Point p = mouse.point;
    // Cleared ahead of the early returns, so a press that selects nothing cannot continue an older
    // drag.
    drag.started = false;
    drag.down = false;
    drag.last = p;
    bool alt = key_down(VK_MENU);
    bool shift = mouse.shift();
    if (p.x > pane.press_limit_x) return;
    int row = pane.row_at(p.y);
    drag.row = row;
    if (ALN_SEQID(row) == 0) {
        drag.row = 0;
        CMD_SELECTROW(0);
        return;
    }
    // Alt does not end the handling: Alt alone goes on to select the row and arm the drag, Alt
    // with Shift goes on to deselect it.
    if (alt) {
        if (shift)
            CMD_DESELROWSEQ(row);
        else
            CMD_SELROWSEQ(row);
    }
    if (shift) {
        CMD_SELECTROW(0);
        return;
    }
    CMD_SELECTROW(row);
    drag.press(p, row);
    drag.set_outline(pane.outline(row));
    set_capture(pane.pane);
    confine_cursor_to(pane.pane);
}

void name_pane_move(NameDrag& drag, const NamePane& pane, Point p) {
    // Copied before drag.move shifts the outline, as the old place must be inverted once more.
    Rect old = drag.outline;
    switch (drag.move(p, YCHAR / 2)) {
        case NameDrag::Step::none:
            return;
        case NameDrag::Step::moved:
            draw_name_outline(pane.pane, old);
            [[fallthrough]];
        case NameDrag::Step::started:
            draw_name_outline(pane.pane, drag.outline);
            return;
    }
}

bool name_pane_release(NameDrag& drag, const NamePane& pane, Point p) {
    if (!drag.down) return false;
    // Capture and confinement date from the press, so a plain click without a drag must undo them
    // too.
    clip_cursor(nullptr);
    release_capture();
    if (!drag.release()) return false;
    draw_name_outline(pane.pane, drag.outline);
    int target = pane.row_at(p.y);
    if (ALN_MOVE(drag.row, target)) {
        CMD_SELECTROW(target);
        DRAWINGCHANGED();
    }
    // True even when ALN_MOVE refuses, since the drag has used up the release.
    return true;
}

void name_pane_double_click(const NameDrag& drag) {
    if (!drag.started && drag.row > 0) CMD_SEQINFO(HAPPWND);
}

}  // namespace kudra
