// The counting of residue pairs in blocks against a true alignment: right and wrong pairs
// of a block that runs across a gap, pairs held by several blocks counted once, residues
// outside their sequence, the column tallies, the true alignment's own columns as blocks,
// and a block of the registry read as placed residues.
#include "bench/accuracy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/family.h"
#include "model/blk.h"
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

}  // namespace
}  // namespace kudra
