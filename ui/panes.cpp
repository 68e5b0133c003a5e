// The shared pieces of the alignment and schematic windows: pane layout, scroll steps, the
// row marker and the two gestures.
#include "ui/panes.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "model/aln.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/menu.h"
#include "resources/ids.h"
#include "ui/mwin.h"

namespace kudra {

using namespace platform;

PaneLayout pane_layout(int w, int h, int n, int r, int xborder, int yborder, int xscroll,
                       int yscroll) {
    PaneLayout l;
    int ruler_x = n - xborder, ruler_y = -yborder;
    l.ruler = {ruler_x, ruler_y, ruler_x + (w - n - xscroll + 3 * xborder), ruler_y + r + yborder};
    int names_x = -xborder, names_y = r - yborder;
    l.names = {names_x, names_y, names_x + n + xborder, names_y + (h - r - yscroll + 3 * yborder)};
    int data_x = n - xborder, data_y = r - yborder;
    l.data = {data_x, data_y, data_x + (w - n + 2 * xborder), data_y + (h - r + 2 * yborder)};
    return l;
}

void document_edit_command(Window w, int id) {
    if (id != IDM_CUT && id != IDM_COPY && id != IDM_PASTE && id != IDM_CLEAR) return;
    if (FrameCommand cmd = mwin_command(id)) cmd(w);
}

void document_edit_popup(Menu popup) {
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
    return std::clamp(step, -pos, std::max(-pos, max - pos));
}

std::vector<Point> marker_points(int x0, int y0, int q) {
    return {{x0, y0}, {x0 - 2 * q - 1, y0 - q}, {x0 - 2 * q - 1, y0 + q}};
}

void draw_row_marker(DrawContext& dc, const std::vector<Point>& points, MarkerStyle style) {
    Pen pen = style == MarkerStyle::erase ? stock_white_pen() : stock_black_pen();
    Brush brush = style == MarkerStyle::filled ? stock_black_brush() : stock_white_brush();
    Pen old_pen = dc.select_pen(pen);
    Brush old_brush = dc.select_brush(brush);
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
    outline.top += dy;
    outline.bottom += dy;
    last = p;
    assert(!started || (down && row > 0));
    return step;
}

bool NameDrag::release() {
    bool was = started;
    down = false;
    started = false;
    return was;
}

}  // namespace kudra
