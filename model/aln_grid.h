// The alignment grid's own state, for the operations of the alignment that live in files
// beside aln.cpp (linking, unlinking and compressing; reading and writing the worksheet
// record).  Other modules use the operations of model/aln.h only.
//
// Cells are one byte per column (residue code, 0 for a gap); link words are 32 bits per
// column (bit s = slot s).  Both arrays of a used slot have room for at least `columns`
// entries.  Lock a row's handles only for the duration of one operation and never resize
// a row while a pointer into it is in use.
#pragma once

#include <cstdint>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

struct AlnSlot {
    ObjId seq_id = 0;     // the row's sequence; 0 marks a free slot
    int row = 0;          // where the row is shown, 1..30; 0 for a free slot
    MemHandle cells = 0;  // one byte per column
    MemHandle links = 0;  // one std::uint32_t per column
    int range_start = 0;  // selected range of residue positions, [start, end)
    int range_end = 0;
};

struct AlnGrid {
    std::uint16_t tag = 0;  // module tag given at set-up
    int cls = 0;            // class number of "aln"
    ObjId aln_id = 0;       // the alignment object, 0 before the first reset
    int slot_count = 0;     // num-slots of the last workspace read; kept only
    int columns = 0;        // n
    int rows = 0;           // slots in use
    int selected = 0;       // selected row number, 0 for none
    int modified = 0;
    AlnSlot slots[limits::kMaxRows];
};

// The one grid.
AlnGrid& aln_grid();
// Rebuilds the index from row numbers to slots; call after filling slots directly.
void aln_rebuild_index();
// The slot showing the row number, -1 for none (or a number outside 1..30).
int aln_slot_of_row(int row);
// Resizes both arrays of every used row to n + 1 entries (added entries zero) and makes n
// the column count.  False, leaving the column count as it was, when n is negative or
// above the column limit or memory runs out (the memory report has been shown; rows
// already resized keep their new size, which is never below the old column count).
bool aln_set_columns(int n);
// Makes the column count one past the last column holding a residue in any row (0 when
// none does) and shrinks every row to that many entries plus one.
void aln_trim_columns();
// The column of the row's residue at position p (counting residues from column 0) among
// the first n cells, or -1 when the row has no such residue there.
int aln_column_of_position(const std::uint8_t* cells, int n, int p);

// The cells and link words of every used row, locked for one scope (free slots: nullptr).
// ok() is false when a used row could not be locked; its pointers are then nullptr.
class AlnLocks {
  public:
    AlnLocks();
    ~AlnLocks();
    AlnLocks(const AlnLocks&) = delete;
    AlnLocks& operator=(const AlnLocks&) = delete;
    bool ok() const { return ok_; }
    std::uint8_t* cells(int slot) const { return cells_[slot]; }
    std::uint32_t* links(int slot) const { return links_[slot]; }
    const std::uint8_t* operator[](int slot) const { return cells_[slot]; }

  private:
    std::uint8_t* cells_[limits::kMaxRows] = {};
    std::uint32_t* links_[limits::kMaxRows] = {};
    bool ok_ = true;
};

// Declared first in an operation that changes the grid, so that it is the last to go: when
// the operation returns (however it returns), builds with assertions (NDEBUG not defined)
// check every invariant of the grid (aln_check_invariants, model/aln.h), and a violation
// stops the program with the operation's name and the description.  Builds without
// assertions check nothing.
// Checks nest: an operation called inside another (a handler the operation sets off) is
// checked with the outer one, when the outer one returns.
// Unless told that the operation changes only the selection (the selected ranges and the
// selected row), the check also moves the grid's change count (aln_change_count, model/aln.h) when
// it begins and when it ends, so that whatever was computed from the grid before, or while, the
// operation ran is known to be out of date.
class AlnInvariantCheck {
  public:
    enum class Changes { contents, selection_only };
    explicit AlnInvariantCheck(const char* operation, Changes changes = Changes::contents);
    ~AlnInvariantCheck();
    AlnInvariantCheck(const AlnInvariantCheck&) = delete;
    AlnInvariantCheck& operator=(const AlnInvariantCheck&) = delete;

  private:
    [[maybe_unused]] const char* operation_;  // named in the report of builds with assertions
    Changes changes_;
};

// Moves the change count; for code that fills the grid's slots directly (aln_rebuild_index,
// aln_set_columns and aln_trim_columns call it themselves).
void aln_note_change();

}  // namespace kudra
