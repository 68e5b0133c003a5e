// The block editor: a modal dialog in which the user changes one block's name, pairwise
// threshold, members and current bounds, with the scores and the significance updating at
// once.  Every change is made on a working copy of the block (a clone); OK writes the
// changes into the block, Cancel drops them.  The sequence pane (ui/bseq) shows the block
// and lets the user drag its edges; the significance options dialog (ui/sigopt) chooses
// how the p-values are found.
//
// The editing rules live in EditSession, which needs no window: the dialog only routes
// the controls' messages to it, and tests drive it directly.
#pragma once

#include <cstdint>
#include <string>

#include "core/limits.h"
#include "core/types.h"
#include "model/blkcore.h"
#include "platform/qt/window.h"
#include "resources/dlgids.h"

namespace kudra {

// The read-outs: 220 + 2 * column for the current row, one more for the original row;
// columns m, length, MP-score, SP-score, significance.
inline constexpr int kReadoutColumns = 5;
// One check box per member, 241 .. 270: the template's sixteen, the rest made by the editor.
inline constexpr int kMemberBoxes = limits::kMaxMembers;
// The longest name the name field takes.
inline constexpr int kBlockNameMax = 63;
inline constexpr const char* kDeletedLabel = "(deleted)";

struct EditMember {
    ObjId seq = 0;
    int offset = 0;
    int length = 0;  // SEQ_LENGTH of the sequence, 0 for a deleted member
};

// One row of read-outs as the dialog shows them.
struct Readout {
    std::string m, length, mp, sp, significance;
};

// An open edit.  Invariants while open: copy is a block; 0 <= curr_start <= curr_end; with
// an included member, [curr_start, curr_end) lies within the columns every included member
// has a residue in (bedit_common_range).
struct EditSession {
    ObjId block = 0;  // the block being edited
    ObjId copy = 0;   // its working copy
    int m = 0;
    EditMember members[limits::kMaxMembers];
    std::uint32_t mask = 0;
    int curr_start = 0, curr_end = 0, orig_start = 0, orig_end = 0;
    int threshold = 0;
    std::string name;           // the full name, as the name field shows it
    bool name_changed = false;  // the name field's text changed
    int sig_options = 0;        // the working significance options and user value
    double user_n = 0.0;
    bool sig_changed = false;  // the significance options dialog ended with OK
    int m_included = 0;        // m' and the current SP-score, as last reported
    std::int32_t curr_score = 0;
    bool modified_before = false;  // the workspace's modified flag when the edit began
};

// Opens an edit of the block: the working copy is made and every field read.  false (and
// nothing made) when the id is not a block or the copy cannot be had.  Making and later
// dropping the copy leaves the workspace's modified flag as it was.
bool bedit_open(EditSession& s, ObjId block);
// Drops the working copy; the session is empty again.
void bedit_close(EditSession& s);
// [lo, hi): the columns in which every included member has a residue (lo = the largest
// included offset, hi = the smallest included offset + length; with none included, 0 and
// the largest offset + length of all members).
void bedit_common_range(const EditSession& s, int* lo, int* hi);
// Sets the current bounds from two columns: swapped when b < a, clamped to the common
// range.  true when the bounds changed (the working copy is then rescored).
bool bedit_set_bounds(EditSession& s, int a, int b);
// Narrows the current bounds to the working copy's core (blk_core_bounds: its cutoff and
// include mask, as the threshold field and the check boxes stand): trimmed when the bounds
// changed (the copy is then rescored), unchanged when they are the core already, no_core
// when no run of columns passes (the bounds stay), failed when the members' residues or
// memory could not be had.
TrimResult bedit_trim(EditSession& s);
// Flips a member's include bit on the working copy, then clamps the bounds to the new
// common range.  Returns 1 when the member is now included, 0 when not, -1 when the
// member cannot be toggled (no such member, or its sequence is gone).
int bedit_toggle(EditSession& s, int member);
// Parses a typed threshold: a whole number of at least 1.  false for anything else.
bool bedit_parse_threshold(const std::string& text, int* value);
// Stores the threshold on the working copy; true when it changed.
bool bedit_set_threshold(EditSession& s, int value);
// Refreshes m' and the current score from the working copy.
void bedit_refresh(EditSession& s);
// The current (true) or original read-out row of the working copy.
Readout bedit_readout(EditSession& s, bool current);
// Writes the edit into the block: the name (when the field changed; at most 63
// characters), the bounds, the mask, the cutoff and the significance options.  Marks the
// workspace modified when anything changed, and makes the block the alignment's selection.
void bedit_apply(EditSession& s, const std::string& name_text);

// The open editor's dialog, Window::none when no edit is open.
platform::Window bedit_dialog();
// The open edit, nullptr when none.
EditSession* bedit_session();

// Measures the pane font and registers the pane's class; nonzero on success.
int BEDIT_SETUP(InstanceHandle instance, InstanceHandle previous);
void BEDIT_SHUTDOWN();
// Runs the editor on the block, modal to the frame; 1 when the user ended with OK.  0
// without opening anything while another edit is open or the block cannot be edited.
int BLK_EDIT(platform::Window owner, InstanceHandle instance, ObjId block);
int EditBlockDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                     std::intptr_t lparam);

// Define Block: the rows with a non-empty selected range become the members (each from
// its range's start), the shortest range the length; the block is opened in the editor,
// added to the block list on OK and disposed of on Cancel.  " ?" in the status line and
// 0 with fewer than two such rows; 1 otherwise.
int CMD_USERBLOCK(platform::Window owner);

}  // namespace kudra
