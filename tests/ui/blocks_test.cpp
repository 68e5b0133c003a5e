// The block list window, the block editor with its sequence pane, the significance options
// and Define Block, on the bundled example (six sequences, PAM 120).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/obj.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dialog.h"
#include "platform/qt/layer_impl.h"
#include "platform/qt/menu.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/gui_fixture.h"
#include "ui/bedit.h"
#include "ui/bseq.h"
#include "ui/bwin.h"
#include "ui/mwin.h"
#include "ui/sigopt.h"
#include "ui/startup.h"

namespace kudra::test {
namespace {

using namespace platform;

void press(Window dlg, int id) {
    send_message(dlg, WM_COMMAND, command_wparam(id, BN_CLICKED),
                 window_lparam(get_dlg_item(dlg, id)));
}

class BlocksTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        write_profile("[KUDRA]\nMAXIMIZE=0\n");
        ASSERT_EQ(start(example_path()), 1);
        driver = std::make_unique<DialogDriver>();
        alerts().clear();
    }
    void TearDown() override {
        driver.reset();
        GuiTest::TearDown();
    }
    // Runs the script once the next modal dialog runs its loop.
    void when_dialog(std::function<void()> script) { driver->in_next_dialog(std::move(script)); }
    // A block of the rows, each from its start, of the length, named.
    static ObjId block(std::initializer_list<int> rows, std::initializer_list<int> starts,
                       int length, const char* name = nullptr, double srch_n = 0.0) {
        std::vector<ObjId> ids;
        for (int r : rows) ids.push_back(ALN_SEQID(r));
        std::vector<int> s(starts);
        ObjId b = BLK_NEW(static_cast<int>(ids.size()), ids.data(), s.data(), length, srch_n, 25);
        if (b != 0 && name) BLK_SETNAME(b, name);
        return b;
    }
    static std::vector<ObjId> lines() {
        std::vector<ObjId> out;
        for (int i = 1; i <= BWIN_BLOCKCOUNT(); ++i) out.push_back(BWIN_BLOCKID(i));
        return out;
    }
    static std::string list_box_line(int line) {
        char text[256] = "";
        send_dlg_item_message(HBLKWND, kBlockListBoxId, LB_GETTEXT,
                              static_cast<std::uintptr_t>(line - 1),
                              reinterpret_cast<std::intptr_t>(text));
        return text;
    }
    static int highlighted() {
        return static_cast<int>(send_dlg_item_message(HBLKWND, kBlockListBoxId, LB_GETCURSEL)) + 1;
    }
    static void command(int id) { send_message(HBLKWND, WM_COMMAND, command_wparam(id, 0), 0); }
    static std::string record_bytes(ObjId b) {
        BlockRecord r{};
        blk_get_record(b, &r);
        char name[256] = "";
        BLK_GETNAME(b, name, 255);
        return std::string(reinterpret_cast<const char*>(&r), sizeof r) + "|" + name;
    }
    std::unique_ptr<DialogDriver> driver;
};

// ---- the line format -------------------------------------------------------------------------

TEST_F(BlocksTest, LinesShowTheBlocksFields) {
    ObjId a = block({1, 2, 3}, {10, 12, 8}, 20, "a-long-block-name");
    ObjId one = block({1, 2}, {40, 41}, 7, "single");
    BLK_TOGGLEMEMBER(one, 1, nullptr);
    BLK_LINKED(one, 1);
    BWIN_RECONSTRUCT();
    int m = 0, mi = 0;
    std::int32_t orig = 0, curr = 0;
    BLK_GETSCORES(a, &m, &mi, &orig, &curr);
    double cp = 0, op = 0;
    BLK_GETPVALUES(a, &cp, &op);
    char expect[160];
    std::snprintf(expect, sizeof expect, " a-long-b..  3   20 %6.1f %8ld %10s  no", curr / 3.0,
                  static_cast<long>(curr), verdict_of(cp));
    EXPECT_EQ(bwin_format_line(a), expect);
    // One included member: MP-score 0.0; linked.
    std::string line = bwin_format_line(one);
    EXPECT_EQ(line.substr(0, 31), " single      1    7    0.0     ");
    EXPECT_EQ(line.substr(line.size() - 5), "  yes");
    EXPECT_EQ(list_box_line(1), bwin_format_line(BWIN_BLOCKID(1)));
    // p-values when the options ask for them.
    BLK_SETSIGOPTS(a, SIGOPT_PVALUES, 0.0);
    char p[32];
    std::snprintf(p, sizeof p, "%.1le", cp);
    EXPECT_NE(bwin_format_line(a).find(p), std::string::npos) << bwin_format_line(a);
    // The name field is the block's name with a limit of 10, for every length.
    for (const char* n : {"", "abcdefghi", "abcdefghij", "abcdefghijk",
                          "a-name-of-thirty-characters-xy", "twenty-four-characters!!"}) {
        BLK_SETNAME(a, n);
        char limited[16] = "";
        BLK_GETNAME(a, limited, 10);
        char field[32];
        std::snprintf(field, sizeof field, " %-10s ", limited);
        EXPECT_EQ(bwin_format_line(a).substr(0, 12), field) << n;
    }
    EXPECT_EQ(std::string(kBlockListHeader),
              "Name              m     len  MP-score  SP-score  significant  linked");
}

// ---- sort keys ---------------------------------------------------------------------------------

// The list module's own sorted insertion (each block, in ascending id order, before the
// first block it does not sort after) is the rule the window's order must give.
TEST_F(BlocksTest, EverySortKeyAndDirectionOrdersAsSortedInsertionWould) {
    // Ties on purpose: equal lengths, equal names, equal member counts.
    block({1, 2, 3}, {0, 0, 0}, 12, "beta");
    block({2, 3}, {20, 22}, 30, "alpha");
    block({1, 4, 5, 6}, {50, 49, 52, 51}, 12, "beta");
    block({3, 6}, {100, 98}, 9, "gamma");
    block({1, 2, 3, 4, 5, 6}, {60, 60, 58, 61, 60, 59}, 30, "");
    block({4, 5}, {5, 7}, 16, "alpha");
    for (int key = 0; key < kBlockSortKeys; ++key)
        for (int direction = 0; direction < 2; ++direction) {
            command(IDM_SORT_NAME + key);
            command(IDM_SORT_ASCENDING + direction);
            ASSERT_EQ(bwin_settings(), bwin_clamp_settings(key, direction));
            ListCompare procs[kBlockSortKeys] = {COMPARE_NAME, COMPARE_NUM,   COMPARE_POS,
                                                 COMPARE_LEN,  COMPARE_SPSCR, COMPARE_MPSCR};
            ListHandle list = LIST_NEW(0, procs[key], nullptr);
            ASSERT_NE(list, 0);
            BLK_FILLLIST(list);
            std::vector<ObjId> expect;
            for (int i = 1; i <= LIST_SIZE(list); ++i)
                expect.push_back(static_cast<ObjId>(LIST_ELEMENT(list, i)));
            LIST_DISPOSE(list);
            EXPECT_EQ(lines(), expect) << "key " << key << " direction " << direction;
            for (int i = 1; i <= BWIN_BLOCKCOUNT(); ++i)
                EXPECT_EQ(list_box_line(i), bwin_format_line(BWIN_BLOCKID(i)));
        }
}

TEST_F(BlocksTest, LengthOrderWithTiesInBothDirections) {
    ObjId a = block({1, 2}, {0, 0}, 10);
    ObjId b = block({1, 2}, {20, 20}, 15);
    ObjId c = block({1, 2}, {40, 40}, 10);
    command(IDM_SORT_LENGTH);
    command(IDM_SORT_DESCENDING);
    BWIN_RECONSTRUCT();
    // Among equal keys the block inserted later (the higher id) comes first, both ways.
    EXPECT_EQ(lines(), (std::vector<ObjId>{b, c, a}));
    command(IDM_SORT_ASCENDING);
    EXPECT_EQ(lines(), (std::vector<ObjId>{c, a, b}));
    // An insertion goes before the blocks it equals, and after the shorter ones.
    ObjId d = block({3, 4}, {60, 60}, 10);
    EXPECT_EQ(BWIN_INSERT(d), 1);
    ObjId e = block({3, 4}, {80, 80}, 12);
    EXPECT_EQ(BWIN_INSERT(e), 4);
    ObjId f = block({3, 4}, {100, 100}, 20);
    EXPECT_EQ(BWIN_INSERT(f), 6);
    EXPECT_EQ(lines(), (std::vector<ObjId>{d, c, a, e, b, f}));
}

TEST_F(BlocksTest, SortSettingsComeFromTheProfileWithDefaultsForBadValues) {
    struct Case {
        const char* profile;
        BlockSortSettings want;
    } cases[] = {{"", {3, 1}},
                 {"SORTKEY=0\nSORTDIR=0\n", {0, 0}},
                 {"SORTKEY=5\nSORTDIR=1\n", {5, 1}},
                 {"SORTKEY=6\nSORTDIR=2\n", {3, 1}},
                 {"SORTKEY=-1\nSORTDIR=-1\n", {3, 1}},
                 {"SORTKEY=x\n", {3, 1}}};
    for (const Case& c : cases) {
        write_profile(std::string("[KUDRA]\n") + c.profile);
        EXPECT_EQ(bwin_load_settings(), c.want) << c.profile;
    }
    // The Sort popup shows the settings in force; a change is written as a number.
    Menu sort = get_sub_menu(HMENU3, MENUPOS_SORT);
    EXPECT_TRUE(get_menu_state(sort, IDM_SORT_LENGTH, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(get_menu_state(sort, IDM_SORT_DESCENDING, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(get_menu_state(sort, IDM_SORT_NAME, MF_BYCOMMAND) & MF_CHECKED);
    command(IDM_SORT_SPSCORE);
    EXPECT_TRUE(get_menu_state(sort, IDM_SORT_SPSCORE, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(get_menu_state(sort, IDM_SORT_LENGTH, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "SORTKEY", -7), 4);
}

// ---- selection, insertion, Clear, Cut and Copy
// ----------------------------------------------------

TEST_F(BlocksTest, TheSelectedBlockStaysSelectedAcrossInsertionsAndRebuilds) {
    command(IDM_SORT_LENGTH);
    command(IDM_SORT_DESCENDING);
    ObjId shortb = block({1, 2}, {0, 0}, 5);
    ObjId mid = block({2, 3, 4}, {30, 31, 30}, 12);
    BWIN_RECONSTRUCT();
    ASSERT_EQ(lines(), (std::vector<ObjId>{mid, shortb}));
    ASSERT_EQ(BWIN_SETSELECT(2), 1);
    EXPECT_EQ(highlighted(), 2);
    // The block's ranges are the selection, the others' rows empty.
    int s = 0, e = 0;
    ALN_GETRANGE(1, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 5));
    ALN_GETRANGE(3, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 0));
    // A longer block goes before it: the selection follows the block, not the number.
    ObjId longb = block({1, 5}, {60, 60}, 40);
    EXPECT_EQ(BWIN_INSERT(longb), 1);
    EXPECT_EQ(BWIN_GETSELECT(), 3);
    EXPECT_EQ(BWIN_BLOCKID(BWIN_GETSELECT()), shortb);
    EXPECT_EQ(highlighted(), 3);
    EXPECT_EQ(list_box_line(1), bwin_format_line(longb));
    // A re-sort selects it again and makes its ranges the selection again.
    ALN_SETRANGE(1, 0, 0);
    command(IDM_SORT_ASCENDING);
    EXPECT_EQ(lines(), (std::vector<ObjId>{shortb, mid, longb}));
    EXPECT_EQ(BWIN_BLOCKID(BWIN_GETSELECT()), shortb);
    ALN_GETRANGE(1, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 5));
    // Clear deletes the highlighted block.
    command(IDM_SORT_DESCENDING);
    BWIN_INSERT(block({1, 2}, {100, 100}, 30));
    ASSERT_EQ(BWIN_BLOCKID(highlighted()), shortb);
    command(IDM_CLEAR);
    EXPECT_FALSE(blk_is_block(shortb));
    EXPECT_TRUE(blk_is_block(mid));
    EXPECT_TRUE(blk_is_block(longb));
    EXPECT_EQ(BWIN_GETSELECT(), 0);
    EXPECT_EQ(BWIN_BLOCKCOUNT(), 3);
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    // Nothing selected: Clear does nothing.
    command(IDM_CLEAR);
    EXPECT_EQ(BWIN_BLOCKCOUNT(), 3);
}

TEST_F(BlocksTest, AnEmptyListStillShowsLaterInsertions) {
    BWIN_RECONSTRUCT();
    ASSERT_EQ(BWIN_BLOCKCOUNT(), 0);
    // Redrawing is on again after a rebuild of no lines.
    EXPECT_TRUE(detail::record(get_dlg_item(HBLKWND, kBlockListBoxId))->redraw);
    ObjId b = block({1, 2}, {3, 4}, 9, "late");
    EXPECT_EQ(BWIN_INSERT(b), 1);
    EXPECT_EQ(BWIN_INSERT(b), 0);  // listed once only
    EXPECT_EQ(send_dlg_item_message(HBLKWND, kBlockListBoxId, LB_GETCOUNT), 1);
    EXPECT_EQ(list_box_line(1), bwin_format_line(b));
}

TEST_F(BlocksTest, CopyAndCutPutTheBlockAsText) {
    ObjId b = block({1, 3}, {2, 5}, 8, "motif");
    BWIN_RECONSTRUCT();
    ASSERT_EQ(BWIN_SETSELECT(1), 1);
    command(IDM_COPY);
    auto text = get_clipboard_text();
    ASSERT_TRUE(text.has_value());
    char n1[64] = "", n3[64] = "";
    SEQ_GETNAME(ALN_SEQID(1), n1, sizeof n1);
    SEQ_GETNAME(ALN_SEQID(3), n3, sizeof n3);
    std::uint8_t c1[8], c3[8];
    SEQ_GETDATA(ALN_SEQID(1), 3, 10, c1);
    SEQ_GETDATA(ALN_SEQID(3), 6, 13, c3);
    std::string r1, r3;
    for (int i = 0; i < 8; ++i) {
        r1 += CSYMBOL[c1[i] - 1];
        r3 += CSYMBOL[c3[i] - 1];
    }
    EXPECT_EQ(*text, bwin_format_line(b) + "\r\n>" + n1 + "\r\n" + r1 + "\r\n>" + n3 + "\r\n" + r3 +
                         "\r\n");
    EXPECT_TRUE(blk_is_block(b));
    // A clipboard that will not take the text: Cut keeps the block and says so.
    set_clipboard_refusing(true);
    command(IDM_CUT);
    set_clipboard_refusing(false);
    EXPECT_TRUE(blk_is_block(b));
    EXPECT_EQ(BWIN_BLOCKCOUNT(), 1);
    EXPECT_EQ(get_window_text(HWMSG), " The clipboard did not take the block");
    set_clipboard_text("");
    command(IDM_CUT);
    EXPECT_EQ(get_clipboard_text(), text);
    EXPECT_FALSE(blk_is_block(b));
    EXPECT_EQ(BWIN_BLOCKCOUNT(), 0);
}

TEST_F(BlocksTest, TheStampGoesToTheSelectedBlockOnlyWhileItsRangesAreTheSelection) {
    ObjId b = block({1, 2}, {10, 12}, 6);
    BWIN_RECONSTRUCT();
    EXPECT_EQ(frame_block_list_stamped_block(), 0);
    BWIN_SETSELECT(1);
    EXPECT_EQ(frame_block_list_stamped_block(), b);
    ALN_SETRANGE(3, 0, 4);  // a range changed behind the list's back
    EXPECT_EQ(frame_block_list_stamped_block(), 0);
    BWIN_SETSELECT(1);
    BLK_LINKED(b, 1);
    frame_block_list_update(b);
    EXPECT_EQ(list_box_line(1).substr(list_box_line(1).size() - 3), "yes");
}

// ---- the editor's session
// ------------------------------------------------------------------------

TEST_F(BlocksTest, CancelLeavesTheBlockByteIdentical) {
    ObjId b = block({1, 2, 3}, {10, 12, 8}, 20, "kept");
    ALN_SETMODIFY(0);
    const std::string before = record_bytes(b);
    EditSession s;
    ASSERT_TRUE(bedit_open(s, b));
    EXPECT_EQ(bedit_toggle(s, 1), 0);
    EXPECT_TRUE(bedit_set_bounds(s, 12, 18));
    EXPECT_TRUE(bedit_set_threshold(s, 40));
    BLK_SETSIGOPTS(s.copy, SIGOPT_PVALUES | 1, 5.0);
    bedit_close(s);
    EXPECT_EQ(record_bytes(b), before);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    EXPECT_EQ(OBJ_COUNT(blk_class()), 1);
}

TEST_F(BlocksTest, OkWritesExactlyTheChangesAndTheScoresShownAreTheBlocks) {
    ObjId b = block({1, 2, 3}, {10, 12, 8}, 20, "kept");
    ALN_SETMODIFY(0);
    BlockRecord before{};
    blk_get_record(b, &before);
    EditSession s;
    ASSERT_TRUE(bedit_open(s, b));
    bedit_toggle(s, 2);
    bedit_set_bounds(s, 3, 15);
    bedit_set_threshold(s, 31);
    const Readout shown = bedit_readout(s, true);
    bedit_apply(s, "kept");  // the name field untouched
    bedit_close(s);
    BlockRecord after{};
    blk_get_record(b, &after);
    EXPECT_EQ(after.include_mask, 0x3u);
    EXPECT_EQ(after.curr_pos, 3);
    EXPECT_EQ(after.curr_len, 12);
    EXPECT_EQ(after.cutoff, 31);
    EXPECT_EQ(after.orig_pos, before.orig_pos);
    EXPECT_EQ(after.signif_opts, before.signif_opts);
    char name[64];
    BLK_GETNAME(b, name, 63);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    int m = 0, mi = 0;
    std::int32_t orig = 0, curr = 0;
    BLK_GETSCORES(b, &m, &mi, &orig, &curr);
    double cp = 0, op = 0;
    BLK_GETPVALUES(b, &cp, &op);
    char sig[32];
    significance_text(cp, false, sig, sizeof sig);
    EXPECT_EQ(shown.m, std::to_string(mi));
    EXPECT_EQ(shown.sp, std::to_string(curr));
    EXPECT_EQ(shown.length, "12");
    EXPECT_EQ(shown.significance, sig);
    // The block is the selection now.
    int st = 0, en = 0;
    ALN_GETRANGE(1, &st, &en);
    EXPECT_EQ(std::make_pair(st, en), std::make_pair(1, 13));  // offset 2
}

TEST_F(BlocksTest, ThresholdsBelowOneAndNonNumbersAreRefused) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"1", true, 1},    {"25", true, 25},   {" 40 ", true, 40}, {"+7", true, 7},
                 {"0", false, 0},   {"-3", false, 0},   {"", false, 0},     {"abc", false, 0},
                 {"12x", false, 0}, {"99999", false, 0}};
    for (const Case& c : cases) {
        int v = -1;
        EXPECT_EQ(bedit_parse_threshold(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(BlocksTest, BoundsStayWithinTheIncludedMembersCommonColumns) {
    // Offsets: the block starts at the largest start (row 2 at 40 has offset 0).
    ObjId b = block({1, 2, 3}, {30, 40, 35}, 10);
    EditSession s;
    ASSERT_TRUE(bedit_open(s, b));
    int lo = 0, hi = 0;
    bedit_common_range(s, &lo, &hi);
    EXPECT_EQ(lo, s.members[0].offset);  // row 1 starts furthest left in block columns
    // Dropping the right edge left of the left edge swaps them.
    const int start = s.curr_start;
    EXPECT_TRUE(bedit_set_bounds(s, start - 4, start));
    EXPECT_EQ(s.curr_start, start - 4);
    EXPECT_EQ(s.curr_end, start);
    // Beyond the common range: clamped.
    bedit_set_bounds(s, -1000, 100000);
    EXPECT_EQ(s.curr_start, lo);
    EXPECT_EQ(s.curr_end, hi);
    // Excluding the member that limits the range, widening, including it again: clamped
    // back inside it.
    int limiting = 0;
    for (int i = 0; i < s.m; ++i)
        if (s.members[i].offset + s.members[i].length == hi) limiting = i;
    bedit_toggle(s, limiting);
    int lo2 = 0, hi2 = 0;
    bedit_common_range(s, &lo2, &hi2);
    bedit_set_bounds(s, lo2, hi2);
    ASSERT_GT(s.curr_end, hi);
    bedit_toggle(s, limiting);
    EXPECT_LE(s.curr_end, hi);
    EXPECT_LE(s.curr_start, s.curr_end);
    int cs = 0, ce = 0;
    BLK_GETBOUNDS(s.copy, &cs, &ce, nullptr, nullptr);
    EXPECT_EQ(std::make_pair(cs, ce), std::make_pair(s.curr_start, s.curr_end));
    bedit_close(s);
}

TEST_F(BlocksTest, ADeletedMemberCannotBeToggled) {
    ObjId b = block({1, 2, 3}, {10, 12, 8}, 20);
    ALN_DELETE(3);
    EditSession s;
    ASSERT_TRUE(bedit_open(s, b));
    EXPECT_EQ(s.members[2].length, 0);
    EXPECT_EQ(bedit_toggle(s, 2), -1);
    EXPECT_EQ(bedit_toggle(s, 5), -1);
    bedit_close(s);
}

// ---- pair counts
// -----------------------------------------------------------------------------------

// The plain rule: for every pair of members and every segment of their facing residues,
// a residue is counted for the partner when it lies in a maximal-scoring segment reaching
// the threshold; here with sequences whose segments are known by construction.
TEST_F(BlocksTest, PairCountsOnASmallBlock) {
    // Identical stretches score high against each other; unrelated residues do not.
    auto codes = [](const std::string& s) {
        std::vector<std::uint8_t> c;
        for (char ch : s) {
            int code = 0;
            for (int i = 0; i < NSYMBOLS; ++i)
                if (CSYMBOL[i] == ch) code = i + 1;
            c.push_back(static_cast<std::uint8_t>(code));
        }
        return c;
    };
    std::vector<std::uint8_t> a = codes("WWWWWCCCCC"), b = codes("WWWWWGGGGG"),
                              c = codes("PPWWWWWCCCCC");
    PairCountMember m[3] = {{a.data(), 10, 2}, {b.data(), 10, 2}, {c.data(), 12, 0}};
    ASSERT_GT(NSCRMATRIX[a[0]][a[0]], 5);
    auto counts = blk_pair_counts(m, 3, 30);
    ASSERT_EQ(counts.size(), 3u);
    ASSERT_EQ(counts[0].size(), 11u);
    // W's of all three face each other (offsets align them): count 2 each.
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(counts[0][p], 2) << p;
        EXPECT_EQ(counts[1][p], 2) << p;
        EXPECT_EQ(counts[2][p + 2], 2) << p;
    }
    // P's of c face nothing.
    EXPECT_EQ(counts[2][0], 0);
    EXPECT_EQ(counts[2][1], 0);
    // A threshold above every pair's best segment leaves everything at 0.
    auto none = blk_pair_counts(m, 3, 10000);
    for (const auto& row : none)
        for (std::uint8_t v : row) EXPECT_EQ(v, 0);
    // A member without residues has no counts and takes no part.
    m[1].residues = nullptr;
    auto two = blk_pair_counts(m, 3, 30);
    EXPECT_TRUE(two[1].empty());
    EXPECT_EQ(two[0][0], 1);
}

TEST_F(BlocksTest, PaneGeometry) {
    EXPECT_EQ(bseq_first_scroll(5, 100), 0);
    EXPECT_EQ(bseq_first_scroll(50, 100), 40);
    EXPECT_EQ(bseq_first_scroll(50, 20), 20);
    EXPECT_EQ(bseq_scroll_to(95, 100, SB_PAGEDOWN, 0), 100);
    EXPECT_EQ(bseq_scroll_to(50, 100, SB_PAGEDOWN, 0), 60);
    EXPECT_EQ(bseq_scroll_to(3, 100, SB_PAGEUP, 0), 0);
    EXPECT_EQ(bseq_scroll_to(3, 100, SB_LINEDOWN, 0), 4);
    EXPECT_EQ(bseq_scroll_to(3, 100, SB_THUMBPOSITION, 70), 70);
    EXPECT_EQ(bseq_scroll_to(3, 100, SB_ENDSCROLL, 70), 3);
    PaneMetrics pm;
    pm.cw = 8;
    EXPECT_EQ(bseq_drop_column(pm, 0, -20, 50), 0);  // in the margin: column 0, not -1
    EXPECT_EQ(bseq_drop_column(pm, 10, 8 * 5 + 1, 50), 14);
    EXPECT_EQ(bseq_drop_column(pm, 10, 8 * 100, 50), 50);
    EXPECT_EQ(bseq_frame_runs(0b1011, 4), (std::vector<RowRun>{{0, 1}, {3, 3}}));
    EXPECT_EQ(bseq_frame_runs(0, 4), std::vector<RowRun>{});
    // The edge grab: within 4 pixels of the right edge, not 5.
    EdgeDrag d;
    const int xr = (20 - 2 + 1) * 8;
    EXPECT_TRUE(d.begin(pm, 2, 10, 20, xr + 4));
    EXPECT_EQ(d.other_column, 10);
    EXPECT_FALSE(EdgeDrag{}.begin(pm, 2, 10, 20, xr + 5));
    EdgeDrag left;
    EXPECT_TRUE(left.begin(pm, 2, 10, 20, (10 - 2 + 1) * 8 - 4));
    EXPECT_EQ(left.other_column, 20);
}

// ---- the dialogs
// --------------------------------------------------------------------------------------

TEST_F(BlocksTest, TheEditorShowsTheFullNameAndOkReadsTheThreshold) {
    ObjId b = block({1, 2, 3}, {10, 12, 8}, 20, "a-name-of-forty-characters-long-enough-x");
    ALN_DELETE(3);
    ALN_SETMODIFY(0);
    std::string shown_name, label3;
    bool box3_enabled = true, box4 = true;
    int beeps_on_bad_ok = 0;
    bool open_after_bad_ok = false;
    when_dialog([&] {
        Window dlg = bedit_dialog();
        ASSERT_TRUE(is_window(dlg));
        shown_name = get_dlg_item_text(dlg, IDC_EDIT_NAME);
        label3 = get_window_text(get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST + 2));
        box3_enabled = is_window_enabled(get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST + 2));
        box4 = is_window(get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST + 3));
        // A second editor is refused while this one is open.
        EXPECT_EQ(BLK_EDIT(HAPPWND, HAPPINST, b), 0);
        set_dlg_item_text(dlg, IDC_EDIT_THRESHOLD, "0");
        const int before = alerts().beep_count();
        press(dlg, IDC_EDIT_OK);
        beeps_on_bad_ok = alerts().beep_count() - before;
        open_after_bad_ok = bedit_dialog() == dlg;
        EXPECT_EQ(get_dlg_item_text(dlg, IDC_EDIT_THRESHOLD), "25");
        set_dlg_item_text(dlg, IDC_EDIT_THRESHOLD, "33");
        press(dlg, IDC_EDIT_OK);
    });
    EXPECT_EQ(BLK_EDIT(HAPPWND, HAPPINST, b), 1);
    EXPECT_EQ(shown_name, "a-name-of-forty-characters-long-enough-x");
    EXPECT_EQ(label3, kDeletedLabel);
    EXPECT_FALSE(box3_enabled);
    EXPECT_FALSE(box4);
    EXPECT_EQ(beeps_on_bad_ok, 1);
    EXPECT_TRUE(open_after_bad_ok);
    EXPECT_EQ(BLK_GETCUTOFF(b), 33);
    char name[64];
    BLK_GETNAME(b, name, 63);
    EXPECT_STREQ(name, "a-name-of-forty-characters-long-enough-x");
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    EXPECT_EQ(bedit_dialog(), Window::none);
    EXPECT_EQ(OBJ_COUNT(blk_class()), 1);
}

TEST_F(BlocksTest, DraggingTheRightEdgeWithTheMouse) {
    ObjId b = block({1, 2}, {10, 10}, 20);
    int cs = 0, ce = 0;
    BLK_GETBOUNDS(b, &cs, &ce, nullptr, nullptr);
    int dropped_end = -1, clamped_end = -1;
    when_dialog([&] {
        Window dlg = bedit_dialog();
        Window pane = get_dlg_item(dlg, IDC_EDIT_PANE);
        ASSERT_TRUE(is_window(pane));
        const PaneMetrics pm = bseq_metrics(pane);
        const int s = bseq_scroll_pos(pane);
        EXPECT_EQ(s, 0);  // start 10 - 10
        const int xr = (ce - s + 1) * pm.cw;
        send_message(pane, WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(xr + 2, 10));
        send_message(pane, WM_MOUSEMOVE, MK_LBUTTON, make_lparam(xr - 3 * pm.cw, 10));
        send_message(pane, WM_LBUTTONUP, 0, make_lparam(xr - 5 * pm.cw, 10));
        dropped_end = bedit_session()->curr_end;
        // Far right: no further than the shorter member's end.
        const int xr2 = (bedit_session()->curr_end - s + 1) * pm.cw;
        send_message(pane, WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(xr2, 10));
        send_message(pane, WM_LBUTTONUP, 0, make_lparam(30000, 10));
        clamped_end = bedit_session()->curr_end;
        press(dlg, IDC_EDIT_CANCEL);
    });
    EXPECT_EQ(BLK_EDIT(HAPPWND, HAPPINST, b), 0);
    EXPECT_EQ(dropped_end, ce - 5);
    const int shorter = std::min(SEQ_LENGTH(ALN_SEQID(1)), SEQ_LENGTH(ALN_SEQID(2)));
    EXPECT_EQ(clamped_end, shorter);
    int cs2 = 0, ce2 = 0;
    BLK_GETBOUNDS(b, &cs2, &ce2, nullptr, nullptr);
    EXPECT_EQ(std::make_pair(cs2, ce2), std::make_pair(cs, ce));  // Cancel
}

// Trim on a block of the example whose ends run past its core: the current bounds go to
// the core the model finds, the read-outs follow, the original row stays; a threshold no
// pair reaches, typed and not yet entered, leaves nothing to trim (a beep); OK writes the
// trimmed bounds.  The pair
// counts the trim uses are the pane's.
TEST_F(BlocksTest, TrimNarrowsTheCurrentBoundsToTheCore) {
    ObjId b = block({1, 2, 3, 4, 5, 6}, {94, 94, 88, 92, 92, 91}, 37);
    ASSERT_NE(b, 0);
    int core_start = 0, core_end = 0, cs = 0, ce = 0, os = 0, oe = 0;
    ASSERT_EQ(blk_core_bounds(b, &core_start, &core_end), TrimResult::trimmed);
    BLK_GETBOUNDS(b, &cs, &ce, &os, &oe);
    ASSERT_LT(core_end - core_start, ce - cs);
    PairCounts trim_counts;
    ASSERT_TRUE(blk_member_pair_counts(b, true, &trim_counts));
    bool same_counts = false;
    std::pair<int, int> after_trim, after_again, after_no_core;
    std::string length_shown, original_shown;
    int beeps_again = -1, beeps_no_core = -1;
    when_dialog([&] {
        Window dlg = bedit_dialog();
        ASSERT_TRUE(is_window(dlg));
        ASSERT_TRUE(is_window(get_dlg_item(dlg, IDC_EDIT_TRIM)));
        const PairCounts* pane = bseq_counts(get_dlg_item(dlg, IDC_EDIT_PANE));
        same_counts = pane && *pane == trim_counts;
        EditSession& s = *bedit_session();
        press(dlg, IDC_EDIT_TRIM);
        after_trim = {s.curr_start, s.curr_end};
        length_shown = get_dlg_item_text(dlg, IDC_EDIT_CURRENT_LENGTH);
        original_shown = get_dlg_item_text(dlg, IDC_EDIT_ORIGINAL_LENGTH);
        int beeps = alerts().beep_count();
        press(dlg, IDC_EDIT_TRIM);
        after_again = {s.curr_start, s.curr_end};
        beeps_again = alerts().beep_count() - beeps;
        // Trim reads the threshold field as Enter does.
        set_dlg_item_text(dlg, IDC_EDIT_THRESHOLD, "999");
        beeps = alerts().beep_count();
        press(dlg, IDC_EDIT_TRIM);
        after_no_core = {s.curr_start, s.curr_end};
        beeps_no_core = alerts().beep_count() - beeps;
        press(dlg, IDC_EDIT_OK);
    });
    EXPECT_EQ(BLK_EDIT(HAPPWND, HAPPINST, b), 1);
    EXPECT_TRUE(same_counts);
    EXPECT_EQ(after_trim, std::make_pair(core_start, core_end));
    EXPECT_EQ(length_shown, std::to_string(core_end - core_start));
    EXPECT_EQ(original_shown, "37");
    EXPECT_EQ(after_again, after_trim);
    EXPECT_EQ(beeps_again, 0);
    EXPECT_EQ(after_no_core, after_trim);
    EXPECT_EQ(beeps_no_core, 1);
    int cs2 = 0, ce2 = 0, os2 = 0, oe2 = 0;
    BLK_GETBOUNDS(b, &cs2, &ce2, &os2, &oe2);
    EXPECT_EQ(std::make_pair(cs2, ce2), after_trim);
    EXPECT_EQ(std::make_pair(os2, oe2), std::make_pair(os, oe));
    EXPECT_EQ(BLK_GETCUTOFF(b), 999);
}

TEST_F(BlocksTest, TheFormulasNumbersAreThePValuesOfEachMethod) {
    NUPDATE();
    SignifSettings s = sigopt_load(0, 4.5e6, 0.0, 3);
    EXPECT_EQ(s.user_n, EFFN[3]);
    EXPECT_EQ(sigopt_load(7, 4.5e6, 0.0, 3).method, 0);  // methods 4..15 are method 0
    EXPECT_EQ(sigopt_load(2, 0.0, 0.0, 3).method, 0);    // no searched space
    EXPECT_TRUE(sigopt_load(SIGOPT_PVALUES | 1, 1, 9.0, 3).pvalues);
    EXPECT_EQ(sigopt_load(SIGOPT_PVALUES | 1, 1, 9.0, 3).user_n, 9.0);
    const double spaces[4] = {EFFN[3], ACTN[3], 4.5e6, 1.25e5};
    for (int method = 0; method < 4; ++method) {
        s.method = method;
        FormulaNumbers f = sigopt_formula(s, "1.25e5", 4, 3, 120);
        EXPECT_TRUE(f.n_known);
        EXPECT_EQ(f.n, spaces[method]) << method;
        EXPECT_EQ(f.p, PVALUE(3, spaces[method], 120)) << method;
        EXPECT_EQ(f.k, KAPPA[3]);
        EXPECT_EQ(f.lambda, LAMBDA[3]);
        EXPECT_EQ(f.members, 4);
    }
    s.method = 3;
    for (const char* bad : {"", "abc", "0", "-5", "1e400"})
        EXPECT_FALSE(sigopt_formula(s, bad, 4, 3, 120).n_known) << bad;
    EXPECT_EQ(sigopt_options({3, true, 1.0, 0.0}), 0x103);
}

TEST_F(BlocksTest, SignificanceOptionsOkAndCancelOnTheWorkingCopy) {
    ObjId b = block({1, 2, 3}, {10, 12, 8}, 20);
    bool searched_enabled = true;
    std::string user_text, readout_before, readout_after;
    when_dialog([&] {
        Window editor = bedit_dialog();
        readout_before = get_dlg_item_text(editor, IDC_EDIT_CURRENT_M + 8);
        // First Cancel after changing the method, then OK with p-values and a user N.
        when_dialog([&] {
            Window dlg = sigopt_dialog();
            press(dlg, IDC_SIGNIF_ACTUAL);
            press(dlg, IDC_SIGNIF_CANCEL);
        });
        press(editor, IDC_EDIT_SIGNIF_OPTIONS);
        int options = -1;
        BLK_GETSIGOPTS(bedit_session()->copy, &options, nullptr, nullptr);
        EXPECT_EQ(options, 0);
        when_dialog([&] {
            Window dlg = sigopt_dialog();
            searched_enabled = is_window_enabled(get_dlg_item(dlg, IDC_SIGNIF_SEARCHED));
            user_text = get_dlg_item_text(dlg, IDC_SIGNIF_USER_N);
            press(dlg, IDC_SIGNIF_VALUE);
            set_dlg_item_text(dlg, IDC_SIGNIF_USER_N, "-4");  // refused: N stays
            press(dlg, IDC_SIGNIF_PVALUE);
            press(dlg, IDC_SIGNIF_OK);
        });
        press(editor, IDC_EDIT_SIGNIF_OPTIONS);
        readout_after = get_dlg_item_text(editor, IDC_EDIT_CURRENT_M + 8);
        press(editor, IDC_EDIT_OK);
    });
    ASSERT_EQ(BLK_EDIT(HAPPWND, HAPPINST, b), 1);
    EXPECT_FALSE(searched_enabled);  // a block made by hand has no searched space
    char effn[32];
    std::snprintf(effn, sizeof effn, "%.3le", EFFN[3]);
    EXPECT_EQ(user_text, effn);
    int options = 0;
    double srch = 0, user = 0;
    BLK_GETSIGOPTS(b, &options, &srch, &user);
    EXPECT_EQ(options, SIGOPT_PVALUES | 3);
    EXPECT_EQ(user, EFFN[3]);  // the refused text left the value as it was
    EXPECT_TRUE(readout_before == "yes" || readout_before == "maybe" || readout_before == "no");
    EXPECT_NE(readout_after.find('e'), std::string::npos) << readout_after;
}

// ---- Define Block
// ------------------------------------------------------------------------------------

TEST_F(BlocksTest, DefineBlockTakesTheSelectedRanges) {
    ALN_SETRANGE(2, 10, 22);
    ALN_SETRANGE(5, 30, 39);
    ALN_SETRANGE(6, 5, 20);
    std::vector<int> starts;
    int length = 0;
    when_dialog([&] {
        EditSession* s = bedit_session();
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < s->m; ++i) starts.push_back(s->curr_start - s->members[i].offset);
        length = s->curr_end - s->curr_start;
        set_dlg_item_text(bedit_dialog(), IDC_EDIT_NAME, "by hand");
        press(bedit_dialog(), IDC_EDIT_OK);
    });
    EXPECT_EQ(CMD_USERBLOCK(HAPPWND), 1);
    EXPECT_EQ(starts, (std::vector<int>{10, 30, 5}));
    EXPECT_EQ(length, 9);
    ASSERT_EQ(BWIN_BLOCKCOUNT(), 1);
    char name[64];
    BLK_GETNAME(BWIN_BLOCKID(1), name, 63);
    EXPECT_STREQ(name, "by hand");
    EXPECT_EQ(BLK_GETCUTOFF(BWIN_BLOCKID(1)), 25);
    // Cancel: nothing is added and nothing is left.
    ALN_SETMODIFY(0);
    when_dialog([&] { press(bedit_dialog(), IDC_EDIT_CANCEL); });
    EXPECT_EQ(CMD_USERBLOCK(HAPPWND), 1);
    EXPECT_EQ(BWIN_BLOCKCOUNT(), 1);
    EXPECT_EQ(OBJ_COUNT(blk_class()), 1);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    // One row: " ?" and nothing made.
    ALN_SETRANGE(5, 0, 0);
    ALN_SETRANGE(6, 0, 0);
    EXPECT_EQ(CMD_USERBLOCK(HAPPWND), 0);
    EXPECT_EQ(get_window_text(HWMSG), " ?");
}

TEST_F(BlocksTest, ADoubleClickOpensTheSelectedBlockAndOkRebuildsTheList) {
    ObjId a = block({1, 2}, {0, 0}, 10, "first");
    ObjId b = block({3, 4}, {20, 22}, 30, "second");
    command(IDM_SORT_NAME);
    command(IDM_SORT_ASCENDING);
    ASSERT_EQ(lines(), (std::vector<ObjId>{a, b}));
    ASSERT_EQ(BWIN_SETSELECT(1), 1);
    when_dialog([&] {
        ASSERT_NE(bedit_session(), nullptr);
        EXPECT_EQ(bedit_session()->block, a);
        set_dlg_item_text(bedit_dialog(), IDC_EDIT_NAME, "zeta");
        press(bedit_dialog(), IDC_EDIT_OK);
    });
    send_message(HBLKWND, WM_COMMAND, command_wparam(kBlockListBoxId, LBN_DBLCLK),
                 window_lparam(get_dlg_item(HBLKWND, kBlockListBoxId)));
    // The list is rebuilt in name order and the edited block stays selected.
    EXPECT_EQ(lines(), (std::vector<ObjId>{b, a}));
    EXPECT_EQ(BWIN_BLOCKID(BWIN_GETSELECT()), a);
    EXPECT_EQ(highlighted(), 2);
    EXPECT_EQ(list_box_line(2).substr(0, 6), " zeta ");
    // Nothing selected: the double click opens nothing.
    BWIN_SETSELECT(0);
    send_message(HBLKWND, WM_COMMAND, command_wparam(kBlockListBoxId, LBN_DBLCLK),
                 window_lparam(get_dlg_item(HBLKWND, kBlockListBoxId)));
    EXPECT_EQ(bedit_dialog(), Window::none);
}

// ---- the start-up commands reach the editor and its options
// ---------------------------------------

TEST_F(BlocksTest, StartupRangesAndCommandsOpenTheEditorAndItsOptions) {
    set_startup_ranges({"1:10-40", "2:12-45", "4:11-30"});
    set_startup_commands({"Alignment>Define Block...", "Significance options..."});
    const std::string shot = dir.file("options.png");
    set_screenshot_path(shot);
    EXPECT_EQ(run_startup_commands(), 0);
    set_screenshot_path("");
    set_startup_commands({});
    set_startup_ranges({});
    int s = 0, e = 0;
    ALN_GETRANGE(2, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(12, 45));
    // Both dialogs were closed as Cancel closes them: no block is left.
    EXPECT_EQ(BWIN_BLOCKCOUNT(), 0);
    EXPECT_EQ(OBJ_COUNT(blk_class()), 0);
    EXPECT_EQ(bedit_dialog(), Window::none);
    EXPECT_EQ(sigopt_dialog(), Window::none);
}

}  // namespace
}  // namespace kudra::test
