// The counting of residue pairs in blocks against a true alignment: right and wrong pairs
// of a block that runs across a gap, pairs held by several blocks counted once, residues
// outside their sequence, the column tallies, the true alignment's own columns as blocks,
// a block of the registry read as placed residues; and the other trims: the map of who pairs
// with whom against the pair counts, the members each exclusion leaves out, the run most
// members pass in, and a trim applied to a block.
#include "bench/accuracy.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "bench/family.h"
#include "bench/trim_rules.h"
#include "model/blk.h"
#include "model/blkcore.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

using accuracy::Placement;

// col:  0 1 2 3 4 5
// m0:   A C D E F G
// m1:   A C - E F G
// m2:   - C D E F -
family::Family tiny_family() {
    family::Family f;
    f.sequences = {"ACDEFG", "ACEFG", "CDEF"};
    f.alignment = {{0, 1, 2, 3, 4, 5}, {0, 1, -1, 2, 3, 4}, {-1, 0, 1, 2, 3, -1}};
    return f;
}

TEST(Accuracy, TheTrueColumnsOfEveryResidueAndTheAlignedPairs) {
    const accuracy::TrueColumns truth(tiny_family());
    EXPECT_EQ(truth.column(1, 2), 3);  // E of m1, after its gap
    EXPECT_EQ(truth.column(2, 0), 1);
    EXPECT_EQ(truth.column(2, 4), -1);  // past m2's end
    EXPECT_EQ(truth.column(3, 0), -1);  // no such member
    // Columns of 2, 3, 2, 3, 3, 2 residues: 1 + 3 + 1 + 3 + 3 + 1.
    EXPECT_EQ(truth.aligned_pairs(), 12);
}

TEST(Accuracy, ABlockRunningAcrossAGapIsRightOnlyWhereTheMembersStayInRegister) {
    const accuracy::TrueColumns truth(tiny_family());
    // All three from C on: m1 leaves the register after its gap, m0 and m2 stay in it.
    const Placement across{{0, 1, 2}, {1, 1, 0}, 3};
    const accuracy::PairTally t = accuracy::tally(truth, {across});
    EXPECT_EQ(t.pairs, 9);
    EXPECT_EQ(t.correct, 5);
    EXPECT_DOUBLE_EQ(t.fraction(), 5.0 / 9.0);

    const std::vector<accuracy::PairTally> columns = accuracy::column_tallies(truth, across);
    ASSERT_EQ(columns.size(), 3u);
    const long right[] = {3, 1, 1};
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(columns[c].pairs, 3) << "column " << c;
        EXPECT_EQ(columns[c].correct, right[c]) << "column " << c;
    }
    // Member by member: in register with everyone in the first column, then m1 with no one.
    const std::vector<std::vector<int>> agree = accuracy::agreement(truth, across);
    EXPECT_EQ(agree, (std::vector<std::vector<int>>{{2, 2, 2}, {1, 0, 1}, {1, 0, 1}}));
    EXPECT_TRUE(accuracy::has_true_core_column(truth, across));
    // From D on, m1 is out of register in every column: no column where all agree with half.
    EXPECT_FALSE(accuracy::has_true_core_column(truth, Placement{{0, 1, 2}, {2, 2, 1}, 2}));
}

TEST(Accuracy, PairsHeldBySeveralBlocksAreCountedOnce) {
    const accuracy::TrueColumns truth(tiny_family());
    const Placement across{{0, 1, 2}, {1, 1, 0}, 3};  // 9 pairs, 5 right
    const Placement tail{{0, 1}, {3, 2}, 3};          // E F G of m0 and m1: 3 right
    const Placement again{{1, 0}, {2, 3}, 1};         // the E-E pair of tail, members the other way
    const Placement overlap{{2, 0}, {1, 2}, 2};       // D E of m2 and m0: held by across
    struct Case {
        const char* what;
        std::vector<Placement> blocks;
        long pairs, correct;
    } cases[] = {
        {"none", {}, 0, 0},
        {"disjoint", {across, tail}, 12, 8},
        {"a block twice", {tail, tail}, 3, 3},
        {"members in the other order", {tail, again}, 3, 3},
        {"a block inside another", {across, overlap}, 9, 5},
        {"all", {overlap, tail, across, again}, 12, 8},
    };
    for (const Case& c : cases) {
        const accuracy::PairTally t = accuracy::tally(truth, c.blocks);
        EXPECT_EQ(t.pairs, c.pairs) << c.what;
        EXPECT_EQ(t.correct, c.correct) << c.what;
    }
    EXPECT_DOUBLE_EQ(accuracy::tally(truth, {}).fraction(), 1.0);
}

TEST(Accuracy, AResidueOutsideItsSequenceIsCountedAndNeverRight) {
    const accuracy::TrueColumns truth(tiny_family());
    // F and G of m0 against F and the position past the end of m2.
    const accuracy::PairTally t = accuracy::tally(truth, {Placement{{0, 2}, {4, 3}, 2}});
    EXPECT_EQ(t.pairs, 2);
    EXPECT_EQ(t.correct, 1);
    // A negative start, both members out.
    const accuracy::PairTally before = accuracy::tally(truth, {Placement{{0, 1}, {-1, -1}, 1}});
    EXPECT_EQ(before.pairs, 1);
    EXPECT_EQ(before.correct, 0);
}

class AccuracyFamilyTest : public test::ModelTest {};

// Every column of a generated family as a block of one column is right, and together they
// cover every truly aligned pair; moving one member by one residue makes its pairs wrong.
TEST_F(AccuracyFamilyTest, TheTrueColumnsAsBlocksAreAllRight) {
    family::FamilyOptions options;
    options.members = 6;
    options.length = 80;
    options.indel_rate = 0.3;
    options.seed = 5;
    const family::Family f = family::make_family(family::current_model(), options);
    const accuracy::TrueColumns truth(f);
    std::vector<Placement> blocks, shifted;
    for (int c = 0; c < f.columns(); ++c) {
        Placement p;
        p.length = 1;
        for (int m = 0; m < static_cast<int>(f.alignment.size()); ++m) {
            const int pos = f.alignment[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)];
            if (pos < 0) continue;
            p.members.push_back(m);
            p.starts.push_back(pos);
        }
        blocks.push_back(p);
        if (p.members.size() >= 2) {
            p.starts[0] += 1;  // wrong with every other member of the column
            shifted.push_back(p);
        }
    }
    const accuracy::PairTally t = accuracy::tally(truth, blocks);
    EXPECT_GT(t.pairs, 0);
    EXPECT_EQ(t.pairs, truth.aligned_pairs());
    EXPECT_EQ(t.correct, t.pairs);

    long moved_pairs = 0;  // the pairs of the first member of each column
    for (const Placement& p : shifted) moved_pairs += static_cast<long>(p.members.size()) - 1;
    const accuracy::PairTally s = accuracy::tally(truth, shifted);
    EXPECT_EQ(s.pairs, truth.aligned_pairs());
    EXPECT_EQ(s.correct, truth.aligned_pairs() - moved_pairs);
}

// A block of the registry: its included members over its current bounds, each member's
// position from its offset.
TEST_F(AccuracyFamilyTest, ABlockIsReadAsItsIncludedMembersOverItsCurrentBounds) {
    std::vector<ObjId> ids;
    for (const char* text : {"ACDEFGHIKLMNPQRSTVWY", "ACDEFGHIKLMNPQRS", "CDEFGHIKLMNPQRSTVW"})
        ids.push_back(new_sequence(text));
    ASSERT_NE(ids[2], 0);
    const ObjId other = new_sequence("ACDEFGHIKL");
    // Starts 10, 4 and 7: block start 10, offsets 0, 6 and 3.
    const int starts[] = {10, 4, 7};
    const ObjId block = BLK_NEW(3, ids.data(), starts, 5, 0.0, 25);
    ASSERT_NE(block, 0);
    ASSERT_TRUE(BLK_SETBOUNDS(block, 11, 14));
    std::uint32_t mask = 0;
    BLK_TOGGLEMEMBER(block, 1, &mask);

    const std::vector<ObjId> order = {ids[2], other, ids[0], ids[1]};
    const auto p = accuracy::placement_of(block, order);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->members, (std::vector<int>{2, 0}));
    EXPECT_EQ(p->starts, (std::vector<int>{11, 8}));
    EXPECT_EQ(p->length, 3);

    // A sequence that is not among the ids, and an id that is not a block.
    EXPECT_FALSE(accuracy::placement_of(block, {ids[0], ids[1]}).has_value());
    EXPECT_FALSE(accuracy::placement_of(ids[0], ids).has_value());
}

// ---- the other trims --------------------------------------------------------------------------

using accuracy::Exclusion;
using accuracy::PairMap;

std::vector<std::uint8_t> codes_of(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (char ch : text)
        out.push_back(static_cast<std::uint8_t>(std::string(test::kTestAlphabet).find(ch) + 1));
    return out;
}

// A map of m members over columns [0, columns) in which every member pairs with the members
// of its group (groups[i], the same number for one group) in every column; then pairs(c, i, j)
// may take pairs away.
template <class Drop>
PairMap grouped_map(const std::vector<int>& groups, int columns, const Drop& drop) {
    PairMap map;
    map.m = static_cast<int>(groups.size());
    map.end = columns;
    map.present = (std::uint32_t{1} << map.m) - 1;
    map.partners.assign(static_cast<std::size_t>(columns * map.m), 0);
    for (int c = 0; c < columns; ++c)
        for (int i = 0; i < map.m; ++i)
            for (int j = 0; j < map.m; ++j)
                if (i != j &&
                    groups[static_cast<std::size_t>(i)] == groups[static_cast<std::size_t>(j)] &&
                    !drop(c, i) && !drop(c, j))
                    map.partners[static_cast<std::size_t>(c * map.m + i)] |= std::uint32_t{1} << j;
    return map;
}
PairMap grouped_map(const std::vector<int>& groups, int columns) {
    return grouped_map(groups, columns, [](int, int) { return false; });
}

// The map read pair by pair gives, for every set of members, the counts blk_pair_counts gives
// with only that set's members given residues: members in and out of register, of different
// lengths and offsets, columns past some members' ends.
TEST_F(AccuracyFamilyTest, ThePairMapAgreesWithThePairCountsOfEverySetOfMembers) {
    const std::vector<std::uint8_t> texts[] = {
        codes_of("ACDEFGHIKLMN"), codes_of("ACDEFGHIKLMN"), codes_of("CDEFGHIKLMNP"),
        codes_of("ACDEFQPSRQPS"), codes_of("ACDEFGHIKLMN"),
    };
    // Member 2 in register one column on; member 4 two columns out of register.
    const int offsets[] = {0, 0, 1, 0, 2};
    constexpr int m = 5;
    PairCountMember members[m];
    for (int i = 0; i < m; ++i)
        members[i] = {texts[i].data(), static_cast<int>(texts[i].size()), offsets[i]};
    const int threshold = 12, start = 0, end = 15;
    const PairMap map = accuracy::pair_map(members, m, threshold, start, end);
    EXPECT_EQ(map.present, 0b11111u);
    long paired = 0;
    for (std::uint32_t mask = 0; mask < (1u << m); ++mask) {
        PairCountMember only[m];
        for (int i = 0; i < m; ++i) {
            only[i] = members[i];
            if (!(mask & (1u << i))) only[i].residues = nullptr;
        }
        const PairCounts counts = blk_pair_counts(only, m, threshold);
        for (int i = 0; i < m; ++i) {
            if (!(mask & (1u << i))) continue;
            for (int c = start; c < end; ++c) {
                const int p = c - offsets[i];
                const int expected =
                    p >= 0 && p < members[i].length ? counts[i][static_cast<std::size_t>(p)] : 0;
                const int got = std::popcount(map.at(c, i) & mask);
                EXPECT_EQ(got, expected) << "mask " << mask << ", member " << i << ", column " << c;
                paired += got;
            }
        }
    }
    EXPECT_GT(paired, 0);
    // Members 0, 1 and 2 pair over the whole of their shared stretch; member 3 only with them
    // before its mismatches.
    EXPECT_EQ(map.at(6, 0) & 0b00110u, 0b00110u);
    EXPECT_EQ(map.at(9, 3) & 0b00111u, 0u);
}

// The cases: the members' groups, the columns, the members that lose their pairs in some
// columns, and the mask each exclusion leaves.
TEST(AccuracyTrimRules, EachExclusionLeavesOutTheMembersThatPairWithTooFew) {
    const auto none = [](int, int) { return false; };
    struct Case {
        const char* what;
        PairMap map;
        std::uint32_t all_at_once, worst_first, unpaired_only;
    } cases[] = {
        {"one member pairing with no one", grouped_map({0, 0, 0, 0, 1}, 6), 0b01111, 0b01111,
         0b01111},
        // Three others pair with each of the big group, one with each of the small one.
        {"a group of three and one of two", grouped_map({0, 0, 0, 1, 1}, 6), 0b00111, 0b00111,
         0b00111},
        // Everyone fails: all at once would leave no one, so it leaves no one out; one at a
        // time takes member 0, then member 1 pairs with no one.
        {"two pairs", grouped_map({0, 0, 1, 1}, 6), 0b1111, 0b1100, 0b1100},
        {"never below two members", grouped_map({0, 1, 2}, 6), 0b111, 0b110, 0b110},
        {"paired in six columns of ten stays",
         grouped_map({0, 0, 0, 0}, 10, [](int c, int i) { return i == 3 && c >= 6; }), 0b1111,
         0b1111, 0b1111},
        {"paired in five columns of ten is out",
         grouped_map({0, 0, 0, 0}, 10, [](int c, int i) { return i == 3 && c >= 5; }), 0b0111,
         0b0111, 0b1111},
        {"no columns", grouped_map({0, 1, 2}, 0, none), 0b111, 0b111, 0b111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t all = c.map.present;
        EXPECT_EQ(accuracy::exclude_members(c.map, all, Exclusion::all_at_once), c.all_at_once);
        EXPECT_EQ(accuracy::exclude_members(c.map, all, Exclusion::worst_first), c.worst_first);
        EXPECT_EQ(accuracy::exclude_members(c.map, all, Exclusion::unpaired_only), c.unpaired_only);
    }
    // Members outside the mask count for no one: without member 4 its group is a pair.
    const PairMap pairs = grouped_map({0, 0, 1, 1, 0}, 4);
    EXPECT_EQ(accuracy::exclude_members(pairs, 0b01111, Exclusion::worst_first), 0b01100u);
    EXPECT_EQ(accuracy::exclude_members(pairs, 0b11111, Exclusion::worst_first), 0b10011u);
}

// Member 4 pairs with no one over columns 0..2, member 3 over columns 6..7.
TEST(AccuracyTrimRules, TheMajorityRunKeepsTheMembersThatPassThroughout) {
    const PairMap map = grouped_map(
        {0, 0, 0, 0, 0}, 8, [](int c, int i) { return (i == 4 && c < 3) || (i == 3 && c >= 6); });
    struct Case {
        double fraction;
        bool found;
        int start, end;
        std::uint32_t kept;
    } cases[] = {
        {1.0, true, 3, 6, 0b11111},  // every member: the run blk_trim takes
        {0.9, true, 3, 6, 0b11111},  // 4.5 members round up to 5
        {0.8, true, 0, 8, 0b00111},  // four of five everywhere; 3 and 4 fail somewhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        int start = -1, end = -1;
        std::uint32_t kept = 0;
        ASSERT_EQ(accuracy::majority_run(map, 0b11111, c.fraction, &start, &end, &kept), c.found);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(c.start, c.end));
        EXPECT_EQ(kept, c.kept);
    }
    // Runs of one column are no core; so is a run only one member passes throughout (member 2
    // out over columns 0..1, member 1 over 2..3: two of three pass everywhere).
    const PairMap lone = grouped_map({0, 0, 0}, 5, [](int c, int i) { return c % 2 == 1 && i; });
    const PairMap relay = grouped_map(
        {0, 0, 0}, 4, [](int c, int i) { return (c < 2 && i == 2) || (c >= 2 && i == 1); });
    int start = -1, end = -1;
    std::uint32_t kept = 0;
    EXPECT_FALSE(accuracy::majority_run(lone, 0b111, 1.0, &start, &end, &kept));
    EXPECT_FALSE(accuracy::majority_run(lone, 0b111, 0.3, &start, &end, &kept));
    EXPECT_FALSE(accuracy::majority_run(relay, 0b111, 0.6, &start, &end, &kept));
    EXPECT_TRUE(accuracy::majority_run(relay, 0b011, 1.0, &start, &end, &kept));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 2));
}

// Member 4 pairs with no one over columns 0..3, member 3 over 6..9: every member passes in
// columns 4..5 only; either side, one member left out gives a core of its own.
TEST(AccuracyTrimRules, ABlockIsCutIntoPiecesEachWithTheMembersThatPairThere) {
    const PairMap map = grouped_map(
        {0, 0, 0, 0, 0}, 10, [](int c, int i) { return (i == 4 && c < 4) || (i == 3 && c >= 6); });
    using Pieces = std::vector<std::array<int, 3>>;  // mask, start, end
    struct Case {
        const char* what;
        std::optional<Exclusion> exclude;
        int min_length;
        Pieces pieces;
    } cases[] = {
        {"worst first",
         Exclusion::worst_first,
         2,
         {{0b01111, 0, 4}, {0b11111, 4, 6}, {0b10111, 6, 10}}},
        // The middle run is too short to be a piece, but the sides are still cut.
        {"pieces of three columns", Exclusion::worst_first, 3, {{0b01111, 0, 4}, {0b10111, 6, 10}}},
        // Without leaving members out, the sides have no core.
        {"no one left out", std::nullopt, 2, {{0b11111, 4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces got;
        for (const accuracy::Piece& p :
             accuracy::split_pieces(map, 0b11111, c.exclude, c.min_length))
            got.push_back({static_cast<int>(p.mask), p.start, p.end});
        EXPECT_EQ(got, c.pieces);
    }
    // A slice is the map over its own columns.
    const PairMap part = accuracy::slice(map, 6, 10);
    EXPECT_EQ(std::make_pair(part.start, part.end), std::make_pair(6, 10));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(part.at(7, i), map.at(7, i)) << i;
}

// At a share of two thirds, a residue pairing with two of four others no longer passes.
TEST(AccuracyTrimRules, TheShareOfTheOthersAResidueMustPairWith) {
    PairMap map = grouped_map({0, 0, 0, 1, 1}, 4);
    EXPECT_TRUE(map.passes(0, 0, 0b11111));   // two of four: half
    EXPECT_FALSE(map.passes(0, 3, 0b11111));  // one of four
    map.share_num = 2;
    map.share_den = 3;
    EXPECT_FALSE(map.passes(0, 0, 0b11111));
    EXPECT_TRUE(map.passes(0, 0, 0b00111));  // two of two
    // No one passes anywhere: worst first takes the members with the fewest partners, the
    // pair, and the group of three is left.
    EXPECT_EQ(accuracy::exclude_members(map, 0b11111, Exclusion::worst_first), 0b00111u);
}

// The true alignment's pairs as a map of a registry block: the tiny family's three members
// from C on (starts 1, 1, 0: offsets 0, 0, 1), the block's columns 1..3.  m1 is in register
// with both in the first column only; leaving it out leaves m0 and m2, which the segment
// pairs' rule then reads the same way.
TEST_F(AccuracyFamilyTest, TheTruePairsOfABlockAreTheResiduesTheTrueAlignmentPutsInOneColumn) {
    const family::Family f = tiny_family();
    const accuracy::TrueColumns truth(f);
    std::vector<ObjId> ids;
    for (const std::string& text : f.sequences) ids.push_back(new_sequence(text));
    const int starts[] = {1, 1, 0};
    const ObjId block = BLK_NEW(3, ids.data(), starts, 3, 1e6, 15);
    ASSERT_NE(block, 0);
    const auto map = accuracy::true_pair_map(truth, block, ids);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(std::make_pair(map->start, map->end), std::make_pair(1, 4));
    EXPECT_EQ(map->present, 0b111u);
    const std::uint32_t expected[3][3] = {
        {0b110, 0b101, 0b011}, {0b100, 0, 0b001}, {0b100, 0, 0b001}};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(map->at(c + 1, i), expected[c][i]) << c << ", " << i;
    EXPECT_EQ(accuracy::exclude_members(*map, 0b111, Exclusion::worst_first), 0b101u);
    // A member's sequence that is not among the ids, and an id that is not a block.
    EXPECT_FALSE(accuracy::true_pair_map(truth, ids[0], ids).has_value());
    EXPECT_FALSE(accuracy::true_pair_map(truth, block, {ids[0], ids[1]}).has_value());
    BLK_DISPOSE(block);
}

// Read from a block, the map's run at fraction 1 is the core blk_trim narrows to, in the
// cases where it has one and where it has none.
TEST_F(AccuracyFamilyTest, TheRunEveryMemberPassesInIsTheTrimsCore) {
    const std::string core = "ACDEFGHIKLMN", mismatch = "QPSRQPSRQPSR";
    const auto with_mismatch = [&](int from, int to) {
        std::string t = core;
        for (int p = from; p < to; ++p) t[static_cast<std::size_t>(p)] = mismatch[p];
        return t;
    };
    struct Case {
        std::vector<std::string> texts;
        int cutoff;
    } cases[] = {
        {{core, core, core, with_mismatch(0, 3)}, 15},
        {{with_mismatch(10, 12), core, core, with_mismatch(0, 2)}, 15},
        {{core, core, with_mismatch(2, 6)}, 10},
        {{core, core, with_mismatch(0, 4), with_mismatch(0, 4)}, 15},
        {{core, core, core}, 15},
        {{core, core, core}, 1000},
        {{core, core, mismatch}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.back() + ", cutoff " + std::to_string(c.cutoff));
        std::vector<ObjId> ids;
        for (const std::string& t : c.texts) ids.push_back(new_sequence(t));
        const std::vector<int> starts(c.texts.size(), 0);
        const ObjId block =
            BLK_NEW(static_cast<int>(ids.size()), ids.data(), starts.data(), 12, 1e6, c.cutoff);
        ASSERT_NE(block, 0);
        const auto map = accuracy::pair_map_of(block);
        ASSERT_TRUE(map.has_value());
        int start = -1, end = -1, core_start = -1, core_end = -1;
        std::uint32_t kept = 0;
        const bool found =
            accuracy::majority_run(*map, BLK_GETMASK(block), 1.0, &start, &end, &kept);
        const TrimResult r = blk_core_bounds(block, &core_start, &core_end);
        EXPECT_EQ(found, r != TrimResult::no_core);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(core_start, core_end));
        if (found) {
            EXPECT_EQ(kept, BLK_GETMASK(block));
        }
        BLK_DISPOSE(block);
    }
}

// A block of four members, the last of which pairs with no one: blk_trim finds no core; the
// member left out first, or the majority run, keep the other three over the whole bounds and
// the scores follow.
TEST_F(AccuracyFamilyTest, ATrimAppliedToABlockSetsItsMembersAndBounds) {
    const std::string core = "ACDEFGHIKLMN";
    std::vector<ObjId> ids;
    for (const std::string& t : {core, core, core, std::string("QPSRQPSRQPSR")})
        ids.push_back(new_sequence(t));
    const int starts[] = {0, 0, 0, 0};
    struct Case {
        const char* what;
        accuracy::TrimRule rule;
        bool core;
        int left_out;
        std::uint32_t mask;
        int included;
    } cases[] = {
        {"as defined", {}, false, 0, 0b1111, 4},
        {"worst first", {Exclusion::worst_first, 1.0}, true, 1, 0b0111, 3},
        {"majority run", {std::nullopt, 0.7}, true, 1, 0b0111, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjId block = BLK_NEW(4, ids.data(), starts, 12, 1e6, 15);
        ASSERT_NE(block, 0);
        ASSERT_TRUE(BLK_SETBOUNDS(block, 1, 11));
        const accuracy::TrimOutcome t = accuracy::apply_trim(block, c.rule);
        EXPECT_TRUE(t.ok);
        EXPECT_EQ(t.core, c.core);
        EXPECT_EQ(t.left_out, c.left_out);
        EXPECT_EQ(BLK_GETMASK(block), c.mask);
        int s = 0, e = 0;
        BLK_GETBOUNDS(block, &s, &e, nullptr, nullptr);
        EXPECT_EQ(std::make_pair(s, e), std::make_pair(1, 11));
        int m = 0, included = 0;
        std::int32_t orig = 0, curr = 0;
        ASSERT_EQ(BLK_GETSCORES(block, &m, &included, &orig, &curr), 1);
        EXPECT_EQ(included, c.included);
        // Three identical members over ten columns: three pairs of 5 a column.
        if (c.core) {
            EXPECT_EQ(curr, 3 * 10 * test::kTestMatchScore);
        }
        BLK_DISPOSE(block);
    }
    EXPECT_FALSE(accuracy::apply_trim(ids[0], {}).ok);
}

// Member 3 pairs with no one over columns 0..4, member 4 over 7..11 (and the two never with
// each other): the block becomes the left piece without member 3, a copy the middle with
// everyone and another the right piece without member 4.
TEST_F(AccuracyFamilyTest, ASplitMakesACopyOfTheBlockForEachFurtherPiece) {
    const std::string core = "ACDEFGHIKLMN", mismatch = "QPSRQPSRQPSR";
    std::string left = core, right = core;
    for (int p = 0; p < 5; ++p) left[static_cast<std::size_t>(p)] = mismatch[p];
    for (int p = 7; p < 12; ++p) right[static_cast<std::size_t>(p)] = mismatch[p];
    std::vector<ObjId> ids;
    for (const std::string& t : {core, core, core, left, right}) ids.push_back(new_sequence(t));
    const int starts[] = {0, 0, 0, 0, 0};
    const ObjId block = BLK_NEW(5, ids.data(), starts, 12, 1e6, 15);
    ASSERT_NE(block, 0);
    std::vector<ObjId> pieces;
    const accuracy::TrimOutcome t =
        accuracy::split_trim(block, Exclusion::worst_first, 2, nullptr, &pieces);
    EXPECT_TRUE(t.ok);
    EXPECT_TRUE(t.core);
    EXPECT_EQ(t.left_out, 1);
    ASSERT_EQ(pieces.size(), 2u);
    struct Expected {
        ObjId id;
        std::uint32_t mask;
        int start, end;
    } expected[] = {
        {block, 0b10111, 0, 5}, {pieces[0], 0b11111, 5, 7}, {pieces[1], 0b01111, 7, 12}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.start);
        EXPECT_EQ(BLK_GETMASK(e.id), e.mask);
        int s = 0, en = 0, orig_start = 0, orig_end = 0;
        BLK_GETBOUNDS(e.id, &s, &en, &orig_start, &orig_end);
        EXPECT_EQ(std::make_pair(s, en), std::make_pair(e.start, e.end));
        EXPECT_EQ(std::make_pair(orig_start, orig_end), std::make_pair(0, 12));
        BLK_DISPOSE(e.id);
    }
    // No core anywhere: the block stays as it was and no copy is made.
    const ObjId lone = BLK_NEW(3, ids.data(), starts, 12, 1e6, 1000);
    ASSERT_NE(lone, 0);
    pieces.clear();
    const accuracy::TrimOutcome none =
        accuracy::split_trim(lone, Exclusion::worst_first, 2, nullptr, &pieces);
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.core);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(BLK_GETMASK(lone), 0b111u);
    BLK_DISPOSE(lone);
}

}  // namespace
}  // namespace kudra
