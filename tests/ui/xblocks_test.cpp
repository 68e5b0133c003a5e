// Define Block with real input on an X display (the test command's run of the GUI suite
// under Xvfb): xdotool drags a rubber rectangle over two rows of the alignment window, the
// Define Block command opens the editor, xdotool types the block's name into it and clicks
// OK; the block's line is in the block list, and the workspace written afterwards holds the
// block as kudra-cli reads it.  On other platforms (offscreen) the test is skipped.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "files/workspace.h"
#include "model/aln.h"
#include "platform/qt/dialog.h"
#include "resources/ids.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/views_fixture.h"
#include "tests/ui/xinput.h"
#include "ui/bedit.h"
#include "ui/bwin.h"

namespace kudra::test {
namespace {

using namespace platform;

class XBlocksTest : public ViewsTest {};

TEST_F(XBlocksTest, DefineBlockWithTheRealPointerAndKeyboardAndTheSavedWorkspaceHoldsIt) {
    if (!x_input_available()) GTEST_SKIP() << "needs an X display and xdotool";
    DialogDriver driver;
    open(">one\nACDEFGHIKLMNPQ\n>two\nMNPQACDEFGHIKW\n>three\nWYVTSACDEF\n");
    const SwinState& s = swin_state();
    // A rubber rectangle from column 2 of row 1 to column 9 of row 2.
    Point from = client_to_screen(s.data, cell(1, 2));
    Point to = client_to_screen(s.data, cell(2, 9));
    ASSERT_TRUE(xdotool({"mousemove",
                         num(from.x),
                         num(from.y),
                         "sleep",
                         "0.2",
                         "mousedown",
                         "1",
                         "sleep",
                         "0.1",
                         "mousemove",
                         num((from.x + to.x) / 2),
                         num((from.y + to.y) / 2),
                         "sleep",
                         "0.1",
                         "mousemove",
                         num(to.x),
                         num(to.y),
                         "sleep",
                         "0.1",
                         "mouseup",
                         "1",
                         "sleep",
                         "0.2"}));
    int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
    ALN_GETRANGE(1, &s1, &e1);
    ALN_GETRANGE(2, &s2, &e2);
    ASSERT_GT(e1 - s1, 1) << "the drag selected no range in row 1";
    ASSERT_GT(e2 - s2, 1) << "the drag selected no range in row 2";

    // In the editor: the name typed, OK clicked.
    bool typed = false, clicked = false;
    driver.in_next_dialog([&] {
        Window dlg = bedit_dialog();
        ASSERT_TRUE(is_window(dlg));
        for (int i = 0; i < 20; ++i) deliver_input();
        Window name = get_dlg_item(dlg, IDC_EDIT_NAME);
        Rect nr = get_window_rect(name);
        typed = xdotool({"mousemove", num(nr.left + 6), num(nr.top + nr.height() / 2), "sleep",
                         "0.2", "click", "1", "sleep", "0.1"}) &&
                xdotool({"type", "--delay", "30", "by hand"});
        Rect ok = get_window_rect(get_dlg_item(dlg, IDC_EDIT_OK));
        clicked =
            xdotool({"mousemove", num(ok.left + ok.width() / 2), num(ok.top + ok.height() / 2),
                     "sleep", "0.2", "click", "1", "sleep", "0.2"});
        // Should the click not have reached the button, Cancel ends the dialog so that the
        // test fails instead of waiting (an ended dialog is hidden at once).
        if (is_window(dlg) && is_window_visible(dlg))
            send_message(dlg, WM_COMMAND, command_wparam(IDC_EDIT_CANCEL, BN_CLICKED), 0);
    });
    send_message(HAPPWND, WM_COMMAND, command_wparam(IDM_USERBLOCK, 0), 0);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(clicked);
    ASSERT_EQ(BWIN_BLOCKCOUNT(), 1) << "the editor did not end with OK";
    char line[128] = "";
    send_dlg_item_message(HBLKWND, kBlockListBoxId, LB_GETTEXT, 0,
                          reinterpret_cast<std::intptr_t>(line));
    EXPECT_EQ(std::string(line).substr(0, 9), " by hand ");

    const std::string saved = dir.file("defined.kdr");
    ASSERT_EQ(WRITEFILE(saved.c_str()), 1);
    QProcess cli;
    cli.start(KUDRA_CLI, {"--profile", QString::fromStdString(dir.file("cli.ini")), "dump",
                          "--json", QString::fromStdString(saved)});
    ASSERT_TRUE(cli.waitForFinished(20000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    auto j = nlohmann::json::parse(cli.readAllStandardOutput().toStdString());
    ASSERT_EQ(j["blocks"].size(), 1u);
    const auto& b = j["blocks"][0];
    EXPECT_EQ(b["name"], "by hand");
    EXPECT_EQ(b["m"], 2);
    EXPECT_EQ(b["cutoff"], 25);
    EXPECT_EQ(b["length"], std::min(e1 - s1, e2 - s2));
    EXPECT_EQ(b["members"][0]["start"], s1);
    EXPECT_EQ(b["members"][1]["start"], s2);
}

}  // namespace
}  // namespace kudra::test
