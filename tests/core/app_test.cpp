// Application services: title, exit procedure, fatal exits, launching, parameter files.
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/err.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

using namespace platform;

// The exit procedure receives nothing but the code, so what it records has to be kept in a global,
// which SetUp clears for each test.
std::vector<int> g_exits;
void record_exit(int code) {
    g_exits.push_back(code);
}
// Never meant to run: it only gives the exit procedure test a second address to compare.
void other_exit(int) {}

// While a test runs, record_exit stands in as the exit procedure, so AppExit and AppFatal return
// to the test instead of ending the process. The procedure and the title outlive a single test, so
// TearDown puts both back.
class AppTest : public test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_exits.clear();
        previous_ = AppSetExitProc(record_exit);
    }
    void TearDown() override {
        AppSetExitProc(previous_);
        AppSetTitle(nullptr);
        CoreTest::TearDown();
    }
    ExitProc previous_ = nullptr;
};

TEST_F(AppTest, TitleIsCutTo31Characters) {
    char buf[64];
    EXPECT_EQ(AppGetTitle(buf, sizeof buf), 0);
    AppSetTitle("0123456789012345678901234567890123456789");
    // The 40 digits are cut after the 31st, a 0. The buffer size counts the terminating null: size
    // 1 leaves room for no characters, and size 5 for four.
    EXPECT_EQ(AppGetTitle(buf, sizeof buf), 31);
    EXPECT_STREQ(buf, "0123456789012345678901234567890");
    EXPECT_EQ(AppGetTitle(buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(AppGetTitle(buf, 5), 4);
    EXPECT_STREQ(buf, "0123");
}

TEST_F(AppTest, ExitProcedure) {
    EXPECT_EQ(AppSetExitProc(other_exit), record_exit);
    // Each call returns the procedure it replaces. This one also puts record_exit back, which the
    // AppExit below depends on.
    EXPECT_EQ(AppSetExitProc(record_exit), other_exit);
    AppExit(5);
    EXPECT_EQ(g_exits, std::vector<int>{5});
    EXPECT_EQ(AppInitialize(), 1);
}

TEST_F(AppTest, FatalShowsTheTextThenExits) {
    AppFatal(9, "disk %s", "gone");
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->caption, "Fatal Exit");
    EXPECT_EQ(alerts().last_alert()->text, "disk gone");
    EXPECT_EQ(alerts().last_alert()->style, BOX_ICONSTOP | BOX_TASKMODAL);
    EXPECT_EQ(g_exits, std::vector<int>{9});
}

// A plain TEST, because the fixture would install record_exit. EXPECT_EXIT runs the statement in a
// child process, so the test program itself survives.
TEST(AppExitDeath, WithoutAnExitProcedureTheProcessEndsWithTheCode) {
    EXPECT_EXIT(AppExit(7), ::testing::ExitedWithCode(7), "");
}

// Waits (bounded) for a file that a launched program makes.
bool appears(const std::filesystem::path& p) {
    // At most 500 waits of 10 ms, about 5 seconds. The wait is needed because AppLaunch may return
    // before the program has made its files.
    for (int i = 0; i < 500 && !std::filesystem::exists(p); ++i) {
        struct timespec ts {
            0, 10'000'000
        };
        nanosleep(&ts, nullptr);
    }
    return std::filesystem::exists(p);
}

TEST_F(AppTest, LaunchPassesWordsWithoutAShell) {
    test::TempDir dir;
    // One argument string with three paths. A shell would split the first at the semicolon and
    // replace $HOME, and the expected files would not appear.
    std::string args = dir.file("a;b") + " " + dir.file("$HOME") + " " + dir.file("c");
    ASSERT_EQ(AppLaunch("touch", args.c_str(), 0), 1);
    EXPECT_TRUE(appears(dir.path() / "c"));
    EXPECT_TRUE(appears(dir.path() / "a;b")) << "a ';' is part of a word, not a command separator";
    EXPECT_TRUE(appears(dir.path() / "$HOME")) << "no variables are expanded";
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(AppTest, LaunchFailureIsReported) {
    EXPECT_EQ(AppLaunch("/nonexistent/program", "x", 1), 0);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->text, "WinExec error code 2");
    EXPECT_EQ(alerts().last_alert()->style, BOX_ICONEXCLAMATION | BOX_TASKMODAL);
    EXPECT_EQ(alerts().beep_count(), 1);
}

TEST_F(AppTest, ParameterFilesLiveInTheConfigurationDirectory) {
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    std::filesystem::create_directories(dir.path() / "kudra");
    // The base name has 70 characters but the file on disk only 60 before .ini, so the lookup
    // finds it only if the name is cut to 60.
    std::string base(70, 'p');
    test::write_file((dir.path() / "kudra" / (std::string(60, 'p') + ".ini")).string(),
                     "[Options]\nColor=blue\n");
    char buf[32];
    // Section and key are found whatever their case. Both "blue" and the default "none" have
    // length 4, so only the string comparisons tell a found value from the default.
    EXPECT_EQ(AppGetParamStr(base.c_str(), "options", "COLOR", "none", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "blue");
    EXPECT_EQ(AppGetParamStr(base.c_str(), "options", "missing", "none", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "none");
}

TEST_F(AppTest, SysInitializeRecordsColorAndButtonCounts) {
    EXPECT_EQ(SysInitialize(), 1);
    EXPECT_EQ(sys_metrics().colors, 16);
    EXPECT_EQ(sys_metrics().buttons, 2);
}

}  // namespace
}  // namespace kudra
