// The alignment window.
//
//   state         one SwinState: metrics, panes, scroll positions, highlight, gestures
//   geometry      rows, columns, the repaint's rows and columns, ruler marks, scroll
//                 maxima, the cells a rubber rectangle covers (pure)
//   painting      SWIN_PAINTSEQS (a row's fills as one strip, then its runs' text: one
//                 call per run, or per attribute where runs are short), the data pane,
//                 the names with the row marker, the ruler, the highlight
//   gestures      the data pane's rubber rectangle and link line (the name drag is shared
//                 with the schematic, ui/panes)
//   scrolling     the scroll bars' and keys' requests
//   procedures    SeqWndProc, SeqDataWndProc, SeqNameWndProc, SeqRulerWndProc
//   joining       SWIN_SETUP gives the frame the notifications' parts
#include "ui/swin.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>
#include <string_view>

#include "core/limits.h"
#include "model/aln.h"
#include "model/seq.h"
#include "platform/qt/mdi.h"
#include "resources/ids.h"
#include "ui/clr.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra {

using namespace platform;

// Shows the alignment as a scrollable grid of coloured cells with names and a ruler beside it, and
// turns mouse drags on the grid into selected ranges. The window procedures pass messages to
// helpers that share one state, g, holding the cell metrics, pane handles, scroll positions and
// highlight; pixels become rows and columns through the same few geometry functions for painting
// and for hit tests. Drags write ranges to the model and then announce the change, while the frame
// reaches back through the AlignmentView callbacks to rebuild the highlight, scroll limits and row
// marker. SWIN_SETUP has to run after the fonts and colors are set up, because it measures a cell
// with them.
int YXLED = 2;

namespace {

// ---- state ----------------------------------------------------------------------------------

SwinState g;

constexpr int kDataId = 1, kNamesId = 2, kRulerId = 3;
constexpr int kLeading = 2;
constexpr int kPageColumns = 40, kPageRows = 3;
constexpr int kNameLimit = 10;
constexpr int kLabelEvery = 10;
constexpr int kEmptyRulerColumns = 111;
constexpr const char* kWindowClass = "kudra_swin";
constexpr const char* kRulerClass = "kudra_sruler";
constexpr const char* kNamesClass = "kudra_sname";
constexpr const char* kDataClass = "kudra_sdata";

// Rounds towards minus infinity, where C++ division rounds towards zero. floor_div(-3, 10) starts
// with q = 0 and remainder -3, so it returns -1; with plain division the pixels just above the
// first row would count as part of it.
int floor_div(int a, int b) {
    assert(b > 0);
    int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The rectangle whose outline passes through the box's corner points.
Rect outline_of(const Rect& box) {
    return {box.left, box.top, box.right + 1, box.bottom + 1};
}

bool is_active_document() {
    return lparam_window(send_message(HCLIENTWND, WM_MDIGETACTIVE)) == g.window;
}

}  // namespace

const SwinState& swin_state() {
    return g;
}

// ---- geometry ----------------------------------------------------------------------------------

SwinMetrics swin_metrics(int cell_width, int text_height, int xchar, int ychar) {
    // W and P are held to at least 1 because the geometry functions divide by them. With a cell 8
    // wide, text 14 high and a system font of 8 by 16, this gives P = 2 + 14 = 16, N = 88 and R =
    // 24.
    SwinMetrics m;
    m.W = std::max(1, cell_width);
    m.T = text_height;
    m.L = kLeading;
    m.P = std::max(1, m.L + m.T);
    m.N = 11 * xchar;
    m.R = (3 * ychar) / 2;
    return m;
}

// Rows count from 1 and start below a margin of half a text height. With T = 14, P = 16 and vpos =
// 0, y = 7 is row 1, y = 23 is row 2 and y = 6 is row 0. The result is not clamped, so callers
// that loop over rows limit it themselves.
int swin_row_at(const SwinMetrics& m, int vpos, int y) {
    return floor_div(y - m.T / 2, m.P) + vpos + 1;
}

// Columns count from 0, and column hpos starts one cell in from the left edge. With W = 8 and hpos
// = 5, x = 8 is column 5 and x = 0 is column 4, which shows in the margin once the view is
// scrolled; at hpos = 0 the margin gives -1.
int swin_col_at(const SwinMetrics& m, int hpos, int x) {
    return floor_div(x - m.W, m.W) + hpos;
}

int swin_row_top(const SwinMetrics& m, int vpos, int row) {
    return m.T / 2 + m.P * (row - 1 - vpos);
}

int swin_col_left(const SwinMetrics& m, int hpos, int column) {
    return m.W * (column - hpos + 1);
}

Span swin_paint_rows(const SwinMetrics& m, int vpos, int top, int bottom) {
    if (bottom <= top) return {};
    // A row's fill reaches one pixel into the band below it, so the row above the first
    // pixel row counts too.
    int first = swin_row_at(m, vpos, top - 1);
    // bottom is exclusive, hence the - 1. With T = 14 and P = 16, a repaint starting at y = 23,
    // the top of row 2, still includes row 1, whose fill covers pixels 8 to 23.
    int last = swin_row_at(m, vpos, bottom - 1);
    // Clamping a repaint that lies wholly outside the rows leaves first above last, and the loop
    // in paint_names then runs for no row.
    first = std::max(first, 1);
    last = std::min(last, limits::kMaxRows);
    return {first, last};
}

Span swin_paint_columns(const SwinMetrics& m, int hpos, int width) {
    // A scrolled view starts one column early to fill the margin cell. With W = 8, hpos = 5 and a
    // width of 100 the span is 4 to 17. Its end may pass the last column of the alignment;
    // paint_seqs cuts it there.
    int first = hpos > 0 ? hpos - 1 : 0;
    return {first, first + (width / m.W + 1)};
}

int swin_paint_origin_x(const SwinMetrics& m, int hpos) {
    // Must agree with swin_paint_columns: column hpos - 1 has its left edge at 0, while the
    // unscrolled column 0 has it at W.
    return hpos > 0 ? 0 : m.W;
}

std::vector<RulerMark> swin_ruler_marks(const SwinMetrics& m, int hpos, int columns, int width) {
    std::vector<RulerMark> marks;
    // The numbers k are 1-based, so k labels column k - 1 and x is the middle of that cell: with W
    // = 8 and hpos = 0, mark 10 is at 84, inside column 9, which starts at 80. An empty alignment
    // still gets a ruler, up to kEmptyRulerColumns.
    int k_max = columns > 0 ? columns : kEmptyRulerColumns;
    // Two cells beyond the right edge are included so that a centered label whose middle is off
    // the pane still shows its left part.
    int x_max = width + 2 * m.W;
    for (int k = hpos; k <= k_max; ++k) {
        int x = m.W / 2 + m.W * (k - hpos);
        if (x >= x_max) break;
        if (k == 0) continue;
        marks.push_back({k, x, k == 1 || k % kLabelEvery == 0});
    }
    return marks;
}

int swin_hmax(const SwinMetrics& m, int columns, int width) {
    // The 2 allows for the left margin cell and one blank cell after the end. For 100 columns, W =
    // 8 and a width of 400 the maximum is 52; there column 99 covers x = 384 to 391.
    return std::max(0, columns - width / m.W + 2);
}

int swin_vmax(const SwinMetrics& m, int rows, int height) {
    // The 1 makes room for the top margin. With 30 rows, P = 16, T = 14 and a height of 160 the
    // maximum is 21, which puts the top of row 30 at 135, so that it fits whole.
    return std::max(0, rows - height / m.P + 1);
}

CellBox swin_rubber_cells(const SwinMetrics& m, int hpos, int vpos, Point press, Point release) {
    Rect box = span_box(press, release);
    // The box shrinks by a quarter cell on each side, so a cell that is barely touched stays out.
    // With W = 8 and hpos = 0, a drag from x = 14 to 30 becomes 16 to 28 and covers columns 1 and
    // 2, not column 0. In the result c2 is exclusive but r2 is inclusive.
    int left = box.left + m.W / 4, right = box.right - m.W / 4;
    int top = box.top + m.T / 4, bottom = box.bottom - m.T / 4;
    CellBox cells;
    cells.c1 = swin_col_at(m, hpos, left);
    // A box narrower than half a cell (a click among them) covers no column.
    cells.c2 = right <= left ? cells.c1 : swin_col_at(m, hpos, right) + 1;
    cells.r1 = swin_row_at(m, vpos, top);
    cells.r2 = swin_row_at(m, vpos, bottom);
    return cells;
}

// ---- paint planning ----------------------------------------------------------------------------

std::vector<CellRun> swin_plan_runs(const int* attributes, int count) {
    // The runs come out in column order and cover all cells without gaps, which the strip fill and
    // the masked text both rely on. Attributes 2, 2, 5, 2 give the runs (0, 2), (2, 1) and (3, 1)
    // as start and length.
    std::vector<CellRun> runs;
    for (int c = 0; c < count; ++c) {
        if (runs.empty() || runs.back().attribute != attributes[c])
            runs.push_back({c, 1, attributes[c]});
        else
            ++runs.back().length;
    }
    return runs;
}

// ---- painting ----------------------------------------------------------------------------------

namespace {

// The texts of a row's runs.  Where the row changes attribute often (pair-score shading
// gives runs of one cell), each attribute's characters go out in one call, the others'
// cells left as blanks, which advance a cell and draw nothing: every character stays on its
// cell and the calls drop from one per run to one per attribute.  The attributes then must
// all set their colors, since CLR_SETDC leaves the colors of one without them as the
// previous call left them.
void draw_run_texts(DrawContext& dc, const AttributeTable& table, const std::vector<CellRun>& runs,
                    const char* chars, int cell_width, int y, std::string& masked) {
    constexpr std::size_t kFewRuns = 8;
    // Up to 8 runs are drawn one by one; from 9 on they are grouped by attribute, unless one of
    // the attributes has no colors of its own.
    bool by_attribute = runs.size() > kFewRuns;
    for (const CellRun& run : runs)
        if (!table.has_colors(run.attribute)) by_attribute = false;
    if (!by_attribute) {
        for (const CellRun& run : runs) {
            CLR_SETDC(dc, run.attribute);
            dc.text_out(cell_width * run.start, y,
                        std::string_view(chars + run.start, static_cast<std::size_t>(run.length)));
        }
        return;
    }
    // An attribute is handled at its first run and then marked, so from is its leftmost cell and
    // no later run of it can start before from.
    bool done[AttributeTable::kCount] = {};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int a = runs[i].attribute;
        if (a < 0 || a >= AttributeTable::kCount || done[a]) continue;
        done[a] = true;
        const int from = runs[i].start;
        masked.clear();
        for (std::size_t j = i; j < runs.size(); ++j) {
            if (runs[j].attribute != a) continue;
            // Pads with blanks up to the run's cell. Runs at cells 4 (one character) and 7 (two)
            // become one character, two blanks and two characters, written from cell 4. As the
            // runs are in order, this resize never cuts text already added.
            masked.resize(static_cast<std::size_t>(runs[j].start - from), ' ');
            masked.append(chars + runs[j].start, static_cast<std::size_t>(runs[j].length));
        }
        CLR_SETDC(dc, a);
        dc.text_out(cell_width * from, y, masked);
    }
}

// Gives 0 only when the buffers cannot be allocated; an empty alignment is a success with nothing
// drawn. Coordinates are relative to the context's origin: the left edge of first_column is x = 0
// and row 1 is at y = 0, so the caller must put scrolling into the origin.
int paint_seqs(DrawContext& dc, int first_row, int last_row, int first_column, int last_column,
               int cell_width, int text_height, int leading, Rgb fill) {
    dc.set_bk_mode(BkMode::transparent);
    dc.set_text_align(TA_LEFT | TA_TOP);
    first_row = std::clamp(first_row, 1, limits::kMaxRows);
    last_row = std::max(std::min(last_row, limits::kMaxRows), first_row);
    int n = ALN_COLUMNS();
    // An empty alignment is handled apart because std::clamp is undefined when its upper bound,
    // here n - 1 = -1, is below the lower one.
    first_column = n == 0 ? 0 : std::clamp(first_column, 0, n - 1);
    last_column = std::max(std::min(last_column, n - 1), first_column);
    if (n == 0) return 1;
    int count = last_column - first_column + 1;
    std::vector<char> chars;
    std::vector<std::int8_t> values;
    std::vector<int> attributes;
    std::vector<std::int8_t> means;  // the mean scores, once for all rows
    std::vector<Rgb> strip;
    std::string masked;
    int option = NCLROPT;
    try {
        strip.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(cell_width));
        chars.resize(static_cast<std::size_t>(count + 16));
        values.resize(static_cast<std::size_t>(count + 16));
        attributes.resize(static_cast<std::size_t>(count));
        if (option == ALN_SHADE_MEAN) means.resize(static_cast<std::size_t>(count + 16));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // When the means cannot be had the vector is emptied, and the rows below are then formatted
    // with a null pointer in place of the shared means.
    if (!means.empty() && !aln_column_means(first_column, last_column + 1, means.data()))
        means.clear();
    const AttributeTable table;
    int pitch = text_height + leading;
    char gap = SWIN_GETGAPCHAR();
    for (int row = first_row; row <= last_row; ++row) {
        if (ALN_SEQID(row) == 0) continue;
        if (!ALN_FORMATTEDSEQ(row, first_column, last_column + 1, chars.data(), values.data(),
                              option, gap, means.empty() ? nullptr : means.data()))
            continue;
        for (int c = 0; c < count; ++c)
            attributes[static_cast<std::size_t>(c)] = table.attribute(values[c]);
        int y = pitch * (row - 1);
        std::vector<CellRun> runs = swin_plan_runs(attributes.data(), count);
        // The runs' fills, [W m, W (m + k)) by [y + 1, y + pitch + 1), as one strip of
        // the colors CLR_SETDC would fill with, one after the other; then their text.
        std::size_t pixels = 0;
        for (const CellRun& run : runs) {
            // The color in force is handed in and the result kept, so it carries from run to run
            // and on into the next row, beginning with the caller's brush color.
            fill = table.fill(run.attribute, fill);
            std::size_t end = static_cast<std::size_t>(cell_width) *
                              static_cast<std::size_t>(run.start + run.length);
            // The reserve above already covers count cells and the last run ends at count, so
            // growing the strip here does not allocate again.
            if (strip.size() < end) strip.resize(end);
            std::fill(strip.begin() + static_cast<std::ptrdiff_t>(pixels),
                      strip.begin() + static_cast<std::ptrdiff_t>(end), fill);
            pixels = end;
        }
        dc.fill_columns(0, y + 1, pitch, strip.data(), static_cast<int>(pixels));
        draw_run_texts(dc, table, runs, chars.data(), cell_width, y + leading, masked);
    }
    return 1;
}

}  // namespace

int SWIN_PAINTSEQS(DrawContext& dc, int first_row, int last_row, int first_column, int last_column,
                   int cell_width, int text_height, int leading) {
    // The caller's pen and brush are put back afterwards.
    Pen pen = dc.select_pen(stock_null_pen());
    // The color of this brush is the fill the first run starts from; white stands in when no brush
    // was selected.
    Brush brush = dc.select_brush(Brush{});  // the brush in force, left selected
    int done = paint_seqs(dc, first_row, last_row, first_column, last_column, cell_width,
                          text_height, leading, brush ? brush.color() : rgb(255, 255, 255));
    dc.select_pen(pen);
    dc.select_brush(brush);
    return done;
}

namespace {

void paint_data(Window w) {
    PaintContext dc(w);
    Rect u = dc.paint_rect();
    const SwinMetrics& m = g.m;
    Span rows = swin_paint_rows(m, g.vpos, u.top, u.bottom);
    Span cols = swin_paint_columns(m, g.hpos, g.data_w);
    // Only the columns the repaint meets (one more on each side for overhanging glyphs).
    int origin_x = swin_paint_origin_x(m, g.hpos);
    // The two limits cut the pane's columns down to those near the update rectangle, so a narrow
    // strip exposed by scrolling does not format the whole width again.
    int from = std::max(cols.first, swin_col_at(m, g.hpos, u.left) - 1);
    int to = std::min(cols.last, swin_col_at(m, g.hpos, u.right) + 1);
    if (!rows.empty() && from <= to) {
        // The x origin moves right by the columns left out, so from lands on its own cell: with W
        // = 8, hpos = 5, cols.first = 4 and from = 10 it is 48, the same as swin_col_left gives.
        // The y origin is that of row 1 and goes negative when scrolled.
        dc.set_origin({origin_x + m.W * (from - cols.first), m.T / 2 - m.P * g.vpos});
        SWIN_PAINTSEQS(dc, rows.first, rows.last, from, to, m.W, m.T, YXLED);
    }
    // The inversion has to follow the cells, since their fills would cover it. The region is
    // stored relative to the leftmost selected column, which is why it needs an origin of its own.
    if (g.highlight) {
        dc.set_origin({swin_col_left(m, g.hpos, g.origin_column), m.T / 2 - m.P * g.vpos});
        dc.invert_region(g.highlight);
    }
}

std::vector<Point> marker_of(int row) {
    int q = YCHAR / 4;
    int x0 = 2 * XCHAR - XCHAR / 3;
    // Centers the marker on the line of text: with YCHAR = 16, q is 4 and row 1 gets y0 = 6. The
    // scroll position is left out here because draw_marker sets it as the origin.
    int y0 = g.m.P * (row - 1) + YCHAR / 2 - q / 2;
    return marker_points(x0, y0, q);
}

// The marker of a row in the name pane, at the pane's row origin.
void draw_marker(DrawContext& dc, int row, MarkerStyle style) {
    if (row < 1 || row > limits::kMaxRows || ALN_SEQID(row) == 0) return;
    dc.set_origin({0, g.m.T / 2 - g.m.P * g.vpos});
    draw_row_marker(dc, marker_of(row), style);
}

// Redraws the marker straight away in a new style, without a repaint of the pane; activate uses it
// when the window gains or loses activation.
void mark_row(MarkerStyle style) {
    if (!is_window(g.names)) return;
    WindowContext dc(g.names);
    draw_marker(dc, g.marked_row, style);
}

void paint_names(Window w) {
    PaintContext dc(w);
    Rect u = dc.paint_rect();
    dc.set_origin({0, g.m.T / 2 - g.m.P * g.vpos});
    dc.select_font(HHELVN);
    dc.set_bk_mode(BkMode::opaque);
    dc.set_bk_color(get_sys_color(SysColor::window));
    dc.set_text_color(get_sys_color(SysColor::window_text));
    dc.set_text_align(TA_LEFT | TA_TOP);
    Span rows = swin_paint_rows(g.m, g.vpos, u.top, u.bottom);
    char name[kNameLimit + 1];
    for (int row = rows.first; row <= rows.last; ++row) {
        ObjId id = ALN_SEQID(row);
        if (id == 0) continue;
        SEQ_GETNAME(id, name, kNameLimit);
        dc.text_out((5 * XCHAR) / 2, g.m.P * (row - 1), name);
    }
    // A repaint always draws the marker filled.
    draw_marker(dc, g.marked_row, MarkerStyle::filled);
}

void paint_ruler(Window w) {
    PaintContext dc(w);
    Rect c = get_client_rect(w);
    // The origin is the lower edge of the pane, so ticks and labels have negative y and stand on
    // that edge whatever its height. With R = 24, labelled ticks are 6 pixels long and the others
    // 3.
    dc.set_origin({0, c.height()});
    dc.select_font(HHELVN);
    dc.set_text_align(TA_CENTER | TA_TOP);
    dc.set_bk_color(get_sys_color(SysColor::button_face));
    dc.set_text_color(get_sys_color(SysColor::button_text));
    const int R = g.m.R;
    for (const RulerMark& mark : swin_ruler_marks(g.m, g.hpos, ALN_COLUMNS(), c.width())) {
        if (mark.label) {
            dc.text_out(mark.x, -(YCHAR + R / 4), std::to_string(mark.k));
            dc.move_to(mark.x, -R / 4);
        } else {
            dc.move_to(mark.x, -R / 8);
        }
        dc.line_to(mark.x, 0);
    }
}

// ---- gestures ----------------------------------------------------------------------------------

// Draws (or, drawn again, erases) the gesture's outline or line up to the point.
void draw_gesture(Point to) {
    WindowContext dc(g.data);
    // Inverting twice restores the pixels, so an outline is erased by drawing it again with
    // exactly the same press and end points.
    dc.set_draw_mode(DrawMode::invert);
    if (g.gesture.kind == PointerGesture::Kind::rubber) {
        dc.select_pen(HDOTPEN);
        dc.select_brush(stock_null_brush());
        dc.set_bk_mode(BkMode::transparent);
        dc.rectangle(outline_of(span_box(g.gesture.press, to)));
    } else {
        dc.select_pen(stock_black_pen());
        dc.move_to(g.gesture.press.x, g.gesture.press.y);
        dc.line_to(to.x, to.y);
    }
}

// Selects the residue under the point as the row's range; true when it is a residue and
// the range changed.
bool select_residue_at(Point p) {
    int row = swin_row_at(g.m, g.vpos, p.y);
    int column = swin_col_at(g.m, g.hpos, p.x);
    int pos = ALN_POSFROMCOL(row, column);
    // Mapping the column to a position and back shows whether a residue stands there. In a gap or
    // outside the sequence the position found belongs to some other column, and the point is
    // refused.
    if (ALN_COLFROMPOS(row, pos) != column) return false;
    return ALN_SETRANGE(row, pos, pos + 1) != 0;
}

void data_press(MouseParams mouse, bool right) {
    const Point p = mouse.point;
    g.gesture.end();
    frame_block_list_select(0);
    bool link = mouse.control();
    bool extend = mouse.shift();
    // Only a plain left press clears the earlier selection. A right press without Shift keeps the
    // ranges of other rows but replaces those of the rows in its box; Shift extends them with
    // either button.
    if (!extend && !right) CMD_DESELALLSEQ();
    if (link) {
        // Without a residue to start from, no gesture begins and the mouse is not captured, so the
        // later release finds nothing active and goes to the default procedure.
        if (!select_residue_at(p)) return;
        SELECTIONCHANGED();
        g.saved_cursor = set_cursor(Cursor::crosshair);
        g.gesture.begin(PointerGesture::Kind::link, p, right, extend);
    } else {
        g.gesture.begin(PointerGesture::Kind::rubber, p, right, extend);
        // Draws the first outline at once, since the first move or the release begins by erasing
        // one.
        draw_gesture(p);
    }
    // With the mouse captured, the release that ends the gesture still reaches this pane;
    // data_release undoes both this and the confinement.
    set_capture(g.data);
    confine_cursor_to(g.data);
}

void data_move(Point p) {
    if (!g.gesture.active()) return;
    // move hands back the point the outline was last drawn to, so this call erases the old outline
    // and the next draws the new one.
    draw_gesture(g.gesture.move(p));
    draw_gesture(p);
}

void select_box(Point release) {
    CellBox cells = swin_rubber_cells(g.m, g.hpos, g.vpos, g.gesture.press, release);
    if (cells.c2 <= cells.c1) return;  // no column covered: nothing is selected
    bool changed = false;
    for (int row = std::max(1, cells.r1); row <= std::min(limits::kMaxRows, cells.r2); ++row) {
        if (ALN_SEQID(row) == 0) continue;
        int lo = ALN_POSFROMCOL(row, cells.c1), hi = ALN_POSFROMCOL(row, cells.c2);
        int a = 0, b = 0;
        // Extending joins the old and new ranges into one, together with what lies between them: 5
        // to 10 and 20 to 25 become 5 to 25. An empty old range is ignored, as its position would
        // otherwise pull the new one towards it.
        if (g.gesture.extend && ALN_GETRANGE(row, &a, &b) && b > a) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        if (ALN_SETRANGE(row, lo, hi)) changed = true;
    }
    // The change is announced once after all rows are set, and not at all when the ranges stayed
    // the same.
    if (changed) SELECTIONCHANGED();
}

bool data_release(Point p) {
    if (!g.gesture.active()) return false;
    // The outline is erased before the selection changes; on cells repainted in between, a second
    // inversion would draw it instead of removing it.
    draw_gesture(g.gesture.previous);
    if (g.gesture.kind == PointerGesture::Kind::link) {
        set_cursor(g.saved_cursor);
        // The press already selected the first residue, so the link command finds both ends as
        // ranges. A release off any residue, or one that changes no range, links nothing and
        // leaves the first end selected.
        if (select_residue_at(p)) {
            SELECTIONCHANGED();
            if (FrameCommand link = mwin_command(IDM_LINK)) link(HAPPWND);
        }
    } else {
        select_box(p);
    }
    release_capture();
    clip_cursor(nullptr);
    g.gesture.end();
    return true;
}

Rect name_outline(int row) {
    Rect c = get_client_rect(g.names);
    int top = swin_row_top(g.m, g.vpos, row);
    // The extra pixel of height makes neighbouring outlines share an edge, the bottom of one row
    // lying on the top of the next.
    return {c.left + XCHAR / 2, top, c.right - XCHAR / 2, top + g.m.P + 1};
}

NamePane name_pane() {
    return {g.names, [](int y) { return swin_row_at(g.m, g.vpos, y); }, name_outline,
            g.m.N - XCHAR};
}

// ---- scrolling ---------------------------------------------------------------------------------

void scroll_horizontally(ScrollParams request) {
    int step = scroll_step(request.code, request.position, g.hpos, g.hmax, 1, kPageColumns);
    if (step == 0) return;
    // The position changes before the panes are scrolled and updated, because painting the exposed
    // strip places its cells by g.hpos. A step of 3 with W = 8 moves the content 24 pixels to the
    // left.
    g.hpos += step;
    scroll_window(g.ruler, -step * g.m.W, 0);
    scroll_window(g.data, -step * g.m.W, 0);
    update_window(g.data);
    set_scroll_pos(g.data, SB_HORZ, g.hpos, true);
}

void scroll_vertically(ScrollParams request) {
    int step = scroll_step(request.code, request.position, g.vpos, g.vmax, 1, kPageRows);
    if (step == 0) return;
    g.vpos += step;
    // Names and data move by the same whole number of row pitches so that each name stays beside
    // its sequence; the ruler does not depend on vpos.
    scroll_window(g.names, 0, -step * g.m.P);
    update_window(g.names);
    scroll_window(g.data, 0, -step * g.m.P);
    set_scroll_pos(g.data, SB_VERT, g.vpos, true);
}

// ---- the window ----------------------------------------------------------------------------

// A size change of the data pane rebuilds the highlight and the scroll parameters.
void data_size(SizeParams size) {
    // The new size is stored first, because SWIN_SETSCROLLPARAMS works out the scroll maxima from
    // it.
    g.data_w = size.width;
    g.data_h = size.height;
    SWIN_CHANGESLCTRGN();
    SWIN_SETSCROLLPARAMS();
}

void window_size(SizeParams size) {
    const int w = size.width, h = size.height;
    // A size message can arrive while the window is being created, before it has panes to lay out.
    if (!is_window(g.ruler)) return;
    PaneLayout l = pane_layout(w, h, g.m.N, g.m.R, XBORDER, YBORDER, XSCROLL, YSCROLL);
    move_window(g.ruler, l.ruler.left, l.ruler.top, l.ruler.width(), l.ruler.height(), true);
    move_window(g.names, l.names.left, l.names.top, l.names.width(), l.names.height(), true);
    move_window(g.data, l.data.left, l.data.top, l.data.width(), l.data.height(), true);
    set_window_text(HWMSG, "");
}

void activate(bool active) {
    if (active) {
        document_install_menu();
        mark_row(MarkerStyle::filled);
    } else {
        mark_row(MarkerStyle::hollow);
    }
}

}  // namespace

// ---- the procedures ------------------------------------------------------------------------

long SeqWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_SIZE:
            window_size(size_params(wparam, lparam));
            break;
        case WM_CLOSE:
            // Closing only minimizes the window, so the handles in g stay valid for the whole run.
            show_window(w, SW_MINIMIZE);
            return 0;
        case WM_COMMAND:
            document_edit_command(w, command_params(wparam, lparam).id);
            return 0;
        case WM_INITMENUPOPUP:
            document_edit_popup(menu_popup_params(wparam, lparam).popup);
            return 0;
        case WM_LBUTTONDOWN:
            CMD_SELECTROW(0);
            return 0;
        case WM_MDIACTIVATE:
            activate(mdi_activating(w, wparam, lparam));
            return 0;
        default:
            break;
    }
    return def_mdi_child_proc(w, msg, wparam, lparam);
}

long SeqDataWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_SIZE:
            data_size(size_params(wparam, lparam));
            return 0;
        case WM_PAINT:
            paint_data(w);
            return 0;
        case WM_HSCROLL:
            scroll_horizontally(scroll_params(wparam, lparam));
            return 0;
        case WM_VSCROLL:
            scroll_vertically(scroll_params(wparam, lparam));
            return 0;
        case WM_KEYDOWN:
            if (scroll_by_key(key_params(wparam, lparam).key, scroll_horizontally,
                              scroll_vertically))
                return 0;
            break;
        case WM_LBUTTONDOWN:
            data_press(mouse_params(wparam, lparam), false);
            return 0;
        case WM_RBUTTONDOWN:
            data_press(mouse_params(wparam, lparam), true);
            return 0;
        case WM_MOUSEMOVE:
            data_move(mouse_params(wparam, lparam).point);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // Either button's release ends the gesture, whichever button began it; without an
            // active gesture the message goes on to the default procedure.
            if (data_release(mouse_params(wparam, lparam).point)) return 0;
            break;
        default:
            break;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

long SeqNameWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_PAINT:
            paint_names(w);
            return 0;
        case WM_LBUTTONDOWN:
            name_pane_press(g.drag, name_pane(), mouse_params(wparam, lparam));
            return 0;
        case WM_MOUSEMOVE:
            name_pane_move(g.drag, name_pane(), mouse_params(wparam, lparam).point);
            return 0;
        case WM_LBUTTONUP:
            if (name_pane_release(g.drag, name_pane(), mouse_params(wparam, lparam).point))
                return 0;
            break;
        case WM_LBUTTONDBLCLK:
            name_pane_double_click(g.drag);
            return 0;
        default:
            break;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

long SeqRulerWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == WM_PAINT) {
        paint_ruler(w);
        return 0;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

// ---- operations --------------------------------------------------------------------------------

void SWIN_REFRESHWIN() {
    for (Window pane : {g.ruler, g.names, g.data})
        if (is_window(pane)) invalidate_rect(pane, nullptr, true);
}

char SWIN_GETGAPCHAR() {
    return g.gap;
}

void SWIN_SETSCROLLPARAMS() {
    g.hmax = swin_hmax(g.m, ALN_COLUMNS(), g.data_w);
    // A position is only ever lowered to fit: when the maximum drops from 52 to 10, a position of
    // 30 becomes 10. The maxima are at least 0, so the positions stay non-negative.
    g.hpos = std::min(g.hpos, g.hmax);
    g.vmax = swin_vmax(g.m, last_used_row(), g.data_h);
    g.vpos = std::min(g.vpos, g.vmax);
    assert(g.hpos >= 0 && g.hpos <= g.hmax && g.vpos >= 0 && g.vpos <= g.vmax);
    if (is_window(g.data)) {
        // A range of 0..1 keeps the bar in place when there is nothing to scroll.
        set_scroll_range(g.data, SB_HORZ, 0, g.hmax > 0 ? g.hmax : 1, false);
        set_scroll_pos(g.data, SB_HORZ, g.hpos, true);
        set_scroll_range(g.data, SB_VERT, 0, g.vmax > 0 ? g.vmax : 1, false);
        set_scroll_pos(g.data, SB_VERT, g.vpos, true);
        invalidate_rect(g.data, nullptr, true);
    }
    if (is_window(g.names)) invalidate_rect(g.names, nullptr, true);
    if (is_window(g.ruler)) invalidate_rect(g.ruler, nullptr, true);
}

void SWIN_CHANGESLCTRGN() {
    g.highlight = Region{};
    int n = ALN_COLUMNS();
    // n serves as the mark for no selection, since real columns end at n - 1. The first pass finds
    // the leftmost selected column, which all bands of the second pass are measured from.
    int origin = n;
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        int first = 0, last = 0;
        if (ALN_SEQID(row) != 0 && ALN_GETRANGE(row, &first, &last) && last > first)
            origin = std::min(origin, ALN_COLFROMPOS(row, first));
    }
    if (origin == n) return;
    g.origin_column = origin;
    const SwinMetrics& m = g.m;
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        int first = 0, last = 0;
        if (ALN_SEQID(row) == 0 || !ALN_GETRANGE(row, &first, &last) || last <= first) continue;
        int c1 = ALN_COLFROMPOS(row, first) - origin;
        // last is exclusive, so the band ends with the column of the last selected residue; the
        // column of last itself could lie beyond a gap.
        int c2 = ALN_COLFROMPOS(row, last - 1) - origin;
        assert(c1 >= 0);  // the origin is the leftmost selected column
        if (c2 < c1) continue;
        // With W = 8, row 2 selected in columns 12 to 14 and row 3 in columns 10 and 11, the
        // origin is 10 and the bands span x = 16 to 40 and 0 to 16. Scrolling does not enter the
        // region, so it need not be rebuilt when the view moves.
        Region band = create_rect_region({m.W * c1, m.P * (row - 1), m.W * (c2 + 1), m.P * row});
        g.highlight = g.highlight ? region_union(g.highlight, band) : band;
    }
}

// Works as a toggle: a second call with the same region and scroll position takes the highlight
// away. To change it without a repaint, the old region must be inverted before SWIN_CHANGESLCTRGN
// replaces it and the new one after.
void SWIN_INVERTSLCTRGN() {
    if (!g.highlight || !is_window(g.data)) return;
    WindowContext dc(g.data);
    dc.set_origin({swin_col_left(g.m, g.hpos, g.origin_column), g.m.T / 2 - g.m.P * g.vpos});
    dc.invert_region(g.highlight);
}

void SWIN_SELECTROW(int old_row, int new_row) {
    if (is_window(g.names)) {
        WindowContext dc(g.names);
        draw_marker(dc, old_row, MarkerStyle::erase);
        draw_marker(dc, new_row, is_active_document() ? MarkerStyle::filled : MarkerStyle::hollow);
    }
    // Stored even when the pane does not exist, since later repaints and activation changes take
    // the row from here. Row 0 stands for no row, and draw_marker ignores it.
    g.marked_row = new_row;
}

// ---- set-up ------------------------------------------------------------------------------------

int SWIN_SETUP(InstanceHandle, InstanceHandle previous) {
    int cell_width = 0, text_height = 0;
    {
        InfoContext ic;
        ic.select_font(HCOURBI);
        text_height = ic.text_metrics().height;
        YXLED = kLeading;
        cell_width = CLR_SWITCHDEVICE(ic, 0);
    }
    g = SwinState{};
    // The metrics are set after the state is cleared and before any window is made, because the
    // size message of the data pane divides by W and P.
    g.m = swin_metrics(cell_width, text_height, XCHAR, YCHAR);
    // Classes are registered only when there is no previous instance.
    if (previous == 0) {
        const Rgb white = rgb(255, 255, 255);
        if (!register_class({kWindowClass, 0, SeqWndProc, "AlnWnd", Cursor::arrow,
                             ClassBackground::of(SysColor::button_face)}) ||
            !register_class({kDataClass, 0, SeqDataWndProc, "", Cursor::arrow,
                             ClassBackground::color(white)}) ||
            !register_class({kNamesClass, CS_DBLCLKS, SeqNameWndProc, "", Cursor::arrow,
                             ClassBackground::of(SysColor::window)}) ||
            !register_class({kRulerClass, CS_HREDRAW, SeqRulerWndProc, "", Cursor::arrow,
                             ClassBackground::of(SysColor::button_face)}))
            return 0;
    }
    g.window =
        create_mdi_window(HCLIENTWND, kWindowClass, "Alignment", WS_CLIPCHILDREN, 0, 0, 0, 0);
    if (g.window == Window::none) return 0;
    const unsigned pane = WS_CHILD | WS_VISIBLE | WS_BORDER;
    g.ruler = create_window(kRulerClass, "", pane, 0, 0, 0, 0, g.window, kRulerId, Menu::none);
    g.names = create_window(kNamesClass, "", pane, 0, 0, 0, 0, g.window, kNamesId, Menu::none);
    g.data = create_window(kDataClass, "", pane | WS_HSCROLL | WS_VSCROLL, 0, 0, 0, 0, g.window,
                           kDataId, Menu::none);
    if (g.ruler == Window::none || g.names == Window::none || g.data == Window::none) return 0;
    // The window is made with no size and gets its real one here, once its panes exist, so that
    // window_size can lay them out.
    move_window(g.window, 4 * XCHAR, 2 * YCHAR, 65 * XCHAR, 12 * YCHAR, false);
    show_window(g.window, SW_SHOWMINIMIZED);

    AlignmentView view;
    view.update = [] {
        if (is_window(g.data)) update_window(g.data);
    };
    view.change_selection = SWIN_CHANGESLCTRGN;
    view.invert_selection = SWIN_INVERTSLCTRGN;
    view.set_scroll_params = SWIN_SETSCROLLPARAMS;
    view.select_row = SWIN_SELECTROW;
    view.refresh = SWIN_REFRESHWIN;
    // Joining the frame comes last, so it gets no callbacks from a window whose set-up failed on
    // the way.
    mwin_set_alignment_view(view);
    return 1;
}

void SWIN_SHUTDOWN() {
    // The callbacks are withdrawn first, so the frame no longer calls into this window while it is
    // being shut down.
    mwin_set_alignment_view({});
    g.highlight = Region{};
}

}  // namespace kudra
