// The alignment grid: the one alignment of the workspace.
//
// Up to 30 sequences are laid out in rows over n common columns.  A row lives in a slot
// (0..29) and is shown at a row number (1..30, unique among the used slots, possibly with
// free numbers between).  Each row holds one cell per column (the residue code, or 0 for a
// gap) and one 32-bit link word per column (bit s: this residue is linked to the residue
// of slot s in the same column).  Each row also has a selected range of residue positions
// [start, end); the rows with non-empty ranges together are the selection.  One row may be
// the selected row.
//
// Positions and columns are 0-based, ranges half-open.  Interfaces take row numbers;
// slots appear only in link words.  The alignment is also an object of the registry's
// class "aln" (no properties), so that it has an id of its own.
//
// Invariants (checked by aln_check_invariants): a row's non-zero cells, left to right, are
// exactly its sequence's residue codes; a link bit is set only on a residue cell, only for
// another used slot with a residue in that column, symmetrically, and the rows linked in a
// column form groups whose members are all linked to each other; both arrays of a used
// row have room for at least n entries, and entries past n are zero.
//
// Errors go to the shared NERRNO (STR_NO_MEMORY when memory for a row cannot be had).
#pragma once

#include <cstdint>
#include <string>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

// The alignment's title: at most limits::kAlnTitleMax characters, terminated.  Set by the
// Set Title command or read from a workspace file (cut to the limit), written into the
// workspace file, and emptied when the workspace is cleared or a workspace is read.
extern char SZALNTITLE[limits::kAlnTitleMax + 1];

// Shading options of ALN_FORMATTEDSEQ.
inline constexpr int ALN_SHADE_NONE = 0;
inline constexpr int ALN_SHADE_PAIR = 1;   // score against the selected row's residue
inline constexpr int ALN_SHADE_MEAN = 2;   // mean pair score of the column
inline constexpr int ALN_SHADE_LINKS = 3;  // 1 + the number of linked rows

// Keeps the tag, sets NERRNO to 0, clears the row index and defines the class "aln" (no
// properties, no handler); 1 when the class was defined, else 0.
int ALN_SETUP(InstanceHandle instance, InstanceHandle previous, std::uint16_t tag);
// Frees the rows' arrays and clears the grid; the registry is not touched (it releases
// the objects at its own shutdown).
void ALN_SHUTDOWN();
// NERRNO, which is reset to 0.
int ALN_ERROR();
// Empties the workspace: frees every row, releases every object of the registry
// (sequences, blocks and the old alignment object; ids restart at 1) and makes a new
// alignment object.  1, or 0 when the new object could not be made (the alignment id then
// stays 0).
int ALN_RESET();
// The alignment object's id, 0 before the first reset.
ObjId aln_id();

// Number of rows in use.
int ALN_SEQUENCES();
// Column count n.
int ALN_COLUMNS();
int ALN_GETMODIFY();
void ALN_SETMODIFY(int flag);

// The selected row number, 0 for none.
int ALN_GETSELECT();
// Selects the row; a number outside 1..30 or of an empty row selects none.  Returns the
// row number now selected.
int ALN_SETSELECT(int row);
// The row's selected range and 1; for a row outside 1..30 or without a sequence, both
// outputs 0 and 0.  Either output may be null.
int ALN_GETRANGE(int row, int* start, int* end);
// Sets the row's range, clamped: end = min(end, length), then 0 if negative; start =
// min(start, end), then 0 if negative.  1 when the stored range changed, 0 when it did
// not or the row is empty.
int ALN_SETRANGE(int row, int start, int end);

// The column of the residue at position p; n for p at or past the sequence's length; 0
// for a negative p, an empty row or a sequence of length 0.
int ALN_COLFROMPOS(int row, int p);
// The number of the row's residues in the columns before column c (the position of the
// residue in c, when it holds one); the length for c past n; 0 for a negative c, an empty
// row or a sequence of length 0.
int ALN_POSFROMCOL(int row, int c);

// Adds the sequence as a new row in the first free slot, at the first free row number,
// residues from column 0 on; the grid widens to the sequence's length when needed.
// 1, or 0 when 30 rows are in use, the sequence has no residues (or is no sequence), it
// already has a row, it is longer than the grid can be wide (nothing changes), or memory
// runs out (NERRNO STR_NO_MEMORY; the memory report has been shown).  On failure the sequence is
// not part of the alignment and stays registered.
int ALN_INSERT(ObjId seq);
// Removes the row: clears its slot's bit in every other row, deselects it when selected,
// disposes of its sequence, frees the row and trims trailing all-gap columns.  The other
// rows keep their numbers.  1, or 0 for an empty or invalid row.
int ALN_DELETE(int row);
// Moves a row to another row number; the rows from `to` toward `from` shift one place to
// fill the number `from` left, or up to the first free number on the way.  1, or 0 when a
// number is outside 1..30 or `from` holds no sequence.
int ALN_MOVE(int from, int to);

// Lays out a row that holds no link: its residue p goes to column columns[p] for p = 0 ..
// count - 1, where count is the row's length and the columns strictly increase from 0 on;
// every other cell of the row becomes a gap.  The grid widens as needed and ends trimmed
// of trailing all-gap columns; the modified flag is set.  1, or 0 changing nothing when
// the row is empty or outside 1..30, holds a link, count is not its length, the columns
// do not increase or reach limits::kMaxColumns, or memory runs out (NERRNO STR_NO_MEMORY;
// the memory report has been shown).  The import of alignment files lays its rows out
// with it before linking their columns with ALN_LINK.
int aln_place_row(int row, const int* columns, int count);

// The row's sequence id; 0 for none or a row outside 1..30.
ObjId ALN_SEQID(int row);
// The row number holding the sequence, 0 if none.
int ALN_FINDSEQ(ObjId seq);
// Copies the codes of the row's residues at positions first .. end - 1 (clamped to the
// row's residues), in order, into buffer.  1, or 0 for an empty row or a null buffer.
int ALN_SEQDATA(int row, int first, int end, std::uint8_t* buffer);
// The slot that holds the row (link words name rows by slot: bit s is slot s); -1 for an
// empty row or a number outside 1..30.
int aln_row_slot(int row);
// The row's link words of columns first .. first + count - 1, in order, into out (0 for a
// column at or past n).  1, or 0 without touching out for an empty row, a null buffer or a
// negative first or count.
int aln_link_words(int row, int first, int count, std::uint32_t* out);
// For columns first .. last (inclusive, after clamping first to 0..n-1 and last to
// first..n-1) writes into chars the letter of each residue (lower case when its link word
// is empty) or the gap character, and into values one signed byte for the shading option
// (see ALN_SHADE_*; a gap gets NLOSCR).  The buffers must hold last - first + 1 entries
// after clamping.  1, or 0 without touching the buffers when last < 0, last < first,
// either buffer is null, or the row is outside 1..30 or empty.
// column_means, when given under ALN_SHADE_MEAN, holds the columns' mean scores from
// aln_column_means over the same first .. last, so that a painter of many rows computes
// them once instead of once per row.
int ALN_FORMATTEDSEQ(int row, int first, int last, char* chars, std::int8_t* values, int option,
                     char gap, const std::int8_t* column_means = nullptr);
// The ALN_SHADE_MEAN value of a residue cell in each column first .. last (clamped as
// ALN_FORMATTEDSEQ clamps): the mean matrix score over the pairs of residues in the
// column, clamped to -127..127, NLOSCR when it holds fewer than two.  1, or 0 without
// touching means when the grid has no columns, last < 0, last < first or means is null.
int aln_column_means(int first, int last, std::int8_t* means);

// A number that changes whenever the grid's cells, link words, rows, row numbers or column
// count may have changed: every operation that changes them moves it, as do readers that
// fill the grid directly (through model/aln_grid.h).  The selection alone (the selected
// ranges and the selected row) does not move it.  Anything computed from the grid alone may be kept
// while the number stays the same; it never repeats within a run of the program.
std::uint64_t aln_change_count();

// Checks every invariant of the grid (see above, plus: row numbers unique and in 1..30,
// free slots empty, row count and row index consistent, ranges within the sequences, the
// selected row in use, n within the column limit, no sequence in two rows).  True when
// all hold; otherwise false with a description of the first violation in *why (if why is
// not null).
bool aln_check_invariants(std::string* why);

// ---- linking, unlinking and compressing (model/alnlink.cpp) ----------------------------
//
// A row is selected when its range is not empty.  None of the three changes the selected
// ranges (they are residue positions and still name the same residues).

// Puts the selected residues into common columns: residue j of every selected row whose
// range holds one lands in one column, linked to the others there (and to the unselected
// rows already linked to one of them); the first such column is the rightmost start
// column of the selection, or further right when an already linked residue fixes it.
// Other residues are pushed right as needed, linked residues always moving together;
// the old links of the selected residues to other selected rows are broken first (and
// an unselected row keeps at most one link to a selected row per column).  Widens the
// grid as needed, ends by trimming trailing all-gap columns and sets the modified flag.
// 1 when done (also with nothing selected: the grid is then only trimmed).  0, leaving
// the grid exactly as it was, when the requested columns would cross an existing link
// (making room for one selected row would move the residue of another selected row that
// is being placed), when a residue would have to move past the widest grid there can be
// (limits::kMaxColumns), or when a row cannot be locked or the grid cannot be widened
// (the memory report has been shown).
int ALN_LINK();
// Removes every link of the selected residues: their link words are cleared, and so is
// their slot's bit in the other rows' words in those columns.  No cell moves; the column
// count stays.  Sets the modified flag and returns 1 (0 only when a row cannot be locked,
// which a consistent grid never has).
int ALN_UNLINK();
// Packs the whole alignment to the left, whatever is selected: every residue keeps its
// row and order, an unlinked residue moves as far left as the residues before it allow,
// a link group lands in the leftmost column that none of its members has passed.  Trims
// the trailing all-gap columns and sets the modified flag.  1 when done; 0, changing
// nothing, when the alignment has no columns (or a row cannot be locked).
int ALN_COMPRESS();
// Links residues that already stand in common columns, without moving any: for each
// column first + i (i = 0 .. count - 1) the slots named in groups[i] (bit s = slot s, the
// form of a link word) become one link group there.  A set naming fewer than two slots
// links nothing.  Every slot a set of two or more names must be in use, hold a residue in
// that column and have no link there yet, so that the new groups neither touch nor split
// existing ones.  Sets the modified flag when it linked anything.  1, or 0 changing
// nothing when groups is null, first or count is negative, the columns pass n, a set
// breaks those conditions, or a row cannot be locked.  One pass over the columns: the
// import of alignment files links a whole file's columns with it, where ALN_LINK would
// copy the grid once per run of columns.
int aln_link_columns(int first, int count, const std::uint32_t* groups);

}  // namespace kudra
