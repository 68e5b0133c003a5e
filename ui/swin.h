// The alignment window: the alignment as shaded text, one line per row and one fixed-width
// cell per column, in three panes (a ruler of column numbers, the sequence names with the
// row marker, and the scrolling data pane).  The mouse selects residue ranges with a
// rubber rectangle, links two residues into one column with a Ctrl-drag, selects rows and
// whole sequences, and moves a row by dragging its name.  Everything shown is read from the
// alignment model at paint time; every change goes through the frame's commands and
// notifications.  The run painter SWIN_PAINTSEQS draws on any device (printing uses it).
//
// Geometry (pixels, client coordinates of the data pane; W cell width, T text height,
// P = T + 2 row pitch):
//   row r (1-based) occupies y in [T/2 + P (r - 1 - vpos), that + P);
//   column c (0-based) occupies x in [W (c - hpos + 1), that + W), so the first cell of the
//   pane is a margin, empty at hpos 0 and showing column hpos - 1 once scrolled;
//   the ruler centres the 1-based number k at W/2 + W (k - hpos).
// The point-to-cell maps divide with floor, so the margin cell and the strip above the
// first full row map to the column and row they show.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"
#include "platform/qt/gdi.h"
#include "platform/qt/window.h"
#include "ui/panes.h"

namespace kudra {

// The leading between lines of the alignment (pixels); set by SWIN_SETUP.
extern int YXLED;

// ---- geometry (pure) ----------------------------------------------------------------------

struct SwinMetrics {
    int W = 0;  // cell width
    int T = 0;  // text height
    int L = 2;  // leading
    int P = 0;  // row pitch, L + T
    int N = 0;  // name pane width, 11 XCHAR
    int R = 0;  // ruler height, 3 YCHAR / 2
};
SwinMetrics swin_metrics(int cell_width, int text_height, int xchar, int ychar);

// Inclusive span; empty when last < first.
struct Span {
    int first = 0, last = -1;
    bool empty() const { return last < first; }
    bool operator==(const Span&) const = default;
};

// The row (1-based, not clamped) and the column (0-based, not clamped) under a point.
int swin_row_at(const SwinMetrics& m, int vpos, int y);
int swin_col_at(const SwinMetrics& m, int hpos, int x);
// The top of row r's band and the left edge of column c's cell.
int swin_row_top(const SwinMetrics& m, int vpos, int row);
int swin_col_left(const SwinMetrics& m, int hpos, int column);

// The rows a repaint of y in [top, bottom) must paint, from the pitch: every row whose band
// or fill (which reaches one pixel into the next band) meets it, clamped to 1..30.
Span swin_paint_rows(const SwinMetrics& m, int vpos, int top, int bottom);
// The columns a repaint of a pane of that width paints: from hpos - 1 (0 at hpos 0) for
// width / W + 1 columns (not clamped to the alignment: the painter clamps).
Span swin_paint_columns(const SwinMetrics& m, int hpos, int width);
// The x at which the painted columns start: 0 when scrolled, else W (the empty margin).
int swin_paint_origin_x(const SwinMetrics& m, int hpos);

// One mark of the ruler: the 1-based column number k at x; labelled (k = 1 or a multiple of
// 10, with a long tick) or a short tick.
struct RulerMark {
    int k = 0, x = 0;
    bool label = false;
    bool operator==(const RulerMark&) const = default;
};
// The marks of a ruler of that width: k from hpos while k <= K (K the column count, 111
// when there are none) and x < width + 2W; k = 0 has no mark.
std::vector<RulerMark> swin_ruler_marks(const SwinMetrics& m, int hpos, int columns, int width);

// Scroll maxima: columns - width / W + 2 and rows - height / P + 1, at least 0 (rows: the
// highest row number that holds a sequence).
int swin_hmax(const SwinMetrics& m, int columns, int width);
int swin_vmax(const SwinMetrics& m, int rows, int height);

// What a rubber rectangle from press to release selects: columns [c1, c2) and rows r1..r2.
// The box is shrunk by a quarter cell on every side, so a column counts when the box covers
// more than a quarter of it; a box narrower than half a cell, and a click, covers none.
struct CellBox {
    int c1 = 0, c2 = 0, r1 = 0, r2 = -1;
    bool operator==(const CellBox&) const = default;
};
CellBox swin_rubber_cells(const SwinMetrics& m, int hpos, int vpos, platform::Point press,
                          platform::Point release);

// ---- paint planning (pure) ----------------------------------------------------------------

// A run of cells of one attribute: cells [start, start + length) of the painted range.
struct CellRun {
    int start = 0, length = 0, attribute = 0;
    bool operator==(const CellRun&) const = default;
};
// The runs of a row from the cells' attributes: one per stretch of equal attribute.
std::vector<CellRun> swin_plan_runs(const int* attributes, int count);

// ---- the window's state ---------------------------------------------------------------------

struct SwinState {
    SwinMetrics m;
    platform::Window window = platform::Window::none, ruler = platform::Window::none,
                     names = platform::Window::none, data = platform::Window::none;
    int hpos = 0, hmax = 0, vpos = 0, vmax = 0;
    int data_w = 0, data_h = 0;
    // The highlight, in coordinates relative to the origin column and row 1.
    platform::Region highlight;
    int origin_column = 0;
    int marked_row = 0;
    char gap = '-';
    PointerGesture gesture;
    platform::Cursor saved_cursor = platform::Cursor::arrow;
    NameDrag drag;
};
// The window's state (for the frame's joins and the tests).
const SwinState& swin_state();

// ---- the module -----------------------------------------------------------------------------

// Metrics, classes, the window (minimized, at (4 XCHAR, 2 YCHAR), 65 XCHAR x 12 YCHAR) and
// its panes; joins the frame's notifications.  1, or 0 when a class or window cannot be had.
int SWIN_SETUP(InstanceHandle instance, InstanceHandle previous);
void SWIN_SHUTDOWN();
long SeqWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long SeqDataWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long SeqNameWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long SeqRulerWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);

// Invalidates the three panes with erasing.
void SWIN_REFRESHWIN();
// '-'.
char SWIN_GETGAPCHAR();
// New scroll ranges and positions from the model and the pane size; invalidates the panes.
void SWIN_SETSCROLLPARAMS();
// Rebuilds the highlight region from the model's ranges, without drawing.
void SWIN_CHANGESLCTRGN();
// Inverts the highlight region in the data pane, if there is one.
void SWIN_INVERTSLCTRGN();
// Moves the row marker from old_row to new_row.
void SWIN_SELECTROW(int old_row, int new_row);
// Paints rows first..last, columns first..last (clamped) as shaded runs, in the caller's
// coordinates (row r's cells from y = pitch (r - 1), column first at x = 0), on any device
// whose text attributes are set up.  1, or 0 when scratch memory is lacking.
int SWIN_PAINTSEQS(platform::DrawContext& dc, int first_row, int last_row, int first_column,
                   int last_column, int cell_width, int text_height, int leading);

}  // namespace kudra
