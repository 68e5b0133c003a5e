// The core of a block: the trim of its current bounds on small hand-made blocks (an edge
// member that pairs with no one, a block that is all core, one without a core, the half
// rule, excluded members, the longest run), what follows a trim (scores, p-values, the
// original bounds) and the failures.
#include "model/blkcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "model/blk.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

// The test matrix scores a letter 5 with itself; each letter of kMismatch scores -3 with
// the letter of the same place in kCoreText, so a stretch of them ends any segment.
constexpr const char* kCoreText = "ACDEFGHIKLMN";
constexpr const char* kMismatch = "QPSRQPSRQPSR";

class BlkCoreTest : public test::ModelTest {
  protected:
    void SetUp() override {
        test::ModelTest::SetUp();
        for (std::size_t i = 0; i < 12; ++i) {
            const auto code = [](char ch) {
                return static_cast<int>(std::string(test::kTestAlphabet).find(ch)) + 1;
            };
            ASSERT_EQ(test::test_score(code(kCoreText[i]), code(kMismatch[i])), -3) << i;
        }
    }
    // A block of the texts, each from position 0, over the length of the first, with the
    // cutoff.
    static ObjId block_of(const std::vector<std::string>& texts, int cutoff) {
        std::vector<ObjId> ids;
        std::vector<int> starts;
        for (const std::string& t : texts) {
            ids.push_back(new_sequence(t));
            starts.push_back(0);
        }
        return BLK_NEW(static_cast<int>(texts.size()), ids.data(), starts.data(),
                       static_cast<int>(texts[0].size()), 1e6, cutoff);
    }
    // kCoreText with the mismatching letters at the positions [from, to).
    static std::string with_mismatch(int from, int to) {
        std::string t = kCoreText;
        for (int p = from; p < to; ++p) t[static_cast<std::size_t>(p)] = kMismatch[p];
        return t;
    }
    static std::pair<int, int> bounds(ObjId b) {
        int s = -1, e = -1;
        BLK_GETBOUNDS(b, &s, &e, nullptr, nullptr);
        return {s, e};
    }
};

// The cases: the members' texts, the cutoff, an include mask (0: all), and the bounds the
// trim leaves.
TEST_F(BlkCoreTest, TrimsToTheLongestRunEveryIncludedMemberPairsIn) {
    const std::string core = kCoreText;
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        int cutoff;
        std::uint32_t mask;
        TrimResult result;
        int start, end;
    };
    const std::vector<Case> cases = {
        {"an edge member pairing with no one is cut off",
         {core, core, core, with_mismatch(0, 3)},
         15,
         0,
         TrimResult::trimmed,
         3,
         12},
        {"edges at both ends",
         {with_mismatch(10, 12), core, core, with_mismatch(0, 2)},
         15,
         0,
         TrimResult::trimmed,
         2,
         10},
        {"all core is unchanged", {core, core, core, core}, 15, 0, TrimResult::unchanged, 0, 12},
        {"no segment pair reaches the cutoff: the bounds stay",
         {core, core, core},
         1000,
         0,
         TrimResult::no_core,
         0,
         12},
        {"the excluded edge member does not count",
         {core, core, core, with_mismatch(0, 3)},
         15,
         0b0111,
         TrimResult::unchanged,
         0,
         12},
        // Three others: a residue must pair with two.  Members 0 and 1, and members 2
        // and 3, pair with each other only over the first four columns.
        {"two pairs of two are no core",
         {core, core, with_mismatch(0, 4), with_mismatch(0, 4)},
         15,
         0,
         TrimResult::trimmed,
         4,
         12},
        // Member 2 pairs over columns 0..1 and 6..11 (four mismatches bring the sum below
        // 0 between them); the longer run is kept.
        {"the longest run is kept",
         {core, core, with_mismatch(2, 6)},
         10,
         0,
         TrimResult::trimmed,
         6,
         12},
        {"one included member has no core",
         {core, core, core},
         15,
         0b001,
         TrimResult::no_core,
         0,
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjId b = block_of(c.texts, c.cutoff);
        ASSERT_NE(b, 0);
        if (c.mask) BLK_SETMASK(b, c.mask);
        EXPECT_EQ(blk_trim(b), c.result);
        EXPECT_EQ(bounds(b), std::make_pair(c.start, c.end));
        BLK_DISPOSE(b);
    }
}

// The half rule on counts given by hand: a residue must pair with at least half of the
// other members (with three others, two).
TEST_F(BlkCoreTest, AResiduePairsWithAtLeastHalfOfTheOthers) {
    const std::uint8_t residues[4] = {1, 1, 1, 1};
    struct Case {
        int m;
        std::uint8_t low;  // the count of member 0's residues 1 and 2; the others pair with all
        bool core_in_middle;
    };
    for (Case c : {Case{2, 1, true}, Case{2, 0, false}, Case{3, 1, true}, Case{4, 2, true},
                   Case{4, 1, false}, Case{5, 2, true}, Case{5, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << ", count " << int(c.low));
        PairCountMember members[5];
        PairCounts counts(static_cast<std::size_t>(c.m));
        for (int i = 0; i < c.m; ++i) {
            members[i] = {residues, 4, 0};
            counts[i].assign(5, static_cast<std::uint8_t>(c.m - 1));
        }
        counts[0][1] = counts[0][2] = c.low;
        // Failing the rule at columns 1 and 2 leaves runs of one column: no core.
        int start = -1, end = -1;
        const bool found = blk_core_run(members, counts, c.m, 0xFFFFFFFFu, 0, 4, &start, &end);
        EXPECT_EQ(found, c.core_in_middle);
        if (found) {
            EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 4));
        }
    }
}

// A single residue between two mismatches is a run of one column: no core.  And of two
// equally long runs the leftmost is taken.
TEST_F(BlkCoreTest, RunsShorterThanTwoColumnsAreNoCoreAndTiesGoLeft) {
    // Sequences of the same letter, so that every pair of them scores 5 a column; the
    // mismatching member breaks the others' run where it differs.
    std::string base = "AAAAAAAAAAAA", broken = base;
    for (int p : {0, 2, 3, 4, 5, 6, 8, 9, 10, 11}) broken[static_cast<std::size_t>(p)] = 'C';
    // 'A' against 'C' scores -3: member 2 pairs only at columns 1 and 7, each alone.
    const ObjId lone = block_of({base, base, broken}, 5);
    ASSERT_NE(lone, 0);
    EXPECT_EQ(blk_trim(lone), TrimResult::no_core);
    EXPECT_EQ(bounds(lone), std::make_pair(0, 12));

    // Member 2 pairs over columns 1..2 and 7..8: two runs of two.
    std::string two_runs = base;
    for (int p : {0, 3, 4, 5, 6, 9, 10, 11}) two_runs[static_cast<std::size_t>(p)] = 'C';
    const ObjId tie = block_of({base, base, two_runs}, 10);
    ASSERT_NE(tie, 0);
    EXPECT_EQ(blk_trim(tie), TrimResult::trimmed);
    EXPECT_EQ(bounds(tie), std::make_pair(1, 3));
}

// The trim works inside the current bounds, keeps the original ones, and the current
// score follows the new bounds (the p-values follow the score and the length; kudra-cli's
// tests see them on the shipped matrix).
TEST_F(BlkCoreTest, ScoresFollowTheTrimAndTheOriginalStays) {
    const std::string core = kCoreText;
    const ObjId b = block_of({core, core, core, with_mismatch(0, 3)}, 15);
    ASSERT_NE(b, 0);
    int m = 0, included = 0;
    std::int32_t orig = 0, curr = 0;
    ASSERT_EQ(BLK_GETSCORES(b, &m, &included, &orig, &curr), 1);

    ASSERT_EQ(blk_trim(b), TrimResult::trimmed);
    int cs = 0, ce = 0, os = 0, oe = 0;
    BLK_GETBOUNDS(b, &cs, &ce, &os, &oe);
    EXPECT_EQ(cs, 3);
    EXPECT_EQ(ce, 12);
    EXPECT_EQ(os, 0);
    EXPECT_EQ(oe, 12);
    std::int32_t orig_after = 0, curr_after = 0;
    BLK_GETSCORES(b, &m, &included, &orig_after, &curr_after);
    EXPECT_EQ(orig_after, orig);
    // Nine identical columns of four members: six pairs, each 9 * 5.
    EXPECT_EQ(curr_after, 6 * 9 * 5);

    // A second trim finds the core already in place; the trim never widens.
    EXPECT_EQ(blk_trim(b), TrimResult::unchanged);
    ASSERT_EQ(BLK_SETBOUNDS(b, 5, 9), 1);
    EXPECT_EQ(blk_trim(b), TrimResult::unchanged);
    EXPECT_EQ(bounds(b), std::make_pair(5, 9));
}

// Members standing at different offsets: the columns are block columns, and a member's
// residues before the block count as they lie.
TEST_F(BlkCoreTest, OffsetsPlaceTheMembersInBlockColumns) {
    // Member 1 has two extra residues in front; the block starts at its position 2.
    const std::string core = kCoreText;
    const ObjId ids[3] = {new_sequence(core), new_sequence("WW" + core),
                          new_sequence(with_mismatch(9, 12))};
    const int starts[3] = {0, 2, 0};
    const ObjId b = BLK_NEW(3, ids, starts, 12, 1e6, 15);
    ASSERT_NE(b, 0);
    int start = -1, end = -1;
    EXPECT_EQ(blk_core_bounds(b, &start, &end), TrimResult::trimmed);
    EXPECT_EQ(start, 2);  // block columns: the block starts at column 2
    EXPECT_EQ(end, 11);
    EXPECT_EQ(bounds(b), std::make_pair(2, 14));  // blk_core_bounds changes nothing
}

TEST_F(BlkCoreTest, FailuresChangeNothing) {
    int start = -7, end = -7;
    EXPECT_EQ(blk_core_bounds(0, &start, &end), TrimResult::failed);
    EXPECT_EQ(blk_trim(12345), TrimResult::failed);
    EXPECT_EQ(start, -7);
    PairCounts counts(3);
    EXPECT_FALSE(blk_member_pair_counts(0, false, &counts));
    EXPECT_TRUE(counts.empty());

    // A deleted member takes no part: the others' core is what counts.
    const std::string core = kCoreText;
    const ObjId b = block_of({core, core, with_mismatch(0, 3)}, 15);
    ASSERT_NE(b, 0);
    ObjId ids[limits::kMaxMembers] = {};
    BLK_MEMBERLIST(b, ids, nullptr);
    SEQ_DISPOSE(ids[2]);
    EXPECT_EQ(blk_trim(b), TrimResult::unchanged);
    EXPECT_EQ(bounds(b), std::make_pair(0, 12));
}

}  // namespace
}  // namespace kudra
