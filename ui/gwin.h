// The schematic window: the whole alignment drawn to the window's width, one line of bars
// per row (one bar per run of residues between gaps, thick where linked, thin where not,
// filled with the shading colors), the selection as an inverted ribbon joining the
// selected stretches of neighbouring rows, and two zoom buttons that widen or narrow the
// drawing (the frame keeps the scale FSCALE).  Three panes as in the alignment window: a
// column-count ruler, the names with the row marker, and the scrolling drawing.  It is the
// window shown at start-up.  GWIN_DRAWSCHEMATIC and GWIN_DRAWRULER draw on any device
// (printing uses them).
//
// Drawing coordinates: row r lies on the line y = r P; column c spans x from (Wd c) / n to
// (Wd (c + 1)) / n, n the column count and Wd the drawing width, with 64-bit products.  On
// the screen Wd = ceil(pane width x FSCALE) - 2 XCHAR, at least 1, and the drawing's origin
// is the pane's client point (XCHAR - hpos, -vpos).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/types.h"
#include "platform/qt/gdi.h"
#include "platform/qt/window.h"
#include "ui/panes.h"

namespace kudra {

// ---- geometry (pure) ----------------------------------------------------------------------

struct GwinMetrics {
    int N = 0;  // name pane width, 11 XCHAR
    int R = 0;  // ruler height, 2 YCHAR
    int P = 0;  // row pitch, 4 YCHAR / 2
    int h = 0;  // bar height base, YCHAR
};
GwinMetrics gwin_metrics(int xchar, int ychar);
inline int gwin_thick(int h) {
    return h / 2 + 1;
}
inline int gwin_thin(int h) {
    return h / 3 + 1;
}

// The drawing width for a pane width and scale: ceil(width x scale) - 2 xchar, at least 1.
int gwin_drawing_width(int pane_width, double scale, int xchar);
// The x of column boundary k (0..n) in a drawing of width wd; 0 when n <= 0.
int gwin_column_x(int wd, int k, int n);

// The rows a repaint of drawing y in [top, bottom) paints: max(1, top / P - 1) to
// min(30, bottom / P + 1).
struct RowSpan {
    int first = 0, last = -1;
    bool operator==(const RowSpan&) const = default;
};
RowSpan gwin_paint_rows(int pitch, int top, int bottom);

// One piece of a row's schematic, in column units: a fill of [from, to) with an attribute,
// or the frame of a bar spanning [from, to); linked pieces are thick.
struct SchematicPiece {
    enum class Kind { fill, frame };
    Kind kind = Kind::fill;
    int from = 0, to = 0;
    bool linked = false;
    int attribute = 0;
    bool operator==(const SchematicPiece&) const = default;
};
// The pieces of a row from its characters and the cells' attributes (n of each), in drawing
// order: each bar's fills, then its frame.  A residue counts as linked when its character
// is an upper-case letter; the gap character leaves a gap.
std::vector<SchematicPiece> gwin_plan_row(const char* chars, const int* attributes, int n,
                                          char gap);

// A row's drawing at pixel resolution, for column boundaries xs[0..n]: its bars, each
// covering x [x0, x1) with its fills and framed over [x0, x1], and the color of each pixel
// of the fills, bar after bar (bar b's at colors[first .. first + x1 - x0)).  The bars and
// pieces are gwin_plan_row's, a piece [from, to) covering x [xs[from], xs[to]).
struct SchematicBar {
    int x0 = 0, x1 = 0;
    bool linked = false;
    std::size_t first = 0;
    bool operator==(const SchematicBar&) const = default;
};
struct SchematicRowDrawing {
    std::vector<SchematicBar> bars;
    std::vector<std::uint32_t> colors;
};
// Stands for the fill in force before a row's first cell whose attribute sets one.  No
// 0xRRGGBB color has these bits.
inline constexpr std::uint32_t kSchematicFillIn = 0xFE000000u;
// Plans the row from its characters and shading values (n of each): value_fills[v & 255] is
// the color a cell of value v fills with, or kSchematicFillIn when its attribute sets no
// colors (the fill in force stays: the previous residue's, across gaps, as CLR_SETDC leaves
// it).  Returns the fill in force after the row (kSchematicFillIn when no cell set one).
// May throw std::bad_alloc.
std::uint32_t gwin_plan_row_pixels(const char* chars, const std::int8_t* values,
                                   const std::uint32_t* value_fills, int n, char gap, const int* xs,
                                   SchematicRowDrawing& out);

// The ruler's steps: the labelled step M (1, 2 or 5 times a power of ten, the smallest such
// not below the columns that eight character widths cover) and the minor step M / 10.
struct RulerSteps {
    int major = 0, minor = 0;
    bool operator==(const RulerSteps&) const = default;
};
RulerSteps gwin_ruler_steps(int columns, int width, int char_width);
// The screen ruler's marks: labels at s = 0, M, 2M ... <= K at x = (s Wd) / K, and the
// minor ticks (label false) at s = 0, m, 2m ... <= K once m >= 1.  K is the column count,
// 111 when there are none.
struct ScaleMark {
    int s = 0, x = 0;
    bool label = false;
    bool operator==(const ScaleMark&) const = default;
};
std::vector<ScaleMark> gwin_ruler_marks(int columns, int width, int xchar);

// Scroll maxima in pixels: ceil(pane width x scale) - pane width, and (rows + 1) P - pane
// height, at least 0 (rows: the highest row number that holds a sequence).
int gwin_hmax(int pane_width, double scale);
int gwin_vmax(int pitch, int rows, int pane_height);

// What a rubber rectangle from press to release (client points of the drawing pane)
// selects: columns [c1, c2) and rows r1..r2.
struct ColumnBox {
    int c1 = 0, c2 = 0, r1 = 0, r2 = -1;
    bool operator==(const ColumnBox&) const = default;
};
ColumnBox gwin_rubber_columns(int pitch, int hpos, int vpos, int wd, int columns, int xchar,
                              platform::Point press, platform::Point release);
// The row under a point of the name pane: (y + vpos + P/2) / P.
int gwin_name_row_at(int pitch, int vpos, int y);

// The zoom buttons in the window's corner, for the icon size: zoom out, then zoom in.
struct ZoomButtons {
    platform::Rect zoom_out, zoom_in;
};
ZoomButtons gwin_zoom_buttons(const GwinMetrics& m, int xchar, int xicon, int yicon);

// ---- the window's state ---------------------------------------------------------------------

struct GwinState {
    GwinMetrics m;
    platform::Window window = platform::Window::none, ruler = platform::Window::none,
                     names = platform::Window::none, data = platform::Window::none;
    int hpos = 0, hmax = 0, vpos = 0, vmax = 0;  // pixels
    int pane_w = 0, pane_h = 0;
    int wd = 1;                  // the drawing extent's width
    platform::Region highlight;  // drawing coordinates
    int marked_row = 0;
    ZoomButtons zoom;
    platform::Icon zoom_in_icon, zoom_out_icon;
    PointerGesture gesture;
    NameDrag drag;
};
const GwinState& gwin_state();

// ---- the module -----------------------------------------------------------------------------

// Metrics, classes, the window (at (2 XCHAR, YCHAR / 2), 65 XCHAR x 21 YCHAR, not minimized)
// and its panes; joins the frame's notifications.  1, or 0 when a class or window cannot
// be had.
int GWIN_SETUP(InstanceHandle instance, InstanceHandle previous);
void GWIN_SHUTDOWN();
long DrwWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long DrwDataWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long DrwNameWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long DrwRulerWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);

// The drawing pane keeps each row's drawing between paints, at pixel resolution, for the
// grid (its change count, model/aln.h), the score matrix and alphabet, the shading option
// (with the selected row under pair-score shading), the color map's attributes, the gap
// character and the drawing width it was made from; a
// paint plans again every row whose drawing was made from anything else.
// The number of row drawings planned so far (by the pane and by GWIN_DRAWSCHEMATIC), and
// dropping the pane's kept drawings (the next paint plans every row it shows).
std::uint64_t gwin_rows_planned();
void gwin_forget_drawing();

void GWIN_REFRESHWIN();
void GWIN_SETSCROLLPARAMS();
void GWIN_CHANGESLCTRGN();
void GWIN_INVERTSLCTRGN();
void GWIN_SELECTROW(int old_row, int new_row);
// Draws rows first..last as bars in a drawing of width wd (row r on y = r pitch), bars of
// height from h; 1, or 0 when the alignment has no columns.
int GWIN_DRAWSCHEMATIC(platform::DrawContext& dc, int first_row, int last_row, int wd, int pitch,
                       int h);
// The column-count scale for printing: labels one column to the right ((s + 1) columns from
// the left edge) up to the next multiple of the step, ticks of lengths major and minor
// (upward negative), labels offset below the major ticks, a base line.  Nothing when the
// width is not positive.
void GWIN_DRAWRULER(platform::DrawContext& dc, int width, int char_width, int text_height,
                    int major_tick, int minor_tick, int label_offset);

}  // namespace kudra
