// Other trims of a block than the one the block editor and `search --trim` offer, for the
// correctness benchmark to weigh against it: leaving out the members that pair with too few
// of the others before narrowing, and narrowing to the run where most (not all) members pair.
//
// Every rule reads the pair counts blk_trim reads (model/blkcore.h): a member's residue pairs
// with another member when the two lie in one segment pair reaching the block's cutoff, and
// a member "passes" in a column when its residue there pairs with at least half of the other
// included members.  A pair's segments depend on its two members only, so the counts over
// any set of members are read from one map of who pairs with whom (PairMap), made once per
// block, however many members a rule leaves out.  A map made from the true alignment in
// place of the segment pairs shows what a rule could do with a perfect count.
//
// Organisation: the pair map (pure, read from a block, or made from a true alignment); the
// rules over a map (pure); a rule applied to a block of the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bench/accuracy.h"
#include "core/types.h"
#include "model/blkcore.h"

namespace kudra::accuracy {

// For each column of [start, end) and each member, the other members its residue pairs with
// (bit j for member j).  A member without a residue in a column pairs with no one there.
struct PairMap {
    int m = 0;
    int start = 0, end = 0;               // block columns
    std::uint32_t present = 0;            // the members that have residues (take part)
    std::vector<std::uint32_t> partners;  // [(c - start) * m + i]
    // The share of the other members a residue must pair with to pass: 1/2, as blk_trim.
    int share_num = 1, share_den = 2;

    std::uint32_t at(int column, int member) const {
        return partners[static_cast<std::size_t>((column - start) * m + member)];
    }
    // Whether member i, of mask and present, pairs at the column with at least the share of
    // the other present members of mask (at 1/2 the rule of blk_core_run).  false when i is
    // not one of them or they are fewer than two.
    bool passes(int column, int member, std::uint32_t mask) const;
    // The columns of [from, to) in which the member passes.
    int passing_columns(int member, std::uint32_t mask, int from, int to) const;
};

// The pair map of m members (0..30, as blk_pair_counts takes them; a member without
// residues takes no part) under the threshold over block columns [start, end).  Each pair is
// counted by blk_pair_counts on its own, so that for any mask, the number of bits of
// at(c, i) & mask is member i's count at column c with only mask's members given residues.
// May throw std::bad_alloc.
PairMap pair_map(const PairCountMember* members, int m, int threshold, int start, int end);
// The pair map of a block's members (every member whose sequence is there, whatever the
// include mask) under its cutoff over its current bounds.  nullopt when the id is not a
// block, a member's residues cannot be had or memory runs out.
std::optional<PairMap> pair_map_of(ObjId block);
// The pairs a perfect count would see: the map of a block's members over its current bounds
// in which two members pair in a column when the true alignment puts their residues there
// in one column (a residue outside its sequence pairs with no one), each member's sequence
// id looked up in ids as placement_of does.  nullopt when the id is not a block or a member's
// sequence is not in ids.
std::optional<PairMap> true_pair_map(const TrueColumns& truth, ObjId block,
                                     const std::vector<ObjId>& ids);

// How members are left out before narrowing.  A member "pairs in a column" when it passes
// there (PairMap::passes) over the members still in.
enum class Exclusion {
    all_at_once,    // every member pairing in no more than half of the columns, round by round
    worst_first,    // the member pairing in the fewest columns while that is no more than half
                    // (of equals, the one with the fewest partners over all columns)
    unpaired_only,  // worst first, but only members pairing in no column
};
// The include mask left after taking members of mask out over all the map's columns by the
// rule, again after each round until no member is taken out.  Never below two members of
// mask: a round that would leave fewer takes no one out and ends the exclusion.
std::uint32_t exclude_members(const PairMap& map, std::uint32_t mask, Exclusion rule);

// The longest run of at least kMinCoreLength columns of the map in which at least fraction
// (0..1] of the present members of mask pass (the leftmost of equally long runs), and of
// them the members that pass in every column of the run.  true with the run in
// [*start, *end) and those members in *kept; false (outputs untouched) when there is no such
// run or fewer than two members pass throughout it.  At fraction 1 the run is blk_trim's.
bool majority_run(const PairMap& map, std::uint32_t mask, double fraction, int* start, int* end,
                  std::uint32_t* kept);

// The map over the columns [from, to) of its own, a part of map's.
PairMap slice(const PairMap& map, int from, int to);

// A piece of a block: an include mask over the columns [start, end).
struct Piece {
    std::uint32_t mask = 0;
    int start = 0, end = 0;
};
// The block cut into pieces, each with its own members: members of mask left out by the rule
// over the map's columns (if one is given), then the longest run of columns in which every
// member left passes (majority_run at fraction 1) is a piece when it has at least min_length
// columns, and the columns on either side of it (whether or not it was long enough) are cut
// in the same way, from mask again.  The pieces left to right; none when no run is found.
std::vector<Piece> split_pieces(const PairMap& map, std::uint32_t mask,
                                std::optional<Exclusion> exclude, int min_length);

// A trim: members left out first (or not), then the bounds narrowed by blk_trim (fraction 1)
// or to the majority run with the members that fail in it left out (fraction below 1).
struct TrimRule {
    std::optional<Exclusion> exclude;
    double fraction = 1.0;
};

struct TrimOutcome {
    bool ok = false;    // false: the block's members or memory could not be had
    bool core = false;  // a core was found and the bounds set to it
    int left_out = 0;   // members taken out of the include mask
};
// Applies the rule to the block: the include mask (BLK_SETMASK) and the current bounds
// (BLK_SETBOUNDS) change as the rule says, so that its scores and p-values follow.  A block
// without a core keeps its bounds, and under an exclusion its reduced mask.  pairs: a map of
// the block's members over its current bounds to read in place of its pair counts (then
// the bounds are narrowed by majority_run at every fraction, 1 included).
TrimOutcome apply_trim(ObjId block, const TrimRule& rule, const PairMap* pairs = nullptr);
// The block cut into pieces (split_pieces, over pairs or the block's own pair map): the block
// becomes the first piece (its mask and bounds), and a copy of the block (BLK_CLONE) is made
// for each further piece and appended to *pieces, for the caller to dispose of.  A block
// without a piece keeps its members and bounds (core false); left_out is the first piece's.
TrimOutcome split_trim(ObjId block, std::optional<Exclusion> exclude, int min_length,
                       const PairMap* pairs, std::vector<ObjId>* pieces);

}  // namespace kudra::accuracy
