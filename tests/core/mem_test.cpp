// Memory handles, far and near pointers, strings: behaviour, reports and failure paths.
#include "core/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kudra {
namespace {

using platform::BOX_ICONEXCLAMATION;
using platform::BOX_TASKMODAL;

// Checks memory handles, far pointers and near pointers through what a caller can see: contents,
// sizes, results and reports. Tests allocate, resize and free blocks, while memtest makes chosen
// allocations fail and counts what is live. After an expected failure the alert is checked and
// cleared, and then the old block is inspected. Tests free what they allocate, because the counts
// of live blocks, handles and sub-heaps are compared with earlier ones or with zero.
class MemTest : public test::CoreTest {
  protected:
    bool all_zero(const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            if (b[i]) return false;
        return true;
    }
    // Fits only Report::warning, since it expects one beep and the exclamation icon. It clears the
    // alerts at the end so that a later check counts from zero. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void expect_memory_report(const char* text) {
        ASSERT_EQ(alerts().alert_count(), 1);
        const auto* a = alerts().last_alert();
        EXPECT_EQ(a->text, text);
        EXPECT_EQ(a->caption, "KUDRA: code 3");
        EXPECT_EQ(a->style, BOX_ICONEXCLAMATION | BOX_TASKMODAL);
        EXPECT_EQ(alerts().beep_count(), 1);
        alerts().clear();
    }
};

TEST_F(MemTest, HandleBlocksAreZeroFilledAndLocksNest) {
    MemHandle h = MEMHNDNEW(100, Report::warning);
    ASSERT_NE(h, 0);
    EXPECT_EQ(mem_size(h), 100u);
    auto* p = static_cast<unsigned char*>(mem_lock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 100));
    EXPECT_EQ(mem_lock(h), p);
    EXPECT_EQ(mem_lock_count(h), 2);
    // The result says whether the block is still locked: two locks drop to one and give true, then
    // one drops to zero and gives false.
    EXPECT_TRUE(mem_unlock(h));
    EXPECT_FALSE(mem_unlock(h));
    EXPECT_FALSE(mem_unlock(h));  // never below zero
    EXPECT_EQ(mem_lock_count(h), 0);
    EXPECT_EQ(MEMHNDFREE(h), 0);
    EXPECT_FALSE(mem_valid(h));
    EXPECT_EQ(mem_lock(h), nullptr);
    EXPECT_EQ(mem_lock(0), nullptr);
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(MemTest, ResizeKeepsContentsAndZeroesTheGrowth) {
    MemHandle h = MEMHNDNEW(4, Report::warning);
    std::memcpy(mem_lock(h), "abcd", 4);
    mem_unlock(h);
    // Shrinking to 2 cuts off "cd"; after growing to 64 the 62 bytes behind "ab" must be zero, so
    // the old letters may not show up again.
    h = MEMHNDSETSIZE(h, 2, Report::warning);
    ASSERT_NE(h, 0);
    h = MEMHNDSETSIZE(h, 64, Report::warning);
    ASSERT_NE(h, 0);
    MemLock<char> p(h);
    EXPECT_EQ(std::string(p.get(), 2), "ab");
    EXPECT_TRUE(all_zero(p.get() + 2, 62)) << "bytes a resize adds are zero, also after a shrink";
    MEMHNDFREE(h);
}

TEST_F(MemTest, ResizeToZeroFreesWithoutReport) {
    MemHandle h = MEMHNDNEW(10, Report::warning);
    // The result 0 also means failure elsewhere. Here the invalid handle and the missing alert
    // show that the block was freed on purpose.
    EXPECT_EQ(MEMHNDSETSIZE(h, 0, Report::warning), 0);
    EXPECT_FALSE(mem_valid(h));
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(MemTest, FailedResizeLeavesTheOldBlock) {
    MemHandle h = MEMHNDNEW(8, Report::warning);
    std::memcpy(mem_lock(h), "keepme!", 8);
    mem_unlock(h);
    memtest::fail_nth(1);
    // The result is not stored in h: on failure the old block is still alive, and overwriting its
    // handle with 0 would lose it.
    EXPECT_EQ(MEMHNDSETSIZE(h, 1 << 20, Report::warning), 0);
    expect_memory_report("MemHndSetSize() failure");
    ASSERT_TRUE(mem_valid(h));
    EXPECT_EQ(mem_size(h), 8u);
    EXPECT_STREQ(static_cast<char*>(mem_lock(h)), "keepme!");
    mem_unlock(h);
    MEMHNDFREE(h);
}

TEST_F(MemTest, DuplicateCopiesTheWholeBlock) {
    MemHandle h = STRHNDNEW("sequence", Report::warning);
    MemHandle d = MEMHNDDUP(h, Report::warning);
    ASSERT_NE(d, 0);
    EXPECT_NE(d, h);
    // Eight characters and the terminator.
    EXPECT_EQ(mem_size(d), 9u);
    EXPECT_STREQ(MemLock<char>(d).get(), "sequence");
    MEMHNDFREE(h);
    MEMHNDFREE(d);
}

TEST_F(MemTest, ReportKindDecidesIconAndBeep) {
    memtest::fail_nth(1);
    EXPECT_EQ(MEMHNDNEW(10, Report::plain), 0);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->style, BOX_TASKMODAL);
    EXPECT_EQ(alerts().beep_count(), 0);
    alerts().clear();
    // The first injected failure has been used up by the plain request, so it is armed again for
    // the warning.
    memtest::fail_nth(1);
    EXPECT_EQ(MEMHNDNEW(10, Report::warning), 0);
    expect_memory_report("Ran out of memory");
}

TEST_F(MemTest, RunningOutOfHandleValuesIsAnAllocationFailure) {
    int base = memtest::live_handles();
    // Set relative to the handles already in use, which leaves room for exactly the two blocks
    // below.
    memtest::set_handle_limit(base + 2);
    MemHandle a = MEMHNDNEW(1, Report::warning);
    MemHandle b = MEMHNDNEW(1, Report::warning);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_EQ(MEMHNDNEW(1, Report::warning), 0);
    // Zero lifts the limit again; left in place it would make later allocations fail.
    memtest::set_handle_limit(0);
    expect_memory_report("Ran out of memory");
    MEMHNDFREE(a);
    MEMHNDFREE(b);
}

TEST_F(MemTest, FreedHandleValuesAreNotReusedAtOnce) {
    MemHandle a = MEMHNDNEW(1, Report::warning);
    MEMHNDFREE(a);
    MemHandle b = MEMHNDNEW(1, Report::warning);
    EXPECT_NE(a, b) << "a stale handle must not name the next block";
    MEMHNDFREE(b);
}

TEST_F(MemTest, StringHandles) {
    MemHandle e = STRHNDNEW("", Report::warning);
    ASSERT_NE(e, 0);
    // A handle for an empty string still owns one byte for the terminator. STRPTRNEW below returns
    // null for the same input without any report, so its callers must read null as an empty string
    // too.
    EXPECT_EQ(mem_size(e), 1u);
    EXPECT_STREQ(MemLock<char>(e).get(), "");
    MEMHNDFREE(e);

    long before = memtest::allocation_count();
    EXPECT_EQ(STRPTRNEW("", Report::warning), nullptr);
    EXPECT_EQ(STRPTRNEW(nullptr, Report::warning), nullptr);
    EXPECT_EQ(memtest::allocation_count(), before) << "an empty string allocates nothing";

    char* p = STRPTRNEW("globin", Report::warning);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "globin");
    EXPECT_EQ(MEMFPTRGETSIZE(p), 7u);
    MEMFPTRFREE(p);
}

TEST_F(MemTest, StrMoveReturnsThePlacePastTheTerminator) {
    char buf[16];
    char* next = STRMOVE(buf, "ab");
    // Two characters and the terminator make three bytes. Passing the result on as the next
    // destination packs strings one behind the other.
    EXPECT_EQ(next, buf + 3);
    next = STRMOVE(next, "cd");
    // memcmp looks at all six bytes; a string comparison would stop at the first terminator and
    // miss "cd".
    EXPECT_EQ(std::memcmp(buf, "ab\0cd\0", 6), 0);
    EXPECT_EQ(STRMOVE(buf, nullptr), buf);
    EXPECT_EQ(STRMOVE(nullptr, "x"), nullptr);
}

TEST_F(MemTest, StrNormalize) {
    struct Case {
        const char* in;
        // Zero means that no character quotes. Otherwise blanks between a pair of quotes are kept,
        // and an unclosed quote protects everything up to the end, trailing blanks included.
        char quote;
        const char* out;
    } cases[] = {
        {"  a   b\t\tc  ", 0, "a b c"},
        {"", 0, ""},
        {" \t\r\n ", 0, ""},
        {"a  \"x   y\"  b", '"', "a \"x   y\" b"},
        {"  \"q  q\"", '"', " \"q  q\""},  // a blank before an opening quote is kept
        {"a\"\"b", '"', "a\"\"b"},
        {"a \"open  to the end  ", '"', "a \"open  to the end  "},
        {"a  'x  y'", '"', "a 'x y'"},  // another quote character is ordinary
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        // The text is changed in place, so each case needs a writable copy with its own
        // terminator.
        std::vector<char> buf(s.begin(), s.end());
        buf.push_back('\0');
        EXPECT_STREQ(STRNORMALIZE(buf.data(), c.quote), c.out) << "input [" << c.in << "]";
    }
}

TEST_F(MemTest, FarBlocksBelow4096ComeFromSubheaps) {
    int heaps = memtest::active_subheaps();
    void* small = MEMFPTRNEW(4095, Report::warning);
    void* large = MEMFPTRNEW(4096, Report::warning);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(memtest::fptr_in_subheap(small));
    EXPECT_FALSE(memtest::fptr_in_subheap(large));
    // Only the smaller block adds a sub-heap; one byte more and the request gets a block of its
    // own.
    EXPECT_EQ(memtest::active_subheaps(), heaps + 1);
    EXPECT_EQ(MEMFPTRGETSIZE(small), 4095u);
    EXPECT_EQ(MEMFPTRGETSIZE(large), 4096u);
    EXPECT_TRUE(all_zero(small, 4095));
    EXPECT_TRUE(all_zero(large, 4096));
    EXPECT_EQ(MEMFPTRFREE(small), nullptr);
    EXPECT_EQ(memtest::active_subheaps(), heaps) << "the last pointer gives the sub-heap back";
    MEMFPTRFREE(large);
    EXPECT_EQ(MEMFPTRFREE(nullptr), nullptr);
    EXPECT_EQ(MEMFPTRGETSIZE(nullptr), 0u);
}

TEST_F(MemTest, SubheapsFillChainAndComeBack) {
    // The counts below are absolute, so a sub-heap left over from elsewhere would spoil them.
    ASSERT_EQ(memtest::active_subheaps(), 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(MEMFPTRNEW(3000, Report::warning));
    for (void* p : blocks) ASSERT_NE(p, nullptr);
    // Two 3000-byte blocks fit one 8176-byte heap, so five need three sub-heaps.
    EXPECT_EQ(memtest::active_subheaps(), 3);
    // The first two blocks share the first sub-heap, so only once both are freed does the count
    // fall from 3 to 2.
    MEMFPTRFREE(blocks[0]);
    MEMFPTRFREE(blocks[1]);
    EXPECT_EQ(memtest::active_subheaps(), 2);
    // The idle first record gets a new block for the next small allocation.
    void* again = MEMFPTRNEW(100, Report::warning);
    // A sub-heap is added although the last one, holding a single 3000-byte block, still has room
    // for 100 bytes.
    EXPECT_EQ(memtest::active_subheaps(), 3);
    MEMFPTRFREE(again);
    for (int i = 2; i < 5; ++i) MEMFPTRFREE(blocks[i]);
    EXPECT_EQ(memtest::active_subheaps(), 0);
}

TEST_F(MemTest, FarResizeKeepsContentsAndZeroesGrowth) {
    auto* p = static_cast<char*>(MEMFPTRNEW(10, Report::warning));
    std::memcpy(p, "0123456789", 10);
    auto* other = static_cast<char*>(MEMFPTRNEW(10, Report::warning));  // blocks growth in place
    p = static_cast<char*>(MEMFPTRSETSIZE(p, 2000, Report::warning));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(memtest::fptr_in_subheap(p));
    EXPECT_EQ(std::string(p, 10), "0123456789");
    EXPECT_TRUE(all_zero(p + 10, 1990));
    // After the cut to 3 bytes only "012" may survive. The growth to 9000 must then zero 8997
    // bytes, including the places where "3456789" used to be.
    p = static_cast<char*>(MEMFPTRSETSIZE(p, 3, Report::warning));
    p = static_cast<char*>(MEMFPTRSETSIZE(p, 9000, Report::warning));  // no sub-heap holds it
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(memtest::fptr_in_subheap(p));
    EXPECT_EQ(std::string(p, 3), "012");
    EXPECT_TRUE(all_zero(p + 3, 8997));
    p = static_cast<char*>(MEMFPTRSETSIZE(p, 20000, Report::warning));
    EXPECT_EQ(std::string(p, 3), "012");
    EXPECT_EQ(MEMFPTRGETSIZE(p), 20000u);
    EXPECT_EQ(MEMFPTRSETSIZE(p, 0, Report::warning), nullptr);
    // A null pointer is not resized into a new block, unlike with realloc; a first block has to
    // come from MEMFPTRNEW.
    EXPECT_EQ(MEMFPTRSETSIZE(nullptr, 5, Report::warning), nullptr);
    void* dup = MEMFPTRDUP(other, Report::warning);
    EXPECT_EQ(MEMFPTRGETSIZE(dup), 10u);
    MEMFPTRFREE(dup);
    MEMFPTRFREE(other);
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(MemTest, ForeignPointersAreLeftAlone) {
    char local[16] = "untouched";
    // A pointer the allocator did not hand out is ignored without a report, and its size reads as
    // 0.
    EXPECT_EQ(MEMFPTRFREE(local), nullptr);
    EXPECT_EQ(MEMFPTRGETSIZE(local), 0u);
    EXPECT_EQ(MEMNPTRFREE(local), nullptr);
    void* p = MEMFPTRNEW(64, Report::warning);
    EXPECT_EQ(MEMFPTRGETSIZE(static_cast<char*>(p) + 8), 0u) << "inside a block is not a block";
    MEMFPTRFREE(static_cast<char*>(p) + 8);
    // Freeing an address 8 bytes into the block did nothing: the block is still counted, and the
    // free below has to use its start.
    EXPECT_EQ(memtest::live_far_blocks(), 1);
    MEMFPTRFREE(p);
    EXPECT_STREQ(local, "untouched");
}

TEST_F(MemTest, NearBlocks) {
    auto* p = static_cast<char*>(MEMNPTRNEW(4, Report::warning));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 4));
    std::memcpy(p, "abcd", 4);
    p = static_cast<char*>(MEMNPTRSETSIZE(p, 100, Report::warning));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 4), "abcd");
    EXPECT_TRUE(all_zero(p + 4, 96));
    memtest::fail_nth(1);
    // A near resize reports the general memory text, where a handle resize names MemHndSetSize().
    // Here too the result is kept out of p, which stays valid.
    EXPECT_EQ(MEMNPTRSETSIZE(p, 1000, Report::warning), nullptr);
    expect_memory_report("Ran out of memory");
    EXPECT_EQ(std::string(p, 4), "abcd") << "a failed resize keeps the block";
    EXPECT_EQ(MEMNPTRFREE(p), nullptr);
}

// Every allocating operation: with each of its allocations failing in turn it returns its
// null result, the memory report is shown once, and nothing is left allocated.
TEST_F(MemTest, EveryAllocationFailureIsReportedOnceAndLeaksNothing) {
    struct Op {
        const char* name;
        // Each operation also frees its result when it failed, so freeing a null handle or pointer
        // must do nothing here.
        std::function<bool()> run;  // allocates, frees, returns success
        const char* text;
    };
    MemHandle src = STRHNDNEW("copy me", Report::warning);
    void* fsrc = MEMFPTRNEW(5000, Report::warning);  // a global block: the sub-heaps stay idle
    std::vector<Op> ops = {
        {"MEMHNDNEW",
         [] {
             MemHandle h = MEMHNDNEW(50, Report::warning);
             MEMHNDFREE(h);
             return h != 0;
         },
         "Ran out of memory"},
        {"MEMHNDDUP",
         [&] {
             MemHandle h = MEMHNDDUP(src, Report::warning);
             MEMHNDFREE(h);
             return h != 0;
         },
         "Ran out of memory"},
        {"STRHNDNEW",
         [] {
             MemHandle h = STRHNDNEW("x", Report::warning);
             MEMHNDFREE(h);
             return h != 0;
         },
         "Ran out of memory"},
        {"STRPTRNEW",
         [] {
             char* p = STRPTRNEW("x", Report::warning);
             MEMFPTRFREE(p);
             return p != nullptr;
         },
         "Ran out of memory"},
        {"MEMFPTRNEW small",
         [] {
             void* p = MEMFPTRNEW(100, Report::warning);
             MEMFPTRFREE(p);
             return p != nullptr;
         },
         "Ran out of memory"},
        {"MEMFPTRNEW large",
         [] {
             void* p = MEMFPTRNEW(5000, Report::warning);
             MEMFPTRFREE(p);
             return p != nullptr;
         },
         "Ran out of memory"},
        {"MEMFPTRDUP",
         [&] {
             void* p = MEMFPTRDUP(fsrc, Report::warning);
             MEMFPTRFREE(p);
             return p != nullptr;
         },
         "Ran out of memory"},
        {"MEMNPTRNEW",
         [] {
             void* p = MEMNPTRNEW(10, Report::warning);
             MEMNPTRFREE(p);
             return p != nullptr;
         },
         "Ran out of memory"},
    };
    for (const Op& op : ops) {
        // Taken after src and fsrc exist, so those two are part of the baseline and do not count
        // as leaks.
        int far_before = memtest::live_far_blocks();
        int handles_before = memtest::live_handles();
        int failures = test::for_each_allocation_failure(op.run, [&](bool ok, bool injected) {
            EXPECT_EQ(ok, !injected) << op.name;
            if (injected) {
                EXPECT_EQ(alerts().alert_count(), 1) << op.name;
                if (auto* a = alerts().last_alert()) {
                    EXPECT_EQ(a->text, op.text) << op.name;
                }
            } else {
                EXPECT_EQ(alerts().alert_count(), 0) << op.name;
            }
            alerts().clear();
            EXPECT_EQ(memtest::live_far_blocks(), far_before) << op.name;
            EXPECT_EQ(memtest::live_handles(), handles_before) << op.name;
        });
        // A lower limit only, since one operation may need several allocations, such as a small
        // far block that also needs a new sub-heap.
        EXPECT_GE(failures, 1) << op.name;
    }
    MEMHNDFREE(src);
    MEMFPTRFREE(fsrc);
}

TEST_F(MemTest, FarResizeFailureKeepsTheOldBlock) {
    // Fill a sub-heap so that the block can neither grow in place nor move within its heap.
    auto* p = static_cast<char*>(MEMFPTRNEW(16, Report::warning));
    std::memcpy(p, "far contents", 13);
    void* filler1 = MEMFPTRNEW(4095, Report::warning);
    // The three blocks take 16 + 4095 + 4000 = 8111 of the 8176 bytes, leaving at most 65, far too
    // few for growing the first to 2000.
    void* filler2 = MEMFPTRNEW(4000, Report::warning);
    ASSERT_TRUE(memtest::fptr_in_subheap(filler2));
    int failures = test::for_each_allocation_failure(
        [&] {
            // Kept in q so that p still names the old block when the resize fails.
            void* q = MEMFPTRSETSIZE(p, 2000, Report::warning);
            if (!q) return false;
            // Back to 16 bytes, which still hold the 13 bytes of text and terminator, so the check
            // after the loop can read p whether or not the block moved.
            p = static_cast<char*>(MEMFPTRSETSIZE(q, 16, Report::warning));
            return true;
        },
        [&](bool ok, bool injected) {
            if (!ok) {
                EXPECT_EQ(alerts().alert_count(), 1);
                EXPECT_STREQ(p, "far contents");
            }
            alerts().clear();
        });
    EXPECT_GE(failures, 1);
    EXPECT_STREQ(p, "far contents");
    MEMFPTRFREE(p);
    MEMFPTRFREE(filler1);
    MEMFPTRFREE(filler2);
}

}  // namespace
}  // namespace kudra
