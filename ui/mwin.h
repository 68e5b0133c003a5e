// The frame window: the application's main window and MDI host, with the title band that
// shows the alignment's title, the MDI client in which the document windows live, and a
// status line of three fields (number of sequences, messages and the selected range, the
// score matrix's title).
//
// The module also routes the menu commands (the frame's own, and the rest to the active
// document window), applies the menu enabling rules whenever a popup opens, keeps the
// schematic's horizontal scale FSCALE with the zoom commands, and carries the three change
// notifications SELECTIONCHANGED, TITLECHANGED and DRAWINGCHANGED, through which every
// operation that changes the model makes the views follow it, together with the commands
// that change the selected row and ranges.
//
// The document windows and the command modules join at their own set-up: a command
// module installs its operation for a command id (mwin_set_command), a view its part in
// the notifications (mwin_set_alignment_view, mwin_set_schematic_view,
// mwin_set_block_list), the color maps their shading option.  A command without an
// operation is grayed in the menus and does nothing.
#pragma once

#include "core/types.h"
#include "platform/qt/menu.h"
#include "platform/qt/window.h"

namespace kudra {

extern platform::Window HAPPWND;     // the frame window
extern platform::Window HCLIENTWND;  // its MDI client
extern platform::Window HWNUM;       // status field 1: number of sequences
extern platform::Window HWMSG;       // status field 2: messages and the selected range
extern platform::Window HWTYP;       // status field 3: the score matrix's title
extern platform::Menu HMENU1;        // "KUDRA": File, Edit, Window, Alignment
extern platform::Menu HMENU2;        // "DRWWND": HMENU1 plus Shade
extern platform::Menu HMENU3;        // "BLKWND": HMENU1 plus Sort
extern double FSCALE;                // horizontal scale of the schematic, initially 1.0
extern int BMAXIMIZE;                // whether the frame was maximized when it was destroyed

// Control ids of the MDI client and the status fields.
inline constexpr int kClientId = 1;
inline constexpr int kNumFieldId = 101, kMsgFieldId = 102, kTypFieldId = 103;

// Loads the three menus, registers the class "KUDRA" (first instance only), creates the
// frame at (10, 10) with width min(screen width - 20, 800) and height min(screen height -
// 20, 600), and the three status fields.  1, or 0 when a menu, the class or a window cannot
// be had.
int MWIN_SETUP(InstanceHandle instance, InstanceHandle previous);
long FrameWndProc(platform::Window window, unsigned msg, std::uintptr_t wparam,
                  std::intptr_t lparam);

// The caption: "KUDRA -- name" with SZFILENAME, or "KUDRA" while it is empty.
void UPDATECAPTION();
// " %d sequence%c" in HWNUM: the number of sequences, 's' or a blank for exactly one.
void UPDATENUMBER();
// The selected row's range in HWMSG: " name:  first" for one residue, " name:  first -
// last" otherwise (1-based, inclusive), the name cut to 23 characters; the field is
// cleared when no row is selected or its range is empty.
void UPDATERANGE();
// Applies the enabling rules to the popup about to open (File, Edit, Alignment, Shade).
void INITFRAMEMENU(platform::Menu popup);

// Change notifications.
void SELECTIONCHANGED();
void TITLECHANGED();
void DRAWINGCHANGED();

// Zoom: FSCALE += 0.2; FSCALE -= 0.2 only while FSCALE > 0.4.  The schematic follows.
void CMD_ZOOMIN();
void CMD_ZOOMOUT();

// Selection commands.  CMD_SELECTROW makes the row the selected row (0, or a row without a
// sequence: none) and returns the row now selected.
int CMD_SELECTROW(int row);
void CMD_SELROWSEQ(int row);
void CMD_DESELROWSEQ(int row);
void CMD_DESELALLSEQ();

// ---- how the other modules join -----------------------------------------------------------

// The operation of a menu command the frame handles itself (File, Shade and Alignment
// commands): called with the frame, nonzero when carried out.
using FrameCommand = int (*)(platform::Window owner);
// Installs (nullptr removes) the operation of a command id.
void mwin_set_command(int id, FrameCommand command);
// The operation installed for the id, nullptr when none.
FrameCommand mwin_command(int id);

// What the frame asks of the alignment and the schematic window.  Empty members do nothing.
struct AlignmentView {
    void (*update)() = nullptr;             // carry out any pending repaint of the panes
    void (*change_selection)() = nullptr;   // rebuild the highlight region, without drawing
    void (*invert_selection)() = nullptr;   // invert the highlight region on the screen
    void (*set_scroll_params)() = nullptr;  // new scroll ranges; invalidate the panes
    void (*select_row)(int old_row, int new_row) = nullptr;  // move the row marker
    void (*refresh)() = nullptr;                             // repaint every pane
};
void mwin_set_alignment_view(const AlignmentView& view);
void mwin_set_schematic_view(const AlignmentView& view);

// What the frame and the file commands ask of the block list window.
struct BlockListView {
    int (*set_select)(int line) = nullptr;  // select a line (0: none)
    int (*reconstruct)() = nullptr;         // rebuild the whole list
    ObjId (*stamped_block)() = nullptr;     // the selected block while its ranges are the selection
    void (*update_block)(ObjId block) = nullptr;  // format the block's line again
    int (*insert)(ObjId block) = nullptr;         // add a block in sort order
};
void mwin_set_block_list(const BlockListView& view);
// Deselects the block in the block list; rebuilds the block list.
void frame_block_list_select(int line);
void frame_block_list_reconstruct();
// The block Link and Unlink stamp: the block selected in the block list, but only while
// the alignment's selection is exactly that block's ranges; 0 otherwise.
ObjId frame_block_list_stamped_block();
// Formats the block's line again (after its link stamp changed).
void frame_block_list_update(ObjId block);
// Adds the block to the block list; its line, 0 when none was added.
int frame_block_list_insert(ObjId block);

// The shading options of the Shade menu, in its order.
inline constexpr int SHADE_NONE = 0;   // no shading
inline constexpr int SHADE_PAIR = 1;   // pair score against the selected row
inline constexpr int SHADE_MEAN = 2;   // mean pair score of the column
inline constexpr int SHADE_LINKS = 3;  // linked columns
// The shading option in force (SHADE_NONE .. SHADE_LINKS).
void mwin_set_color_option(int (*get)());
int frame_color_option();
// Repaints every pane of the schematic and the alignment window (a new shading).
void frame_refresh_views();

// The frame's client size from its last size change.
int frame_client_width();
int frame_client_height();

}  // namespace kudra
