// The core of a block: how many other members each residue pairs with in a high-scoring
// segment pair along the block's alignment (the pair counts the block editor's sequence
// pane shades by), and the trim of a block's current bounds to the longest run of columns
// in which every included member pairs with at least half of the other included members.
//
// Organisation: the segment scan of one pair (pure, shared with the block search); the pair
// counts (pure, over residue arrays); the core run (pure, over pair counts); the block operations,
// which read a block's members and residues and call the pure ones, so that the pane and the trim
// count pairs the same way.
//
// A segment pair of two members is a maximal-scoring segment of their facing residues (the
// members aligned by their offsets) whose best sum reaches the threshold, found by the scan
// the segment-pair-overlap search's block extraction uses too (blk_scan_segments).
#pragma once

#include <cstdint>
#include <vector>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

// The maximal-scoring segments of one pair's facing positions p0 .. pe - 1 whose best sum
// reaches T, as the block extraction of the segment-pair-overlap search and the pair counts
// both scan them: score(p) is the pair's score at position p; a stretch starts at 0, its
// segment runs from the stretch's start to the position of its best sum (the first, on
// ties), and the stretch ends when the sum falls below 0 or at pe - 1.  A segment whose
// best reaches T is reported as on_segment(first, last) (inclusive) and the scan resumes
// at last + 2; otherwise at the position after the one that ended the stretch.
template <class Score, class OnSegment>
inline void blk_scan_segments(int p0, int pe, int T, Score score, OnSegment on_segment) {
    int sum = 0, best = 0, start = p0, best_end = p0;
    int p = p0;
    while (p < pe) {
        sum += score(p);
        if (sum > best) {
            best = sum;
            best_end = p;
        }
        if (sum < 0 || p == pe - 1) {
            if (best >= T) {
                on_segment(start, best_end);
                p = best_end + 2;
            } else {
                p = p + 1;
            }
            sum = best = 0;
            start = best_end = p;
            continue;
        }
        ++p;
    }
}

// One member as the pair counts see it.
struct PairCountMember {
    const std::uint8_t* residues = nullptr;  // codes, length of them; null: takes no part
    int length = 0;
    int offset = 0;  // block offset: residue p stands in block column p + offset
};
// counts[i][p]: the number of other members with which member i's residue p lies in a
// segment pair; length + 1 entries per member taking part, none for the others.
using PairCounts = std::vector<std::vector<std::uint8_t>>;

// The pair counts of m members (0..30) under the threshold.  Every pair of members with
// residues is scanned over the stretch where both have residues (residue p of i faces
// p + offset[i] - offset[j] of j).  A threshold below 1 counts as 1, so that a segment
// always scores above 0.  May throw std::bad_alloc.
PairCounts blk_pair_counts(const PairCountMember* members, int m, int threshold);

// The core of columns [curr_start, curr_end) from pair counts made over the members of
// mask only (members outside mask given no residues): the longest run of at least
// kMinCoreLength columns in which every member of mask has a residue whose count, doubled,
// is at least the number of other members of mask; the leftmost of equally long runs.
// true with [*start, *end) the run, or false (outputs untouched) when there is no such run
// or fewer than two members of mask have residues.
inline constexpr int kMinCoreLength = 2;  // as short as a search's block can be
bool blk_core_run(const PairCountMember* members, const PairCounts& counts, int m,
                  std::uint32_t mask, int curr_start, int curr_end, int* start, int* end);

// The pair counts of a block's members under its cutoff.  included_only: members outside
// the include mask take no part (the trim's counts); otherwise every member whose sequence
// is still there does (the sequence pane's).  false (*out emptied) when the id is not a
// block, an included member's residues cannot be reached or memory runs out.
bool blk_member_pair_counts(ObjId block, bool included_only, PairCounts* out);

// A block's members with their residues locked for the time the object lives (members in
// block order, offsets as the block gives them).  Members outside take (a mask over member
// indices) are given no residues, nor are members whose sequence is gone.  ok() is false
// when a member of take whose sequence is there gives no residues; m() is negative when
// the id is not a block.
class BlkLockedMembers {
  public:
    BlkLockedMembers(ObjId block, std::uint32_t take);
    ~BlkLockedMembers();
    BlkLockedMembers(const BlkLockedMembers&) = delete;
    BlkLockedMembers& operator=(const BlkLockedMembers&) = delete;

    bool ok() const { return ok_; }
    int m() const { return m_; }
    const PairCountMember* members() const { return members_; }

  private:
    int m_ = 0;
    bool ok_ = true;
    PairCountMember members_[limits::kMaxMembers];
    ObjId locked_[limits::kMaxMembers] = {};
};

// Result of blk_core_bounds and blk_trim.
enum class TrimResult {
    failed,     // not a block, or its members' residues or memory could not be had
    no_core,    // no column run passes: the bounds stay
    unchanged,  // the current bounds are already the core
    trimmed,    // the current bounds were narrowed to the core
};

// The core of the block's current bounds under its cutoff and include mask, in block
// coordinates: trimmed or unchanged with [*start, *end) set, otherwise the outputs are
// untouched.  Changes nothing.
TrimResult blk_core_bounds(ObjId block, int* start, int* end);
// Narrows the block's current bounds to their core (BLK_SETBOUNDS, which rescores it; the
// p-values follow the new length).  The original bounds never change; a block without a
// core keeps its bounds.  Does not mark the workspace modified: callers that keep the
// block do.
TrimResult blk_trim(ObjId block);

}  // namespace kudra
