// The search results list (order, release, insertion, bounds, keep flags), the choice of
// search rows, the settings' clamps and what a search's result does to the list.
#include "search/results.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/list.h"
#include "core/mem.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

// The kept-block procedure is a plain function with no context argument, so the ids it receives go
// into a global. SetUp empties it, otherwise one test would see the blocks of another.
std::vector<ObjId> g_kept;
void record_kept(ObjId block) {
    g_kept.push_back(block);
}

class ResultsTest : public test::ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_kept.clear();
        seq_ = new_sequence(std::string(40, 'W'));
        ASSERT_NE(seq_, 0);
    }
    void TearDown() override {
        // Puts back the state that lives outside the fixture: a capacity of 0 restores the default
        // limit, then the list and the kept-block procedure go. This happens before the base class
        // tears down, because the list's entries name blocks of its workspace.
        results_set_capacity(0);
        results_shutdown();
        results_set_kept_proc(nullptr);
        ModelTest::TearDown();
    }
    // A block of m members of the all-W sequence over length columns: SP-score
    // 5 * length * m (m - 1) / 2.
    ObjId block(int m, int length) {
        // The same sequence from the same start fills every member, so each column holds m W's and
        // every pair scores 5. With m = 3 and length = 4 that is 3 pairs * 4 columns * 5 = 60.
        std::vector<ObjId> ids(m, seq_);
        std::vector<int> starts(m, 0);
        ObjId b = BLK_NEW(m, ids.data(), starts.data(), length, 1.0, 20);
        // ASSERT_NE can only be used in functions returning void. A failed creation is therefore
        // recorded here and the caller still receives 0.
        EXPECT_NE(b, 0);
        return b;
    }
    // Positions in a list start at 1. The keep flag is stripped from each entry, so two orders
    // compare by block id alone.
    static std::vector<ObjId> order(ListHandle list) {
        std::vector<ObjId> out;
        for (int i = 1; i <= LIST_SIZE(list); ++i)
            out.push_back(result_block(LIST_ELEMENT(list, i)));
        return out;
    }
    ObjId seq_ = 0;
};

// An entry is one number with the block id below bit 16 and the keep flag in bit 16: a kept 7 is
// 0x10000 + 7. A negative id must come back with its sign.
TEST_F(ResultsTest, EntriesHoldTheBlockAndTheKeepFlag) {
    EXPECT_EQ(result_entry(7), 7u);
    EXPECT_EQ(result_entry(7, true), 0x10007u);
    EXPECT_EQ(result_block(0x10007u), 7);
    EXPECT_TRUE(result_kept(0x10007u));
    EXPECT_FALSE(result_kept(7u));
    EXPECT_EQ(result_block(result_entry(-3)), -3);
}

TEST_F(ResultsTest, MoreMembersComeFirstThenTheHigherScore) {
    const ObjId three_40 = block(3, 3);  // SP-score 45
    const ObjId three_55 = block(3, 4);  // 60
    const ObjId four_low = block(4, 1);  // 30
    int m = 0, mi = 0;
    std::int32_t s40 = 0, s55 = 0, s4 = 0;
    BLK_GETSCORES(three_40, &m, &mi, nullptr, &s40);
    BLK_GETSCORES(three_55, &m, &mi, nullptr, &s55);
    BLK_GETSCORES(four_low, &m, &mi, nullptr, &s4);
    // These two premises give the comparisons their meaning. four_low has the lowest score of the
    // three, so only its fourth member can put it first.
    ASSERT_LT(s40, s55);
    ASSERT_LT(s4, s40);
    EXPECT_EQ(RESULT_COMPARE(result_entry(three_55), result_entry(three_40)), -1);
    EXPECT_EQ(RESULT_COMPARE(result_entry(three_40), result_entry(three_55)), 1);
    EXPECT_EQ(RESULT_COMPARE(result_entry(four_low), result_entry(three_55)), -1);
    // The flag takes no part in the ranking. If it did, marking an entry in place would leave the
    // list out of order.
    EXPECT_EQ(RESULT_COMPARE(result_entry(three_40), result_entry(three_40, true)), 0);

    ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    // The blocks go in from worst to best, the reverse of the expected order, so a list that
    // merely appended them would fail.
    for (ObjId b : {three_40, three_55, four_low}) EXPECT_GT(result_insert(list, b), 0);
    EXPECT_EQ(order(list), (std::vector<ObjId>{four_low, three_55, three_40}));
    LIST_DISPOSE(list);
}

TEST_F(ResultsTest, IncludedMembersCountNotAllMembers) {
    const ObjId four = block(4, 2);
    const ObjId three = block(3, 1);
    std::uint32_t mask = 0;
    // Each toggle takes one member out, leaving 2 of 4. Counting all members would rank this block
    // ahead of the one with three; counting the included ones ranks it behind.
    BLK_TOGGLEMEMBER(four, 0, &mask);
    BLK_TOGGLEMEMBER(four, 1, &mask);  // two included members now
    EXPECT_EQ(RESULT_COMPARE(result_entry(three), result_entry(four)), -1);
}

// Both blocks have two members and score 5 * 4 = 20, so only the order of insertion tells them
// apart. The rules for full lists and for trimming below depend on this tie rule.
TEST_F(ResultsTest, AmongEqualBlocksTheLaterOneComesFirst) {
    const ObjId first = block(2, 4), second = block(2, 4);
    ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    result_insert(list, first);
    result_insert(list, second);
    EXPECT_EQ(order(list), (std::vector<ObjId>{second, first}));
    LIST_DISPOSE(list);
}

// The trim of a list re-ranks the trimmed blocks, keeps the order of equal ones and the
// keep flags, and refuses what is not a list or is frozen.
TEST_F(ResultsTest, TrimmingAListReordersItByTheTrimmedBlocks) {
    // Ten C's score -1 against W each, so that the third member pairs with the others only
    // over the W's after them; those ten columns still score 5 - 1 - 1 each.
    const ObjId edged = new_sequence(std::string(10, 'C') + std::string(30, 'W'));
    ASSERT_NE(edged, 0);
    const ObjId ids[3] = {seq_, seq_, edged};
    const int starts[3] = {0, 0, 0};
    // The pair of all-W members gives 40 * 5 = 200 and each pair with the edged one 30 * 5 - 10 =
    // 140, together 480. Without the first ten columns 3 * 30 * 5 = 450 remain. The other blocks'
    // 465 lies between the two, so the trim must move x from first to last.
    const ObjId x = BLK_NEW(3, ids, starts, 40, 1.0, 20);  // 480, 450 after the trim
    ASSERT_NE(x, 0);
    const ObjId y = block(3, 31), z = block(3, 31);  // 465 each, all core
    ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    result_insert(list, x);
    result_insert(list, y);
    result_insert(list, z);
    ASSERT_EQ(order(list), (std::vector<ObjId>{x, z, y})) << "x ranks first before the trim";
    // Marks x as kept while it is still in position 1, to see that the flag travels with the block
    // to its new place.
    LIST_MODIFY(list, 1, result_entry(x, true), 0);

    EXPECT_EQ(results_trim(list), 0);
    // z has to stay before y. Inserting the entries again from the front would swap them, since a
    // later equal goes before an earlier one.
    EXPECT_EQ(order(list), (std::vector<ObjId>{z, y, x}));
    EXPECT_FALSE(result_kept(LIST_ELEMENT(list, 1)));
    EXPECT_FALSE(result_kept(LIST_ELEMENT(list, 2)));
    EXPECT_TRUE(result_kept(LIST_ELEMENT(list, 3)));
    int cs = 0, ce = 0;
    // The block itself has changed, not only its rank: its bounds now run from column 10 up to,
    // but not including, column 40.
    BLK_GETBOUNDS(x, &cs, &ce, nullptr, nullptr);
    EXPECT_EQ(std::make_pair(cs, ce), std::make_pair(10, 40));

    EXPECT_EQ(results_trim(0), -1);
    ASSERT_EQ(LIST_FREEZE(list), 1);
    EXPECT_EQ(results_trim(list), -1);
    LIST_THAW(list);
    LIST_DISPOSE(list);
}

TEST_F(ResultsTest, LettingGoKeepsKeptBlocksAndDisposesTheOthers) {
    results_set_kept_proc(record_kept);
    ASSERT_EQ(results_setup(), 1);
    // b has more members, so it takes position 1 although it is inserted second, and a moves to
    // position 2.
    const ObjId a = block(2, 3), b = block(3, 3);
    ASSERT_GT(result_insert(results_list(), a), 0);
    ASSERT_GT(result_insert(results_list(), b), 0);
    ASSERT_EQ(results_count(), 2);
    EXPECT_EQ(results_keep(2, true), 1);  // a, the second entry
    EXPECT_TRUE(result_kept(results_entry(2)));
    EXPECT_EQ(result_block(results_entry(1)), b);  // the flag does not reorder
    // Position 3 is past the end of a list of two, which is reported as 0 and changes nothing.
    EXPECT_EQ(results_keep(3, true), 0);
    results_clear();
    EXPECT_EQ(results_count(), 0);
    // Only the kept block reaches the procedure, and just once. It remains a block afterwards,
    // while the other one is gone.
    EXPECT_EQ(g_kept, (std::vector<ObjId>{a}));
    EXPECT_TRUE(blk_is_block(a));
    EXPECT_FALSE(blk_is_block(b));
}

TEST_F(ResultsTest, WithoutAKeptBlockProcedureAKeptBlockStaysInTheWorkspace) {
    const ObjId a = block(2, 3);
    // The first call must leave the block alone, which is why the same id can be released again
    // below, this time without the flag.
    RESULT_DISPOSE(result_entry(a, true));
    EXPECT_TRUE(blk_is_block(a));
    RESULT_DISPOSE(result_entry(a, false));
    EXPECT_FALSE(blk_is_block(a));
}

TEST_F(ResultsTest, ABoundedListKeepsTheBestAndDisposesTheRest) {
    ASSERT_EQ(results_setup(2), 1);
    // The scores are 5, 10, 15 and 5 with equal member counts, so the score alone decides the
    // order.
    const ObjId low = block(2, 1), mid = block(2, 2), high = block(2, 3), lower = block(2, 1);
    // The value returned is the position the entry takes by rank, counted before the list is cut
    // to its bound. That is how the insertion of lower can give 3 in a list of 2, although its
    // block is disposed at once.
    EXPECT_EQ(result_insert(results_list(), mid), 1);
    EXPECT_EQ(result_insert(results_list(), low), 2);
    EXPECT_EQ(result_insert(results_list(), high), 1);  // low falls out
    EXPECT_FALSE(blk_is_block(low));
    EXPECT_EQ(result_insert(results_list(), lower), 3);  // turned away itself
    EXPECT_FALSE(blk_is_block(lower));
    EXPECT_EQ(order(results_list()), (std::vector<ObjId>{high, mid}));

    // A bound of 0 means no bound. Changing it starts the list afresh, and the five insertions
    // below then all stay.
    ASSERT_EQ(results_set_bound(0), 1);  // the old entries are let go
    EXPECT_FALSE(blk_is_block(high));
    for (int i = 0; i < 5; ++i) EXPECT_GT(result_insert(results_list(), block(2, 2)), 0);
    EXPECT_EQ(results_count(), 5);
}

TEST_F(ResultsTest, AFullUnboundedListKeepsTheBestAsABoundedListDoes) {
    // A capacity of 3 stands for the largest count, 32 767.
    results_set_capacity(3);
    ASSERT_EQ(results_setup(0), 1);
    ListHandle list = results_list();
    // The two-member blocks score five times their length: b2 and tie 10, b3 15, b1 and low 5, b4
    // 20. m3 scores 15 too, but with three members.
    const ObjId b2 = block(2, 2), b3 = block(2, 3), b1 = block(2, 1), b4 = block(2, 4),
                tie = block(2, 2), low = block(2, 1), m3 = block(3, 1);
    bool full = false;
    EXPECT_EQ(result_insert(list, b2, &full), 1);
    EXPECT_EQ(result_insert(list, b3, &full), 1);
    // This insertion takes the last free place, so the list is full afterwards, yet the flag stays
    // false: it reports that an insertion met a full list, not that it filled one.
    EXPECT_EQ(result_insert(list, b1, &full), 3);
    EXPECT_FALSE(full) << "not full until the capacity is reached";
    // Asks whether a block of 2 members and score 5 would end up behind the present last entry,
    // b1, without making the block. The member count is compared first, so 1 member with 1000
    // points ranks last and 3 members with 0 points do not.
    EXPECT_FALSE(result_ranks_last(list, 2, 5));  // equal to the last: it would displace it
    EXPECT_TRUE(result_ranks_last(list, 2, 4));
    EXPECT_TRUE(result_ranks_last(list, 1, 1000));
    EXPECT_FALSE(result_ranks_last(list, 3, 0));
    EXPECT_TRUE(results_full(list));

    EXPECT_EQ(result_insert(list, b4, &full), 1);  // b1 falls out
    EXPECT_TRUE(full);
    EXPECT_FALSE(blk_is_block(b1));
    // The list is b4, b3, b2 here. tie goes in before b2, which scores the same 10, and b2 is
    // pushed past the capacity.
    EXPECT_EQ(result_insert(list, tie, &full), 3);  // before its equal, which falls out
    EXPECT_FALSE(blk_is_block(b2));
    EXPECT_EQ(result_insert(list, low, &full), 4);  // below every entry: turned away
    EXPECT_FALSE(blk_is_block(low));
    EXPECT_EQ(result_insert(list, m3, &full), 1);  // more members rank first
    EXPECT_EQ(order(list), (std::vector<ObjId>{m3, b4, b3}));
    EXPECT_FALSE(blk_is_block(tie));

    // Dropping the last entry disposes its block as well and makes room for one more insertion. On
    // an empty list, further down, it returns false.
    EXPECT_TRUE(result_drop_last(list));
    EXPECT_EQ(order(list), (std::vector<ObjId>{m3, b4}));
    EXPECT_FALSE(blk_is_block(b3));
    EXPECT_FALSE(results_full(list));
    results_set_capacity(0);
    EXPECT_EQ(results_capacity(), limits::kMaxListValues);
    ListHandle empty = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    EXPECT_FALSE(result_drop_last(empty));
    EXPECT_FALSE(result_ranks_last(empty, 0, 0));
    // A list is also as full as it gets when the memory handles, which every block takes
    // some of, are about to run out.
    EXPECT_FALSE(results_full(empty));
    // Leaves room for only four more handles. Even a list without entries must then report itself
    // full; a limit of 0 lifts the restriction again.
    memtest::set_handle_limit(memtest::live_handles() + 4);
    EXPECT_LT(mem_free_handles(), 8);
    EXPECT_TRUE(results_full(empty));
    memtest::set_handle_limit(0);
    EXPECT_FALSE(results_full(empty));
    LIST_DISPOSE(empty);
}

TEST_F(ResultsTest, AnEntryTheListRefusesIsNotLeftBehind) {
    ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    const ObjId b = block(2, 2);
    LIST_FREEZE(list);
    // result_insert takes over the block whether or not the insertion succeeds. After a result of
    // 0 the caller has nothing left to dispose.
    EXPECT_EQ(result_insert(list, b), 0);
    EXPECT_FALSE(blk_is_block(b));
    LIST_THAW(list);

    // Growing the list fails: the block made for it goes too.
    int blocks_after = -1;
    test::for_each_allocation_failure(
        [&] {
            const ObjId ids[] = {seq_, seq_};
            const int starts[] = {0, 0};
            // Calls BLK_NEW directly because block() records a test failure when it gets 0, which
            // is an expected outcome here.
            const ObjId c = BLK_NEW(2, ids, starts, 2, 1.0, 20);
            const bool ok = c != 0 && result_insert(list, c) > 0;
            // Counts the blocks before the list is cleared, since clearing disposes the inserted
            // one. The clearing lets each run start from an empty list.
            blocks_after = BLK_FILLLIST(0);
            LIST_CLEAR(list);
            return ok;
        },
        [&](bool ok, bool) { EXPECT_EQ(blocks_after, ok ? 1 : 0); });
    LIST_DISPOSE(list);
    EXPECT_EQ(BLK_FILLLIST(0), 0);
}

TEST_F(ResultsTest, SearchRowsAreTheRowsWithASelectedRange) {
    std::vector<int> rows;
    // Only the first and third rows end up with a range that covers anything. The result is
    // packed, so its index 1 refers to the third row.
    for (const char* t : {"ACDEFGHIK", "LMNPQ", "RSTVWYACD", "EFGHI"}) rows.push_back(add_row(t));
    ALN_SETRANGE(rows[0], 2, 6);
    // Ranges start at 0 and exclude their end: 0 to 9 takes in all nine residues of this row.
    ALN_SETRANGE(rows[2], 0, 9);
    ALN_SETRANGE(rows[3], 3, 3);  // empty
    const SearchRows s = search_rows();
    ASSERT_EQ(s.n, 2);
    EXPECT_EQ(s.rows[0], rows[0]);
    EXPECT_EQ(s.ids[0], ALN_SEQID(rows[0]));
    EXPECT_EQ(s.starts[0], 2);
    EXPECT_EQ(s.ends[0], 6);
    EXPECT_EQ(s.rows[1], rows[2]);
    EXPECT_EQ(s.ends[1], 9);
    ALN_SETRANGE(rows[0], 0, 0);
    ALN_SETRANGE(rows[2], 0, 0);
    EXPECT_EQ(search_rows().n, 0);
}

TEST_F(ResultsTest, SettingsAreClamped) {
    struct Row {
        const char* what;
        int got, want;
    };
    // Must be set before the table is built, because default_threshold() is called in its last
    // row: 2 * 12 = 24.
    NHISCR = 12;
    // Where the limits contradict each other the lower one wins: no rows still gives 1, and one
    // row still gives 2 for segment pair overlap.
    const Row rows[] = {
        {"MINNUM 9 with 4 rows shows 4", clamp_min_shown(9, 4), 4},
        {"MINNUM 0 shows 1", clamp_min_shown(0, 4), 1},
        {"no rows still shows 1", clamp_min_shown(3, 0), 1},
        {"pattern search with MINNUM 0 runs with 1", pattern_min_members(0, 5), 1},
        {"pattern search takes at most n", pattern_min_members(9, 5), 5},
        {"segment pair overlap needs 2", spo_min_members(1, 5), 2},
        {"segment pair overlap with one row still 2", spo_min_members(7, 1), 2},
        {"segment pair overlap takes at most n", spo_min_members(9, 5), 5},
        {"method 0", clamp_method(0), 1},
        {"method 3", clamp_method(3), 2},
        {"list size -1", clamp_list_size(-1), 0},
        {"list size 20000", clamp_list_size(20000), 10000},
        {"list size 50", clamp_list_size(50), 50},
        {"threshold twice the highest score", default_threshold(), 24},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST_F(ResultsTest, AResultOtherThanOneClearsTheList) {
    ASSERT_EQ(results_setup(), 1);
    // Starts at a value no list can have, so that the 0 below proves the count was written.
    int count = -1;
    EXPECT_EQ(results_finish(1, &count), 0);  // 1 with an empty list counts as 0
    EXPECT_EQ(count, 0);
    for (int r : {0, 2, -1, -2}) {
        // Each round puts a block in first; with an empty list the clearing could not be observed.
        // The result itself is passed on unchanged.
        const ObjId b = block(2, 2);
        result_insert(results_list(), b);
        EXPECT_EQ(results_finish(r, &count), r);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(results_count(), 0);
        EXPECT_FALSE(blk_is_block(b));
    }
    result_insert(results_list(), block(2, 2));
    EXPECT_EQ(results_finish(1, &count), 1);
    EXPECT_EQ(count, 1);
}

TEST_F(ResultsTest, AListThatCannotBeMadeFailsTheSetUp) {
    test::for_each_allocation_failure([&] { return results_setup(5) == 1; },
                                      [&](bool ok, bool injected) {
                                          if (injected) {
                                              EXPECT_FALSE(ok);
                                              // A failed set-up must leave no list handle behind
                                              // and must have raised an alert.
                                              EXPECT_EQ(results_list(), 0);
                                              EXPECT_GT(alerts().alert_count(), 0);
                                          }
                                          // Runs after successful rounds too, so that each attempt
                                          // has to make the list anew.
                                          results_shutdown();
                                      });
}

}  // namespace
}  // namespace kudra
