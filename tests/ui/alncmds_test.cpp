// The alignment commands Link, Unlink and Compress through the frame's menu: the links they
// make and remove in the grid, the boxes of refusals that change nothing, the status texts,
// the cursor put back, and the block list's stamp only for the block that is the selection.
#include "search/alncmds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/blk.h"
#include "platform/qt/menu.h"
#include "platform/services/alert.h"
#include "resources/ids.h"
#include "tests/support/model_fixture.h"
#include "tests/ui/gui_fixture.h"
#include "ui/bwin.h"
#include "ui/filecmds.h"
#include "ui/mwin.h"

namespace kudra::test {
namespace {

using namespace platform;

class AlnCmdsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        write_profile("[KUDRA]\nMAXIMIZE=0\n");
        ASSERT_EQ(start(example_path()), 1);
        alerts().clear();
    }
    // The row as the painters see it: linked residues in upper case, the rest lower.
    static std::string row_text(int row) {
        const int n = ALN_COLUMNS();
        std::string chars(static_cast<std::size_t>(n), ' ');
        std::vector<std::int8_t> values(static_cast<std::size_t>(n));
        ALN_FORMATTEDSEQ(row, 0, n - 1, chars.data(), values.data(), ALN_SHADE_NONE, '-');
        return chars;
    }
    static void select(std::initializer_list<std::array<int, 3>> ranges) {
        for (int row = 1; row <= ALN_SEQUENCES(); ++row) ALN_SETRANGE(row, 0, 0);
        for (const auto& r : ranges) ALN_SETRANGE(r[0], r[1], r[2]);
    }
    // Chooses the menu item as a user does; whether it was enabled.
    static bool choose(const char* path) {
        MenuItemFound item = find_menu_item(HAPPWND, path);
        if (!item.enabled) return false;
        send_message(HAPPWND, WM_COMMAND, command_wparam(item.id, 0), 0);
        return true;
    }
    static std::string status() { return get_window_text(HWMSG); }
};

TEST_F(AlnCmdsTest, LinkPutsTheSelectedResiduesInOneColumnAndUnlinkUndoesIt) {
    const std::string before1 = row_text(1), before2 = row_text(2);
    select({{1, 4, 7}, {2, 10, 13}});
    set_cursor(Cursor::cross);
    ASSERT_TRUE(choose("Alignment>Link"));
    EXPECT_EQ(set_cursor(Cursor::arrow), Cursor::cross);  // put back
    EXPECT_TRUE(grid_ok());
    EXPECT_EQ(status(), " Selection Linked");
    EXPECT_EQ(alerts().alert_count(), 0);
    // Both ranges now stand in the same three columns, in upper case.
    const std::string r1 = row_text(1), r2 = row_text(2);
    std::size_t c = r1.find_first_of("ABCDEFGHIKLMNPQRSTVWXYZ");
    ASSERT_NE(c, std::string::npos);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(r1[c + k]))) << r1;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(r2[c + k]))) << r2;
        EXPECT_EQ(std::tolower(r1[c + k]), before1[4 + k]);
        EXPECT_EQ(std::tolower(r2[c + k]), before2[10 + k]);
    }
    EXPECT_EQ(std::count_if(r1.begin(), r1.end(), ::isupper), 3);

    ASSERT_TRUE(choose("Alignment>Unlink"));
    EXPECT_TRUE(grid_ok());
    EXPECT_EQ(status(), " Selection Unlinked");
    const std::string u1 = row_text(1);
    EXPECT_EQ(std::count_if(u1.begin(), u1.end(), ::isupper), 0);
    // Compress packs the rows to the left again.
    ASSERT_TRUE(choose("Alignment>Compress"));
    EXPECT_TRUE(grid_ok());
    EXPECT_EQ(status(), " Alignment Compressed");
    EXPECT_EQ(row_text(1).substr(0, before1.size()), before1);
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(AlnCmdsTest, RefusalsShowTheirBoxAndChangeNothing) {
    select({{1, 5, 6}, {2, 5, 6}});
    ASSERT_EQ(CMD_LINK(HAPPWND), 1);
    // Residue 2 of row 1 and residue 8 of row 2 would cross the link of the two fifth ones.
    select({{1, 2, 3}, {2, 8, 9}});
    const std::string before1 = row_text(1), before2 = row_text(2);
    set_window_text(HWMSG, "");
    set_cursor(Cursor::arrow);
    EXPECT_EQ(CMD_LINK(HAPPWND), 0);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->text, "Cannot link selection");
    EXPECT_EQ(alerts().last_alert()->caption, "KUDRA");
    EXPECT_EQ(alerts().last_alert()->style, BOX_OK | BOX_ICONEXCLAMATION);
    EXPECT_EQ(row_text(1), before1);
    EXPECT_EQ(row_text(2), before2);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(set_cursor(Cursor::arrow), Cursor::arrow);
    EXPECT_TRUE(grid_ok());

    // No columns: nothing to compress.
    CLEARWORKSPACE();
    alerts().clear();
    EXPECT_EQ(CMD_COMPRESS(HAPPWND), 0);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->text, "Cannot compress selection");
    EXPECT_EQ(alerts().last_alert()->style, BOX_OK | BOX_ICONEXCLAMATION);
}

TEST_F(AlnCmdsTest, OnlyTheBlockThatIsTheSelectionIsStamped) {
    std::vector<ObjId> ids = {ALN_SEQID(1), ALN_SEQID(2)};
    std::vector<int> starts = {10, 12};
    ObjId b = BLK_NEW(2, ids.data(), starts.data(), 6, 0.0, 25);
    ASSERT_NE(b, 0);
    BWIN_RECONSTRUCT();
    auto linked = [b] {
        TimeStamp created = 0, modified = 0, when = 0;
        BLK_TIMESTAMPS(b, &created, &modified, &when);
        return when != 0;
    };
    // Choosing the block makes its ranges the selection: Link stamps it.
    BWIN_SETSELECT(1);
    ASSERT_TRUE(choose("Alignment>Link"));
    EXPECT_TRUE(linked());
    ASSERT_TRUE(choose("Alignment>Unlink"));
    EXPECT_FALSE(linked());
    // Another selection while the block's line is still chosen: the links change, the
    // block's stamp does not.
    BWIN_SETSELECT(1);
    ALN_SETRANGE(3, 0, 4);
    ASSERT_TRUE(choose("Alignment>Link"));
    EXPECT_EQ(status(), " Selection Linked");
    EXPECT_FALSE(linked());
    // With no line chosen nothing is stamped either.
    BWIN_SETSELECT(0);
    select({{1, 10, 16}, {2, 12, 18}});
    ASSERT_TRUE(choose("Alignment>Link"));
    EXPECT_FALSE(linked());
    EXPECT_TRUE(grid_ok());
}

}  // namespace
}  // namespace kudra::test
