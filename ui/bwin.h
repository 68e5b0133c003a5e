// The block list window: every block of the workspace, one line each (name, members
// included, length, MP-score, SP-score, significance, linked), kept sorted by one of six
// keys in either direction.  Selecting a line makes the block's residue ranges the
// alignment's selection; a double click opens the block in the editor; Clear deletes the
// highlighted block, Cut and Copy put it on the clipboard as text.
//
// The window keeps one selected block (not a line number), so that inserting a line before
// it never makes the selection name another block; the list box's highlight always shows
// that block's line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

extern platform::Window HBLKWND;  // the window, titled "Blocks"

inline constexpr int kBlockListBoxId = 500;

// The sort keys, in the order of the Sort popup's commands 170..175.
enum BlockSortKey : int {
    BWIN_SORT_NAME = 0,
    BWIN_SORT_NUMBER = 1,
    BWIN_SORT_POSITION = 2,
    BWIN_SORT_LENGTH = 3,
    BWIN_SORT_SPSCORE = 4,
    BWIN_SORT_MPSCORE = 5,
};
inline constexpr int kBlockSortKeys = 6;
inline constexpr int BWIN_ASCENDING = 0, BWIN_DESCENDING = 1;

// The sort settings and their profile keys SORTKEY and SORTDIR (section "KUDRA" of
// "KUDRA.INI").  A value outside its range, or missing, reads as the default.
struct BlockSortSettings {
    int key = BWIN_SORT_LENGTH;
    int direction = BWIN_DESCENDING;
    bool operator==(const BlockSortSettings&) const = default;
};
BlockSortSettings bwin_clamp_settings(int key, int direction);
BlockSortSettings bwin_load_settings();
void bwin_store_settings(const BlockSortSettings& s);

// ---- lines and sort keys (pure: they read the model only) ----------------------------------

// The header text above the list box.
inline constexpr const char* kBlockListHeader =
    "Name              m     len  MP-score  SP-score  significant  linked";
// The block's line: " %-10s %2d %4d %6s %8ld %10s  %s" of the name (10 characters at
// most, elided), the included members, the current length, the MP-score ("%5.1f"), the
// current SP-score, the significance (p-value or verdict) and "yes"/"no" for linked.
std::string bwin_format_line(ObjId block);
// The block as text for the clipboard: its list line, then each included member's
// residues of the current range as a FASTA record (">name" and the letters, 60 a line).
std::string bwin_block_text(ObjId block);

// The compare procedures: negative when a sorts before b in the settings' direction,
// positive after, 0 equal.  Each reads the blocks' scores and bounds afresh.
int COMPARE_NAME(std::uint32_t a, std::uint32_t b);
int COMPARE_NUM(std::uint32_t a, std::uint32_t b);
int COMPARE_POS(std::uint32_t a, std::uint32_t b);
int COMPARE_LEN(std::uint32_t a, std::uint32_t b);
int COMPARE_SPSCR(std::uint32_t a, std::uint32_t b);
int COMPARE_MPSCR(std::uint32_t a, std::uint32_t b);
// The same comparison for explicit settings (the compare procedures use the window's).
int bwin_compare(const BlockSortSettings& s, ObjId a, ObjId b);
// Every block of the workspace in list order for the settings: sorted by the key, and
// among equal keys the block with the higher id first (the order that inserting the blocks
// one by one in ascending id order, each before the first block it does not sort after,
// gives).
std::vector<ObjId> bwin_sorted_blocks(const BlockSortSettings& s);

// ---- the window -----------------------------------------------------------------------------

// Registers the class, creates the window (minimized) and its list box, reads the sort
// settings and marks them in the Sort popup, and joins the frame.  1, or 0 on failure.
int BWIN_SETUP(InstanceHandle instance, InstanceHandle previous);
// Forgets the list (the blocks belong to the registry) and leaves the frame.
void BWIN_SHUTDOWN();
long BlkListWndProc(platform::Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);

// Inserts the block in sort order and adds its line there; the selected block stays
// selected (and highlighted).  Marks the workspace modified.  The 1-based line, or 0 when
// the block is not a block or is listed already.
int BWIN_INSERT(ObjId block);
// Deletes the block of the line: every selected range is cleared, the line removed, the
// block disposed of, the workspace marked modified.  1, or 0 when there is no such line.
int BWIN_DELETE(int line);
// Rebuilds the list and every line; the remembered block is selected again when it is
// still listed.  1.
int BWIN_RECONSTRUCT();
// The 1-based line of the selected block, 0 for none.
int BWIN_GETSELECT();
// Selects the line (0: none) and, for a real line, makes its block the alignment's
// selection.  1 when the selection became that line, else 0.
int BWIN_SETSELECT(int line);
int BWIN_BLOCKCOUNT();
// The block of the 1-based line, 0 for none.
ObjId BWIN_BLOCKID(int line);
// Formats the line again in place (not re-sorted); nothing when there is no such line.
void BWIN_UPDATEROW(int line);
// The sort settings in force.
BlockSortSettings bwin_settings();

}  // namespace kudra
