// The core of a block.
//
//   pair counts   the maximal-segment scan of every pair of members (pure)
//   core run      the longest run of columns every member of a set pairs in (pure)
//   blocks        a block's members and residues gathered, counted, trimmed
#include "model/blkcore.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "core/limits.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"

namespace kudra {

namespace {

// Needs i below 32, which member indices are; the shifted one is unsigned and 32 bits wide, so no
// bit of the mask meets a sign bit.
bool in_mask(std::uint32_t mask, int i) {
    return (mask & (std::uint32_t{1} << i)) != 0;
}

// The pair counts of the locked members under the threshold; false when memory runs out.
bool count_pairs(const BlkLockedMembers& locked, int threshold, PairCounts* out) {
    // The bad_alloc is caught here, so callers see running out of memory as a false result with
    // *out empty.
    try {
        *out = blk_pair_counts(locked.members(), locked.m(), threshold);
    } catch (const std::bad_alloc&) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace

// ---- locked members ------------------------------------------------------------------------

BlkLockedMembers::BlkLockedMembers(ObjId block, std::uint32_t take) {
    ObjId ids[limits::kMaxMembers] = {};
    int offsets[limits::kMaxMembers] = {};
    m_ = BLK_MEMBERLIST(block, ids, offsets);
    for (int i = 0; i < m_; ++i) {
        members_[i].offset = offsets[i];
        // A skipped member keeps its slot and offset, so index i still matches bit i of the mask
        // and entry i of the counts.
        if (!in_mask(take, i) || ids[i] == 0) continue;
        const int length = SEQ_LENGTH(ids[i]);
        if (length <= 0) continue;
        const std::uint8_t* residues = SEQ_GETPTR(ids[i], 0);
        if (!residues) {
            // The loop goes on after a failure; callers must test ok(), and the destructor
            // releases the pointers that were obtained.
            ok_ = false;
            continue;
        }
        // Set only once the pointer is held, so the destructor releases exactly the sequences that
        // were locked.
        locked_[i] = ids[i];
        members_[i].residues = residues;
        members_[i].length = length;
    }
}

BlkLockedMembers::~BlkLockedMembers() {
    for (int i = 0; i < m_; ++i)
        if (locked_[i] != 0) SEQ_RELPTR(locked_[i]);
}

// ---- pair counts ------------------------------------------------------------------------------

PairCounts blk_pair_counts(const PairCountMember* members, int m, int threshold) {
    assert(m >= 0 && m <= limits::kMaxMembers);
    // A threshold of 0 or less is treated as 1.
    const int T = std::max(1, threshold);
    PairCounts counts(static_cast<std::size_t>(std::max(0, m)));
    // A member without residues keeps an empty vector, which is how the loops below and
    // blk_core_run recognise that it takes no part.
    for (int i = 0; i < m; ++i)
        if (members[i].residues && members[i].length > 0)
            counts[i].assign(static_cast<std::size_t>(members[i].length) + 1, 0);
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j) {
            const PairCountMember& a = members[i];
            const PairCountMember& b = members[j];
            if (counts[i].empty() || counts[j].empty()) continue;
            // Both residues share a column, so p + a.offset = q + b.offset and q = p + d. With
            // offsets 3 and 5 and lengths 10 and 6, d is -2, p0 is 2 and pe is 8: residues 2..7 of
            // a face 0..5 of b. The whole overlap is scanned, not just the block's current range.
            const int d = a.offset - b.offset;  // residue p of a faces p + d of b
            const int p0 = std::max(0, -d);
            const int pe = std::min(a.length, b.length - d);
            blk_scan_segments(
                p0, pe, T,
                [&](int p) { return NSCRMATRIX[a.residues[p] & 31][b.residues[p + d] & 31]; },
                [&](int first, int last) {
                    // Here last is inclusive, unlike pe. Each residue in a segment is credited to
                    // both members, at its own position in each.
                    for (int q = first; q <= last; ++q) {
                        ++counts[i][q];
                        ++counts[j][q + d];
                    }
                });
        }
    return counts;
}

// ---- core run ---------------------------------------------------------------------------------

bool blk_core_run(const PairCountMember* members, const PairCounts& counts, int m,
                  std::uint32_t mask, int curr_start, int curr_end, int* start, int* end) {
    assert(m >= 0 && m <= limits::kMaxMembers);
    int taking[limits::kMaxMembers];
    int k = 0;
    for (int i = 0; i < m; ++i)
        if (in_mask(mask, i) && static_cast<std::size_t>(i) < counts.size() && !counts[i].empty())
            taking[k++] = i;
    // With a single member, others would be 0 and every column where it has a residue would pass
    // as core.
    if (k < 2) return false;
    const int others = k - 1;
    // A column is core when every member taking part has a residue there that pairs with at
    // least half of the others.
    auto core = [&](int c) {
        for (int t = 0; t < k; ++t) {
            const int i = taking[t];
            const int p = c - members[i].offset;
            if (p < 0 || p >= members[i].length) return false;
            // Doubling the count avoids rounding half of an odd number down: with four members
            // others is 3, so a count of 1 fails (2 < 3) and 2 passes.
            if (2 * counts[i][static_cast<std::size_t>(p)] < others) return false;
        }
        return true;
    };
    int best_start = 0, best_length = 0;
    int run_start = curr_start;
    // The extra step at c == curr_end closes a run that reaches the end, without testing that
    // column. For range 10..20 with only column 13 failing, the runs are 10..13 and 14..20, and
    // the second wins with length 6.
    for (int c = curr_start; c <= curr_end; ++c) {
        if (c < curr_end && core(c)) continue;
        // The strict comparison keeps the leftmost of equally long runs.
        if (c - run_start > best_length) {
            best_start = run_start;
            best_length = c - run_start;
        }
        run_start = c + 1;
    }
    if (best_length < kMinCoreLength) return false;
    *start = best_start;
    *end = best_start + best_length;
    return true;
}

// ---- blocks -----------------------------------------------------------------------------------

bool blk_member_pair_counts(ObjId block, bool included_only, PairCounts* out) {
    assert(out != nullptr);
    out->clear();
    if (!blk_is_block(block)) return false;
    // All bits set takes excluded members too, as long as they have a sequence with residues.
    const std::uint32_t take = included_only ? BLK_GETMASK(block) : ~std::uint32_t{0};
    BlkLockedMembers locked(block, take);
    return locked.ok() && count_pairs(locked, BLK_GETCUTOFF(block), out);
}

TrimResult blk_core_bounds(ObjId block, int* start, int* end) {
    if (!blk_is_block(block)) return TrimResult::failed;
    const std::uint32_t mask = BLK_GETMASK(block);
    int curr_start = 0, curr_end = 0;
    BLK_GETBOUNDS(block, &curr_start, &curr_end, nullptr, nullptr);
    // The same mask selects the locked members and the core run, so the counts hold only pairs of
    // included members, and the "half of the others" test compares like with like.
    BlkLockedMembers locked(block, mask);
    if (!locked.ok()) return TrimResult::failed;
    PairCounts counts;
    if (!count_pairs(locked, BLK_GETCUTOFF(block), &counts)) return TrimResult::failed;
    int s = 0, e = 0;
    if (!blk_core_run(locked.members(), counts, locked.m(), mask, curr_start, curr_end, &s, &e))
        return TrimResult::no_core;
    assert(curr_start <= s && s < e && e <= curr_end);
    *start = s;
    *end = e;
    return s == curr_start && e == curr_end ? TrimResult::unchanged : TrimResult::trimmed;
}

// The current range and score change only on trimmed. The counts do not depend on the current
// range, so a second call with the same members, mask and cutoff returns unchanged.
TrimResult blk_trim(ObjId block) {
    int start = 0, end = 0;
    const TrimResult r = blk_core_bounds(block, &start, &end);
    if (r != TrimResult::trimmed) return r;
    if (!BLK_SETBOUNDS(block, start, end)) return TrimResult::failed;
    return TrimResult::trimmed;
}

}  // namespace kudra
