// The schematic window.
//
//   state         one GwinState: metrics, panes, scroll positions (pixels), the drawing
//                 extent, highlight, zoom buttons, gestures
//   geometry      drawing width, column boundaries, repaint rows, ruler steps and marks,
//                 scroll maxima, rubber rectangle columns, zoom buttons (pure)
//   paint plan    a row's bars and fills (one walk, shared by the plan and the drawer)
//   painting      the rows' drawings at pixel resolution, kept between the pane's paints
//                 with the key of everything they are made from (the grid's change count,
//                 the matrix, shading, colors, gap character, width) and planned again when
//                 it differs; GWIN_DRAWSCHEMATIC, GWIN_DRAWRULER, the drawing pane, names,
//                 ruler, the zoom buttons, the highlight ribbon
//   gestures      the drawing pane's rubber rectangle (the name drag is shared with the
//                 alignment window, ui/panes)
//   scrolling     the scroll bars' and keys' requests, in pixels
//   procedures    DrwWndProc, DrwDataWndProc, DrwNameWndProc, DrwRulerWndProc
//   joining       GWIN_SETUP gives the frame the notifications' parts
#include "ui/gwin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "core/limits.h"
#include "model/aln.h"
#include "model/clrmap.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/qt/mdi.h"
#include "ui/clr.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/swin.h"

namespace kudra {

using namespace platform;

namespace {

// ---- state ----------------------------------------------------------------------------------

GwinState g;

constexpr int kDataId = 1, kNamesId = 2, kRulerId = 3;
constexpr int kNameLimit = 10;
// With no columns loaded the ruler is laid out as if there were this many, so the ruler code below
// has a nonzero divisor and still shows a scale over an empty drawing.
constexpr int kEmptyRulerColumns = 111;
constexpr const char* kWindowClass = "kudra_dwin";
constexpr const char* kRulerClass = "kudra_druler";
constexpr const char* kNamesClass = "kudra_dname";
constexpr const char* kDataClass = "kudra_ddata";

}  // namespace

const GwinState& gwin_state() {
    return g;
}

// ---- geometry ----------------------------------------------------------------------------------

GwinMetrics gwin_metrics(int xchar, int ychar) {
    GwinMetrics m;
    m.N = 11 * xchar;
    m.R = 2 * ychar;
    // P is the distance between the center lines of neighboring rows: row r is drawn around y = r
    // * P. It is a divisor in the row arithmetic below, so a character height of 0 still has to
    // give 1. With ychar 16, P is 32.
    m.P = std::max(1, (4 * ychar) / 2);
    m.h = ychar;
    return m;
}

// The limit is applied while the value is still a double, because converting a product beyond the
// int range would be undefined. Two character widths are then taken off as margins, and the result
// is at least 1 so that it can serve as a divisor. For a pane of 600, scale 1.5 and xchar 8 the
// result is 900 - 16 = 884.
int gwin_drawing_width(int pane_width, double scale, int xchar) {
    double scaled = std::ceil(static_cast<double>(pane_width) * scale);
    int ws =
        scaled > limits::kMaxDrawingWidth ? limits::kMaxDrawingWidth : static_cast<int>(scaled);
    return std::max(1, ws - 2 * xchar);
}

// Boundaries are rounded down from the exact position instead of adding up a column width, so
// errors do not accumulate and boundary n falls exactly on wd. For wd 100 and n 3 they are 0, 33,
// 66 and 100. With more columns than pixels, neighboring boundaries can coincide and a column is
// then 0 pixels wide. The product is formed in 64 bits because wd * k can exceed an int.
int gwin_column_x(int wd, int k, int n) {
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<std::int64_t>(wd) * k) / n);
}

// The span is one row wider than the divisions give on either side, since a bar extends above and
// below its center line. For pitch 32, top 100 and bottom 200 it is rows 2 to 7. Pitch must not be
// 0. After limiting to the valid rows, first can be greater than last, which means that there is
// nothing to paint.
RowSpan gwin_paint_rows(int pitch, int top, int bottom) {
    return {std::max(1, top / pitch - 1), std::min(limits::kMaxRows, bottom / pitch + 1)};
}

namespace {

// The walk along one row (k = n closes the last bar): fill(from, to, linked, attribute)
// for every piece of equal shading, frame(from, to, linked) after the fills of each bar.
template <class Attribute, class Fill, class Frame>
void walk_row(const char* chars, Attribute&& attribute_of, int n, char gap, Fill&& fill,
              Frame&& frame) {
    // Starting as if inside a gap makes leading gap characters produce nothing. While a bar is
    // open, b is its first column, s the first column of the piece not yet filled, and a and
    // linked describe that piece.
    bool in_gap = true;
    int b = 0, s = 0, a = 0;
    bool linked = false;
    for (int k = 0; k <= n; ++k) {
        bool end = k == n;
        bool is_gap = !end && chars[k] == gap;
        bool is_linked = !end && !is_gap && chars[k] >= 'A' && chars[k] <= 'Z';
        // Neither chars nor attribute_of may be read at k = n, which lies one past the row's data;
        // that extra step exists to close a bar reaching the row's end.
        int t = end ? 0 : attribute_of(k);
        if (in_gap) {
            if (end || is_gap) continue;
            in_gap = false;
            b = s = k;
            linked = is_linked;
            a = t;
            continue;
        }
        // A bar ends at a gap, at the row's end, or where the letter case changes, and in the last
        // case the next bar starts at the same column. With equal shading, "ABc-D" gives a linked
        // bar over columns 0 to 2, an unlinked one over 2 to 3 and a linked one over 4 to 5, with
        // the end column excluded.
        if (is_gap || end || is_linked != linked) {
            fill(s, k, linked, a);
            frame(b, k, linked);
            s = b = k;
            a = t;
            linked = is_linked;
            in_gap = is_gap || end;
        } else if (t != a) {
            // A change of shading inside a bar closes the fill but not the bar, so the frame that
            // follows later still surrounds all of the bar's fills.
            fill(s, k, linked, a);
            s = k;
            a = t;
        }
    }
}

}  // namespace

// Positions in the result are column boundaries, not pixels, and a piece's end is exclusive. The
// order is the drawing order: each bar's fills come before its frame, whose attribute is unused
// and set to 0.
std::vector<SchematicPiece> gwin_plan_row(const char* chars, const int* attributes, int n,
                                          char gap) {
    std::vector<SchematicPiece> pieces;
    walk_row(
        chars, [attributes](int k) { return attributes[k]; }, n, gap,
        [&](int from, int to, bool linked, int attribute) {
            pieces.push_back({SchematicPiece::Kind::fill, from, to, linked, attribute});
        },
        [&](int from, int to, bool linked) {
            pieces.push_back({SchematicPiece::Kind::frame, from, to, linked, 0});
        });
    return pieces;
}

// xs needs n + 1 boundaries. The return value is the color in force after the last cell, or
// kSchematicFillIn when no cell of the row set one; the caller needs it because the color carries
// over into the next row. Pixels that come before the row's first set color hold kSchematicFillIn
// as a mark to be replaced at drawing time.
std::uint32_t gwin_plan_row_pixels(const char* chars, const std::int8_t* values,
                                   const std::uint32_t* value_fills, int n, char gap, const int* xs,
                                   SchematicRowDrawing& out) {
    // walk_row's pieces cell by cell: a run's fill leaves the same as each of its cells'
    // (a cell either sets its color or keeps the one in force), so every cell's pixels take
    // the fill in force after it.
    out.bars.clear();
    out.colors.clear();
    if (n > 0) out.colors.reserve(static_cast<std::size_t>(std::max(0, xs[n] - xs[0])));
    std::uint32_t fill = kSchematicFillIn;
    int c = 0;
    while (c < n) {
        if (chars[c] == gap) {
            ++c;
            continue;
        }
        const bool linked = chars[c] >= 'A' && chars[c] <= 'Z';
        const int from = c;
        const std::size_t first = out.colors.size();
        for (; c < n && chars[c] != gap && (chars[c] >= 'A' && chars[c] <= 'Z') == linked; ++c) {
            // The signed value is used as a byte index, so -1 selects entry 255; plan_row fills
            // its table with the same mapping.
            const std::uint32_t f = value_fills[static_cast<std::uint8_t>(values[c])];
            if (f != kSchematicFillIn) fill = f;
            // A cell can be 0 pixels wide when there are more columns than pixels. It adds no
            // color then, but its fill has already become the one in force and can still color the
            // cells after it.
            const int pixels = xs[c + 1] - xs[c];
            if (pixels > 0)
                out.colors.insert(out.colors.end(), static_cast<std::size_t>(pixels), fill);
        }
        // first is the index in colors of the bar's leftmost pixel. Gaps take no entries there, so
        // the color at drawing x is found at first + (x - x0), not at x.
        out.bars.push_back({xs[from], xs[c], linked, first});
        assert(out.colors.size() - first == static_cast<std::size_t>(xs[c] - xs[from]));
    }
    return fill;
}

// The major step is the number of columns under eight character widths, rounded down to 1, 2 or 5
// times a power of ten. For 1000 columns over 200 pixels with characters 8 wide that number is
// 320; its logarithm is about 2.505, so the power is 100, the multiplier 2, and the steps are 200
// and 20.
RulerSteps gwin_ruler_steps(int columns, int width, int char_width) {
    int k = columns > 0 ? columns : kEmptyRulerColumns;
    // The columns that eight character widths cover, as a logarithm (floating point: the
    // columns per pixel are usually below one).
    double q = std::log10(static_cast<double>(k) / std::max(1, width) * char_width * 8.0);
    // A character width of 0 makes the logarithm minus infinity; falling back to 0 gives a major
    // step of 1 instead of carrying the infinity into the conversions below.
    if (!std::isfinite(q)) q = 0.0;
    double e = std::floor(q);
    double f = q - e;
    int multiplier = f < std::log10(2.0) ? 1 : f < std::log10(5.0) ? 2 : 5;
    // Rounding up turns a fractional power such as 0.1 into 1, because steps count whole columns
    // and a step of 0 would keep the loops over the ruler from advancing.
    double power = std::ceil(std::pow(10.0, e));
    int major = power > 1e9 ? 1000000000 : static_cast<int>(power) * multiplier;
    // The integer division gives a minor step of 0 for major steps below 10, which tells the
    // callers to draw no minor marks.
    return {major, major / 10};
}

// All labeled marks come first, then the unlabeled ones, which include the labeled positions
// again. With steps 200 and 20, column 200 appears in both groups. The x values are relative to
// the drawing's left edge, before margin and scrolling.
std::vector<ScaleMark> gwin_ruler_marks(int columns, int width, int xchar) {
    std::vector<ScaleMark> marks;
    int k = columns > 0 ? columns : kEmptyRulerColumns;
    RulerSteps st = gwin_ruler_steps(columns, width, xchar);
    auto x_of = [&](int s) { return static_cast<int>((static_cast<std::int64_t>(s) * width) / k); };
    if (st.major > 0)
        for (int s = 0; s <= k; s += st.major) marks.push_back({s, x_of(s), true});
    // With a minor step of 0 this loop would not end, hence the test.
    if (st.minor >= 1)
        for (int s = 0; s <= k; s += st.minor) marks.push_back({s, x_of(s), false});
    return marks;
}

// This uses the same rounding and limit as gwin_drawing_width, but keeps the margins, since they
// scroll along with the drawing. A pane of 600 at scale 1.5 can scroll by 300; at scale 1 or below
// the result is 0.
int gwin_hmax(int pane_width, double scale) {
    double ws = std::ceil(static_cast<double>(pane_width) * scale);
    ws = std::min(ws, static_cast<double>(limits::kMaxDrawingWidth));
    return std::max(0, static_cast<int>(ws) - pane_width);
}

// The extra pitch leaves room below the last row's center line. Ten rows of pitch 32 need 352
// pixels, so a pane 200 high can scroll by 152.
int gwin_vmax(int pitch, int rows, int pane_height) {
    return std::max(0, (rows + 1) * pitch - pane_height);
}

// Turns two pane points, in either order, into column and row bounds by undoing the shift that
// paint_data applies. With pitch 32, wd 800, 100 columns, xchar 8 and no scrolling, points (48,
// 40) and (168, 100) give columns 5 to 20 and rows 1 to 3. Columns are limited to 0 on the left;
// keeping the rows within the valid range is left to data_release. Without columns the box keeps
// its default value.
ColumnBox gwin_rubber_columns(int pitch, int hpos, int vpos, int wd, int columns, int xchar,
                              Point press, Point release) {
    ColumnBox box;
    if (columns <= 0 || wd <= 0) return box;
    int xa = std::min(press.x, release.x) - xchar + hpos;
    int xb = std::max(press.x, release.x) - xchar + hpos;
    auto col = [&](int x) {
        return std::max<std::int64_t>(0, (static_cast<std::int64_t>(x) * columns) / wd);
    };
    box.c1 = static_cast<int>(col(xa));
    box.c2 = static_cast<int>(col(xb));
    box.r1 = (std::min(press.y, release.y) - pitch / 2 + vpos) / pitch + 1;
    box.r2 = (std::max(press.y, release.y) - pitch / 2 + vpos) / pitch + 1;
    return box;
}

// Rounds to the nearest center line. With pitch 32 and no scrolling, y 40 is row 1 and y 48 is row
// 2. Points above the first row's band give 0, and there is no upper limit, so the result need not
// be a row in use.
int gwin_name_row_at(int pitch, int vpos, int y) {
    return (y + vpos + pitch / 2) / pitch;
}

// The two buttons sit on either side of the middle of the N by R corner, each half an icon in size
// plus a small border. With xchar 8, ychar 16 and icons of 32 by 32, N is 88 and R is 32: zooming
// out gets {19, 7, 37, 27} and zooming in {51, 7, 69, 27}. window_press tests the same rectangles
// that paint_window draws at.
ZoomButtons gwin_zoom_buttons(const GwinMetrics& m, int xchar, int xicon, int yicon) {
    int t = m.R / 2 - yicon / 4 - 1;
    int l = m.N / 2 - xicon / 2 - xchar - 1;
    int l2 = l + xicon / 2 + 2 * xchar;
    ZoomButtons z;
    z.zoom_out = {l, t, l + xicon / 2 + 2, t + yicon / 2 + 4};
    z.zoom_in = {l2, t, l2 + xicon / 2 + 2, t + yicon / 2 + 4};
    return z;
}

// ---- painting ----------------------------------------------------------------------------------

namespace {

// What painting a row takes, kept between paints: its bars at pixel resolution for one
// drawing width, before any clipping.
constexpr Rgb kFillIn = kSchematicFillIn;

// Clearing planned is enough to have the row built again. The vectors in pixels stay allocated, so
// planning it anew can reuse their memory.
struct RowDrawing {
    bool planned = false;
    SchematicRowDrawing pixels;  // kFillIn where the fill coming in shows
    bool takes_fill = false;     // some color is kFillIn
    Rgb fill_out = kFillIn;      // the fill after the row; kFillIn passes on the one that came in
};

// The score matrix and alphabet as the shading values and letters are made from them.
struct MatrixImage {
    // These are copies because the tables are globals overwritten in place, as when a score file
    // is refused and the former matrix put back. Comparing addresses would not show such a change.
    std::int8_t scores[kMatrixRows][kMatrixCols] = {};
    std::int16_t lowest = 0;
    char symbols[kMaxSymbols + 1] = {};

    static MatrixImage current() {
        MatrixImage m;
        std::memcpy(m.scores, NSCRMATRIX, sizeof m.scores);
        m.lowest = NLOSCR;
        std::memcpy(m.symbols, CSYMBOL, sizeof m.symbols);
        return m;
    }
    bool operator==(const MatrixImage& o) const {
        return std::memcmp(scores, o.scores, sizeof scores) == 0 && lowest == o.lowest &&
               std::memcmp(symbols, o.symbols, sizeof symbols) == 0;
    }
};

// Everything a row's drawing is made from.  The grid is named by its change count; the
// color map and the shading bounds by the attribute table they give.
struct DrawingKey {
    std::uint64_t grid = 0;
    MatrixImage matrix;
    int columns = 0, wd = 0, option = 0;
    int selected = 0;  // the selected row, under pair-score shading (else 0)
    char gap = 0;
    AttributeTable table;

    // Compares the part of the key that the column means depend on. Width, shading option, gap
    // character and colors are left out, so changing one of those lets the means stay.
    bool same_values(const DrawingKey& o) const {
        return grid == o.grid && columns == o.columns && matrix == o.matrix;
    }
    bool operator==(const DrawingKey& o) const {
        return same_values(o) && wd == o.wd && option == o.option && selected == o.selected &&
               gap == o.gap && table == o.table;
    }
};

// The rows' drawings for one key, planned when first painted; the column means for the
// grid and matrix of the key (under mean-score shading).
struct SchematicDrawing {
    std::optional<DrawingKey> key;  // none before the first paint
    bool have_means = false;
    std::vector<std::int8_t> means;
    std::vector<int> xs;  // column boundary k at x = xs[k]
    std::vector<char> chars;
    std::vector<std::int8_t> values;
    // Indexed by row - 1, since alignment rows count from 1.
    RowDrawing rows[limits::kMaxRows];

    // Takes the key; every row whose key part changed is planned again when painted.
    void take(const DrawingKey& now) {
        if (key && now == *key) return;
        if (!key || !now.same_values(*key)) have_means = false;
        for (RowDrawing& r : rows) r.planned = false;
        key = now;
        // plan_row rebuilds the boundaries when their number is not columns + 1. A new width with
        // the same number of columns would pass that test, so the old boundaries must be emptied
        // here.
        xs.clear();
    }
    void forget() {
        key.reset();
        have_means = false;
        for (RowDrawing& r : rows) r = RowDrawing{};
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<int>().swap(xs);
        std::vector<std::int8_t>().swap(means);
        std::vector<char>().swap(chars);
        std::vector<std::int8_t>().swap(values);
    }
};

SchematicDrawing g_drawing;    // the drawing pane's
std::uint64_t g_rows_planned;  // every row planned, in any drawing

DrawingKey key_now(int wd) {
    DrawingKey k;
    k.grid = aln_change_count();
    k.matrix = MatrixImage::current();
    k.columns = ALN_COLUMNS();
    k.wd = wd;
    k.option = NCLROPT;
    // The selected row matters under pair-score shading only. Recording 0 otherwise keeps a move
    // of the selection from making every row be planned again.
    k.selected = k.option == ALN_SHADE_PAIR ? ALN_GETSELECT() : 0;
    k.gap = SWIN_GETGAPCHAR();
    return k;
}

// Plans the row into r from the grid (false, r unplanned, when its cells cannot be read
// or memory runs out).
bool plan_row(SchematicDrawing& d, int row, RowDrawing& r) {
    const DrawingKey& k = *d.key;
    const int n = k.columns;
    try {
        if (d.xs.size() != static_cast<std::size_t>(n + 1)) {
            d.xs.resize(static_cast<std::size_t>(n + 1));
            for (int c = 0; c <= n; ++c)
                d.xs[static_cast<std::size_t>(c)] = gwin_column_x(k.wd, c, n);
        }
        d.chars.resize(static_cast<std::size_t>(n));
        d.values.resize(static_cast<std::size_t>(n));
        // The means are computed once and shared by all rows of this key. If that fails,
        // have_means stays false, the row is formatted with a null pointer in their place, and the
        // next row to be planned tries again.
        if (k.option == ALN_SHADE_MEAN && !d.have_means) {
            d.means.resize(static_cast<std::size_t>(n));
            d.have_means = aln_column_means(0, n - 1, d.means.data()) != 0;
        }
        if (!ALN_FORMATTEDSEQ(
                row, 0, n - 1, d.chars.data(), d.values.data(), k.option, k.gap,
                k.option == ALN_SHADE_MEAN && d.have_means ? d.means.data() : nullptr))
            return false;
        Rgb value_fills[256];
        for (int v = 0; v < 256; ++v)
            value_fills[v] = k.table.fill(k.table.attribute(static_cast<std::int8_t>(v)), kFillIn);
        r.fill_out = gwin_plan_row_pixels(d.chars.data(), d.values.data(), value_fills, n, k.gap,
                                          d.xs.data(), r.pixels);
        r.takes_fill = std::find(r.pixels.colors.begin(), r.pixels.colors.end(), kFillIn) !=
                       r.pixels.colors.end();
    } catch (const std::bad_alloc&) {
        // r.planned is still false here, so whatever was partly written into r is not drawn, and a
        // later paint tries the row again.
        return false;
    }
    r.planned = true;
    ++g_rows_planned;
    return true;
}

// Draws a planned row on line y, only what falls in drawing x [clip_left, clip_right):
// each bar's fills, [top + 1, top + height - 1) high, then its frame.  Fills kFillIn with
// fill_in.
void draw_row(DrawContext& dc, const RowDrawing& r, int y, int thick, int thin, int clip_left,
              int clip_right, Rgb fill_in, std::vector<Rgb>& scratch, const Brush& black) {
    for (const SchematicBar& bar : r.pixels.bars) {
        const int height = bar.linked ? thick : thin;
        const int top = y - height / 2;
        const int a = std::max(bar.x0, clip_left), b = std::min(bar.x1, clip_right);
        if (b > a && height > 2) {
            const Rgb* colors = r.pixels.colors.data() + bar.first + (a - bar.x0);
            if (r.takes_fill) {
                // The replacement is made in a copy because the kept drawing must retain its
                // kFillIn marks: the color coming in from above can differ at the next paint while
                // the row itself is unchanged.
                scratch.assign(colors, colors + (b - a));
                std::replace(scratch.begin(), scratch.end(), kFillIn, fill_in);
                colors = scratch.data();
            }
            dc.fill_columns(a, top + 1, height - 2, colors, b - a);
        }
        // The frame's right edge lies on column x1 itself, so a bar with x1 equal to clip_left is
        // still partly visible and must not be skipped.
        if (bar.x1 < clip_left || bar.x0 >= clip_right) continue;
        dc.frame_rect({bar.x0, top, bar.x1 + 1, top + height}, black);
    }
}

// GWIN_DRAWSCHEMATIC drawing only what falls in drawing x [clip_left, clip_right), with the
// rows' drawings of d (planned as needed); fill is the fill in force before the first row.
int draw_schematic(DrawContext& dc, SchematicDrawing& d, int first_row, int last_row, int wd,
                   int pitch, int h, int clip_left, int clip_right, Rgb fill) {
    // Without columns the last column index passed on below would be -1, so nothing is planned and
    // 0 reports that nothing was drawn.
    if (ALN_COLUMNS() == 0) return 0;
    d.take(key_now(wd));
    const int thick = gwin_thick(h), thin = gwin_thin(h);
    Brush black = stock_black_brush();
    std::vector<Rgb> scratch;
    first_row = std::max(first_row, 1);
    last_row = std::min(last_row, limits::kMaxRows);
    for (int row = first_row; row <= last_row; ++row) {
        if (ALN_SEQID(row) == 0) continue;
        RowDrawing& r = d.rows[row - 1];
        // A row that cannot be planned is left out without stopping the others. It also passes no
        // fill on, so the next row continues with the color from before it.
        if (!r.planned && !plan_row(d, row, r)) continue;
        try {
            draw_row(dc, r, row * pitch, thick, thin, clip_left, clip_right, fill, scratch, black);
        } catch (const std::bad_alloc&) {
            continue;
        }
        // The color is carried on even when clipping hid the row, because fill_out describes the
        // whole row and not the part drawn.
        if (r.fill_out != kFillIn) fill = r.fill_out;
    }
    return 1;
}

}  // namespace

int GWIN_DRAWSCHEMATIC(DrawContext& dc, int first_row, int last_row, int wd, int pitch, int h) {
    Brush brush = dc.select_brush(Brush{});  // the brush in force, left selected
    SchematicDrawing once;                   // another device's drawing: planned for this call only
    // The extreme int bounds switch clipping off. draw_row compares with them but does no
    // arithmetic on them, so they cannot overflow.
    return draw_schematic(dc, once, first_row, last_row, std::max(1, wd), std::max(1, pitch), h,
                          std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                          brush ? brush.color() : rgb(255, 255, 255));
}

std::uint64_t gwin_rows_planned() {
    return g_rows_planned;
}

void gwin_forget_drawing() {
    g_drawing.forget();
}

void GWIN_DRAWRULER(DrawContext& dc, int width, int char_width, int, int major_tick, int minor_tick,
                    int label_offset) {
    if (width <= 0) return;
    int n = ALN_COLUMNS();
    int k = n > 0 ? n : kEmptyRulerColumns;
    RulerSteps st = gwin_ruler_steps(n, width, char_width);
    if (st.major <= 0) return;
    dc.set_text_align(TA_CENTER | TA_TOP);
    Pen pen = dc.select_pen(stock_black_pen());
    // Rounds the column count up to a multiple of the major step, so the scale closes with a
    // labeled mark. For 250 columns and a step of 100 it runs to 300.
    int end = ((k + st.major - 1) / st.major) * st.major;
    auto x_of = [&](int s) {
        return static_cast<int>((static_cast<std::int64_t>(s + 1) * width) / k);
    };
    int last_x = 0;
    for (int s = 0; s <= end; s += st.major) {
        int x = x_of(s);
        dc.text_out(x, major_tick + label_offset, std::to_string(s));
        dc.move_to(x, major_tick);
        dc.line_to(x, 0);
        last_x = x;
    }
    dc.move_to(0, 0);
    dc.line_to(last_x, 0);
    if (st.minor > 0)
        for (int s = 0; s <= end; s += st.minor) {
            int x = x_of(s);
            dc.move_to(x, minor_tick);
            dc.line_to(x, -1);
        }
    dc.select_pen(pen);
}

namespace {

void paint_data(Window w) {
    PaintContext dc(w);
    Rect u = dc.paint_rect();
    // The update rectangle in drawing coordinates.
    int left = u.left + g.hpos - XCHAR, right = u.right + g.hpos - XCHAR;
    int top = u.top + g.vpos, bottom = u.bottom + g.vpos;
    RowSpan rows = gwin_paint_rows(g.m.P, top, bottom);
    // Puts drawing x = 0 one character width right of the pane's edge, less the scroll position.
    // The update rectangle above was converted with the opposite shift, and gwin_rubber_columns
    // and GWIN_INVERTSLCTRGN depend on the same offset.
    dc.set_origin({XCHAR - g.hpos, -g.vpos});
    if (rows.first <= rows.last)
        draw_schematic(dc, g_drawing, rows.first, rows.last, g.wd, g.m.P, YCHAR, left - 1,
                       right + 1, rgb(255, 255, 255));
    // Inversion works on the pixels already present, so it has to follow the drawing of the rows.
    if (g.highlight) dc.invert_region(g.highlight);
}

std::vector<Point> marker_of(int row) {
    int q = YCHAR / 4;
    return marker_points(2 * XCHAR - XCHAR / 3, row * g.m.P - q / 2, q);
}

// A row number of 0 or a row without a sequence draws nothing, so callers may pass a marked row
// that does not exist. The origin of dc is changed and left so.
void draw_marker(DrawContext& dc, int row, MarkerStyle style) {
    if (row < 1 || row > limits::kMaxRows || ALN_SEQID(row) == 0) return;
    dc.set_origin({0, -g.vpos});
    draw_row_marker(dc, marker_of(row), style);
}

void mark_row(MarkerStyle style) {
    if (!is_window(g.names)) return;
    WindowContext dc(g.names);
    draw_marker(dc, g.marked_row, style);
}

void paint_names(Window w) {
    PaintContext dc(w);
    dc.set_origin({0, -g.vpos});
    dc.select_font(HHELVN);
    dc.set_bk_mode(BkMode::opaque);
    dc.set_bk_color(get_sys_color(SysColor::window));
    dc.set_text_color(get_sys_color(SysColor::window_text));
    dc.set_text_align(TA_LEFT | TA_TOP);
    char name[kNameLimit + 1];
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        ObjId id = ALN_SEQID(row);
        if (id == 0) continue;
        SEQ_GETNAME(id, name, kNameLimit);
        dc.text_out((5 * XCHAR) / 2, row * g.m.P - YCHAR / 2, name);
    }
    draw_marker(dc, g.marked_row, MarkerStyle::filled);
}

void paint_ruler(Window w) {
    PaintContext dc(w);
    Rect c = get_client_rect(w);
    // The origin is at the pane's bottom edge, so marks and labels have negative y values. With R
    // 32, labeled marks are 8 pixels high and the others 4; an unlabeled mark at a labeled
    // position is therefore hidden in the longer one.
    dc.set_origin({XCHAR - g.hpos, c.height()});
    dc.select_font(HHELVN);
    dc.set_text_align(TA_CENTER | TA_TOP);
    dc.set_bk_color(get_sys_color(SysColor::button_face));
    dc.set_text_color(get_sys_color(SysColor::button_text));
    const int R = g.m.R;
    for (const ScaleMark& mark : gwin_ruler_marks(ALN_COLUMNS(), g.wd, XCHAR)) {
        if (mark.label) {
            dc.text_out(mark.x, -(YCHAR + R / 4), std::to_string(mark.s));
            dc.move_to(mark.x, -R / 4);
        } else {
            dc.move_to(mark.x, -R / 8);
        }
        dc.line_to(mark.x, 0);
    }
}

void paint_window(Window w) {
    PaintContext dc(w);
    dc.draw_icon(g.zoom.zoom_in.left, g.zoom.zoom_in.top, g.zoom_in_icon);
    dc.draw_icon(g.zoom.zoom_out.left, g.zoom.zoom_out.top, g.zoom_out_icon);
}

// ---- gestures ----------------------------------------------------------------------------------

void draw_rubber(Point to) {
    WindowContext dc(g.data);
    dc.set_draw_mode(DrawMode::invert);
    dc.select_pen(HDOTPEN);
    dc.select_brush(stock_null_brush());
    dc.set_bk_mode(BkMode::transparent);
    Rect box = span_box(g.gesture.press, to);
    dc.rectangle({box.left, box.top, box.right + 1, box.bottom + 1});
}

void data_press(MouseParams mouse, bool right) {
    const Point p = mouse.point;
    g.gesture.end();
    frame_block_list_select(0);
    bool extend = mouse.shift();
    // Only a plain left press drops the existing ranges; with Shift or the right button they stay,
    // and the new box is added to them.
    if (!extend && !right) CMD_DESELALLSEQ();
    g.gesture.begin(PointerGesture::Kind::rubber, p, right, extend);
    // The empty box is drawn at once because data_move and data_release begin by erasing the box
    // last drawn.
    draw_rubber(p);
    set_capture(g.data);
    confine_cursor_to(g.data);
}

void data_move(Point p) {
    if (!g.gesture.active()) return;
    // The first call erases the box at the former corner while recording the new one; the second
    // shows it at p.
    draw_rubber(g.gesture.move(p));
    draw_rubber(p);
}

bool data_release(Point p) {
    if (!g.gesture.active()) return false;
    // The rubber box must go before SELECTIONCHANGED can alter the pixels under it, or this second
    // inversion would leave traces.
    draw_rubber(g.gesture.previous);
    int n = ALN_COLUMNS();
    ColumnBox box = gwin_rubber_columns(g.m.P, g.hpos, g.vpos, g.wd, n, XCHAR, g.gesture.press, p);
    bool changed = false;
    // A box that covers no column boundary (a click among them) selects nothing.
    if (box.c2 > box.c1) {
        for (int row = std::max(1, box.r1); row <= std::min(limits::kMaxRows, box.r2); ++row) {
            if (ALN_SEQID(row) == 0) continue;
            int lo = ALN_POSFROMCOL(row, box.c1), hi = ALN_POSFROMCOL(row, box.c2);
            int a = 0, b = 0;
            // With Shift, the row's range grows to span both the old and the new one, including
            // what lies between them. An old range of 10 to 20 and a box giving 30 to 40 become 10
            // to 40. Empty old ranges are ignored.
            if (g.gesture.extend && ALN_GETRANGE(row, &a, &b) && b > a) {
                lo = std::min(lo, a);
                hi = std::max(hi, b);
            }
            if (ALN_SETRANGE(row, lo, hi)) changed = true;
        }
    }
    // One notification follows after all rows are set, and none when no range changed.
    if (changed) SELECTIONCHANGED();
    update_window(g.data);
    clip_cursor(nullptr);
    release_capture();
    g.gesture.end();
    return true;
}

Rect name_outline(int row) {
    Rect c = get_client_rect(g.names);
    int top = row * g.m.P - YCHAR / 2 - g.vpos;
    return {c.left + XCHAR / 2, top, c.right - XCHAR / 2, top + YCHAR + 1};
}

NamePane name_pane() {
    return {g.names, [](int y) { return gwin_name_row_at(g.m.P, g.vpos, y); }, name_outline,
            g.m.N - XCHAR};
}

// ---- scrolling ---------------------------------------------------------------------------------

void scroll_horizontally(ScrollParams request) {
    int step = scroll_step(request.code, request.position, g.hpos, g.hmax, 2 * XCHAR, 8 * XCHAR);
    if (step == 0) return;
    // The position changes first because the paints triggered by the calls below compute their
    // origin from it. The contents move against the scroll direction, hence -step.
    g.hpos += step;
    scroll_window(g.ruler, -step, 0);
    scroll_window(g.data, -step, 0);
    update_window(g.data);
    set_scroll_pos(g.data, SB_HORZ, g.hpos, true);
}

void scroll_vertically(ScrollParams request) {
    int step = scroll_step(request.code, request.position, g.vpos, g.vmax, YCHAR, 4 * g.m.P);
    if (step == 0) return;
    g.vpos += step;
    scroll_window(g.names, 0, -step);
    update_window(g.names);
    scroll_window(g.data, 0, -step);
    set_scroll_pos(g.data, SB_VERT, g.vpos, true);
}

// ---- the window ----------------------------------------------------------------------------

void data_size(SizeParams size) {
    g.pane_w = size.width;
    g.pane_h = size.height;
}

void window_size(SizeParams size) {
    const int w = size.width, h = size.height;
    // A size message may arrive before GWIN_SETUP has created the panes, in which case there is
    // nothing to lay out yet.
    if (is_window(g.ruler)) {
        PaneLayout l = pane_layout(w, h, g.m.N, g.m.R, XBORDER, YBORDER, XSCROLL, YSCROLL);
        move_window(g.ruler, l.ruler.left, l.ruler.top, l.ruler.width(), l.ruler.height(), true);
        move_window(g.names, l.names.left, l.names.top, l.names.width(), l.names.height(), true);
        move_window(g.data, l.data.left, l.data.top, l.data.width(), l.data.height(), true);
    }
    // This has to follow the moves above: resizing the data pane reaches data_size, which records
    // the pane_w and pane_h that the scroll limits and the highlight are computed from.
    GWIN_SETSCROLLPARAMS();
    GWIN_CHANGESLCTRGN();
    set_window_text(HWMSG, "");
}

void flash_zoom(const Rect& button, void (*zoom)()) {
    {
        // The inner block releases the drawing context before zoom runs, since zooming can
        // repaint. Inverting the same rectangle again afterwards restores the button.
        WindowContext dc(g.window);
        dc.invert_rect(button);
    }
    zoom();
    WindowContext dc(g.window);
    dc.invert_rect(button);
}

void window_press(Point p) {
    if (g.zoom.zoom_out.contains(p))
        flash_zoom(g.zoom.zoom_out, CMD_ZOOMOUT);
    else if (g.zoom.zoom_in.contains(p))
        flash_zoom(g.zoom.zoom_in, CMD_ZOOMIN);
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

long DrwWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_SIZE:
            window_size(size_params(wparam, lparam));
            // Unlike the other cases, sizing also goes on to def_mdi_child_proc, which does its
            // own work on the size change of an MDI child.
            break;
        case WM_PAINT:
            paint_window(w);
            return 0;
        case WM_CLOSE:
            return 0;  // the schematic window is never closed
        case WM_COMMAND:
            document_edit_command(w, command_params(wparam, lparam).id);
            return 0;
        case WM_INITMENUPOPUP:
            document_edit_popup(menu_popup_params(wparam, lparam).popup);
            return 0;
        case WM_LBUTTONDOWN:
            window_press(mouse_params(wparam, lparam).point);
            return 0;
        case WM_MDIACTIVATE:
            activate(mdi_activating(w, wparam, lparam));
            return 0;
        default:
            break;
    }
    return def_mdi_child_proc(w, msg, wparam, lparam);
}

long DrwDataWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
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
            if (data_release(mouse_params(wparam, lparam).point)) return 0;
            break;
        default:
            break;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

long DrwNameWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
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

long DrwRulerWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == WM_PAINT) {
        paint_ruler(w);
        return 0;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

// ---- operations --------------------------------------------------------------------------------

void GWIN_REFRESHWIN() {
    for (Window pane : {g.ruler, g.names, g.data})
        if (is_window(pane)) invalidate_rect(pane, nullptr, true);
}

void GWIN_SETSCROLLPARAMS() {
    g.wd = gwin_drawing_width(g.pane_w, FSCALE, XCHAR);
    g.hmax = gwin_hmax(g.pane_w, FSCALE);
    // After zooming out, enlarging the pane or removing rows the old position can lie beyond the
    // new limit, so both positions are pulled back before the bars are set.
    g.hpos = std::min(g.hpos, g.hmax);
    g.vmax = gwin_vmax(g.m.P, last_used_row(), g.pane_h);
    g.vpos = std::min(g.vpos, g.vmax);
    assert(g.wd >= 1 && g.hpos >= 0 && g.hpos <= g.hmax && g.vpos >= 0 && g.vpos <= g.vmax);
    if (is_window(g.data)) {
        // A bar with nothing to scroll gets the range 0 to 1, since under the Windows scroll bar
        // rules an empty range hides the bar. The true limit stays in g.hmax, which
        // scroll_horizontally uses.
        set_scroll_range(g.data, SB_HORZ, 0, g.hmax > 0 ? g.hmax : 1, false);
        set_scroll_pos(g.data, SB_HORZ, g.hpos, true);
        set_scroll_range(g.data, SB_VERT, 0, g.vmax > 0 ? g.vmax : 1, false);
        set_scroll_pos(g.data, SB_VERT, g.vpos, true);
        invalidate_rect(g.data, nullptr, true);
    }
    if (is_window(g.ruler)) invalidate_rect(g.ruler, nullptr, true);
    if (is_window(g.names)) invalidate_rect(g.names, nullptr, true);
}

// Builds the region in drawing coordinates, so scrolling does not require a rebuild, but a change
// of width, rows or ranges does. It changes no pixels itself: GWIN_INVERTSLCTRGN or a paint makes
// the result visible.
void GWIN_CHANGESLCTRGN() {
    g.highlight = Region{};
    int n = ALN_COLUMNS();
    if (n == 0) return;
    // Computed anew instead of read from g.wd, so the result does not depend on
    // GWIN_SETSCROLLPARAMS having run before.
    int wd = gwin_drawing_width(g.pane_w, FSCALE, XCHAR);
    Rect prev;  // empty
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        int first = 0, last = 0;
        Rect cur;
        if (ALN_SEQID(row) != 0 && ALN_GETRANGE(row, &first, &last) && last > first) {
            int y = row * g.m.P;
            int x1 = gwin_column_x(wd, ALN_COLFROMPOS(row, first), n);
            // last is exclusive, so the right edge comes from the column after the last residue
            // inside the range. For "AB--C" with A and B selected this ends the band behind B;
            // taking the column of the next residue would include the gap.
            int x2 = gwin_column_x(wd, ALN_COLFROMPOS(row, last - 1) + 1, n);
            cur = {x1, y - YCHAR / 2, x2 + 1, y + YCHAR / 2};
            Region band = create_rect_region(cur);
            g.highlight = g.highlight ? region_union(g.highlight, band) : band;
        }
        // Selected rows directly below one another are joined by a four-sided piece from the
        // bottom of the upper band to the top of the lower, giving one ribbon. prev becomes empty
        // at a row without a range, so no joint bridges such a row.
        if (!prev.empty() && !cur.empty()) {
            Region joint = create_polygon_region({{prev.left, prev.bottom},
                                                  {cur.left, cur.top},
                                                  {cur.right, cur.top},
                                                  {prev.right, prev.bottom}});
            g.highlight = region_union(g.highlight, joint);
        }
        prev = cur;
    }
}

// Calling this twice with the same region restores the pixels. A shown highlight must therefore be
// inverted away before GWIN_CHANGESLCTRGN replaces the region, and the new one inverted in
// afterwards.
void GWIN_INVERTSLCTRGN() {
    if (!g.highlight || !is_window(g.data)) return;
    WindowContext dc(g.data);
    dc.set_origin({XCHAR - g.hpos, -g.vpos});
    dc.invert_region(g.highlight);
}

void GWIN_SELECTROW(int old_row, int new_row) {
    if (is_window(g.names)) {
        WindowContext dc(g.names);
        draw_marker(dc, old_row, MarkerStyle::erase);
        draw_marker(dc, new_row, MarkerStyle::filled);
    }
    // Recorded even when the names pane does not exist, because paint_names and mark_row take the
    // row to mark from here.
    g.marked_row = new_row;
}

// ---- set-up ------------------------------------------------------------------------------------

int GWIN_SETUP(InstanceHandle, InstanceHandle previous) {
    g = GwinState{};
    // The metrics must be set before any window is created, since size and paint messages already
    // use them.
    g.m = gwin_metrics(XCHAR, YCHAR);
    // The window classes are registered when there is no previous instance; otherwise they are
    // taken as present. A failed registration ends the set-up with 0.
    if (previous == 0) {
        const Rgb white = rgb(255, 255, 255);
        if (!register_class({kWindowClass, 0, DrwWndProc, "DrwWnd", Cursor::arrow,
                             ClassBackground::of(SysColor::button_face)}) ||
            !register_class({kDataClass, CS_HREDRAW, DrwDataWndProc, "", Cursor::arrow,
                             ClassBackground::color(white)}) ||
            !register_class({kNamesClass, CS_DBLCLKS, DrwNameWndProc, "", Cursor::arrow,
                             ClassBackground::of(SysColor::window)}) ||
            !register_class({kRulerClass, CS_HREDRAW, DrwRulerWndProc, "", Cursor::arrow,
                             ClassBackground::of(SysColor::button_face)}))
            return 0;
    }
    g.zoom_in_icon = load_icon("ZoomIn");
    g.zoom_out_icon = load_icon("ZoomOut");
    g.zoom = gwin_zoom_buttons(g.m, XCHAR, XICON, YICON);
    g.window =
        create_mdi_window(HCLIENTWND, kWindowClass, "Schematic", WS_CLIPCHILDREN, 0, 0, 0, 0);
    if (g.window == Window::none) return 0;
    const unsigned pane = WS_CHILD | WS_VISIBLE | WS_BORDER;
    g.ruler = create_window(kRulerClass, "", pane, 0, 0, 0, 0, g.window, kRulerId, Menu::none);
    g.names = create_window(kNamesClass, "", pane, 0, 0, 0, 0, g.window, kNamesId, Menu::none);
    g.data = create_window(kDataClass, "", pane | WS_HSCROLL | WS_VSCROLL, 0, 0, 1, 1, g.window,
                           kDataId, Menu::none);
    if (g.ruler == Window::none || g.names == Window::none || g.data == Window::none) return 0;
    // Moved to its real size only now that all panes exist, so the resulting size message can lay
    // them out.
    move_window(g.window, 2 * XCHAR, YCHAR / 2, 65 * XCHAR, 21 * YCHAR, false);

    // The frame receives these functions last, after each window has been created, so a set-up
    // that failed earlier leaves no notifications connected to it.
    AlignmentView view;
    view.update = [] {
        if (is_window(g.data)) update_window(g.data);
    };
    view.change_selection = GWIN_CHANGESLCTRGN;
    view.invert_selection = GWIN_INVERTSLCTRGN;
    view.set_scroll_params = GWIN_SETSCROLLPARAMS;
    view.select_row = GWIN_SELECTROW;
    view.refresh = GWIN_REFRESHWIN;
    mwin_set_schematic_view(view);
    return 1;
}

void GWIN_SHUTDOWN() {
    // The frame's view is emptied first, so that no notification through it rebuilds the highlight
    // or repaints while the drawing and the region are being released.
    mwin_set_schematic_view({});
    g_drawing.forget();
    g.highlight = Region{};
}

}  // namespace kudra
