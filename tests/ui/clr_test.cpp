// The color map on the screen: the choice of color file at start-up, CLR_SETDC's colors,
// fonts and spacing on a context, the legend of the color map window band by band, and the
// Shade commands with their check marks and repaints.
#include <gtest/gtest.h>

#include <string>

#include "model/aln.h"
#include "model/clrmap.h"
#include "model/scr.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "platform/qt/menu.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "tests/ui/gui_fixture.h"
#include "ui/clr.h"
#include "ui/cwin.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra::test {
namespace {

using namespace platform;

class ClrTest : public GuiTest {
  protected:
    std::string colorfile() const {
        return read_profile_value(kProfileName, "KUDRA", "COLORFILE").value_or("<none>");
    }
};

constexpr const char* kMine =
    "KudraColorFile ::= {\r\nversion { major 1, minor 3 },\r\nmax-rgb 255,\r\n"
    "colors { { num 1, rgb { 0, 0, 0 } }, { num 2, rgb { 250, 240, 200 } } },\r\n"
    "text-colors { { num 1, style normal, fore 1, back 2 } },\r\ncolor-map { { pct 50, clr 1 } "
    "}\r\n}\r\n";

TEST(ClrDefaults, TheDisplaysColorsChooseTheDefaultFile) {
    struct Case {
        int colors;
        const char* file;
    } cases[] = {{2, "def2.clr"},    {3, "def16.clr"},    {16, "def16.clr"},
                 {17, "def256.clr"}, {256, "def256.clr"}, {32767, "def256.clr"}};
    for (const Case& c : cases) EXPECT_STREQ(clr_default_file(c.colors), c.file) << c.colors;
}

TEST_F(ClrTest, ProfilesColorFileIsTakenOnlyWhenItIsAColorFile) {
    const std::string mine = dir.file("mine.clr");
    write_file(mine, kMine);
    write_profile("[KUDRA]\nCOLORFILE=" + mine + "\n");
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(clr_map().look(1).back, 0xFAF0C8u);
    EXPECT_EQ(clr_map().count, 1);
    EXPECT_EQ(colorfile(), mine);
    stop();

    // A score file (or a workspace) named as COLORFILE is not read as one: the default file
    // for this display is, and becomes COLORFILE.
    const std::string def = find_data_file(clr_default_file(NCOLORS));
    for (const std::string& other :
         {find_data_file("pam120.scr"), example_path(), dir.file("missing.clr")}) {
        SCOPED_TRACE(other);
        const std::int16_t lo = NLOSCR;
        write_profile("[KUDRA]\nCOLORFILE=" + other + "\n");
        ASSERT_EQ(start(), 1);
        EXPECT_EQ(NLOSCR, lo);
        EXPECT_EQ(colorfile(), def);
        EXPECT_NE(clr_map(), clr_builtin_map());  // the default file's palette
        EXPECT_EQ(clr_map().look(1).back, 0xFFFFFFu);
        stop();
    }
    // A refused color file: the default file too.
    write_file(mine, "KudraColorFile ::= {\r\nversion { major 1, minor 3 },\r\nmax-rgb 0\r\n}\r\n");
    write_profile("[KUDRA]\nCOLORFILE=" + mine + "\n");
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(colorfile(), def);
    EXPECT_EQ(clr_map().look(1).back, 0xFFFFFFu);
}

TEST_F(ClrTest, SetDcSelectsTheAttributesColorsFontAndCellSpacing) {
    ASSERT_EQ(start(), 1);
    const int cell = clr_cell_width();
    ASSERT_GT(cell, 0);
    InfoContext ic;
    EXPECT_EQ(CLR_SWITCHDEVICE(ic, kScreenDevice), cell);
    WindowContext dc(HCLRWND);
    for (int k = 0; k <= kTextAttributes + 1; ++k) {
        SCOPED_TRACE(k);
        CLR_SETDC(dc, k);
        // Every style advances exactly one cell per character.
        EXPECT_EQ(dc.text_extent("MWil").x, 4 * cell);
        AttributeLook look = clr_map().look(k);
        if (!look.has_colors) continue;
        dc.set_bk_mode(BkMode::opaque);
        dc.set_text_align(TA_LEFT | TA_TOP);
        dc.text_out(0, 0, "  ");  // blanks: the cell boxes in the background color
        EXPECT_EQ(dc.pixel(1, 1), look.back);
        EXPECT_EQ(dc.pixel(2 * cell - 2, 1), look.back);
        dc.fill_rect({0, 0, 4, 4}, stock_null_brush());
    }
    // An attribute whose background has no color leaves the colors as they were.
    ColorMap bare = clr_map();
    bare.attributes[5] = {true, 1, 30, 30};
    clr_install_map(bare);
    dc.set_text_color(rgb(1, 2, 3));
    CLR_SETDC(dc, 6);
    EXPECT_EQ(dc.set_text_color(0), rgb(1, 2, 3));
}

TEST_F(ClrTest, LegendShowsEachAttributeOverThePercentagesItCovers) {
    ASSERT_EQ(start(), 1);
    show_window(HCLRWND, SW_RESTORE);
    invalidate_rect(HCLRWND, nullptr, true);
    update_window(HCLRWND);
    const LegendMetrics m = legend_metrics(XCHAR, YCHAR);
    WindowContext dc(HCLRWND);
    const int x = m.x0 + m.bw / 2;
    int pct[kThresholds + 1], attr[kThresholds + 1];
    const int n = CLR_GETMAP(pct, attr);
    ASSERT_GE(n, 2);
    for (int i = 0; i < n; ++i) {
        // The middle of band i, between its threshold and the next (the last band reaches
        // 110 %, the first starts at -10 %).
        int low = i == 0 ? -10 : pct[i], high = i + 1 < n ? pct[i + 1] : 110;
        if (high - low < 4) continue;
        int y = legend_y(m, (low + high) / 2);
        EXPECT_EQ(dc.pixel(x, y), clr_map().look(attr[i]).back) << "band " << i << " at " << y;
    }
    // The frame around the bar and the scale's ticks are black.
    EXPECT_EQ(dc.pixel(m.x0 - 1, legend_y(m, 50)), rgb(0, 0, 0));
    EXPECT_EQ(dc.pixel(m.x0 + m.bw + m.xchar + 1, legend_y(m, 100)), rgb(0, 0, 0));
    // A close request only minimizes it.
    send_message(HCLRWND, WM_CLOSE);
    EXPECT_TRUE(is_window(HCLRWND));
    EXPECT_TRUE(is_iconic(HCLRWND));
}

int g_refreshes = 0;

TEST_F(ClrTest, ShadeCommandsMarkTheOptionAndRepaintOnlyOnAChange) {
    ASSERT_EQ(start(example_path()), 1);
    AlignmentView counting;
    counting.refresh = [] { ++g_refreshes; };
    mwin_set_alignment_view(counting);
    mwin_set_schematic_view(counting);
    g_refreshes = 0;
    auto choose = [](const char* path) {
        MenuItemFound item = find_menu_item(HAPPWND, path);
        ASSERT_TRUE(item.enabled) << path;
        send_message(HAPPWND, WM_COMMAND, command_wparam(item.id, 0), 0);
    };
    auto checked = [](int id) {
        Menu shade = get_sub_menu(get_menu(HAPPWND), MENUPOS_SHADE);
        find_menu_item(HAPPWND, "Shade>None");  // the popup about to open
        return (get_menu_state(shade, id, MF_BYCOMMAND) & static_cast<int>(MF_CHECKED)) != 0;
    };
    EXPECT_TRUE(checked(IDM_SHADE_NONE));
    choose("Shade>By Links");
    EXPECT_EQ(CWIN_GETCOLOROPT(), ALN_SHADE_LINKS);
    EXPECT_EQ(NCLRLO, 0);
    EXPECT_EQ(NCLRHI, 6);       // the example's six sequences
    EXPECT_EQ(g_refreshes, 2);  // both views
    EXPECT_TRUE(checked(IDM_SHADE_LINKS));
    EXPECT_FALSE(checked(IDM_SHADE_NONE));
    choose("Shade>By Links");
    EXPECT_EQ(g_refreshes, 2);
    choose("Shade>By Pair-score");
    EXPECT_EQ(NCLRLO, NLOSCR);
    EXPECT_EQ(NCLRHI, NHISCR);
    EXPECT_EQ(g_refreshes, 4);
    EXPECT_TRUE(checked(IDM_SHADE_PAIR));
    EXPECT_EQ(CWIN_SETCOLOROPT(12), ALN_SHADE_LINKS);
    CWIN_SETCOLOROPT(0);
    mwin_set_alignment_view({});
    mwin_set_schematic_view({});
}

}  // namespace
}  // namespace kudra::test
