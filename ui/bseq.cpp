// The block editor's sequence pane.
//
//   state         one PaneState: the pane, the edit it shows, metrics, scroll position,
//                 the pair counts, the edge drag and the cursor it replaced
//   geometry      extent, visible columns, scroll limits and moves, the drop column, the
//                 framed runs of included members (pure)
//   painting      the residue runs of one shade, the bars and the frames
//   gestures      EdgeDrag (begin / move / end) and its XOR outline
//   procedure     BlkSeqWndProc: one line per message
#include "ui/bseq.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>

#include "model/scr.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "ui/clr.h"
#include "ui/startup.h"

namespace kudra {

using namespace platform;

namespace {

// ---- state ----------------------------------------------------------------------------------

struct PaneState {
    Window pane = Window::none;
    // Borrowed from the editor: the session has to outlive the pane, or at least this pointer,
    // which WM_DESTROY clears.
    EditSession* session = nullptr;
    PaneMetrics pm;
    int s = 0;  // the column at the pane's left edge
    int extent = 0, visible = 0, max_scroll = 0;
    // Empty until bseq_compute_counts succeeds; a row without counts is not painted.
    PairCounts counts;
    EdgeDrag drag;
    Cursor saved_cursor = Cursor::arrow;
};
// One state for the whole program, so one pane at a time: bseq_create overwrites whatever is here.
PaneState g;

// Compared with strict inequalities, so a press 4 pixels from an edge grabs it and one 5 pixels
// away does not.
constexpr int kEdgeSlack = 5;
constexpr int kScrollLead = 10;
constexpr int kPageColumns = 10;

// Messages that arrive while create_window is still running fail this test, since g.pane is
// assigned only when it returns; the handlers then leave the half-built state alone.
bool is_pane(Window w) {
    return w != Window::none && w == g.pane && g.session != nullptr;
}

// C++ division truncates toward zero, but a pointer left of the first cell needs rounding down: -1
// / 8 is 0, while floor_div(-1, 8) is -1.
int floor_div(int a, int b) {
    assert(b > 0);
    int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

void set_scrolling() {
    Rect client = get_client_rect(g.pane);
    g.extent = bseq_extent(*g.session);
    // bseq_visible_columns takes the width with borders and subtracts them, so they are added to
    // the client width here.
    g.visible = bseq_visible_columns(g.pm, client.width() + 2 * XBORDER, XBORDER);
    g.max_scroll = bseq_max_scroll(g.extent, g.visible);
    g.s = std::min(g.s, g.max_scroll);
    set_scroll_range(g.pane, SB_HORZ, 0, std::max(1, g.max_scroll), false);
    set_scroll_pos(g.pane, SB_HORZ, g.s, true);
}

// ---- painting -------------------------------------------------------------------------------

void paint_member(DrawContext& dc, const Rect& area, int i) {
    const EditSession& s = *g.session;
    const EditMember& mem = s.members[i];
    if (mem.length <= 0 || static_cast<std::size_t>(i) >= g.counts.size() || g.counts[i].empty())
        return;
    const int cw = g.pm.cw;
    // Inverts the drawing rule to find the residues under the paint area, which is in client
    // pixels. With cw 8, s 10, offset 4 and left 80, first is 10 + 10 - 4 - 1 = 15; that residue
    // is in column 19, drawn at client x (19 + 1 - 10) * 8 = 80. The last bound errs one cell to
    // the right, so partly covered cells are drawn too.
    const int first = std::max(0, area.left / cw + g.s - mem.offset - 1);
    const int last = std::min(mem.length, area.right / cw + g.s - mem.offset + 1);
    if (first >= last) return;
    std::string letters;
    try {
        // Allocated before SEQ_GETPTR, so the early return on failure leaves no residue pointer
        // waiting for its SEQ_RELPTR.
        letters.resize(static_cast<std::size_t>(last - first));
    } catch (const std::bad_alloc&) {
        dc.text_out(1, 1, "memory allocation error");
        return;
    }
    const std::uint8_t* codes = SEQ_GETPTR(mem.seq, 0);
    if (!codes) return;
    for (int p = first; p < last; ++p) {
        const int code = codes[p];
        // Codes count from 1, hence the - 1; code 0, a code above kMaxSymbols or one without a
        // symbol shows as '?'.
        char c = code >= 1 && code <= kMaxSymbols && CSYMBOL[code - 1] ? CSYMBOL[code - 1] : '?';
        letters[static_cast<std::size_t>(p - first)] = static_cast<char>(std::toupper(c));
    }
    SEQ_RELPTR(mem.seq);
    const std::vector<std::uint8_t>& count = g.counts[i];
    // A residue can pair with at most the m - 1 other members, so that count is the top of the
    // shade scale.
    const int hi = std::max(0, s.m - 1);
    const int y = i * g.pm.rh;
    // Without a pen, a rectangle fills one pixel less to the right and below; the + 1 in the
    // rectangle's size makes up for it, so that neighbouring runs and rows meet.
    dc.select_pen(stock_null_pen());
    dc.set_bk_mode(BkMode::transparent);
    int p = first;
    while (p < last) {
        const int style = CLR_MAPVALUE(count[p], 0, hi);
        // A run is extended by equal style, not equal count, so different counts that map to one
        // shade are drawn in a single call.
        int q = p + 1;
        while (q < last && CLR_MAPVALUE(count[q], 0, hi) == style) ++q;
        const int x = (p + mem.offset + 1) * cw;
        dc.select_brush(stock_white_brush());
        CLR_SETDC(dc, style);
        dc.rectangle({x, y, x + cw * (q - p) + 1, y + g.pm.rh + 1});
        dc.text_out(x, y + g.pm.text_offset(),
                    std::string_view(letters).substr(static_cast<std::size_t>(p - first),
                                                     static_cast<std::size_t>(q - p)));
        p = q;
    }
}

void outline(DrawContext& dc, const Rect& r, const Pen& pen) {
    dc.select_pen(pen);
    dc.rectangle(r);
}

void paint_frames(DrawContext& dc) {
    const EditSession& s = *g.session;
    const int cw = g.pm.cw, ch = g.pm.ch, rh = g.pm.rh;
    dc.select_pen(stock_black_pen());
    dc.select_brush(create_solid_brush(rgb(128, 128, 128)));
    dc.rectangle({(s.orig_start + 1) * cw - 1, s.m * rh + 2, (s.orig_end + 1) * cw + 1,
                  s.m * rh + ch / 2 + 2});
    dc.select_brush(stock_black_brush());
    // The black bar has negative y: it lies in the strip that on_paint's origin leaves above row
    // 0. With ch 16 it covers y -9 to -1, which is client y 1 to 9.
    dc.rectangle({(s.curr_start + 1) * cw - 1, -(ch / 2) - 1, (s.curr_end + 1) * cw + 1, -1});
    // The frames are drawn over finished rows, so they must have no fill, or they would hide the
    // letters.
    dc.select_brush(stock_null_brush());
    const int left = (s.curr_start + 1) * cw, right = (s.curr_end + 1) * cw;
    for (RowRun run : bseq_frame_runs(s.mask, s.m)) {
        const int top = run.first * rh, bottom = (run.last + 1) * rh;
        // Three nested outlines make a black line with white on both sides, which stands out
        // against any shade. Rows left out of the mask get no frame, though both bars span the
        // columns regardless.
        outline(dc, {left, top + 1, right, bottom}, stock_white_pen());
        outline(dc, {left - 2, top, right + 2, bottom + 1}, stock_white_pen());
        outline(dc, {left - 1, top, right + 1, bottom + 1}, stock_black_pen());
    }
}

void on_paint(Window w) {
    // Opened before the check, because a WM_PAINT has to be answered with a begin and end of
    // painting even when there is nothing to draw.
    PaintContext dc(w);
    if (!is_pane(w)) return;
    Rect area = dc.paint_rect();
    dc.set_origin({-g.pm.cw * g.s, g.pm.ch / 2 + 2});
    for (int i = 0; i < g.session->m; ++i) paint_member(dc, area, i);
    paint_frames(dc);
}

// ---- gestures -------------------------------------------------------------------------------

void draw_outline() {
    WindowContext dc(g.pane);
    // Inverting the same pixels twice restores them, so a second call with unchanged drag
    // positions erases the outline. Each change of g.drag.x must therefore come between an erasing
    // and a drawing call.
    dc.set_draw_mode(DrawMode::invert);
    dc.select_pen(HDOTPEN);
    dc.select_brush(stock_null_brush());
    // The dragged edge may be pulled past the fixed one, so the two are put in order first.
    const int x0 = std::min(g.drag.fixed_x, g.drag.x), x1 = std::max(g.drag.fixed_x, g.drag.x);
    dc.rectangle({x0, g.pm.ch / 2 + 1, x1 + 1, g.pm.rh * (g.session->m + 1) - g.pm.ch / 2});
}

void on_button_down(Window w, std::intptr_t lparam) {
    if (!is_pane(w)) return;
    const MouseParams mouse = mouse_params(0, lparam);
    if (!g.drag.begin(g.pm, g.s, g.session->curr_start, g.session->curr_end, mouse.point.x)) return;
    // With the capture, the moves and the button release reach the pane wherever the pointer is;
    // on_button_up undoes the capture, the clipping and the cursor.
    set_capture(w);
    Rect c = get_client_rect(w);
    Point tl = client_to_screen(w, {c.left, c.top});
    Point br = client_to_screen(w, {c.right, c.bottom});
    Rect screen{tl.x, tl.y, br.x, br.y};
    clip_cursor(&screen);
    g.saved_cursor = set_cursor(Cursor::size_we);
    draw_outline();
}

void on_mouse_move(Window w, std::intptr_t lparam) {
    if (!is_pane(w) || !g.drag.active) return;
    draw_outline();
    g.drag.move(mouse_params(0, lparam).point.x);
    draw_outline();
}

void on_button_up(Window w, std::intptr_t lparam) {
    if (!is_pane(w) || !g.drag.active) return;
    // Erases the outline while g.drag.x still holds the position it was drawn at; EdgeDrag::end
    // overwrites it.
    draw_outline();
    set_cursor(g.saved_cursor);
    clip_cursor(nullptr);
    release_capture();
    const int other = g.drag.other_column;
    const int drop = g.drag.end(g.pm, g.s, mouse_params(0, lparam).point.x, g.extent);
    // The drop column may lie on either side of the other edge; bedit_set_bounds takes its two
    // columns in any order and clamps them.
    send_message(get_parent(w), WM_COMMAND, command_wparam(IDC_EDIT_PANE, 0),
                 make_lparam(drop, other));
    update_window(w);
}

void on_hscroll(Window w, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!is_pane(w)) return;
    const ScrollParams sp = scroll_params(wparam, lparam);
    const int to = bseq_scroll_to(g.s, g.max_scroll, sp.code, sp.position);
    const int move = to - g.s;
    if (move == 0) return;
    // Set before scrolling, since the strip that scroll_window uncovers is painted from the new
    // position. Going from 10 to 20 with cw 8 shifts the picture 80 pixels left.
    g.s = to;
    scroll_window(w, -move * g.pm.cw, 0);
    set_scroll_pos(w, SB_HORZ, g.s, true);
}

}  // namespace

// ---- geometry ---------------------------------------------------------------------------------

int bseq_extent(const EditSession& s) {
    int extent = 0;
    for (int i = 0; i < s.m; ++i)
        extent = std::max(extent, s.members[i].offset + s.members[i].length);
    return extent;
}

int bseq_visible_columns(const PaneMetrics& pm, int pane_width, int xborder) {
    return std::max(0, (pane_width - 2 * xborder) / std::max(1, pm.cw));
}

int bseq_max_scroll(int extent, int visible) {
    // Column c sits one cell to the right of c, and the 2 allows for that blank cell and one more
    // after the end. With extent 100 and 40 visible the limit is 62, where column 99 falls in cell
    // 38 of 0 .. 39.
    return std::max(0, extent - visible + 2);
}

int bseq_first_scroll(int curr_start, int max_scroll) {
    return std::clamp(curr_start - kScrollLead, 0, std::max(0, max_scroll));
}

int bseq_scroll_to(int s, int max_scroll, unsigned code, int thumb) {
    int to = s;
    switch (code) {
        case SB_LINEUP:
            to = s - 1;
            break;
        case SB_LINEDOWN:
            to = s + 1;
            break;
        case SB_PAGEUP:
            to = s - kPageColumns;
            break;
        case SB_PAGEDOWN:
            to = s + kPageColumns;
            break;
        case SB_THUMBPOSITION:
            to = thumb;
            break;
        default:
            // Other codes, thumb tracking among them, leave the position alone, so the pane moves
            // when the thumb is released and not while it is dragged.
            return s;
    }
    return std::clamp(to, 0, std::max(0, max_scroll));
}

int bseq_drop_column(const PaneMetrics& pm, int s, int x, int extent) {
    // Undoes x = (c - s + 1) * cw; the 3 pixels let a drop just short of an edge still count for
    // it. With cw 8 and s 10, column 15 has its edge at x 48, and x from 45 to 52 gives 15. The
    // upper limit is extent itself because the end bound is exclusive.
    return std::clamp(floor_div(x + 3, std::max(1, pm.cw)) + s - 1, 0, std::max(0, extent));
}

std::vector<RowRun> bseq_frame_runs(std::uint32_t mask, int m) {
    std::vector<RowRun> runs;
    for (int i = 0; i < m; ++i) {
        if (!(mask & (std::uint32_t{1} << i))) continue;
        // Mask 11011 in binary with m 5 gives the runs 0..1 and 3..4.
        if (!runs.empty() && runs.back().last == i - 1)
            runs.back().last = i;
        else
            runs.push_back({i, i});
    }
    return runs;
}

bool EdgeDrag::begin(const PaneMetrics& pm, int s, int curr_start, int curr_end, int x_down) {
    const int xl = (curr_start - s + 1) * pm.cw;
    const int xr = (curr_end - s + 1) * pm.cw;
    // Testing the right edge first decides the case where a narrow or empty block has both edges
    // within reach. With cw 8, s 10, start 12 and end 20 the edges are at 24 and 88, so a press at
    // 84 to 92 drags the right one and keeps column 12.
    if (xr - kEdgeSlack < x_down && x_down < xr + kEdgeSlack) {
        fixed_x = xl;
        other_column = curr_start;
    } else if (xl - kEdgeSlack < x_down && x_down < xl + kEdgeSlack) {
        fixed_x = xr;
        other_column = curr_end;
    } else {
        return false;
    }
    active = true;
    x = x_down;
    return true;
}

int EdgeDrag::end(const PaneMetrics& pm, int s, int x_now, int extent) {
    active = false;
    x = x_now;
    return bseq_drop_column(pm, s, x_now, extent);
}

// ---- the window -------------------------------------------------------------------------------

long BlkSeqWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_PAINT:
            on_paint(w);
            return 0;
        case WM_LBUTTONDOWN:
            on_button_down(w, lparam);
            return 0;
        case WM_MOUSEMOVE:
            on_mouse_move(w, lparam);
            return 0;
        case WM_LBUTTONUP:
            on_button_up(w, lparam);
            return 0;
        case WM_HSCROLL:
            on_hscroll(w, wparam, lparam);
            return 0;
        case WM_DESTROY:
            // Drops the counts and the session pointer, after which the bseq_ calls treat the
            // handle as unknown. The comparison keeps another window of this class from wiping the
            // current pane's state.
            if (w == g.pane) g = PaneState{};
            return 0;
        default:
            return def_window_proc(w, msg, wparam, lparam);
    }
}

bool bseq_register(bool first_instance) {
    if (!first_instance) return true;
    WindowClass cls;
    cls.name = kPaneClass;
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.proc = BlkSeqWndProc;
    cls.cursor = Cursor::arrow;
    cls.background = ClassBackground::color(0xFFFFFF);
    return register_class(cls);
}

void bseq_unregister() {
    unregister_class(kPaneClass);
}

Window bseq_create(Window dialog, const Rect& r, EditSession* s, const PaneMetrics& pm) {
    assert(s != nullptr);
    g = PaneState{};
    g.session = s;
    g.pm = pm;
    g.pane = create_window(kPaneClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL, r.left,
                           r.top, r.width(), r.height(), dialog, IDC_EDIT_PANE, Menu::none);
    if (g.pane == Window::none) {
        g = PaneState{};
        return Window::none;
    }
    g.extent = bseq_extent(*s);
    Rect client = get_client_rect(g.pane);
    g.visible = bseq_visible_columns(pm, client.width() + 2 * XBORDER, XBORDER);
    g.max_scroll = bseq_max_scroll(g.extent, g.visible);
    // The first position needs the scroll limit, so extent and limit are worked out before it;
    // set_scrolling then repeats them and passes range and position to the scroll bar.
    g.s = bseq_first_scroll(s->curr_start, g.max_scroll);
    set_scrolling();
    return g.pane;
}

bool bseq_compute_counts(Window pane) {
    if (!is_pane(pane)) return false;
    // Only rebuilds the numbers; the caller has to invalidate the pane for the new shades to show.
    return blk_member_pair_counts(g.session->copy, false, &g.counts);
}

void bseq_repaint_columns(Window pane, int c0, int c1) {
    if (!is_pane(pane)) return;
    if (c1 < c0) std::swap(c0, c1);
    Rect client = get_client_rect(pane);
    // The margins take in the frame's outer white line, 2 pixels outside the bounds. With cw 8 and
    // s 10, columns 12 to 20 give x 22 to 91.
    Rect r{(c0 - g.s + 1) * g.pm.cw - 2, 0, (c1 - g.s + 1) * g.pm.cw + 3, client.bottom};
    invalidate_rect(pane, &r, true);
}

void bseq_repaint_block(Window pane) {
    if (!is_pane(pane)) return;
    // Uses the bounds as they are now, so after a change the columns just left need
    // bseq_repaint_columns.
    bseq_repaint_columns(pane, g.session->curr_start, g.session->curr_end);
}

void bseq_release(Window pane) {
    if (pane == g.pane) g.counts.clear();
}

const PairCounts* bseq_counts(Window pane) {
    return is_pane(pane) ? &g.counts : nullptr;
}

int bseq_scroll_pos(Window pane) {
    return is_pane(pane) ? g.s : 0;
}

PaneMetrics bseq_metrics(Window pane) {
    return is_pane(pane) ? g.pm : PaneMetrics{};
}

}  // namespace kudra
