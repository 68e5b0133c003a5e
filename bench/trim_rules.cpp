// Other trims of a block, for the correctness benchmark (see trim_rules.h).
//
//   pair map   who pairs with whom, column by column, from one pair at a time or the truth
//   rules      members left out; the run most members pass in
//   blocks     a rule applied to a block of the registry
#include "bench/trim_rules.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <new>

#include "core/limits.h"
#include "model/blk.h"
#include "model/seq.h"

namespace kudra::accuracy {

namespace {

// Member i's place in the 32-bit masks. i must lie in 0..31, as a wider shift is undefined.
std::uint32_t bit(int i) {
    return std::uint32_t{1} << i;
}

int members_in(std::uint32_t mask) {
    return std::popcount(mask);
}

}  // namespace

// ---- pair map ---------------------------------------------------------------------------------

bool PairMap::passes(int column, int member, std::uint32_t mask) const {
    // Members outside the mask or not present count neither as partners nor toward the total, so
    // one column can pass under one mask and fail under another.
    const std::uint32_t in = mask & present;
    if (!(in & bit(member))) return false;
    const int others = members_in(in) - 1;
    if (others < 1) return false;
    assert(share_den > 0 && share_num >= 0 && share_num <= share_den);
    // Cross-multiplied, so that no rounding enters. With a share of 1/2 and five members taking
    // part, others is 4 and two partners suffice: 2 * 2 >= 1 * 4.
    return share_den * members_in(at(column, member) & in & ~bit(member)) >= share_num * others;
}

// Counts over the half-open range from..to, in block columns rather than offsets from the map's
// start.
int PairMap::passing_columns(int member, std::uint32_t mask, int from, int to) const {
    int n = 0;
    for (int c = from; c < to; ++c) n += passes(c, member, mask);
    return n;
}

PairMap pair_map(const PairCountMember* members, int m, int threshold, int start, int end) {
    assert(m >= 0 && m <= limits::kMaxMembers && start <= end);
    PairMap map;
    map.m = m;
    map.start = start;
    map.end = end;
    // One mask per column and member, column by column: member i of column c is at (c - start) * m
    // + i. slice relies on this order.
    map.partners.assign(static_cast<std::size_t>(std::max(0, end - start) * m), 0);
    const auto takes_part = [&](int i) { return members[i].residues && members[i].length > 0; };
    for (int i = 0; i < m; ++i)
        if (takes_part(i)) map.present |= bit(i);
    // Marks the block columns where member i's residues lie in a segment pair with j.
    const auto mark = [&](int i, int j, const std::vector<std::uint8_t>& counts) {
        for (int c = start; c < end; ++c) {
            // A member's offset is the column of its first residue: with offset 3, column 3 reads
            // residue 0, and columns 0 to 2 lie before the sequence and get no mark.
            const int p = c - members[i].offset;
            if (p >= 0 && p < members[i].length && counts[static_cast<std::size_t>(p)] != 0)
                map.partners[static_cast<std::size_t>((c - start) * m + i)] |= bit(j);
        }
    };
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j) {
            if (!takes_part(i) || !takes_part(j)) continue;
            // Each call gets just two members, so a nonzero count can only come from the other one
            // and tells who the partner is. For 30 members that makes 435 calls.
            const PairCountMember two[2] = {members[i], members[j]};
            const PairCounts counts = blk_pair_counts(two, 2, threshold);
            mark(i, j, counts[0]);
            mark(j, i, counts[1]);
        }
    return map;
}

std::optional<PairMap> pair_map_of(ObjId block) {
    if (!blk_is_block(block)) return std::nullopt;
    // The mask is all ones rather than the block's own, because the rules apply a mask themselves
    // when they read the map. The lock has to last until pair_map has read the residues; the map
    // itself holds bits and numbers, no residue pointers.
    const BlkLockedMembers locked(block, ~std::uint32_t{0});
    int start = 0, end = 0;
    if (locked.m() < 0 || !locked.ok() || !BLK_GETBOUNDS(block, &start, &end, nullptr, nullptr))
        return std::nullopt;
    try {
        return pair_map(locked.members(), locked.m(), BLK_GETCUTOFF(block), start,
                        std::max(start, end));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Builds the same kind of map from the true alignment: two members are partners in a block column
// when their residues there share a true column. ids must be in the order by which truth numbers
// its sequences, and a member not found in ids yields no map.
std::optional<PairMap> true_pair_map(const TrueColumns& truth, ObjId block,
                                     const std::vector<ObjId>& ids) {
    if (!blk_is_block(block)) return std::nullopt;
    ObjId seq_ids[limits::kMaxMembers] = {};
    int offsets[limits::kMaxMembers] = {};
    const int m = BLK_MEMBERLIST(block, seq_ids, offsets);
    int start = 0, end = 0;
    if (m < 0 || !BLK_GETBOUNDS(block, &start, &end, nullptr, nullptr)) return std::nullopt;
    int index[limits::kMaxMembers] = {};
    for (int i = 0; i < m; ++i) {
        const auto it = std::find(ids.begin(), ids.end(), seq_ids[i]);
        if (seq_ids[i] == 0 || it == ids.end()) return std::nullopt;
        index[i] = static_cast<int>(it - ids.begin());
    }
    PairMap map;
    map.m = m;
    map.start = start;
    map.end = std::max(start, end);
    // The shift is done in 64 bits so that even m = 32 would be defined. For m = 3 the mask is
    // binary 111.
    map.present = m > 0 ? static_cast<std::uint32_t>((std::uint64_t{1} << m) - 1) : 0;
    map.partners.assign(static_cast<std::size_t>((map.end - start) * m), 0);
    int column[limits::kMaxMembers];
    for (int c = map.start; c < map.end; ++c) {
        // A negative result means the member has no true column here. The test below leaves such
        // members out, or two of them would pass for partners.
        for (int i = 0; i < m; ++i) column[i] = truth.column(index[i], c - offsets[i]);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                if (i != j && column[i] >= 0 && column[i] == column[j])
                    map.partners[static_cast<std::size_t>((c - start) * m + i)] |= bit(j);
    }
    return map;
}

// ---- rules ------------------------------------------------------------------------------------

std::uint32_t exclude_members(const PairMap& map, std::uint32_t mask, Exclusion rule) {
    const int columns = map.end - map.start;
    if (columns <= 0) return mask;
    // Members that are not present are never judged, and their bits stay in the returned mask.
    std::uint32_t in = mask & map.present;
    while (members_in(in) > 2) {
        std::uint32_t out = 0;
        // The worst: the fewest passing columns, then the fewest partners over all columns
        // (so that when no one passes, the members of the smaller group go first).
        int worst = -1, fewest = columns + 1;
        long fewest_partners = 0;
        for (int i = 0; i < map.m; ++i) {
            if (!(in & bit(i))) continue;
            const int n = map.passing_columns(i, in, map.start, map.end);
            // Apart from unpaired_only, a member has to pass in more than half of the columns: of
            // 10, 5 still fails and 6 is enough.
            const bool fails = rule == Exclusion::unpaired_only ? n == 0 : 2 * n <= columns;
            if (!fails) continue;
            out |= bit(i);
            long partners = 0;
            for (int c = map.start; c < map.end; ++c)
                partners += members_in(map.at(c, i) & in & ~bit(i));
            // Strict comparisons let the lower index go first on a full tie. As fewest starts
            // above any possible count, the first failing member is taken, so worst is valid
            // whenever out is not 0.
            if (n < fewest || (n == fewest && partners < fewest_partners)) {
                fewest = n;
                fewest_partners = partners;
                worst = i;
            }
        }
        if (out == 0) break;
        // Dropping one member changes the total the others are measured against, so unless all go
        // at once the counts are taken afresh after each removal.
        if (rule != Exclusion::all_at_once) out = bit(worst);
        // Matters for all_at_once: if fewer than two members would remain, that round is dropped
        // as a whole and the mask from the rounds before stands.
        if (members_in(in & ~out) < 2) break;
        in &= ~out;
        mask &= ~out;
    }
    return mask;
}

// Finds the longest run of columns in which enough members pass, then keeps the members that pass
// in every column of it. The outputs are written only when the result is true.
bool majority_run(const PairMap& map, std::uint32_t mask, double fraction, int* start, int* end,
                  std::uint32_t* kept) {
    assert(fraction > 0.0 && fraction <= 1.0);
    const std::uint32_t in = mask & map.present;
    const int k = members_in(in);
    if (k < 2) return false;
    // The members that must pass in a column, rounded up (a small slack against 0.9 * 30
    // coming out as 27.000000000000004).
    const int need = static_cast<int>(std::ceil(fraction * k - 1e-9));
    const auto passing = [&](int c) {
        std::uint32_t set = 0;
        for (int i = 0; i < map.m; ++i)
            if (map.passes(c, i, in)) set |= bit(i);
        return set;
    };
    int best_start = 0, best_length = 0, run_start = map.start;
    // The extra step at map.end closes a run that reaches the last column. Of equally long runs
    // the leftmost wins.
    for (int c = map.start; c <= map.end; ++c) {
        if (c < map.end && members_in(passing(c)) >= need) continue;
        if (c - run_start > best_length) {
            best_start = run_start;
            best_length = c - run_start;
        }
        run_start = c + 1;
    }
    if (best_length < kMinCoreLength) return false;
    // Different members may fail in different columns, so fewer than need can remain. With four
    // members and need 3, if one fails in one column and another in the next, two are kept.
    std::uint32_t throughout = in;
    for (int c = best_start; c < best_start + best_length; ++c) throughout &= passing(c);
    if (members_in(throughout) < 2) return false;
    *start = best_start;
    *end = best_start + best_length;
    *kept = throughout;
    return true;
}

PairMap slice(const PairMap& map, int from, int to) {
    assert(map.start <= from && from <= to && to <= map.end);
    PairMap out;
    out.m = map.m;
    out.start = from;
    out.end = to;
    out.present = map.present;
    out.share_num = map.share_num;
    out.share_den = map.share_den;
    // Columns lie one after another, so a slice is one contiguous stretch: from = 12 in a map
    // starting at 10 with m = 3 skips 6 masks.
    const auto first = map.partners.begin() + (from - map.start) * map.m;
    out.partners.assign(first, first + (to - from) * map.m);
    return out;
}

std::vector<Piece> split_pieces(const PairMap& map, std::uint32_t mask,
                                std::optional<Exclusion> exclude, int min_length) {
    std::vector<Piece> pieces;
    // The column ranges still to cut, taken from the back so that the pieces come out from
    // the left.
    std::vector<std::pair<int, int>> todo = {{map.start, map.end}};
    while (!todo.empty()) {
        const auto [from, to] = todo.back();
        todo.pop_back();
        if (to - from < std::max(min_length, kMinCoreLength)) continue;
        const PairMap part = slice(map, from, to);
        // Exclusion starts again from the full mask for each range, so a member left out of one
        // piece can belong to another.
        const std::uint32_t kept = exclude ? exclude_members(part, mask, *exclude) : mask;
        Piece piece;
        std::uint32_t passing = 0;
        if (!majority_run(part, kept, 1.0, &piece.start, &piece.end, &passing)) continue;
        // At fraction 1.0 every present member of kept passes throughout, so kept is stored;
        // unlike passing, it also holds the members that are not present.
        piece.mask = kept;
        // A run that is too short is not recorded, but the ranges beside it are still tried, since
        // exclusion may choose other members there.
        if (piece.end - piece.start >= min_length) pieces.push_back(piece);
        todo.emplace_back(piece.end, to);
        todo.emplace_back(from, piece.start);
    }
    // A piece is recorded before those to its left: 40..70 cut from 0..100 comes ahead of anything
    // found in 0..40.
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
    return pieces;
}

// ---- blocks -----------------------------------------------------------------------------------

namespace {

// The map a trim reads: pairs when given, else the block's own pair map, kept in *own; null
// when that cannot be had.
const PairMap* map_to_read(ObjId block, const PairMap* pairs, std::optional<PairMap>* own) {
    // The result may point into *own, so the caller's optional must outlive its use.
    if (pairs) return pairs;
    *own = pair_map_of(block);
    return *own ? &**own : nullptr;
}

}  // namespace

TrimOutcome apply_trim(ObjId block, const TrimRule& rule, const PairMap* pairs) {
    TrimOutcome out;
    std::optional<PairMap> own;
    const PairMap* map = map_to_read(block, pairs, &own);
    if (!map) return out;
    const std::uint32_t mask = BLK_GETMASK(block);
    std::uint32_t new_mask = rule.exclude ? exclude_members(*map, mask, *rule.exclude) : mask;
    // A full-share trim on the block's own pairs is left to blk_trim, with the reduced mask set
    // first. A given map cannot be handed to it, so that case goes through majority_run.
    if (rule.fraction >= 1.0 && !pairs) {
        if (new_mask != mask) BLK_SETMASK(block, new_mask);
        const TrimResult r = blk_trim(block);
        if (r == TrimResult::failed) return out;
        out.core = r != TrimResult::no_core;
    } else {
        int s = 0, e = 0;
        std::uint32_t kept = 0;
        out.core = majority_run(*map, new_mask, rule.fraction, &s, &e, &kept);
        // Members without residues take no part and stay as they were.
        if (out.core) new_mask = (new_mask & ~map->present) | kept;
        // Without a core the exclusions still take effect, while the bounds stay as they were.
        if (new_mask != mask) BLK_SETMASK(block, new_mask);
        if (out.core && !BLK_SETBOUNDS(block, s, e)) return out;
    }
    out.left_out = members_in(mask & ~new_mask);
    out.ok = true;
    return out;
}

// Cuts the block into its pieces: the leftmost stays in the block itself, and each further one
// becomes a clone whose id is appended to pieces. With no piece found, the block is left unchanged
// and the outcome is still ok.
TrimOutcome split_trim(ObjId block, std::optional<Exclusion> exclude, int min_length,
                       const PairMap* pairs, std::vector<ObjId>* pieces) {
    assert(pieces != nullptr);
    TrimOutcome out;
    std::optional<PairMap> own;
    const PairMap* map = map_to_read(block, pairs, &own);
    if (!map) return out;
    const std::uint32_t mask = BLK_GETMASK(block);
    const std::vector<Piece> cut = split_pieces(*map, mask, exclude, min_length);
    out.core = !cut.empty();
    if (!out.core) {
        out.ok = true;
        return out;
    }
    // The clones are made before the block is changed, so each starts from the original mask and
    // bounds.
    for (std::size_t p = 1; p < cut.size(); ++p) {
        const ObjId copy = BLK_CLONE(block);
        if (copy == 0) return out;
        // Handed over before the bounds are set, so the caller has the clone's id even if that
        // step fails.
        pieces->push_back(copy);
        BLK_SETMASK(copy, cut[p].mask);
        if (!BLK_SETBOUNDS(copy, cut[p].start, cut[p].end)) return out;
    }
    BLK_SETMASK(block, cut[0].mask);
    if (!BLK_SETBOUNDS(block, cut[0].start, cut[0].end)) return out;
    // Counts the members missing from the first piece, not those missing from all pieces.
    out.left_out = members_in(mask & ~cut[0].mask);
    out.ok = true;
    return out;
}

}  // namespace kudra::accuracy
