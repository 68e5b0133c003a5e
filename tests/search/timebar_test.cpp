// The progress bar's state and logic, with a display that records what it is told.
#include "search/timebar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kudra {
namespace {

// Stands in for the real window: it records what the progress bar asks for and lets a test refuse
// the window or cancel while messages are pumped. The handle 42 is simply non-zero, as 0 means
// that no window could be made.
class RecordingDisplay final : public ProgressDisplay {
  public:
    TimeBarWindow create(std::uintptr_t owner_window, const char* text) override {
        ++created;
        owner = owner_window;
        caption = text;
        return refuse ? 0 : 42;
    }
    void destroy(TimeBarWindow w) override { destroyed.push_back(w); }
    // Building a string from a null pointer is undefined, so the progress bar has to turn a null
    // message into an empty one before it calls here.
    void set_message(TimeBarWindow, const char* text) override { messages.push_back(text); }
    void draw_bar(TimeBarWindow, int width) override { widths.push_back(width); }
    void pump(TimeBarWindow) override {
        ++pumps;
        // The cancel arrives in the middle of a progress call, and that same call must already
        // report it.
        if (cancel_on_pump) tbar_cancel();
    }

    bool refuse = false;
    bool cancel_on_pump = false;
    int created = 0;
    std::uintptr_t owner = 0;
    std::string caption;
    std::vector<TimeBarWindow> destroyed;
    std::vector<std::string> messages;
    std::vector<int> widths;
    int pumps = 0;
};

class TimeBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bar's state is global. A bar left over from earlier is removed before this display
        // is attached, so its destruction is not recorded here.
        TBAR_DESTROY();
        tbar_set_display(&display);
        TimeBarMetrics m;
        m.xchar = 10;  // a bar of 320 pixels
        m.ychar = 20;
        ASSERT_EQ(TBAR_SETUP(0, 0, m), 1);
        ASSERT_EQ(TBAR_CREATE(5, 0, "Searching"), 42u);
    }
    void TearDown() override {
        // The bar goes while its display is still attached. The pointer is cleared afterwards
        // because the display dies with the fixture.
        TBAR_DESTROY();
        tbar_set_display(nullptr);
    }
    RecordingDisplay display;
};

TEST_F(TimeBarTest, GeometryFollowsTheMetrics) {
    TimeBarMetrics m;
    m.xchar = 8;
    m.ychar = 16;
    m.xborder = 1;
    m.yborder = 2;
    m.ycaption = 18;
    m.xscreen = 800;
    m.yscreen = 600;
    TBAR_SETUP(0, 0, m);
    const TimeBarGeometry& g = tbar_geometry();
    // With these metrics the window is 402 by 150 and centred on the screen at 199, 225. The bar
    // runs from 9 to 41 character widths, 72 to 328, which leaves equal margins inside the 400
    // pixels between the borders.
    EXPECT_EQ(g.window_width, 2 * (25 * 8 + 1));
    EXPECT_EQ(g.window_height, 2 * (4 * 16 + 2) + 18);
    EXPECT_EQ(g.window_x, 400 - g.window_width / 2);
    EXPECT_EQ(g.window_y, 300 - g.window_height / 2);
    EXPECT_EQ(g.bar_left, 72);
    EXPECT_EQ(g.bar_right, 328);
    EXPECT_EQ(g.bar_top, 32);
    EXPECT_EQ(g.bar_bottom, 48);
    EXPECT_EQ(g.bar_width, 256);
}

TEST_F(TimeBarTest, CreatingShowsTheCaptionAndStartsClean) {
    EXPECT_EQ(display.created, 1);
    EXPECT_EQ(display.owner, 5u);
    EXPECT_EQ(display.caption, "Searching");
    const TimeBarState s = tbar_state();
    EXPECT_TRUE(s.exists);
    EXPECT_FALSE(s.cancelled);
    // The total starts at 1 rather than 0 because the width calculation divides by it.
    EXPECT_EQ(s.total, 1);
    EXPECT_EQ(s.done, 0);
    EXPECT_EQ(s.low, 0);
    EXPECT_EQ(s.high, 0);
    EXPECT_EQ(s.drawn_width, 0);
}

TEST_F(TimeBarTest, ASecondCreateIsRefusedAndLeavesTheFirstBar) {
    // Moves the bar away from its starting state, so that a refused create that reset it would be
    // noticed.
    TBAR_SETRANGE(10, 50, 3);
    TBAR_INCREMENT();
    const TimeBarState before = tbar_state();
    EXPECT_EQ(TBAR_CREATE(0, 0, "Other"), 0u);
    EXPECT_EQ(display.created, 1);
    const TimeBarState after = tbar_state();
    EXPECT_EQ(after.done, before.done);
    EXPECT_EQ(after.window, 42u);
}

TEST_F(TimeBarTest, DestroyingTellsTheDisplayOnce) {
    EXPECT_EQ(TBAR_DESTROY(), 1);
    EXPECT_EQ(TBAR_DESTROY(), 0);
    EXPECT_EQ(display.destroyed, (std::vector<TimeBarWindow>{42}));
    // Without a bar the message must not reach the display, whose window no longer exists.
    TBAR_SETMESSAGE("not shown");
    EXPECT_TRUE(display.messages.empty());
    EXPECT_EQ(TBAR_CREATE(0, 0, "Searching"), 42u);
}

TEST_F(TimeBarTest, ADisplayThatCannotMakeTheWindowFailsTheCreate) {
    TBAR_DESTROY();
    display.refuse = true;
    EXPECT_EQ(TBAR_CREATE(0, 0, "Searching"), 0u);
    EXPECT_FALSE(tbar_state().exists);
}

TEST_F(TimeBarTest, RangesAreClampedAndTotalsAtLeastOne) {
    struct Row {
        int low, high, total;
        int want_low, want_high, want_total;
    };
    // When low exceeds high, low is brought down and high stays. Setting a range also puts the
    // step count back to 0.
    const Row rows[] = {
        {75, 100, 0, 75, 100, 1},  // a total of 0 counts as 1
        {30, 20, 5, 20, 20, 5},    // low above high: the phase covers 20% to 20%
        {50, 130, 2, 50, 100, 2},  // high at most 100
        {-5, 40, -3, 0, 40, 1},
    };
    for (const Row& r : rows) {
        TBAR_SETRANGE(r.low, r.high, r.total);
        const TimeBarState s = tbar_state();
        EXPECT_EQ(s.low, r.want_low);
        EXPECT_EQ(s.high, r.want_high);
        EXPECT_EQ(s.total, r.want_total);
        EXPECT_EQ(s.done, 0);
    }
}

TEST_F(TimeBarTest, TheBarFillsInProportion) {
    TBAR_SETRANGE(25, 75, 4);
    EXPECT_EQ(tbar_state().drawn_width, 80);  // 25% of 320
    EXPECT_EQ(TBAR_INCREMENT(), 1);
    EXPECT_EQ(TBAR_INCREMENT(), 1);
    EXPECT_EQ(tbar_state().drawn_width, 160);                     // 50%
    // The percentage is cut to a whole number before it becomes pixels: 25 + 50 * 1 / 4 gives 37,
    // and 37 * 320 / 100 gives 118. Keeping the half percent would give 120.
    EXPECT_EQ(display.widths, (std::vector<int>{80, 118, 160}));  // 37% after one step
    EXPECT_EQ(tbar_width_for(2, 25, 1, 3, 320), (23 * 1 / 3 + 2) * 320 / 100);
}

TEST_F(TimeBarTest, TheBarIsRedrawnOnlyWhenItsWidthChanges) {
    // The percentage stays at 0 for 999 steps, which matches the width already drawn, so neither
    // the range nor those steps cause a redraw.
    TBAR_SETRANGE(0, 1, 1000);
    for (int i = 0; i < 1000; ++i) TBAR_INCREMENT();
    EXPECT_EQ(display.widths, (std::vector<int>{3}));  // 1% of 320, reached at the end
}

TEST_F(TimeBarTest, AStepPastTheTotalReturnsZeroWithoutPumping) {
    TBAR_SETRANGE(0, 100, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TBAR_INCREMENT(), 1);
    EXPECT_EQ(display.pumps, 4);
    EXPECT_EQ(TBAR_INCREMENT(), 0);
    EXPECT_EQ(display.pumps, 4);
}

TEST_F(TimeBarTest, APhaseOfMoreStepsThanSixteenBitsRunsToItsEnd) {
    // Cut to 16 bits this total would be 70000 - 65536 = 4464, and the phase would end long before
    // its last step.
    TBAR_SETRANGE(25, 75, 70000);
    int stopped_at = 0;
    for (int i = 1; i <= 70000; ++i)
        if (!TBAR_INCREMENT()) {
            stopped_at = i;
            break;
        }
    EXPECT_EQ(stopped_at, 0);
    EXPECT_EQ(tbar_state().drawn_width, 240);
}

TEST_F(TimeBarTest, ACancelStaysUntilTheNextBar) {
    TBAR_SETRANGE(0, 100, 10);
    EXPECT_EQ(TBAR_CONTINUE(), 1);
    display.cancel_on_pump = true;
    EXPECT_EQ(TBAR_CONTINUE(), 0);
    display.cancel_on_pump = false;
    // The display no longer cancels, so this 0 comes from the remembered flag. Neither a new range
    // nor destroying the bar clears it; only the next create does.
    EXPECT_EQ(TBAR_INCREMENT(), 0);
    EXPECT_EQ(TBAR_CONTINUE(), 0);
    TBAR_SETRANGE(0, 100, 10);  // a new phase does not clear it
    EXPECT_EQ(TBAR_INCREMENT(), 0);
    TBAR_DESTROY();
    EXPECT_EQ(TBAR_CONTINUE(), 0);
    ASSERT_EQ(TBAR_CREATE(0, 0, "Searching"), 42u);
    EXPECT_EQ(TBAR_CONTINUE(), 1);
}

TEST_F(TimeBarTest, WithoutADisplayTheStateStillCounts) {
    TBAR_DESTROY();
    tbar_set_display(nullptr);
    // With no display attached the create still returns a non-zero value, so callers do not take
    // it for a failure.
    EXPECT_EQ(TBAR_CREATE(0, 0, "Searching"), 1u);
    TBAR_SETMESSAGE("matching");
    TBAR_SETRANGE(0, 100, 2);
    EXPECT_EQ(TBAR_INCREMENT(), 1);
    EXPECT_EQ(TBAR_INCREMENT(), 1);
    EXPECT_EQ(TBAR_INCREMENT(), 0);
    EXPECT_EQ(tbar_state().message, "matching");
    tbar_cancel();
    EXPECT_EQ(TBAR_CONTINUE(), 0);
}

TEST_F(TimeBarTest, AdvancingByManyStepsEndsAsThatManyIncrements) {
    struct Row {
        int total, before, steps;
    };
    // The rows cover stopping short of the total, landing on it, overshooting it (8 + 3 of 10),
    // starting at the end and a count of 0, which moves on by one step.
    const Row rows[] = {{10, 0, 3}, {10, 7, 3}, {10, 8, 3}, {10, 10, 1}, {5, 0, 0}, {1000, 1, 998}};
    for (const Row& r : rows) {
        // The reference: single increments.
        TBAR_SETRANGE(20, 80, r.total);
        for (int i = 0; i < r.before; ++i) TBAR_INCREMENT();
        int want = 1;
        // One refused step is enough to make the expected result 0, even if the steps before it
        // succeeded.
        for (int i = 0; i < std::max(r.steps, 1); ++i) want = TBAR_INCREMENT() ? want : 0;
        const TimeBarState ref = tbar_state();

        // The same range and the same earlier steps recreate the starting point, so any difference
        // comes from tbar_advance.
        TBAR_SETRANGE(20, 80, r.total);
        for (int i = 0; i < r.before; ++i) TBAR_INCREMENT();
        const int pumps_before = display.pumps;
        EXPECT_EQ(tbar_advance(r.steps), want) << r.total << " " << r.before << " " << r.steps;
        const TimeBarState got = tbar_state();
        EXPECT_EQ(got.done, ref.done);
        EXPECT_EQ(got.drawn_width, ref.drawn_width);
        // The whole advance pumps messages once at most, where single increments pump at each step
        // within the total.
        EXPECT_LE(display.pumps - pumps_before, 1);
    }
}

TEST_F(TimeBarTest, MessagesGoToTheDisplay) {
    TBAR_SETMESSAGE("performing pairwise comparisons...");
    TBAR_SETMESSAGE(nullptr);
    EXPECT_EQ(display.messages,
              (std::vector<std::string>{"performing pairwise comparisons...", ""}));
}

}  // namespace
}  // namespace kudra

namespace kudra {
namespace {

// 100 * 800 steps no longer fits 16 bits: the percentage is reckoned wide enough.
TEST(TimeBarWidth, PhasesOfManyStepsFillInProportion) {
    struct Case {
        int low, high, done, total, bar, width;
    } cases[] = {
        {0, 100, 800, 1000, 256, 204},     // 80%
        {0, 100, 999, 1000, 256, 253},     // 99%
        {25, 75, 30000, 32767, 256, 179},  // 25 + 45% = 70%
        {0, 100, 1000, 1000, 256, 256},
    };
    // Both divisions round down: 999 of 1000 counts as 99%, and 99 * 256 / 100 = 253.44 becomes
    // 253. Only the last step fills all 256 pixels.
    for (const Case& c : cases)
        EXPECT_EQ(tbar_width_for(c.low, c.high, c.done, c.total, c.bar), c.width) << c.done;
}

}  // namespace
}  // namespace kudra
