// Error reports, the handler chain and alerts.
#include "core/err.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/strtab.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

using namespace platform;

// Sends reports through the handler chain to a recording alert box, with the exit procedure
// replaced so that a fatal report appends its code here and the test process goes on. The fixture
// tests raise a report and compare the handler log, the boxes, the beeps and the exit codes. Both
// logs are emptied before each test, and handlers are removed after it because they stay
// registered until deleted.
std::vector<int> g_exits;
void record_exit(int code) {
    g_exits.push_back(code);
}

// Handlers append in the order they are called, so comparing the whole vector checks who was asked
// and in which sequence.
std::vector<std::string> g_calls;
// Returning 0 passes the report on to the next older handler.
int handler_a(Report, int code, const char* text) {
    g_calls.push_back("a:" + std::to_string(code) + ":" + text);
    return 0;
}
// Returning 1 takes the report: older handlers, the box and the exit are all skipped.
int handler_b(Report, int, const char*) {
    g_calls.push_back("b");
    return 1;
}
int handler_c(Report, int, const char*) {
    g_calls.push_back("c");
    return 0;
}

class ErrTest : public test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_exits.clear();
        g_calls.clear();
        previous_ = AppSetExitProc(record_exit);
    }
    void TearDown() override {
        // One call removes one entry, so the loop runs until no name is left. A test that stopped
        // at a failed ASSERT can leave up to fifteen "x" entries behind.
        while (ERRDELHANDLER("a") || ERRDELHANDLER("b") || ERRDELHANDLER("c") ||
               ERRDELHANDLER("x")) {
        }
        AppSetExitProc(previous_);
        CoreTest::TearDown();
    }
    ExitProc previous_ = nullptr;
};

TEST_F(ErrTest, ReportKindChoosesTheBox) {
    struct Case {
        Report kind;
        unsigned style;
        int beeps;
        std::vector<int> exits;
    } cases[] = {
        {Report::plain, BOX_TASKMODAL, 0, {}},
        {Report::warning, BOX_ICONEXCLAMATION | BOX_TASKMODAL, 1, {}},
        {Report::fatal, BOX_ICONSTOP | BOX_TASKMODAL, 1, {42}},
    };
    for (const Case& c : cases) {
        // Boxes and exits add up across cases; without these two resets the second row would count
        // two boxes.
        alerts().clear();
        g_exits.clear();
        ERRSTRING(c.kind, 42, "something broke");
        ASSERT_EQ(alerts().alert_count(), 1);
        EXPECT_EQ(alerts().last_alert()->caption, "KUDRA: code 42");
        EXPECT_EQ(alerts().last_alert()->text, "something broke");
        EXPECT_EQ(alerts().last_alert()->style, c.style);
        EXPECT_EQ(alerts().beep_count(), c.beeps);
        EXPECT_EQ(g_exits, c.exits);
    }
}

TEST_F(ErrTest, HandlersAreAskedNewestFirstAndTheFirstTakerStopsTheReport) {
    ASSERT_EQ(ERRADDHANDLER("a", handler_a), 1);
    ASSERT_EQ(ERRADDHANDLER("b", handler_b), 1);
    ASSERT_EQ(ERRADDHANDLER("c", handler_c), 1);
    // handler_c is asked first and returns 0, handler_b returns 1, so handler_a is never reached.
    ERRSTRING(Report::fatal, 7, "t");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(alerts().alert_count(), 0) << "a handler that took the report suppresses the box";
    EXPECT_TRUE(g_exits.empty()) << "and the exit of a fatal report";

    g_calls.clear();
    ASSERT_EQ(ERRDELHANDLER("b"), 1);
    // The text is formatted before the chain runs: handler_a already receives "value 5". Both
    // remaining handlers return 0, so the box appears.
    ErrMessage(Report::warning, 9, "%s %d", "value", 5);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c", "a:9:value 5"}));
    EXPECT_EQ(alerts().alert_count(), 1);
}

TEST_F(ErrTest, HandlerTableRules) {
    EXPECT_EQ(ERRADDHANDLER(nullptr, handler_a), 0);
    EXPECT_EQ(ERRADDHANDLER("", handler_a), 0);
    // One name may be registered many times, and each registration uses up a place.
    for (int i = 0; i < 15; ++i) ASSERT_EQ(ERRADDHANDLER("x", handler_a), 1) << i;
    EXPECT_EQ(ERRADDHANDLER("c", handler_c), 0) << "a sixteenth handler is refused";
    EXPECT_EQ(err_handler_count(), 15);
    ERRSTRING(Report::plain, 1, "t");
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "c"), 0);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(ERRDELHANDLER("x"), 1);
    EXPECT_EQ(ERRDELHANDLER("x"), 0);
    EXPECT_EQ(ERRDELHANDLER("X"), 0) << "names compare exactly";
}

TEST_F(ErrTest, DeleteRemovesTheNewestOfTheName) {
    ERRADDHANDLER("a", handler_a);
    ERRADDHANDLER("b", handler_b);
    // From oldest to newest the chain is now handler_a, handler_b, handler_c. Deleting "a" must
    // take handler_c; had it taken handler_a, the log would start with "c".
    ERRADDHANDLER("a", handler_c);  // newer handler under the same name
    ASSERT_EQ(ERRDELHANDLER("a"), 1);
    ERRSTRING(Report::plain, 1, "t");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b"}));
    ASSERT_EQ(ERRDELHANDLER("b"), 1);
    g_calls.clear();
    ERRSTRING(Report::plain, 1, "t");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1:t"})) << "the older 'a' moved down and stays";
}

TEST_F(ErrTest, AddingAHandlerCanFailForMemory) {
    // The helper repeats the operation, failing a later allocation each time, until a run
    // completes without an injected failure. It returns how many runs failed, so 1 means that
    // adding a handler allocates once.
    int failures =
        test::for_each_allocation_failure([] { return ERRADDHANDLER("a", handler_a) == 1; },
                                          [&](bool ok, bool injected) {
                                              EXPECT_EQ(ok, !injected);
                                              EXPECT_EQ(err_handler_count(), ok ? 1 : 0);
                                              EXPECT_EQ(alerts().alert_count(), injected ? 1 : 0);
                                              alerts().clear();
                                          });
    EXPECT_EQ(failures, 1);
}

TEST_F(ErrTest, FormattedTextsStopAt511Characters) {
    std::string long_text(700, 'x');
    ErrMessage(Report::plain, 1, "%s", long_text.c_str());
    EXPECT_EQ(alerts().last_alert()->text, std::string(511, 'x'));
    SysMessage(0, "%s", long_text.c_str());
    EXPECT_EQ(alerts().last_alert()->text.size(), 511u);
}

TEST_F(ErrTest, SysAlertFlags) {
    alerts().answers.push_back(ANSWER_NO);
    // The 0x4000 bit causes the beep and is not passed on in the box style, while BOX_TASKMODAL is
    // added.
    EXPECT_EQ(SysAlert(0x4000 | BOX_YESNO | BOX_ICONQUESTION, "cap", "ask"), ANSWER_NO);
    EXPECT_EQ(alerts().beep_count(), 1);
    EXPECT_EQ(alerts().last_alert()->style, BOX_YESNO | BOX_ICONQUESTION | BOX_TASKMODAL);
    EXPECT_TRUE(g_exits.empty());

    alerts().clear();
    // With 0x1000 the requested icon gives way to BOX_ICONSTOP and the exit code is 1. There is no
    // beep, unlike a fatal ERRSTRING.
    SysAlert(0x1000 | BOX_ICONEXCLAMATION, "cap", "fatal");
    EXPECT_EQ(alerts().last_alert()->style, BOX_ICONSTOP | BOX_TASKMODAL);
    EXPECT_EQ(alerts().beep_count(), 0);
    EXPECT_EQ(g_exits, std::vector<int>{1});
}

TEST_F(ErrTest, SysMessageUsesTheApplicationTitle) {
    SysMessage(0x4030, "%s\nLine %d", "Unknown symbol", 12);
    EXPECT_EQ(alerts().last_alert()->caption, "") << "the title is never set by the system";
    EXPECT_EQ(alerts().last_alert()->text, "Unknown symbol\nLine 12");
    AppSetTitle("Title");
    SysMessage(0, "x");
    EXPECT_EQ(alerts().last_alert()->caption, "Title");
    // Unsets the title again, since the first expectation of this test needs an empty one when
    // tests are repeated in one process.
    AppSetTitle(nullptr);
}

TEST(StringTable, TextsOfTheErrorNumbers) {
    EXPECT_STREQ(string_text(STR_NO_MEMORY), "Not enough memory to continue");
    EXPECT_STREQ(string_text(24), "Unknown file format");
    EXPECT_STREQ(string_text(27), "Only %d of the sequences contain\nthe pattern '%s'");
    // A number without a text gives a null pointer, not an empty string, so callers must check
    // before printing.
    EXPECT_EQ(string_text(18), nullptr);
    EXPECT_EQ(string_text(0), nullptr);
    char buf[8];
    // Eight bytes hold seven characters and the terminator; the result counts the characters
    // stored.
    EXPECT_EQ(load_string(20, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Unable ");
    // An unknown number also empties the buffer, so the "Unable " of the previous call does not
    // linger.
    EXPECT_EQ(load_string(99, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

}  // namespace
}  // namespace kudra
