// The block editor's sequence pane (class "blkseqwin", control 208 of the editor): one
// row per member with the member's whole sequence laid out in the block's columns, each
// residue shaded by the number of other members it pairs with in a high-scoring segment
// pair (the pair counts of model/blkcore, by which the trim counts too), the block's
// current columns framed, a black bar over the current and a gray bar under the original
// bounds.  Dragging the frame's left or right edge sends the editor command 208 with the
// drop column (low word) and the other edge's column (high word).
//
// Drawing coordinates while painting: the origin is at (-cw * s, ch / 2 + 2); column c is
// drawn from x = (c + 1) * cw, row i covers y from i * rh to (i + 1) * rh.
#pragma once

#include <cstdint>
#include <vector>

#include "model/blkcore.h"
#include "platform/qt/window.h"
#include "ui/bedit.h"

namespace kudra {

inline constexpr const char* kPaneClass = "blkseqwin";

// ---- geometry (pure) ------------------------------------------------------------------------

struct PaneMetrics {
    int cw = 1, ch = 1, rh = 1;  // cell width, character height, row height
    int text_offset() const { return (rh - ch) / 2; }
};
// The largest offset + length over the members.
int bseq_extent(const EditSession& s);
int bseq_visible_columns(const PaneMetrics& pm, int pane_width, int xborder);
int bseq_max_scroll(int extent, int visible);
// The first scroll position: current start - 10, within 0 .. the maximum scroll.
int bseq_first_scroll(int curr_start, int max_scroll);
// The new position after a scroll request (SB_*), within 0 .. max_scroll.
int bseq_scroll_to(int s, int max_scroll, unsigned code, int thumb);
// The column an edge is dropped at, for client x: (x + 3) / cw + s - 1, within
// 0 .. extent.
int bseq_drop_column(const PaneMetrics& pm, int s, int x, int extent);
// Rows k..l (inclusive) of each maximal run of consecutive included members, in order.
struct RowRun {
    int first, last;
    bool operator==(const RowRun&) const = default;
};
std::vector<RowRun> bseq_frame_runs(std::uint32_t mask, int m);

// ---- the edge drag ----------------------------------------------------------------------------

// Which edge a button press at client x grabs, and where it is dropped.
struct EdgeDrag {
    bool active = false;
    int fixed_x = 0;       // the other edge's x (client coordinates)
    int other_column = 0;  // the other edge's column
    int x = 0;             // the dragged edge's x now
    // Starts a drag when x lies within 4 pixels of an edge (the right edge first); true when
    // it did.
    bool begin(const PaneMetrics& pm, int s, int curr_start, int curr_end, int x);
    void move(int x_now) { x = x_now; }
    // Ends the drag; the drop column.
    int end(const PaneMetrics& pm, int s, int x_now, int extent);
};

// ---- the window -------------------------------------------------------------------------------

long BlkSeqWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
// Registers the pane's class (first instance).
bool bseq_register(bool first_instance);
void bseq_unregister();
// Creates the pane in the editor at the rectangle (dialog client coordinates) for the
// session, with the metrics; Window::none on failure.
platform::Window bseq_create(platform::Window dialog, const platform::Rect& r, EditSession* s,
                             const PaneMetrics& pm);
// (Re)builds the pair counts of every member under the working copy's cutoff (the
// session's threshold); false when a member's residues cannot be reached or memory runs
// out.
bool bseq_compute_counts(platform::Window pane);
// Invalidates the block's current columns (2 pixels wider each side) over every row.
void bseq_repaint_block(platform::Window pane);
// Invalidates the columns between two edge positions (after a bounds change).
void bseq_repaint_columns(platform::Window pane, int c0, int c1);
// Releases the counts (the editor closes).
void bseq_release(platform::Window pane);
// For tests: the pane's counts, scroll position and drag.
const PairCounts* bseq_counts(platform::Window pane);
int bseq_scroll_pos(platform::Window pane);
PaneMetrics bseq_metrics(platform::Window pane);

}  // namespace kudra
