// The search results: the list of candidate blocks a search makes, its order, what
// happens to its entries when it lets them go, and the rules of the search command that do
// not depend on a dialog (which rows are searched, the clamps of the settings, what a
// search's result code means for the list).
//
// A results-list entry is a 32-bit list value: the low 16 bits are the block id, the high
// 16 bits the keep flag (0 or 1).  Searches insert their blocks with the keep flag 0
// (result_insert).  The list is ordered by RESULT_COMPARE: more included members first,
// then the higher current SP-score; among equal blocks the one inserted later comes first.
// When the list lets an entry go (cleared, or a full bounded list turning the
// lowest-ranked block away), RESULT_DISPOSE hands a kept block to the installed
// kept-block procedure (the block list window, in the workbench) and disposes of every
// other block.
//
// Organisation: entries; RESULT_COMPARE and RESULT_DISPOSE; result_insert, which the
// searches use; the module's own results list (results_setup .. results_keep) and the
// trim of a list's blocks; the choice of search rows; the settings' clamps;
// results_finish.
#pragma once

#include <cstdint>
#include <string>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

// --- entries -------------------------------------------------------------------------

inline constexpr std::uint32_t result_entry(ObjId block, bool keep = false) {
    return static_cast<std::uint16_t>(block) | (keep ? std::uint32_t{1} << 16 : 0u);
}
inline constexpr ObjId result_block(std::uint32_t entry) {
    return static_cast<ObjId>(static_cast<std::uint16_t>(entry & 0xFFFFu));
}
inline constexpr bool result_kept(std::uint32_t entry) {
    return (entry >> 16) != 0;
}

// Orders two entries: -1 when a sorts before b (a has more included members, or as many
// and a higher current SP-score), 1 when after, 0 when both are equal.  The scores are
// fetched with BLK_GETSCORES (so an out-of-date block is brought up to date); an id that
// is not a block counts as 0 members with score 0.
int RESULT_COMPARE(std::uint32_t a, std::uint32_t b);
// Lets an entry go: a kept block goes to the kept-block procedure (when none is installed
// it simply stays a live block of the workspace); any other block is disposed of
// (BLK_DISPOSE).  Returns 0.
int RESULT_DISPOSE(std::uint32_t entry);

// The results dialog's line of an entry, under the header " keep   m   len    MP-score":
// '+' for a kept block, the included members m', the current length and the current
// MP-score, as " %c  %2d  %3d  %5.1f".
std::string result_line(std::uint32_t entry);

// Receives each kept block that leaves the results list (the block list's insertion).
using KeptBlockProc = void (*)(ObjId block);
// Installs the procedure (nullptr: none); returns the previous one.
KeptBlockProc results_set_kept_proc(KeptBlockProc proc);

// Inserts the block into a results list as an entry with the keep flag 0 (LIST_INSERT;
// the list's compare procedure places it).  Returns the 1-based position, which is the
// list's count + 1 when a full bounded list turned the block away (the list has then
// disposed of it already).  A list that holds the largest count a list can (32 767,
// results_capacity) keeps the best that many as a bounded list does: the new block displaces the
// lowest-ranked entry, or is turned away itself (disposed of, position count + 1) when it
// ranks below every entry; *full (may be null) is then set to true.  0 when the list
// refuses the entry (not a list, frozen, out of memory: the memory report has been shown);
// the block is then disposed of, so that no block is left that belongs to nobody.  A
// search treats 0 as a failure.
int result_insert(ListHandle list, ObjId block, bool* full = nullptr);

// The largest count a results list holds before it keeps only the best: the most a list
// can hold (32 767).  Tests lower it to stand for a full list (0 restores the largest).
void results_set_capacity(int capacity);
int results_capacity();

// Whether the list can take another block only by letting one go: it holds the largest
// count a list can, or the object registry (which holds every block) or the memory
// layer's handles (a block takes some of its own) are about to run out.
// pending: blocks made for the list and not yet inserted, counted as entries.
bool results_full(ListHandle list, int pending = 0);
// Whether a block with this included-member count and current SP-score ranks below every
// entry of the list (RESULT_COMPARE), so that a full list would turn it away.  false for
// an empty list.
bool result_ranks_last(ListHandle list, int included, std::int32_t score);
// Lets the list's lowest-ranked entry go (RESULT_DISPOSE), making room for a better
// block: true, or false when the list is empty or refuses.
bool result_drop_last(ListHandle list);

// While a ResultScoreScope exists, result_insert notes each block's included-member count
// and current SP-score as it inserts it, and RESULT_COMPARE uses the noted values of those
// blocks instead of fetching them again (a sorted insertion compares the new block with
// every entry before its place).  A search opens one around its insertions: the blocks it
// makes are known to nobody else until it returns, so their scores cannot change
// meanwhile.  Scopes nest; the notes are forgotten when the outermost one ends, and a
// block's note when RESULT_DISPOSE lets it go.
class ResultScoreScope {
  public:
    ResultScoreScope();
    ~ResultScoreScope();
    ResultScoreScope(const ResultScoreScope&) = delete;
    ResultScoreScope& operator=(const ResultScoreScope&) = delete;
};

// --- the module's results list -------------------------------------------------------

// Bounds of the "Size of results list:" setting; 0 is no bound.
inline constexpr int kResultsListSizeMax = 10000;

// Makes the results list (RESULT_COMPARE / RESULT_DISPOSE, bound 0..10000 as
// clamp_list_size makes it, 0 unbounded): 1, or 0 when the list cannot be made (memory
// report shown).  A list made before is cleared and disposed of first.
int results_setup(int bound = 0);
// Clears the list (kept blocks to the kept-block procedure, the others disposed of) and
// disposes of it.
void results_shutdown();
// The results list, 0 before results_setup.
ListHandle results_list();
// Replaces the list by an empty one with the new bound (the old entries are let go as
// results_clear does): 1, or 0 when the new list cannot be made (the old one, emptied,
// stays).
int results_set_bound(int bound);
// Number of entries (0 without a list).
int results_count();
// The entry at a 1-based position, 0 when there is none.
std::uint32_t results_entry(int position);
// Sets the keep flag of the entry at the position (without reordering): 1, or 0 for a
// position that holds no entry.
int results_keep(int position, bool keep);
// Lets every entry go (kept blocks to the kept-block procedure, the others disposed of).
void results_clear();
// Lets every entry go without touching its block: for a workspace being cleared, which
// takes every block with it.
void results_forget();

// Trims every block of a results list to its core (blk_trim, model/blkcore.h), then puts
// the entries in the order RESULT_COMPARE gives the trimmed blocks, keeping the order
// they had among equal ones (the one inserted later first); keep flags stay as they are.
// Returns the number of blocks whose trim failed (those keep their bounds), or -1 when the
// list is not a list or is frozen (nothing changed).
int results_trim(ListHandle list);

// Whether the block is an entry of the module's results list (kept or not).  The block
// list shows no such block: the results hand it over when they let it go.
bool results_holds(ObjId block);
// Whether the block is an entry of the module's results list that is not marked kept: a
// candidate the user has not taken, which a saved workspace leaves out.
bool results_candidate(ObjId block);

// --- the search rows -----------------------------------------------------------------

// The rows a search runs over: rows 1..30 in order that hold a sequence and have a
// non-empty selected range, with the sequence id and the range of each.
struct SearchRows {
    int n = 0;
    int rows[limits::kMaxRows] = {};    // row numbers
    ObjId ids[limits::kMaxRows] = {};   // sequence ids
    int starts[limits::kMaxRows] = {};  // range starts (0-based)
    int ends[limits::kMaxRows] = {};    // range ends (exclusive)
};
// Takes the search rows from the alignment's selection (ALN_SEQID, ALN_GETRANGE).
SearchRows search_rows();

// --- the settings' clamps ------------------------------------------------------------

inline constexpr int SEARCH_METHOD_SPO = 1;      // "Segment pair overlap"
inline constexpr int SEARCH_METHOD_PATTERN = 2;  // "Regular expression"

// METHOD: clamped to 1..2.
int clamp_method(int method);
// LISTSIZE: clamped to 0..10000.
int clamp_list_size(int size);
// MINNUM as the search dialog shows it on opening: clamped to 1..n, at least 1 when n is 0.
int clamp_min_shown(int minnum, int n);
// M of the segment-pair-overlap search: min(minnum, n), then at least 2.
int spo_min_members(int minnum, int n);
// M of the pattern search: min(minnum, n), then at least 1.
int pattern_min_members(int minnum, int n);
// The default pairwise threshold: twice the highest score of the current matrix (NHISCR).
int default_threshold();

// Result codes of the searches (SEARCHMSPJOIN, SEARCHREGEXP).
inline constexpr int SEARCH_BAD_PATTERN = -2;  // the pattern cannot be compiled
inline constexpr int SEARCH_FAILED = -1;       // the search could not run or ran out of memory
inline constexpr int SEARCH_NOTHING = 0;       // nothing was found
inline constexpr int SEARCH_FOUND = 1;         // blocks were made and inserted
inline constexpr int SEARCH_CANCELED = 2;      // the user cancelled through the progress bar

// What a search's result code means for the results list: the count is the list's size;
// a result of 1 with an empty list counts as 0; on any result other than 1 the list is
// cleared (results_clear) and the count is 0.  Returns the result as it then stands.
// *count (may be null) receives the count.
int results_finish(int result, int* count);

}  // namespace kudra
