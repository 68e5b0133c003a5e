// The segment-pair-overlap search: blocks of sequences that are pairwise similar without
// gaps.
//
// A segment pair is an ungapped pair of segments of two sequences whose summed substitution
// score reaches the threshold T.  The search runs in three phases over the selected ranges
// of n sequences (n = 2..30):
//   1. pairwise comparisons: every diagonal of every pair of sequences is walked with a
//      running sum that restarts at 0 when it falls below 0; a diagonal whose sum reaches
//      T holds a segment pair and becomes a pair record (a, b, d), and the diagonal tables
//      note it for both sequences;
//   2. expanding diagonal sets: the pair records are joined into sets of sequences placed
//      at fixed diagonals relative to the set's first member, every two of which have a
//      segment pair on the diagonal the placement implies; every maximal set of at least M
//      sequences becomes a candidate, for each first member whose sets can be listed
//      within a work budget (kExpandBudget: maximal sets reached and steps of work);
//      beyond it the first member's candidates come from the strongest-first rule
//      instead: from each of its strongest pair records (at most budget.seeds, by
//      decreasing best segment-pair score, ties in the walk's order) a set grows by the
//      placement joined to all its members whose summed pair scores with them are
//      highest (ties in the walk's order) until none can join; each such set once, of at
//      least M members, that no sequence below the first member can join, in the walk's
//      order.  The search says when it used the rule (SearchReport);
//   3. extracting blocks: within each candidate the columns where the members' pairwise
//      maximal segments (reaching T) overlap into connected groups of at least M members,
//      for at least 2 columns, become blocks.  A group that several candidates give over
//      the same columns (the same members at the same starts, for the same length) is one
//      block, made where it first comes.
//
// A results list that reaches the largest count a list holds keeps the best blocks, as a
// bounded list does, and the search says so too.
//
// Results are those of the phases as just described, in the order described: pair records
// by pair (a, then b) and diagonal; candidates by their pair record and, from one pair
// record, in the lexicographic order of the further members' (sequence, diagonal); blocks
// by candidate, then column, then the group's first member (a repeat left out).  The shipped form
// gets there quickly: phase 1 scans many diagonals at once, spread over worker threads (at most 8),
// and merges the per-pair results in pair order; phase 2 enumerates maximal sets directly
// (maximal cliques, with pivoting, of the graph whose vertices are (sequence, diagonal)
// placements, one enumeration per first member), instead of walking every consistent
// subset.  Progress and cancel calls stay on the calling thread; a cancel through the
// progress bar is seen within a tenth of a second.
//
// The findsim namespace gives the phases one by one, for the differential tests and the
// benchmarks; SEARCHMSPJOIN is the entry point the search command uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

// Runs the search over the ranges [starts[i], ends[i]) of the n sequences ids[i] (n at most
// 30, in alignment row order), with at least M sequences per block (M below 2 counts as 2)
// and the pairwise threshold T.  Every block made (BLK_NEW: the members in increasing
// order, cutoff T, srch-N the product of the searched lengths) is inserted into list
// (result_insert, search/results.h).  Uses the progress bar (search/timebar.h): messages
// "performing pairwise comparisons...", "expanding diagonal sets...", "extracting
// blocks...", ranges 2-25%, 25-75% and 75-100%.
// Returns 1 when at least one block was made, 0 when none was (n < 2, no segment pair, no
// candidate set, no region passed the size rules), 2 when the user cancelled, -1 when the
// search failed: T below 1, n above 30 or a null array, a sequence without residue data or
// a range that does not lie within its sequence, memory ran out (the memory report has been
// shown), or a block could not be made or inserted.  Blocks inserted before a cancel or a
// failure stay in the list.
//
// report (may be null) receives what the result code does not say: whether every
// candidate set is the exact walk's and whether the results list kept every block.
struct SearchReport {
    // Bit i: searched sequence i had more candidate sets than phase 2 lists in full, and
    // its sets came from the strongest-first rule (see findsim.cpp).
    std::uint32_t strongest_first = 0;
    // The results list reached the largest count it can hold (32 767, or fewer when the
    // object registry or the memory handles run out first) and kept the best blocks by
    // RESULT_COMPARE, turning the others away.
    bool list_full = false;
    bool complete() const { return strongest_first == 0 && !list_full; }
};
int SEARCHMSPJOIN(ListHandle list, int n, const ObjId* ids, const int* starts, const int* ends,
                  int M, int T, SearchReport* report = nullptr);

// The lines that tell the user what an incomplete report means, each sequence named by its
// number in rows (rows[i] for searched sequence i, the alignment's row numbers); none for
// a complete search.  For instance "Sequence 3 had more candidate sets than the search
// lists in full; its strongest were kept".
std::vector<std::string> search_report_lines(const SearchReport& report, const int* rows);

namespace findsim {

// Phase 2's work budget, per first member: the exact enumeration of a first member's
// maximal sets may reach at most `sets` maximal sets (kept or not) and take at most
// `tests` steps (a step: one placement test, is a placement joined to another or may a
// sequence below the first member join at a placement, or one operation on a word of 64
// placements at once); past either, the sets found are dropped and the strongest-first rule
// grows sets from the first member's `seeds` strongest pair records instead.
struct ExpandBudget {
    long sets = 0;
    long long tests = 0;
    int seeds = 0;
};
inline constexpr ExpandBudget kExpandBudget{100000, 80000000, 8};
// The budget searches use (kExpandBudget unless set); a budget set here applies from the
// next search on, for tests and benchmarks.
ExpandBudget expand_budget();
void set_expand_budget(const ExpandBudget& budget);

// What phase 2's exact enumerations took: the most sets and the most placement tests one
// first member's enumeration needed among those that stayed within the budget.
struct ExpandStats {
    long largest_sets = 0;
    long long largest_tests = 0;
};

// The searched residues: n ranges, each the address of its first residue code and its
// length.  The codes must be readable for the whole length.
struct Input {
    int n = 0;
    const std::uint8_t* residues[limits::kMaxRows] = {};
    int lengths[limits::kMaxRows] = {};
    int M = 2;  // minimum members per candidate and block (at least 2)
    int T = 1;  // pairwise threshold (at least 1)
};

// A diagonal d (position in b minus position in a) of sequences a < b that holds a
// segment pair.
struct PairRecord {
    std::int16_t a = 0, b = 0, d = 0;
    bool operator==(const PairRecord&) const = default;
};

// A maximal set: count members (ascending sequence indices) and each one's diagonal
// relative to the first member (offsets[0] = 0).
struct Candidate {
    std::int16_t count = 0;
    std::int16_t members[limits::kMaxRows] = {};
    std::int16_t offsets[limits::kMaxRows] = {};
    bool operator==(const Candidate&) const = default;
};

// A block to be made: count members (sequence indices, ascending), the 0-based position of
// each one's first residue within its searched range, and the length.
struct Region {
    int count = 0;
    int members[limits::kMaxRows] = {};
    int starts[limits::kMaxRows] = {};
    int length = 0;
    bool operator==(const Region&) const = default;
};

// Phase results; a phase returns 0 when done, 2 on a cancel, -1 when memory ran out (the
// memory report has been shown) or, in phase 3, when the region sink refused a region.
inline constexpr int kPhaseDone = 0;
inline constexpr int kPhaseCancelled = 2;
inline constexpr int kPhaseFailed = -1;

// The working state of one search: the diagonal tables, the pair list and the candidate
// list (all allocated through the memory layer, released by the destructor) and the
// phases' outputs.  Phases run in order; each
// sets its progress message and range and counts its steps on the progress bar.
class Search {
  public:
    Search();
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Takes the input (copied) and allocates the tables: kPhaseDone, or kPhaseFailed when
    // memory runs out or the input is out of bounds (n outside 2..30, a negative or too
    // long length, a null residue address for a non-empty range).
    int setup(const Input& input);
    // Phase 1: fills pairs() and the diagonal tables.
    int pairwise();
    // Phase 2: fills candidates() from pairs(), then releases the pair list unless
    // keep_pairs is set.
    int expand(bool keep_pairs = false);
    // Phase 3: hands every region to sink, in order, each distinct region once (where it
    // first comes); a sink returning false stops the phase with kPhaseFailed, as does
    // running out of memory (the memory report has been shown).
    int extract(const std::function<bool(const Region&)>& sink);

    // The phases' outputs (empty before the phase has run, and the pairs after expand
    // released them).  Valid until the next phase or setup.
    std::span<const PairRecord> pairs() const;
    std::span<const Candidate> candidates() const;
    // After phase 2: bit a is set when first member a's candidate sets came from the
    // strongest-first rule (its enumeration went over the budget); 0 when every set is
    // the exact walk's.
    std::uint32_t strongest_first() const;
    ExpandStats expand_stats() const;

    struct State;  // the working state, opaque outside the module

  private:
    std::unique_ptr<State> state_;
};

// The number of worker threads phases 1 and 3 use: hardware concurrency, at most 8 (at
// least 1).  A limit set here (1..8, 0 for the default) applies from the next search on;
// for tests, benchmarks and tools.
int worker_threads();
void set_worker_thread_limit(int limit);

}  // namespace findsim

}  // namespace kudra
