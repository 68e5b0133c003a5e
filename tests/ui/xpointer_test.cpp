// Real pointer input on an X display (the test command's run of the GUI suite under Xvfb):
// xdotool moves the pointer and holds Ctrl through the X server, as a user's hand would, to
// Ctrl-drag from a residue of one row to a residue of another in the alignment window;
// the two residues end up linked in one column, and the workspace written afterwards holds
// the link as kudra-cli reads it.  On other platforms (offscreen) the test is skipped.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "files/workspace.h"
#include "model/aln.h"
#include "tests/ui/views_fixture.h"
#include "tests/ui/xinput.h"

namespace kudra::test {
namespace {

using namespace platform;

class XPointerTest : public ViewsTest {};

TEST_F(XPointerTest, CtrlDragWithTheRealPointerLinksTwoResiduesAndTheSavedWorkspaceHoldsIt) {
    if (!x_input_available()) GTEST_SKIP() << "needs an X display and xdotool";
    open(">one\nACDEFGHIK\n>two\nMNPQACDEF\n>three\nWYVTS\n");
    const SwinState& s = swin_state();
    // From 'D' of row 1 (column 2) to 'D' of row 2 (column 6), in screen coordinates.
    Point from = client_to_screen(s.data, cell(1, 2));
    Point to = client_to_screen(s.data, cell(2, 6));
    ASSERT_TRUE(xdotool({"mousemove",
                         num(from.x),
                         num(from.y),
                         "sleep",
                         "0.2",
                         "keydown",
                         "ctrl",
                         "sleep",
                         "0.1",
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
                         "0.1",
                         "keyup",
                         "ctrl",
                         "sleep",
                         "0.1"}));
    std::string why;
    ASSERT_TRUE(aln_check_invariants(&why)) << why;
    const int column = ALN_COLFROMPOS(1, 2);
    ASSERT_EQ(ALN_COLFROMPOS(2, 6), column) << "the two residues are not in one column";

    // Saved and read back by the command-line tool: rows 1 and 2 linked to each other there,
    // and nothing else linked.
    const std::string saved = dir.file("linked.kdr");
    ASSERT_EQ(WRITEFILE(saved.c_str()), 1);
    QProcess cli;
    cli.start(KUDRA_CLI, {"--profile", QString::fromStdString(dir.file("cli.ini")), "dump",
                          "--json", QString::fromStdString(saved)});
    ASSERT_TRUE(cli.waitForFinished(20000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    auto j = nlohmann::json::parse(cli.readAllStandardOutput().toStdString());
    const auto& rows = j["rows"];
    ASSERT_EQ(rows.size(), 3u);
    const int slot1 = rows[0]["slot"], slot2 = rows[1]["slot"];
    EXPECT_EQ(rows[0]["links"][column].get<std::uint32_t>(), 1u << slot2);
    EXPECT_EQ(rows[1]["links"][column].get<std::uint32_t>(), 1u << slot1);
    int linked_cells = 0;
    for (const auto& row : rows)
        for (const auto& word : row["links"]) linked_cells += word.get<std::uint32_t>() != 0;
    EXPECT_EQ(linked_cells, 2);
}

}  // namespace
}  // namespace kudra::test
