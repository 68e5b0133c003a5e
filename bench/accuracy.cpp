// How right a block's columns are, against a family's true alignment (see accuracy.h).
#include "bench/accuracy.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

#include "core/limits.h"
#include "model/blk.h"

namespace kudra::accuracy {

// Inverts the alignment, which gives a position per member and column, into a column per member
// and position. Every residue starts at -1, so one that no alignment column mentions stays
// unaligned.
TrueColumns::TrueColumns(const family::Family& family) {
    columns_.resize(family.sequences.size());
    for (std::size_t m = 0; m < family.sequences.size(); ++m)
        columns_[m].assign(family.sequences[m].size(), -1);
    for (int c = 0; c < family.columns(); ++c) {
        long k = 0;
        for (std::size_t m = 0; m < family.alignment.size(); ++m) {
            const int p = family.alignment[m][static_cast<std::size_t>(c)];
            // A negative entry means the member has no residue in this column, so it is neither
            // recorded nor counted in k.
            if (p < 0) continue;
            assert(p < static_cast<int>(columns_[m].size()));
            columns_[m][static_cast<std::size_t>(p)] = c;
            ++k;
        }
        // A column with 4 residues adds 4 * 3 / 2 = 6 pairs; one with a single residue, or none,
        // adds 0.
        aligned_pairs_ += k * (k - 1) / 2;
    }
}

int TrueColumns::column(int member, int position) const {
    if (member < 0 || member >= members()) return -1;
    const std::vector<int>& row = columns_[static_cast<std::size_t>(member)];
    if (position < 0 || position >= static_cast<int>(row.size())) return -1;
    return row[static_cast<std::size_t>(position)];
}

std::optional<Placement> placement_of(ObjId block, const std::vector<ObjId>& ids) {
    ObjId seq_ids[limits::kMaxRows] = {};
    int offsets[limits::kMaxRows] = {};
    const int m = BLK_MEMBERLIST(block, seq_ids, offsets);
    int start = 0, end = 0, orig_start = 0, orig_end = 0;
    // The bounds are read only once the member list has come back non-empty; either failure gives
    // nullopt rather than an empty placement.
    if (m <= 0 || !BLK_GETBOUNDS(block, &start, &end, &orig_start, &orig_end)) return std::nullopt;
    const std::uint32_t mask = BLK_GETMASK(block);
    Placement out;
    // The end bound is exclusive: bounds 12 and 20 give 8 columns, 12 to 19.
    out.length = end - start;
    for (int i = 0; i < m; ++i) {
        // Bit i of the mask belongs to row i of the member list, so excluded members are skipped
        // before their ids are looked up and cannot cause a nullopt.
        if (!(mask & (std::uint32_t{1} << i))) continue;
        const auto it = std::find(ids.begin(), ids.end(), seq_ids[i]);
        if (seq_ids[i] == 0 || it == ids.end()) return std::nullopt;
        out.members.push_back(static_cast<int>(it - ids.begin()));
        // Subtracting the member's offset turns a block column into a position in its own
        // sequence: start 12 with offset 5 gives position 7.
        out.starts.push_back(start - offsets[i]);
    }
    return out;
}

namespace {

// Calls pair(column, i, k, right) for every column of the block and every pair i < k of
// its members.
template <class Pair>
void each_pair(const TrueColumns& truth, const Placement& block, const Pair& pair) {
    assert(block.members.size() == block.starts.size());
    const std::size_t m = block.members.size();
    for (int c = 0; c < block.length; ++c)
        for (std::size_t i = 0; i < m; ++i) {
            const int ci = truth.column(block.members[i], block.starts[i] + c);
            for (std::size_t k = i + 1; k < m; ++k) {
                const int ck = truth.column(block.members[k], block.starts[k] + c);
                // The test on ci matters because two residues without a true column both read -1
                // and would otherwise compare equal and count as right.
                pair(c, i, k, ci >= 0 && ci == ck);
            }
        }
}

}  // namespace

PairTally tally(const TrueColumns& truth, const std::vector<Placement>& blocks) {
    // A pair as (lower member, its position, higher member, its position), with the
    // rightness kept beside it: the same two residues are right or wrong in every block.
    struct Entry {
        std::array<int, 4> key;
        bool right;
    };
    std::vector<Entry> entries;
    for (const Placement& block : blocks) {
        each_pair(truth, block, [&](int c, std::size_t i, std::size_t k, bool right) {
            int a = block.members[i], p = block.starts[i] + c;
            int b = block.members[k], q = block.starts[k] + c;
            // Members may come in a different order in another block, so the lower one goes first,
            // its position moving with it; otherwise one pair would get two keys.
            if (a > b) {
                std::swap(a, b);
                std::swap(p, q);
            }
            entries.push_back({{a, p, b, q}, right});
        });
    }
    // Sorting brings equal keys together, so the loop below finds repeats by looking only at the
    // entry before.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.key < y.key; });
    PairTally out;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (e > 0 && entries[e].key == entries[e - 1].key) continue;
        ++out.pairs;
        out.correct += entries[e].right;
    }
    return out;
}

std::vector<PairTally> column_tallies(const TrueColumns& truth, const Placement& block) {
    // A negative length is raised to 0 first, since the cast to an unsigned size would make it
    // enormous.
    std::vector<PairTally> out(static_cast<std::size_t>(std::max(block.length, 0)));
    each_pair(truth, block, [&](int c, std::size_t, std::size_t, bool right) {
        PairTally& t = out[static_cast<std::size_t>(c)];
        ++t.pairs;
        t.correct += right;
    });
    return out;
}

std::vector<std::vector<int>> agreement(const TrueColumns& truth, const Placement& block) {
    std::vector<std::vector<int>> out(static_cast<std::size_t>(std::max(block.length, 0)),
                                      std::vector<int>(block.members.size(), 0));
    each_pair(truth, block, [&](int c, std::size_t i, std::size_t k, bool right) {
        if (!right) return;
        // A right pair credits both its members, so in a column where 3 residues agree each of
        // them gets 2.
        ++out[static_cast<std::size_t>(c)][i];
        ++out[static_cast<std::size_t>(c)][k];
    });
    return out;
}

bool has_true_core_column(const TrueColumns& truth, const Placement& block) {
    // With 30 members there are 29 others, so a member needs 15 agreements (30 >= 29), while 14
    // fall short (28). Doubling the count avoids rounding the half. A lone member has 0 others and
    // passes with 0.
    const int others = static_cast<int>(block.members.size()) - 1;
    for (const std::vector<int>& column : agreement(truth, block))
        if (std::all_of(column.begin(), column.end(), [&](int n) { return 2 * n >= others; }))
            return true;
    return false;
}

}  // namespace kudra::accuracy
