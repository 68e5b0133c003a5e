// What the alignment and the schematic window share: the three-pane layout of a document
// window (ruler, names, data), the scroll step of a scroll request, the row marker of the
// name pane, and the mouse gestures as small state objects fed with points:
//
//   PointerGesture  the data pane's rubber rectangle or link line (press point, previous
//                   point, right-button and Shift flags);
//   NameDrag        the name pane's row drag (pressed row, threshold, outline rectangle).
//
// Nothing here draws or reads the model except draw_row_marker; the windows do the drawing
// the gestures ask for (erase the old outline, draw the new one).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/gdi.h"
#include "platform/qt/window.h"

namespace kudra {

// ---- shading ------------------------------------------------------------------------------

// The color map's answers for one paint, taken once: the attribute of each of the 256 cell
// values (clr_cell_attribute under the shading option in force) and the fill color each
// attribute leaves (clr_fill_color).  The map and the option must not change while it lives.
class AttributeTable {
  public:
    AttributeTable();
    int attribute(std::int8_t value) const { return attribute_[static_cast<std::uint8_t>(value)]; }
    // The fill after CLR_SETDC with the attribute, from the fill current before it.
    std::uint32_t fill(int attribute, std::uint32_t current) const {
        if (attribute < 0 || attribute >= kAttributes) return fill_outside(attribute, current);
        return fill_[attribute] == kKeep ? current : fill_[attribute];
    }

    // Whether CLR_SETDC sets colors for the attribute (its background has a color).
    bool has_colors(int attribute) const {
        return attribute >= 0 && attribute < kAttributes && fill_[attribute] != kKeep;
    }
    static constexpr int kCount = 17;  // attributes 0..16 have their entries
    bool operator==(const AttributeTable&) const = default;

  private:
    static std::uint32_t fill_outside(int attribute, std::uint32_t current);
    static constexpr int kAttributes = kCount;  // 0..16; CLR_SETDC's own choice for the others
    static constexpr std::uint32_t kKeep = 0xFF000000u;  // no color: the fill stays
    int attribute_[256];
    std::uint32_t fill_[kAttributes];
};

// ---- layout -----------------------------------------------------------------------------

// Where the three panes of a document window of client size w x h go, for a name pane
// width n and a ruler height r: the ruler stops short of the vertical scroll bar and the
// name pane ends at the height of the horizontal one, so that the ruler lines up with the
// data pane's client area and names line up with their rows; neighbouring panes share a
// border line.
struct PaneLayout {
    platform::Rect ruler, names, data;  // in the window's client coordinates
};
PaneLayout pane_layout(int w, int h, int n, int r, int xborder, int yborder, int xscroll,
                       int yscroll);

// ---- what both document windows do alike ----------------------------------------------------

// The Edit commands (Cut, Copy, Paste, Clear) with the window as owner, through the
// operations installed with the frame; any other id does nothing.
void document_edit_command(platform::Window w, int id);
// The Edit popup's rule: Cut, Copy and Clear need a selected row, Paste text on the
// clipboard (and each an installed operation).  Other popups are left alone.
void document_edit_popup(platform::Menu popup);
// Makes "DRWWND" the frame's menu with its Window popup as the window list, and redraws
// the menu bar (a document window with the Shade popup becoming active).
void document_install_menu();

// The highest row number that holds a sequence, 0 when none.
int last_used_row();
// Confines the pointer to the window's client area (until clip_cursor(nullptr)).
void confine_cursor_to(platform::Window w);
// Scrolls a data pane as its scroll bars do for a key: arrows by a line, Page Up and Page
// Down by a page (vertical), Home and End to the ends (horizontal), through the pane's two
// scroll handlers.  False for other keys.
using ScrollHandler = void (*)(platform::ScrollParams request);
bool scroll_by_key(int key, ScrollHandler horizontal, ScrollHandler vertical);

// ---- scrolling ----------------------------------------------------------------------------

// The step of a scroll request (SB_*) at position pos with maximum max: ±line, ±page, the
// thumb's final position p − pos, and 0 for anything else (thumb tracking included);
// clamped to [−pos, max − pos].
int scroll_step(unsigned code, int thumb, int pos, int max, int line, int page);

// ---- row marker ---------------------------------------------------------------------------

enum class MarkerStyle { erase, hollow, filled };
// The triangle pointing right with its tip at (x0, y0) and half height q.
std::vector<platform::Point> marker_points(int x0, int y0, int q);
// Draws it: erase (white outline and fill), hollow (black outline, white fill), filled
// (black outline and fill).  The pen and brush of the context are put back.
void draw_row_marker(platform::DrawContext& dc, const std::vector<platform::Point>& points,
                     MarkerStyle style);

// ---- data pane gesture --------------------------------------------------------------------

// The rubber rectangle or the link line of a data pane, from the press to the release.
// Invariant: press and previous are meaningful only while kind is not none.
struct PointerGesture {
    enum class Kind { none, rubber, link };
    Kind kind = Kind::none;
    bool right = false;   // started with the right button
    bool extend = false;  // Shift was held at the press
    platform::Point press, previous;

    bool active() const { return kind != Kind::none; }
    void begin(Kind k, platform::Point p, bool right_button, bool shift);
    // The previous point, which the window erases at; the pointer becomes the previous one.
    platform::Point move(platform::Point p);
    void end();
};

// The box spanned by two points: left/top the smaller coordinates, right/bottom the
// larger ones (the corner points themselves, not one past them).
platform::Rect span_box(platform::Point a, platform::Point b);

// ---- name drag ----------------------------------------------------------------------------

// A press on a name, and its vertical drag once the pointer has moved more than the
// threshold from the press.  The outline rectangle moves with the pointer.
// Invariant: started implies down and row > 0.
struct NameDrag {
    bool down = false;
    bool started = false;
    int row = 0;  // the pressed row, 0 when none
    platform::Point last;
    platform::Rect outline;

    enum class Step {
        none,     // nothing to draw
        started,  // the drag starts: draw the outline at its new place
        moved,    // erase the outline at its old place, draw it at the new one
    };
    // Records the press; row is the row under the point (0: none).
    void press(platform::Point p, int pressed_row);
    // The pressed row's outline, to start from.
    void set_outline(const platform::Rect& r) { outline = r; }
    // The pointer moved with the button down; threshold in pixels (strictly more starts).
    Step move(platform::Point p, int threshold);
    // The button went up; whether a drag had started.  Clears down and started.
    bool release();
};

// ---- the name pane's mouse ------------------------------------------------------------------

// What a window tells the shared name-pane handling: its pane, the row under a point, the
// outline around a row's name, and the x beyond which a press is ignored.
struct NamePane {
    platform::Window pane = platform::Window::none;
    int (*row_at)(int y) = nullptr;
    platform::Rect (*outline)(int row) = nullptr;
    int press_limit_x = 0;
};
// Left press: Alt selects (with Shift deselects) the whole sequence; Shift deselects the
// row; a plain press selects the row and may start a drag.  A press on a row without a
// sequence selects none.
void name_pane_press(NameDrag& drag, const NamePane& pane, const platform::MouseParams& mouse);
// Moves the dotted outline once the pointer is more than YCHAR / 2 from the press.
void name_pane_move(NameDrag& drag, const NamePane& pane, platform::Point p);
// Left release: after a drag the row moves to the row under the point (ALN_MOVE), which
// becomes the selected row.  False when no drag had started (default processing).
bool name_pane_release(NameDrag& drag, const NamePane& pane, platform::Point p);
// Left double click: without a drag, on a row that was pressed (and so selected), the
// sequence information dialog for it (CMD_SEQINFO with the frame).
void name_pane_double_click(const NameDrag& drag);

}  // namespace kudra
