// Lists: ordering, bounds, deletion, freezing, sorting, handle checks, memory failures and
// procedures that call back into the list they are called for.
#include "core/list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mem.h"
#include "files/modules.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

// Runs operations on lists of 32-bit values and compares the result, the error, the remaining
// contents and the values given to the dispose procedure. The procedures are plain functions that
// run an optional global hook, through which a test calls back into a list in the middle of an
// operation. The fixture resets the log, the hooks and the list tag around each test. LIST_ERROR
// has to be read straight after the call it belongs to, because the next list operation resets it.
constexpr std::uint16_t kTag = kListTag;

using Values = std::vector<std::uint32_t>;

// What the procedures saw, and what they do besides recording.
Values g_disposed;
// Runs after the value has been logged. The procedures capture nothing, so this is how a test's
// lambda gets at its local variables; an empty function means no extra work.
std::function<void(std::uint32_t)> g_on_dispose;
// Runs before the two values are compared, at which point the list is in the middle of an insert
// or a sort.
std::function<void()> g_on_compare;

int record_dispose(std::uint32_t v) {
    g_disposed.push_back(v);
    if (g_on_dispose) g_on_dispose(v);
    return 0;
}

int ascending(std::uint32_t a, std::uint32_t b) {
    if (g_on_compare) g_on_compare();
    // Compares instead of subtracting: the values are unsigned, so 0 - 1 would wrap round to a
    // huge number and not come out as a plain negative.
    return a < b ? -1 : a > b ? 1 : 0;
}

// Orders by the low byte only, so that values with different high bytes compare equal.
int by_low_byte(std::uint32_t a, std::uint32_t b) {
    // Both operands lie between 0 and 255, so the difference cannot overflow. For example 0x105
    // and 0x205 both reduce to 5 and give 0.
    return static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
}

// Goes through ascending, so g_on_compare fires for this order too. Negating is harmless because
// the result is only -1, 0 or 1.
int descending(std::uint32_t a, std::uint32_t b) {
    return -ascending(a, b);
}

// A compare result is read as a 16-bit signed number: 0x10000 means "equal".
int wide_result(std::uint32_t a, std::uint32_t b) {
    return a == b ? 0 : 0x10000;
}

class ListTest : public test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        LIST_SETUP(0, kTag);
        g_disposed.clear();
        g_on_dispose = nullptr;
        g_on_compare = nullptr;
    }
    void TearDown() override {
        // Hooks capture a test's locals by reference, and those are gone by now. A test that left
        // early through an ASSERT may not have cleared them itself.
        g_on_dispose = nullptr;
        g_on_compare = nullptr;
        // The tag is changed by one test; setting it again keeps a failure there from making the
        // lists of later tests unrecognisable.
        LIST_SETUP(0, kTag);
        CoreTest::TearDown();
    }

    // Positions run from 1 to the count. A handle that names no list has size 0 and so gives an
    // empty result, and the calls made here overwrite any pending LIST_ERROR.
    static Values contents(ListHandle list) {
        Values v;
        int n = LIST_SIZE(list);
        for (int i = 1; i <= n; ++i) v.push_back(LIST_ELEMENT(list, i));
        return v;
    }
    // Values pass through LIST_INSERT, so the list need not end up in the given order: without a
    // compare procedure {1, 2, 3} becomes 3, 2, 1. When a bound is exceeded, values are already
    // disposed of, and logged, while the list is being built.
    static ListHandle make(const Values& values, int bound = 0, ListCompare compare = nullptr,
                           ListDispose dispose = record_dispose) {
        ListHandle list = LIST_NEW(bound, compare, dispose);
        EXPECT_NE(list, 0);
        for (auto v : values) EXPECT_NE(LIST_INSERT(list, v), 0);
        return list;
    }
    // A list holding values in this order (inserted back to front without a compare).
    static ListHandle make_in_order(const Values& values) {
        ListHandle list = LIST_NEW(0, nullptr, record_dispose);
        for (auto it = values.rbegin(); it != values.rend(); ++it) LIST_INSERT(list, *it);
        return list;
    }
};

TEST_F(ListTest, InsertPlacesValuesByTheCompareProcedure) {
    struct Case {
        const char* name;
        ListCompare compare;
        Values inserted;
        // What LIST_INSERT returned for each value, counted from 1. In the first row 5 enters an
        // empty list at 1, 3 goes before it at 1, and 7 goes after both at 3.
        std::vector<int> positions;
        Values expected;
    };
    const Case cases[] = {
        {"ascending", ascending, {5, 3, 7}, {1, 1, 3}, {3, 5, 7}},
        {"no compare: each value goes to the front", nullptr, {5, 3, 7}, {1, 1, 1}, {7, 3, 5}},
        {"a tie goes before the values it equals",
         by_low_byte,
         {0x105, 0x205, 0x305},
         {1, 1, 1},
         {0x305, 0x205, 0x105}},
        {"tie in the middle", by_low_byte, {0x101, 0x103, 0x203}, {1, 2, 2}, {0x101, 0x203, 0x103}},
        {"results read as 16-bit: 0x10000 is equal", wide_result, {1, 2, 3}, {1, 1, 1}, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        ListHandle list = LIST_NEW(0, c.compare, nullptr);
        ASSERT_NE(list, 0) << c.name;
        std::vector<int> positions;
        for (auto v : c.inserted) positions.push_back(LIST_INSERT(list, v));
        EXPECT_EQ(positions, c.positions) << c.name;
        EXPECT_EQ(contents(list), c.expected) << c.name;
        EXPECT_EQ(LIST_DISPOSE(list), 1);
    }
}

TEST_F(ListTest, FullBoundedListDropsItsLastValueOrTheNewOne) {
    ListHandle list = make({1, 2}, 2, ascending);
    // Taken after the list exists, so the comparison at the end covers only the inserts into the
    // full list.
    long before = memtest::allocation_count();

    // 0 belongs in front, which pushes the last value, 2, out to the dispose procedure.
    EXPECT_EQ(LIST_INSERT(list, 0), 1);
    EXPECT_EQ(contents(list), (Values{0, 1}));
    EXPECT_EQ(g_disposed, (Values{2}));

    // 3 would go behind the last place, so the new value itself is disposed of. A nonzero result
    // therefore does not prove that the value was stored; only a position within the count does.
    EXPECT_EQ(LIST_INSERT(list, 3), 3) << "a value turned away reports count + 1";
    EXPECT_EQ(contents(list), (Values{0, 1}));
    EXPECT_EQ(g_disposed, (Values{2, 3}));

    // The new 1 takes position 2 ahead of the stored 1, which is then dropped. The contents look
    // unchanged, so the returned position is what tells the two apart.
    EXPECT_EQ(LIST_INSERT(list, 1), 2) << "a tie with the last value still goes in before it";
    EXPECT_EQ(contents(list), (Values{0, 1}));
    EXPECT_EQ(g_disposed, (Values{2, 3, 1}));
    EXPECT_EQ(memtest::allocation_count(), before) << "a bounded list's block is allocated once";
    LIST_DISPOSE(list);
}

TEST_F(ListTest, AppendingLastSkipsTheCompareProcedureAndKeepsTheBound) {
    // The lists below do have a compare procedure, so any call to it during an append fails the
    // test.
    g_on_compare = [] { ADD_FAILURE() << "appending must not call the compare procedure"; };
    ListHandle unbounded = LIST_NEW(0, ascending, record_dispose);
    EXPECT_EQ(list_append_last(unbounded, 5), 1);
    EXPECT_EQ(list_append_last(unbounded, 9), 2);
    EXPECT_EQ(contents(unbounded), (Values{5, 9}));

    ListHandle bounded = LIST_NEW(2, ascending, record_dispose);
    EXPECT_EQ(list_append_last(bounded, 1), 1);
    EXPECT_EQ(list_append_last(bounded, 2), 2);
    EXPECT_EQ(list_append_last(bounded, 3), 3) << "a full bounded list turns the value away";
    EXPECT_EQ(contents(bounded), (Values{1, 2}));
    // The value turned away goes to the dispose procedure, just as with LIST_INSERT, so the caller
    // must not release it again.
    EXPECT_EQ(g_disposed, (Values{3}));
    g_on_compare = nullptr;

    LIST_FREEZE(unbounded);
    EXPECT_EQ(list_append_last(unbounded, 11), 0);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_FROZEN);
    // Needed before the dispose below, which a frozen list would refuse.
    LIST_THAW(unbounded);
    LIST_DISPOSE(unbounded);
    LIST_DISPOSE(bounded);
}

TEST_F(ListTest, BoundedListWithoutCompareKeepsTheNewestValues) {
    // 1 goes in, 2 goes before it, and 3 goes before both and pushes 1 out.
    ListHandle list = make({1, 2, 3}, 2);
    EXPECT_EQ(contents(list), (Values{3, 2}));
    EXPECT_EQ(g_disposed, (Values{1}));
    LIST_DISPOSE(list);
    // The remaining values are given up front to back, 3 and then 2, after the 1 dropped earlier.
    EXPECT_EQ(g_disposed, (Values{1, 3, 2}));
}

TEST_F(ListTest, DeleteRemovesUpToTheEndAndChecksThePosition) {
    struct Case {
        int position, n;
        int result, error;
        Values left, disposed;
    };
    // A count that runs past the end is cut off there: deleting 10 from position 2 removes 20 and
    // 30. Position 4 is one past the end and is refused, yet position 9 passes with n = 0 because
    // nothing is to be removed. A negative n is reported as a position error.
    const Case table[] = {
        {2, 10, 1, 0, {10}, {20, 30}},
        {1, 3, 1, 0, {}, {10, 20, 30}},
        {2, 1, 1, 0, {10, 30}, {20}},
        {3, 1, 1, 0, {10, 20}, {30}},
        {4, 1, 0, LIST_ERR_POSITION, {10, 20, 30}, {}},
        {0, 1, 0, LIST_ERR_POSITION, {10, 20, 30}, {}},
        {9, 0, 1, 0, {10, 20, 30}, {}},
        {1, -1, 0, LIST_ERR_POSITION, {10, 20, 30}, {}},
    };
    for (const auto& c : table) {
        ListHandle list = make_in_order({10, 20, 30});
        // Drops what the LIST_DISPOSE at the end of the previous row logged.
        g_disposed.clear();
        std::string label =
            "delete(" + std::to_string(c.position) + ", " + std::to_string(c.n) + ")";
        EXPECT_EQ(LIST_DELETE(list, c.position, c.n), c.result) << label;
        // Has to come before contents, whose first call resets the error.
        EXPECT_EQ(LIST_ERROR(), c.error) << label;
        EXPECT_EQ(contents(list), c.left) << label;
        EXPECT_EQ(g_disposed, c.disposed) << label;
        // The list still works after the deletion.
        EXPECT_EQ(LIST_INSERT(list, 99), 1) << label;
        EXPECT_EQ(LIST_ELEMENT(list, 1), 99u) << label;
        LIST_DISPOSE(list);
    }
    EXPECT_EQ(LIST_DELETE(0, 1, 0), 1) << "n = 0 checks nothing, not even the handle";
}

TEST_F(ListTest, ElementChecksThePosition) {
    // The stored 0 looks the same as the result of a bad position, so only LIST_ERROR can tell
    // them apart.
    ListHandle list = make_in_order({4, 0, 6});
    EXPECT_EQ(LIST_ELEMENT(list, 0), 0u);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_POSITION);
    EXPECT_EQ(LIST_ELEMENT(list, 4), 0u);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_POSITION);
    EXPECT_EQ(LIST_ELEMENT(list, 3), 6u) << "the last position is the count";
    EXPECT_EQ(LIST_ELEMENT(list, 2), 0u);
    EXPECT_EQ(LIST_ERROR(), 0) << "a stored 0 is not an error";
    LIST_DISPOSE(list);
}

TEST_F(ListTest, ErrorIsResetByReadingAndByTheNextOperation) {
    ListHandle list = make_in_order({1});
    LIST_ELEMENT(list, 5);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_POSITION);
    // The read above cleared the error, so a caller that needs it twice must keep a copy.
    EXPECT_EQ(LIST_ERROR(), 0);
    LIST_ELEMENT(list, 5);
    EXPECT_EQ(LIST_SIZE(list), 1);
    EXPECT_EQ(LIST_ERROR(), 0) << "every operation on a list resets the error first";
    LIST_DISPOSE(list);
}

TEST_F(ListTest, FrozenListRefusesChangesButAllowsReadingAndModifying) {
    struct Op {
        const char* name;
        std::function<int(ListHandle)> run;
    };
    // Each of these must return 0 and change nothing. Freeze is among them: freezing does not
    // nest, and a single thaw lifts it.
    const Op refused[] = {
        {"insert", [](ListHandle l) { return LIST_INSERT(l, 9); }},
        {"delete", [](ListHandle l) { return LIST_DELETE(l, 1, 1); }},
        {"clear", [](ListHandle l) { return LIST_CLEAR(l); }},
        {"sort", [](ListHandle l) { return LIST_SORT(l); }},
        {"set compare", [](ListHandle l) { return LIST_SETCOMPAREPROC(l, descending); }},
        {"dispose", [](ListHandle l) { return LIST_DISPOSE(l); }},
        {"freeze", [](ListHandle l) { return LIST_FREEZE(l); }},
    };
    ListHandle list = make({2, 1, 3}, 0, ascending);
    ASSERT_EQ(LIST_FREEZE(list), 1);
    for (const auto& op : refused) {
        EXPECT_EQ(op.run(list), 0) << op.name;
        EXPECT_EQ(LIST_ERROR(), LIST_ERR_FROZEN) << op.name;
        EXPECT_EQ(contents(list), (Values{1, 2, 3})) << op.name;
    }
    EXPECT_TRUE(g_disposed.empty());

    EXPECT_EQ(LIST_SIZE(list), 3);
    EXPECT_EQ(LIST_ELEMENT(list, 2), 2u);
    // Position 1 turns {1, 2, 3} into {7, 2, 3}, and the last argument asks for the re-sort that
    // gives {2, 3, 7}.
    EXPECT_EQ(LIST_MODIFY(list, 1, 7, 1), 1);
    EXPECT_EQ(contents(list), (Values{2, 3, 7})) << "modify may re-sort a frozen list";

    EXPECT_EQ(LIST_THAW(list), 1);
    // 5 goes between 3 and 7, which shows that the order left by the modify is one that inserting
    // can rely on.
    EXPECT_EQ(LIST_INSERT(list, 5), 3);
    EXPECT_EQ(LIST_THAW(list), 1) << "thawing a thawed list succeeds";
    EXPECT_EQ(LIST_ERROR(), 0);
    LIST_DISPOSE(list);
}

TEST_F(ListTest, ReplacingTheCompareProcedureResortsAtOnce) {
    ListHandle list = make({2, 1, 3}, 0, ascending);
    EXPECT_EQ(LIST_SETCOMPAREPROC(list, descending), 1);
    EXPECT_EQ(contents(list), (Values{3, 2, 1}));
    // Removing the procedure also switches inserting from sorted places to the front, as the 9
    // below shows.
    EXPECT_EQ(LIST_SETCOMPAREPROC(list, nullptr), 1);
    EXPECT_EQ(contents(list), (Values{3, 2, 1})) << "a null procedure leaves the order";
    EXPECT_EQ(LIST_INSERT(list, 9), 1) << "without a procedure new values go to the front";
    EXPECT_EQ(LIST_SORT(list), 1) << "sorting without a procedure does nothing";
    EXPECT_EQ(contents(list), (Values{9, 3, 2, 1}));
    LIST_DISPOSE(list);
}

TEST_F(ListTest, SortIsStable) {
    // The low bytes are 3, 1, 3, 1, 2, 3. Within each group the values must keep this order, for
    // instance 0x203, 0x303, 0x103. Inserting them one by one would reverse the ties, since an
    // insert goes in front of its equals.
    ListHandle list = make_in_order({0x203, 0x101, 0x303, 0x201, 0x102, 0x103});
    EXPECT_EQ(LIST_SETCOMPAREPROC(list, by_low_byte), 1);
    EXPECT_EQ(contents(list), (Values{0x101, 0x201, 0x102, 0x203, 0x303, 0x103}));
    LIST_DISPOSE(list);
}

TEST_F(ListTest, ModifyOverwritesWithoutDisposing) {
    ListHandle list = make({1, 2, 3}, 0, ascending);
    EXPECT_EQ(LIST_MODIFY(list, 1, 9, 0), 1);
    EXPECT_EQ(contents(list), (Values{9, 2, 3})) << "no re-sort without the flag";
    // The list is {9, 2, 3} at this point; position 2 makes it {9, 0, 3}, and the sort gives {0,
    // 3, 9}.
    EXPECT_EQ(LIST_MODIFY(list, 2, 0, 1), 1);
    EXPECT_EQ(contents(list), (Values{0, 3, 9}));
    // The overwritten 1 and 2 never reach the dispose procedure, so a caller whose values own
    // something must release the old one before modifying.
    EXPECT_TRUE(g_disposed.empty());
    EXPECT_EQ(LIST_MODIFY(list, 4, 1, 0), 0);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_POSITION);
    EXPECT_EQ(LIST_MODIFY(list, 0, 1, 0), 0);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_POSITION);
    LIST_DISPOSE(list);
}

TEST_F(ListTest, ClearAndDisposeGiveUpEveryValueOnceInOrder) {
    ListHandle list = make_in_order({5, 6, 7});
    EXPECT_EQ(LIST_CLEAR(list), 1);
    EXPECT_EQ(LIST_SIZE(list), 0);
    EXPECT_EQ(g_disposed, (Values{5, 6, 7}));
    // Clearing an empty list succeeds and disposes of nothing a second time.
    EXPECT_EQ(LIST_CLEAR(list), 1);
    EXPECT_EQ(g_disposed, (Values{5, 6, 7}));

    // Clearing keeps the handle in use, unlike LIST_DISPOSE further down.
    EXPECT_EQ(LIST_INSERT(list, 8), 1);
    EXPECT_EQ(LIST_INSERT(list, 9), 1);
    EXPECT_EQ(LIST_DISPOSE(list), 1);
    EXPECT_EQ(g_disposed, (Values{5, 6, 7, 9, 8}));
    // The size alone cannot tell a disposed list from an empty one; the error can.
    EXPECT_EQ(LIST_SIZE(list), 0);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOTLIST) << "a disposed list is no list";
}

TEST_F(ListTest, HandlesThatNameNoListAreRefused) {
    struct Op {
        const char* name;
        std::function<long(ListHandle)> run;
    };
    const Op ops[] = {
        {"dispose", [](ListHandle l) { return LIST_DISPOSE(l); }},
        {"freeze", [](ListHandle l) { return LIST_FREEZE(l); }},
        {"thaw", [](ListHandle l) { return LIST_THAW(l); }},
        {"insert", [](ListHandle l) { return LIST_INSERT(l, 1); }},
        {"delete", [](ListHandle l) { return LIST_DELETE(l, 1, 1); }},
        {"modify", [](ListHandle l) { return LIST_MODIFY(l, 1, 5, 1); }},
        {"clear", [](ListHandle l) { return LIST_CLEAR(l); }},
        {"size", [](ListHandle l) { return LIST_SIZE(l); }},
        {"element", [](ListHandle l) { return static_cast<long>(LIST_ELEMENT(l, 1)); }},
        {"set compare", [](ListHandle l) { return LIST_SETCOMPAREPROC(l, ascending); }},
        {"sort", [](ListHandle l) { return LIST_SORT(l); }},
    };
    ListHandle live = make_in_order({3, 1, 2});
    ListHandle gone = make_in_order({4});
    LIST_DISPOSE(gone);
    g_disposed.clear();
    // Covers zero, arbitrary numbers, a neighbour of a live handle, and a handle whose list has
    // been disposed of.
    const ListHandle bad[] = {0, 1, 0x1234, 0xFFFF, static_cast<ListHandle>(live + 1), gone};
    for (ListHandle h : bad) {
        // One of the fixed numbers could happen to be the live handle, and the operations would
        // then really change or dispose of that list.
        if (h == live) continue;
        for (const auto& op : ops) {
            EXPECT_EQ(op.run(h), 0) << op.name << " on " << h;
            EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOTLIST) << op.name << " on " << h;
        }
    }

    // A record that carries another tag is no list either, and is left alone.
    LIST_SETUP(0, kTag + 1);
    for (const auto& op : ops) {
        EXPECT_EQ(op.run(live), 0) << op.name << " with another tag";
        EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOTLIST) << op.name << " with another tag";
    }
    // The tag must be back before the list is read, or contents would see no list and return an
    // empty result.
    LIST_SETUP(0, kTag);
    EXPECT_EQ(contents(live), (Values{3, 1, 2}));
    // Dispose, clear and delete were all tried on the live list under the other tag, so an empty
    // log shows that none of them gave up a value.
    EXPECT_TRUE(g_disposed.empty());
    LIST_DISPOSE(live);
}

TEST_F(ListTest, AFreedHandleIsNotHandedOutAgainAtOnce) {
    ListHandle a = LIST_NEW(0, nullptr, nullptr);
    LIST_DISPOSE(a);
    ListHandle b = LIST_NEW(0, nullptr, nullptr);
    EXPECT_NE(a, b);
    // The stale handle is refused and does not reach the list made after it, whose size is still 0
    // below.
    EXPECT_EQ(LIST_INSERT(a, 1), 0);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOTLIST);
    EXPECT_EQ(LIST_SIZE(b), 0);
    LIST_DISPOSE(b);
}

TEST_F(ListTest, BoundsOutsideTheCountRangeAreRefused) {
    // The values just outside both ends of the range. The refusal carries the same error as a
    // failed allocation, so the error alone does not tell a caller which of the two happened.
    for (int bound : {-1, limits::kMaxListValues + 1}) {
        EXPECT_EQ(LIST_NEW(bound, nullptr, nullptr), 0) << bound;
        EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOMEM) << bound;
    }
    ListHandle list = LIST_NEW(limits::kMaxListValues, nullptr, nullptr);
    EXPECT_NE(list, 0);
    LIST_DISPOSE(list);
}

TEST_F(ListTest, AnUnboundedListStopsAtTheLargestCount) {
    ListHandle list = LIST_NEW(0, nullptr, nullptr);
    // Without a compare procedure each value lands at position 1, so the last one inserted,
    // kMaxListValues - 1, is at the front afterwards.
    for (int i = 0; i < limits::kMaxListValues; ++i) ASSERT_EQ(LIST_INSERT(list, i), 1);
    alerts().clear();
    // The count limit is reported like exhausted memory, with one alert, and the list keeps its
    // values.
    EXPECT_EQ(LIST_INSERT(list, 1), 0);
    EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOMEM);
    EXPECT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(LIST_SIZE(list), limits::kMaxListValues);
    EXPECT_EQ(LIST_ELEMENT(list, 1), static_cast<std::uint32_t>(limits::kMaxListValues - 1));
    LIST_DISPOSE(list);
}

TEST_F(ListTest, CreatingFailsCleanlyWhenMemoryRunsOut) {
    // An unbounded and a bounded list are both expected to allocate twice when created.
    for (int bound : {0, 4}) {
        ListHandle list = 0;
        int failures = test::for_each_allocation_failure(
            [&] {
                list = LIST_NEW(bound, ascending, record_dispose);
                // The helper judges success by this result; a failed run leaves 0 in the handle,
                // and the last run leaves the list that is used below.
                return list != 0;
            },
            [&](bool ok, bool injected) {
                EXPECT_EQ(ok, !injected);
                if (injected) {
                    EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOMEM);
                    EXPECT_EQ(alerts().alert_count(), 1);
                    if (auto* a = alerts().last_alert()) {
                        EXPECT_EQ(a->text, "Ran out of memory");
                    }
                }
                // The alert count is compared with 1 in each failing run, so it has to start from
                // zero each time.
                alerts().clear();
            });
        EXPECT_EQ(failures, 2) << "the record and the value block";
        ASSERT_NE(list, 0);
        EXPECT_EQ(LIST_INSERT(list, 1), 1);
        LIST_DISPOSE(list);
    }
}

TEST_F(ListTest, InsertFailsCleanlyWhenTheBlockCannotGrow) {
    ListHandle list = make({10, 30}, 0, ascending);
    int pos = 0;
    int failures = test::for_each_allocation_failure(
        [&] {
            // 20 belongs between the two stored values, so a growth that failed halfway through
            // the insert would show up as a gap or a shifted value.
            pos = LIST_INSERT(list, 20);
            return pos != 0;
        },
        [&](bool ok, bool injected) {
            if (!ok) {
                EXPECT_EQ(LIST_ERROR(), LIST_ERR_NOMEM);
                EXPECT_EQ(alerts().alert_count(), 1);
                if (auto* a = alerts().last_alert()) {
                    EXPECT_EQ(a->text, "MemHndSetSize() failure");
                }
                // The failed insert leaves the list as it was. The value does not go to the
                // dispose procedure either, so it still belongs to the caller.
                EXPECT_EQ(contents(list), (Values{10, 30}));
            }
            alerts().clear();
        });
    // The only allocation is the resize of the value block.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(contents(list), (Values{10, 20, 30}));
    EXPECT_TRUE(g_disposed.empty());
    LIST_DISPOSE(list);
}

TEST_F(ListTest, AFailedShrinkKeepsTheListCorrect) {
    struct Op {
        const char* name;
        std::function<int(ListHandle)> run;
        Values left;
    };
    const Op ops[] = {
        {"delete", [](ListHandle l) { return LIST_DELETE(l, 1, 2); }, {3}},
        {"clear", [](ListHandle l) { return LIST_CLEAR(l); }, {}},
    };
    for (const auto& op : ops) {
        ListHandle list = make_in_order({1, 2, 3});
        // The next allocation fails, which here is the resize to a smaller block. The old block
        // still holds everything that is left, so the operation may report success.
        memtest::fail_nth(1);
        EXPECT_EQ(op.run(list), 1) << op.name;
        // Guards against an empty test: if the operation stopped resizing its block, no failure
        // would occur and the checks below would prove nothing.
        EXPECT_TRUE(memtest::failure_injected()) << op.name;
        memtest::fail_off();
        EXPECT_EQ(alerts().alert_count(), 1) << op.name << ": the memory layer reports it";
        alerts().clear();
        EXPECT_EQ(contents(list), op.left) << op.name;
        EXPECT_EQ(LIST_INSERT(list, 7), 1) << op.name;
        EXPECT_EQ(LIST_ELEMENT(list, 1), 7u) << op.name;
        LIST_DISPOSE(list);
    }
}

// Dispose procedures that try to change the list they are called for are refused; the
// operation that called them finishes as if they had not tried.
TEST_F(ListTest, DisposeProcedureCannotChangeItsListUnderAnOperation) {
    struct Op {
        const char* name;
        int bound;
        std::function<int(ListHandle)> run;
        Values left, disposed;
    };
    // All lists start as {1, 2, 3}. In the third row 0 goes in front and 3 is disposed of; in the
    // fourth, 9 would go last and is disposed of itself.
    const Op ops[] = {
        {"delete", 0, [](ListHandle l) { return LIST_DELETE(l, 1, 2); }, {3}, {1, 2}},
        {"clear", 0, [](ListHandle l) { return LIST_CLEAR(l); }, {}, {1, 2, 3}},
        {"full bounded insert", 3, [](ListHandle l) { return LIST_INSERT(l, 0); }, {0, 1, 2}, {3}},
        {"full bounded insert turned away",
         3,
         [](ListHandle l) { return LIST_INSERT(l, 9); },
         {1, 2, 3},
         {9}},
    };
    for (const auto& op : ops) {
        ListHandle list = make({3, 1, 2}, op.bound, ascending);
        g_disposed.clear();
        std::vector<int> results, errors;
        std::vector<int> sizes;
        // Tries each kind of change from inside the running operation. The error is stored after
        // each call because the following call resets it.
        g_on_dispose = [&](std::uint32_t) {
            sizes.push_back(LIST_SIZE(list));
            // The guard is separate from the freeze a caller sets: even after this thaw the calls
            // below must still report LIST_ERR_FROZEN.
            LIST_THAW(list);  // cannot lift the guard
            results.push_back(LIST_INSERT(list, 100));
            errors.push_back(LIST_ERROR());
            results.push_back(LIST_DELETE(list, 1, 1));
            errors.push_back(LIST_ERROR());
            results.push_back(LIST_CLEAR(list));
            errors.push_back(LIST_ERROR());
            results.push_back(LIST_SORT(list));
            errors.push_back(LIST_ERROR());
            results.push_back(LIST_DISPOSE(list));
            errors.push_back(LIST_ERROR());
        };
        EXPECT_NE(op.run(list), 0) << op.name;
        // Must be cleared before the list is used again: the insert of 50 turns a value away when
        // the bounded lists are full, and that would run the hook once more.
        g_on_dispose = nullptr;
        EXPECT_EQ(g_disposed, op.disposed) << op.name;
        EXPECT_EQ(contents(list), op.left) << op.name;
        for (int r : results) EXPECT_EQ(r, 0) << op.name;
        for (int e : errors) EXPECT_EQ(e, LIST_ERR_FROZEN) << op.name;
        // For the delete both calls see 3, and for the clear all three do, so the count drops only
        // after the last dispose call.
        for (int n : sizes)
            EXPECT_EQ(n, 3) << op.name << ": values leave the list after their dispose call";
        // In the full bounded lists 50 is turned away, which still returns count + 1, here 4, and
        // so counts as success.
        EXPECT_NE(LIST_INSERT(list, 50), 0) << op.name << ": the list works again";
        EXPECT_EQ(LIST_ERROR(), 0) << op.name;
        g_disposed.clear();
        EXPECT_EQ(LIST_DISPOSE(list), 1) << op.name;
    }
}

TEST_F(ListTest, DisposeProcedureCannotDisposeOfItsListWhileItIsBeingDisposed) {
    ListHandle list = make_in_order({1, 2});
    std::vector<int> nested;
    g_on_dispose = [&](std::uint32_t) {
        nested.push_back(LIST_DISPOSE(list));
        nested.push_back(LIST_ERROR());
        // While it is being disposed of, the list can still be read: the second value is there
        // even during the second call.
        nested.push_back(static_cast<int>(LIST_ELEMENT(list, 2)));
    };
    EXPECT_EQ(LIST_DISPOSE(list), 1);
    // Three entries for each of the two values: the refused dispose, its error, and the element at
    // position 2.
    EXPECT_EQ(nested, (std::vector<int>{0, LIST_ERR_FROZEN, 2, 0, LIST_ERR_FROZEN, 2}));
    EXPECT_EQ(g_disposed, (Values{1, 2}));
}

TEST_F(ListTest, CompareProcedureCannotChangeTheListItOrders) {
    struct Op {
        const char* name;
        std::function<int(ListHandle)> run;
        Values expected;
    };
    // The second row sorts through LIST_SETCOMPAREPROC, which re-sorts at once; descending calls
    // ascending, so the hook runs there as well.
    const Op ops[] = {
        {"insert", [](ListHandle l) { return LIST_INSERT(l, 4); }, {1, 2, 3, 4, 5}},
        {"sort", [](ListHandle l) { return LIST_SETCOMPAREPROC(l, descending); }, {5, 3, 2, 1}},
    };
    for (const auto& op : ops) {
        // Built before the hook is set, as the inserts made here compare values too.
        ListHandle list = make({5, 1, 3, 2}, 0, ascending);
        g_disposed.clear();
        std::vector<int> errors;
        g_on_compare = [&] {
            // The refusal has to come before any comparison; otherwise this insert would run the
            // hook again and recurse without end.
            LIST_INSERT(list, 100);
            errors.push_back(LIST_ERROR());
            LIST_DELETE(list, 1, 1);
            errors.push_back(LIST_ERROR());
        };
        EXPECT_NE(op.run(list), 0) << op.name;
        g_on_compare = nullptr;
        // Shows that the compare procedure really ran; with no calls the loop below would pass
        // without checking anything.
        EXPECT_FALSE(errors.empty()) << op.name;
        for (int e : errors) EXPECT_EQ(e, LIST_ERR_FROZEN) << op.name;
        EXPECT_EQ(contents(list), op.expected) << op.name;
        // The refused insert of 100 does not dispose of its value, so a caller still owns it after
        // LIST_ERR_FROZEN.
        EXPECT_TRUE(g_disposed.empty()) << op.name;
        LIST_DISPOSE(list);
    }
}

}  // namespace
}  // namespace kudra
