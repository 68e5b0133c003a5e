// How right a block's columns are: the residue pairs a set of blocks puts in one column,
// counted against a test family's true alignment (bench/family.h).
//
// A block puts two residues in one column when both members are included and both
// residues stand in the same column of the block's current bounds; the pair is right when
// the true alignment puts the two residues in one column too.  Pairs are counted once
// however many blocks hold them (blocks of one search overlap), so that "right pairs
// covered" is a number of distinct truly aligned residue pairs.
//
// Organisation: the true alignment as a column per residue (TrueColumns); a block as
// placed residues (Placement), from plain numbers or from a block of the registry; the
// tallies over a set of blocks and over one block's columns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bench/family.h"
#include "core/types.h"

namespace kudra::accuracy {

// The true alignment's column of every residue of a family.
class TrueColumns {
  public:
    explicit TrueColumns(const family::Family& family);

    int members() const { return static_cast<int>(columns_.size()); }
    // The residue's column, or -1 for a member or position outside the family.
    int column(int member, int position) const;
    // The number of residue pairs the true alignment puts in one column: the sum over its
    // columns of k (k - 1) / 2, k being the residues in the column.
    long aligned_pairs() const { return aligned_pairs_; }

  private:
    std::vector<std::vector<int>> columns_;  // [member][position] -> column
    long aligned_pairs_ = 0;
};

// A block as placed residues: the family members it holds (indices into the family's
// sequences, distinct) and for each the position of its residue in the block's first
// column; the residues of column c are at starts[i] + c.
struct Placement {
    std::vector<int> members;
    std::vector<int> starts;
    int length = 0;
};

// The placement of a block's included members over its current bounds, each member's
// sequence id looked up in ids (member index = its place in ids).  nullopt when the id is
// not a block or an included member's sequence is not in ids.
std::optional<Placement> placement_of(ObjId block, const std::vector<ObjId>& ids);

struct PairTally {
    long pairs = 0;    // residue pairs put in one column
    long correct = 0;  // of them, those the true alignment puts in one column

    PairTally& operator+=(const PairTally& o) {
        pairs += o.pairs;
        correct += o.correct;
        return *this;
    }

    // correct / pairs, 1 when there is no pair.
    double fraction() const {
        return pairs > 0 ? static_cast<double>(correct) / static_cast<double>(pairs) : 1.0;
    }
};

// The distinct residue pairs the blocks put in one column, and how many of them are right.
// A residue outside its sequence (a placement that does not fit the family) makes a pair
// that is counted and never right.
PairTally tally(const TrueColumns& truth, const std::vector<Placement>& blocks);

// One block's pairs column by column: entry c holds the pairs of the block's column c.
std::vector<PairTally> column_tallies(const TrueColumns& truth, const Placement& block);

// For each column of the block and each of its members (in the placement's order), the
// number of other members whose residue the true alignment puts in one column with the
// member's: entry [c][i].
std::vector<std::vector<int>> agreement(const TrueColumns& truth, const Placement& block);

// Whether the block has a column in which every member agrees with at least half of the
// other members (agreement doubled at least m - 1): the columns a perfect count of pairs
// would keep as the block's core.
bool has_true_core_column(const TrueColumns& truth, const Placement& block);

}  // namespace kudra::accuracy
