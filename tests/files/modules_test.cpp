// The core modules' common set-up and shutdown: the classes in start-up's order, the tags
// the records carry, a failing step that stops the set-up, a shutdown after it, and
// shutdown giving back what the objects own, cycle after cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"
#include "tests/support/test_support.h"

namespace kudra::test {
namespace {

using ModulesTest = CoreTest;

TEST_F(ModulesTest, SetsTheModulesUpInStartUpOrder) {
    ASSERT_EQ(core_setup(0, 0), 1);
    // The classes are defined in the order of the steps: sequences, the alignment, blocks.
    EXPECT_EQ(seq_class(), 1);
    EXPECT_EQ(blk_class(), 3);
    ASSERT_EQ(ALN_RESET(), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    // A list carries the list module's tag in its record: it is refused once the tag the
    // module keeps is another.
    ListHandle list = LIST_NEW(0, nullptr, nullptr);
    ASSERT_NE(list, 0);
    EXPECT_EQ(LIST_INSERT(list, 7), 1);
    LIST_SETUP(0, kListTag + 1);
    EXPECT_EQ(LIST_INSERT(list, 8), 0);
    LIST_SETUP(0, kListTag);
    EXPECT_EQ(LIST_SIZE(list), 1);
    LIST_DISPOSE(list);
    OBJ_DISPOSEALL();
    core_shutdown();
}

// Each program step runs in its place: the display step between the date strings and the
// lists, the window step after the registry's shutdown and the color maps' before the
// score matrices'.
int g_display_calls = 0;
int display_step(InstanceHandle, InstanceHandle previous) {
    ++g_display_calls;
    return previous == 0 ? 1 : 0;
}
int g_windows_calls = 0, g_colors_calls = 0;
void windows_step() {
    ++g_windows_calls;
}
void colors_step() {
    ++g_colors_calls;
}

TEST_F(ModulesTest, ProgramStepsRunInTheirPlaceAndAFailureStopsTheSetUp) {
    EXPECT_EQ(core_setup(0, 0, display_step), 1);
    EXPECT_EQ(g_display_calls, 1);
    core_shutdown(windows_step, colors_step);
    EXPECT_EQ(g_windows_calls, 1);
    EXPECT_EQ(g_colors_calls, 1);
    // The display step refuses a second instance: the steps after it are not run, so the
    // registry (shut down above) makes no object.
    EXPECT_EQ(core_setup(0, 1, display_step), 0);
    EXPECT_EQ(g_display_calls, 2);
    EXPECT_EQ(ALN_RESET(), 0);
    core_shutdown();
}

TEST_F(ModulesTest, SetUpUnderEveryAllocationFailureFailsCleanly) {
    const int failures = for_each_allocation_failure(
        [] {
            const bool ok = core_setup(0, 0) && ALN_RESET();
            OBJ_DISPOSEALL();
            core_shutdown();
            return ok;
        },
        [](bool ok, bool injected) { EXPECT_TRUE(ok || injected); });
    EXPECT_GT(failures, 0);
}

// A program that sets the core up and shuts it down again and again (kudra-cli's batch, the
// test fixtures) gets back every memory handle the objects took each time: sequences own
// their texts and residues, blocks their record and name, the alignment its rows.
class ModulesCycleTest : public ModelTest {
  protected:
    // One cycle's work: a workspace of three rows and a block over two of them.  True when
    // all of it was made.
    static bool fill_workspace() {
        const ObjId a = new_sequence("ACDEFGHIKL", "first", "a title");
        const ObjId b = new_sequence("ACDEFGHIKM", "second");
        const ObjId c = new_sequence("WYVTSRQPNM");
        if (!a || !b || !c || !ALN_INSERT(a) || !ALN_INSERT(b) || !ALN_INSERT(c)) return false;
        const ObjId members[] = {a, b};
        const int starts[] = {1, 2};
        return BLK_NEW(2, members, starts, 6, 0.0, 25) != 0;
    }
};

TEST_F(ModulesCycleTest, EveryCycleGivesBackTheHandlesItsObjectsTook) {
    core_shutdown();  // the fixture's set-up: the cycles below start from nothing
    const int baseline = memtest::live_handles();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        ASSERT_EQ(core_setup(0, 0), 1);
        ASSERT_EQ(ALN_RESET(), 1);
        ASSERT_TRUE(fill_workspace());
        ASSERT_EQ(OBJ_COUNT(blk_class()), 1);
        ASSERT_GT(memtest::live_handles(), baseline + 6);
        core_shutdown();
        EXPECT_EQ(memtest::live_handles(), baseline) << "cycle " << cycle;
    }
    ASSERT_EQ(core_setup(0, 0), 1);  // for the fixture's shutdown
    ASSERT_EQ(ALN_RESET(), 1);
}

TEST_F(ModulesCycleTest, ACycleCutShortByAFailedAllocationGivesBackEverything) {
    core_shutdown();
    const int baseline = memtest::live_handles();
    const int failures = for_each_allocation_failure(
        [] {
            const bool ok = core_setup(0, 0) && ALN_RESET() && fill_workspace();
            core_shutdown();
            return ok;
        },
        [&](bool ok, bool injected) {
            EXPECT_TRUE(ok || injected);
            EXPECT_EQ(memtest::live_handles(), baseline);
        });
    EXPECT_GT(failures, 10);
    ASSERT_EQ(core_setup(0, 0), 1);
    ASSERT_EQ(ALN_RESET(), 1);
}

}  // namespace
}  // namespace kudra::test
