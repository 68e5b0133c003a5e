// The small dialogs: the residue text cut into the information list's lines, what OK of
// Sequence Information changes (only what the user changed, never a placeholder, an
// effective length of 1..32767 only), the dialog opened by a double click on a name with
// its texts, Set Title's cut and its round trip through a saved workspace, and the About
// box's version line.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "build_info.h"
#include "files/filekind.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/layer_impl.h"
#include "resources/dlgids.h"
#include "resources/ids.h"
#include "tests/ui/gui_fixture.h"
#include "ui/dialog.h"
#include "ui/filecmds.h"
#include "ui/mwin.h"
#include "ui/swin.h"

namespace kudra::test {
namespace {

using namespace platform;

// ---- the pure functions ------------------------------------------------------------------

TEST(SeqInfoLines, CutAtLineEndsAndEvery255Characters) {
    // A CR LF pair ends one line, not two, and the pair that closes the text adds no empty line
    // after "EDLKK".
    std::string three = "MKVLAAGIVG\r\nLLLAVSQAQA\r\nEDLKK\r\n";
    EXPECT_EQ(seqinfo_lines(three.data(), three.size()),
              (std::vector<std::string>{"MKVLAAGIVG", "LLLAVSQAQA", "EDLKK"}));
    // Line feeds alone also end lines, and the last line counts without one: "CC" is kept.
    std::string unix_ends = "AAA\nBBB\nCC";
    EXPECT_EQ(seqinfo_lines(unix_ends.data(), unix_ends.size()),
              (std::vector<std::string>{"AAA", "BBB", "CC"}));
    std::string cr = "AAA\rBBB\r";
    EXPECT_EQ(seqinfo_lines(cr.data(), cr.size()), (std::vector<std::string>{"AAA", "BBB"}));
    // With no line end in the text only the length limit cuts it: 600 = 255 + 255 + 90.
    std::string long_text(600, 'W');
    std::vector<std::string> lines = seqinfo_lines(long_text.data(), long_text.size());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1].size(), 255u);
    EXPECT_EQ(lines[2].size(), 90u);
    // A block larger than its text: the terminator ends it.
    const char padded[] = "AB\r\nC\0\0\0";
    // sizeof counts the three written zeros and the literal's own, so the size passed is 9 while
    // the text is 5 bytes. Nothing from the zeros may show up as a line or as part of "C".
    EXPECT_EQ(seqinfo_lines(padded, sizeof padded), (std::vector<std::string>{"AB", "C"}));
    // A null pointer means the sequence is gone and gives one line saying so. A valid pointer with
    // size 0 is an empty text and gives no lines.
    EXPECT_EQ(seqinfo_lines(nullptr, 0), (std::vector<std::string>{"(sequence was deleted)"}));
    EXPECT_TRUE(seqinfo_lines("", 0).empty());
}

TEST(SeqInfoLines, TypeFollowsTheScoreMatrix) {
    EXPECT_EQ(seqinfo_type_text(2), "amino acid sequence");
    EXPECT_EQ(seqinfo_type_text(1), "nucleic acid sequence");
    EXPECT_EQ(seqinfo_type_text(0), "sequence");
}

// Each case compares the typed fields with those the dialog showed, with 120 as the present
// effective length. The long name keeps 15 of its 20 characters, and " 100 " counts as 100. A
// number outside the range is refused, whereas "abc" is neither stored nor refused.
TEST(SeqInfoChanges, OnlyWhatTheUserChangedIsStored) {
    const SeqInfoFields shown{"P53_HUMAN", "Cellular tumor antigen p53", "120"};
    struct Case {
        const char* what;
        SeqInfoFields typed;
        bool name, title, efflen, refused;
        std::string new_name, new_title;
        int new_efflen;
    } cases[] = {
        {"nothing", shown, false, false, false, false, "", "", 0},
        {"name only", {"P53", shown.title, "120"}, true, false, false, false, "P53", "", 0},
        {"a long name",
         {"ABCDEFGHIJKLMNOPQRST", shown.title, "120"},
         true,
         false,
         false,
         false,
         "ABCDEFGHIJKLMNO",
         "",
         0},
        {"efflen", {shown.name, shown.title, "100"}, false, false, true, false, "", "", 100},
        {"efflen with blanks",
         {shown.name, shown.title, " 100 "},
         false,
         false,
         true,
         false,
         "",
         "",
         100},
        {"efflen zero", {shown.name, shown.title, "0"}, false, false, false, true, "", "", 0},
        {"efflen negative", {shown.name, shown.title, "-5"}, false, false, false, true, "", "", 0},
        {"efflen too large",
         {shown.name, shown.title, "40000"},
         false,
         false,
         false,
         true,
         "",
         "",
         0},
        {"efflen no number",
         {shown.name, shown.title, "abc"},
         false,
         false,
         false,
         false,
         "",
         "",
         0},
        {"title with line ends",
         {shown.name, "two\r\nlines", "120"},
         false,
         true,
         false,
         false,
         "",
         "two lines",
         0},
    };
    for (const Case& c : cases) {
        SeqInfoChanges r = seqinfo_changes(shown, 120, c.typed);
        EXPECT_EQ(r.name, c.name) << c.what;
        EXPECT_EQ(r.title, c.title) << c.what;
        EXPECT_EQ(r.efflen, c.efflen) << c.what;
        EXPECT_EQ(r.efflen_refused, c.refused) << c.what;
        // The new values are compared only where the case expects a change. The "" and 0 in the
        // other rows of the table just fill the fields and promise nothing about the result.
        if (c.name) {
            EXPECT_EQ(r.new_name, c.new_name) << c.what;
        }
        if (c.title) {
            EXPECT_EQ(r.new_title, c.new_title) << c.what;
        }
        if (c.efflen) {
            EXPECT_EQ(r.new_efflen, c.new_efflen) << c.what;
        }
    }
    // The placeholders are never stored, whether left alone or typed.
    const SeqInfoFields empty{"(no name)", "(untitled)", "50"};
    // Here the placeholders are what the dialog showed and come back untouched. The next check
    // types them over a real name and title, which must not count as a change either.
    EXPECT_FALSE(seqinfo_changes(empty, 50, empty).any());
    EXPECT_FALSE(seqinfo_changes(shown, 120, {"(no name)", "(untitled)", "120"}).any());
    // A description is cut to 126 characters.
    SeqInfoChanges longer = seqinfo_changes(shown, 120, {shown.name, std::string(200, 'd'), "120"});
    EXPECT_EQ(longer.new_title.size(), 126u);
}

// Limits are counted in characters, not bytes: the Greek letters and "é" take two bytes each.
// utf8_fit takes a character limit and then a byte limit, and the tighter one decides.
TEST(SeqInfoChanges, Utf8TextIsCutByCharacters) {
    EXPECT_EQ(utf8_prefix("αβγδ", 2), "αβ");
    EXPECT_EQ(utf8_prefix("abc", 5), "abc");
    EXPECT_EQ(utf8_prefix("aé", 1), "a");
    // Three two-byte characters in five bytes: two of them.
    EXPECT_EQ(utf8_fit("βββ", 3, 5), "ββ");
    // Here the character limit decides: 4 characters, though 10 bytes would hold all six.
    EXPECT_EQ(utf8_fit("abcdef", 4, 10), "abcd");
}

// ---- the dialogs -------------------------------------------------------------------------

int g_rebuilds = 0;
// Installed by open() as the block list's reconstruct callback, so that a test can tell from
// g_rebuilds whether a command asked for a rebuild.
int count_rebuild() {
    return ++g_rebuilds;
}

// Fixture for the tests that open real dialogs. A test calls open() to start the program on a
// FASTA text, arms when_open() with the user's actions, and then runs the command whose modal loop
// carries them out.
class SmallDialogsTest : public GuiTest {
  protected:
    // The profile must be written before open() starts the program, so that the frame does not
    // come up maximized. The counter is global and would otherwise carry over from the test
    // before.
    void SetUp() override {
        GuiTest::SetUp();
        write_profile("[KUDRA]\nMAXIMIZE=0\n");
        g_rebuilds = 0;
    }
    void open(const std::string& fasta) {
        std::string path = dir.file("seqs.pep");
        write_file(path, fasta);
        ASSERT_EQ(start(path), 1);
        ALN_SETMODIFY(0);  // as after a save
        BlockListView v;
        v.reconstruct = count_rebuild;
        mwin_set_block_list(v);
    }
    // Runs f on the dialog with that caption once it is open (inside its modal loop).
    void when_open(const std::string& caption, std::function<void(Window)> f) {
        // Must be called before the command that opens the dialog, since that command does not
        // return until the dialog closes. The timer fires once events are processed, which is then
        // inside the modal loop. f has to close the dialog, or the command never returns, and
        // whatever f captures by reference must still exist at that time.
        QTimer::singleShot(0, timers(), [caption, f] {
            Window d = find_dialog(caption);
            ASSERT_TRUE(is_window(d)) << caption;
            f(d);
        });
    }
    // Rows count from 1, as in ALN_SEQID: row 1 is the first sequence of the file.
    static std::string name_of(int row) {
        char name[64] = "";
        SEQ_GETNAME(ALN_SEQID(row), name, 60);
        return name;
    }
};

// The first sequence has a description and three residue lines, 26 + 26 + 8 = 60 residues. The
// second has a name but no description, which brings up the "(untitled)" placeholder.
const char* kTwo =
    ">TP53 Cellular tumor antigen p53\n"
    "MEEPQSDPSVEPPLSQETFSDLWKLL\n"
    "PENNVLSPLPSQAMDDLMLSPDDIEQ\n"
    "WFTEDPGP\n"
    ">NONAME\n"
    "MKVL\n";

// Goes through the mouse messages of the names window rather than calling the command, so the
// selection by the press and the opening by the double click are both covered.
TEST_F(SmallDialogsTest, DoubleClickOnANameShowsTheSequence) {
    open(kTwo);
    const SwinState& s = swin_state();
    show_window(s.window, SW_SHOWNORMAL);
    pump();
    std::map<int, std::string> texts;
    int list_lines = 0;
    when_open("Sequence Information", [&](Window d) {
        for (int id : {IDC_INFO_NAME, IDC_INFO_DESCRIPTION, IDC_INFO_ACTUAL_LENGTH,
                       IDC_INFO_EFFECTIVE_LENGTH, IDC_INFO_TYPE})
            texts[id] = get_dlg_item_text(d, id);
        list_lines = static_cast<int>(send_dlg_item_message(d, IDC_INFO_RESIDUES, LB_GETCOUNT));
        // For contributors: KUDRA_SCREENSHOT_DIR=DIR keeps an image of the dialog.
        if (const char* shots = std::getenv("KUDRA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(save_window_image(HAPPWND, std::string(shots) + "/seqinfo.png"));
        }
        // Cancel ends the modal loop, which lets the WM_LBUTTONDBLCLK sent below return.
        send_message(d, WM_COMMAND, command_wparam(IDC_INFO_CANCEL, BN_CLICKED));
    });
    // A press selects the first row's name, the double click opens its information.
    Point p{s.m.N / 2, swin_row_top(s.m, s.vpos, 1) + s.m.P / 2};
    // All four messages use one point, in the middle of row 1. The dialog runs while the double
    // click message is being handled, so texts and list_lines are filled by the time the checks
    // are reached.
    send_message(s.names, WM_LBUTTONDOWN, MK_LBUTTON, make_lparam(p.x, p.y));
    send_message(s.names, WM_LBUTTONUP, 0, make_lparam(p.x, p.y));
    send_message(s.names, WM_LBUTTONDBLCLK, MK_LBUTTON, make_lparam(p.x, p.y));
    send_message(s.names, WM_LBUTTONUP, 0, make_lparam(p.x, p.y));
    ASSERT_FALSE(texts.empty()) << "the double click opened no dialog";
    EXPECT_EQ(texts[IDC_INFO_NAME], "TP53");
    EXPECT_EQ(texts[IDC_INFO_DESCRIPTION], "Cellular tumor antigen p53");
    EXPECT_EQ(texts[IDC_INFO_ACTUAL_LENGTH], "60");
    // Compared with the model's own value, as the effective length is computed and need not equal
    // the 60 residues.
    EXPECT_EQ(texts[IDC_INFO_EFFECTIVE_LENGTH], std::to_string(SEQ_GETEFFLEN(ALN_SEQID(1))));
    EXPECT_EQ(texts[IDC_INFO_TYPE], "amino acid sequence");
    EXPECT_EQ(list_lines, 3);  // the three residue lines of the file
    EXPECT_EQ(ALN_GETMODIFY(), 0);
}

// The steps build on each other: row 2 stays selected throughout, and the name stored in the
// second step is the one Cancel must preserve later.
TEST_F(SmallDialogsTest, OkStoresOnlyWhatChangedAndMarksTheWorkspace) {
    open(kTwo);
    ASSERT_EQ(CMD_SELECTROW(2), 2);
    const int efflen = SEQ_GETEFFLEN(ALN_SEQID(2));
    // Cleared again so that rebuilds asked for while opening or selecting do not count.
    g_rebuilds = 0;
    // OK without a change: nothing stored, the untitled sequence keeps no title.
    std::string shown_title;
    when_open("Sequence Information", [&](Window d) {
        shown_title = get_dlg_item_text(d, IDC_INFO_DESCRIPTION);
        send_message(d, WM_COMMAND, command_wparam(IDC_INFO_OK, BN_CLICKED));
    });
    // The result tells how the dialog was closed, not whether anything was stored: OK gives 1 even
    // without a change.
    EXPECT_EQ(CMD_SEQINFO(HAPPWND), 1);
    EXPECT_EQ(shown_title, "(untitled)");
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    EXPECT_EQ(g_rebuilds, 0);
    char title[64] = "";
    SEQ_GETTITLE(ALN_SEQID(2), title, 60);
    EXPECT_STREQ(title, "(untitled)");

    // The name alone: stored cut to 15, the block list left alone.
    when_open("Sequence Information", [&](Window d) {
        // 18 characters typed; the first 15 are "KINASE_DOMAIN_O".
        set_dlg_item_text(d, IDC_INFO_NAME, "KINASE_DOMAIN_OF_X");
        send_message(d, WM_COMMAND, command_wparam(IDC_INFO_OK, BN_CLICKED));
    });
    EXPECT_EQ(CMD_SEQINFO(HAPPWND), 1);
    EXPECT_EQ(name_of(2), "KINASE_DOMAIN_O");
    EXPECT_EQ(SEQ_GETEFFLEN(ALN_SEQID(2)), efflen);
    EXPECT_EQ(g_rebuilds, 0);
    EXPECT_EQ(ALN_GETMODIFY(), 1);

    // An effective length of 0 is refused and the dialog stays; 100 is taken.
    ALN_SETMODIFY(0);
    // The alert count runs on through the test, so the refusal is measured against its value here.
    int boxes = alerts().alert_count();
    when_open("Sequence Information", [&](Window d) {
        set_dlg_item_text(d, IDC_INFO_EFFECTIVE_LENGTH, "0");
        send_message(d, WM_COMMAND, command_wparam(IDC_INFO_OK, BN_CLICKED));
        // Lets a pending close take effect first; otherwise the check could pass on a dialog about
        // to vanish.
        pump();
        EXPECT_TRUE(is_window(d)) << "the dialog closed on an effective length of 0";
        set_dlg_item_text(d, IDC_INFO_EFFECTIVE_LENGTH, "100");
        send_message(d, WM_COMMAND, command_wparam(IDC_INFO_OK, BN_CLICKED));
    });
    // One call covers both presses of OK: the refused one shows the single alert, the accepted one
    // ends the dialog.
    EXPECT_EQ(CMD_SEQINFO(HAPPWND), 1);
    EXPECT_EQ(alerts().alert_count(), boxes + 1);
    EXPECT_EQ(SEQ_GETEFFLEN(ALN_SEQID(2)), 100);
    // The counter has not been reset since the first step, so 1 also shows that the refused value
    // caused no rebuild.
    EXPECT_EQ(g_rebuilds, 1);
    EXPECT_EQ(ALN_GETMODIFY(), 1);

    // Cancel changes nothing.
    ALN_SETMODIFY(0);
    when_open("Sequence Information", [&](Window d) {
        set_dlg_item_text(d, IDC_INFO_NAME, "OTHER");
        send_message(d, WM_COMMAND, command_wparam(IDC_INFO_CANCEL, BN_CLICKED));
    });
    EXPECT_EQ(CMD_SEQINFO(HAPPWND), 0);
    EXPECT_EQ(name_of(2), "KINASE_DOMAIN_O");
    EXPECT_EQ(ALN_GETMODIFY(), 0);

    // No selected row: no dialog.
    CMD_SELECTROW(0);
    // No when_open() is armed here because no dialog may appear.
    EXPECT_EQ(CMD_SEQINFO(HAPPWND), 0);
}

TEST_F(SmallDialogsTest, SetTitleKeeps94CharactersAndSurvivesSaveAndReopen) {
    open(kTwo);
    std::string shown;
    when_open("Set Title", [&](Window d) {
        shown = get_dlg_item_text(d, IDC_TITLE_TEXT);
        // 120 characters are typed, and 94 are kept. The cut falls within the 100 x's, so no y may
        // be left.
        set_dlg_item_text(d, IDC_TITLE_TEXT, std::string(100, 'x') + std::string(20, 'y'));
        send_message(d, WM_COMMAND, command_wparam(IDOK, BN_CLICKED));
    });
    // Run through the menu's command table, which also checks that the item is connected; the
    // later steps call CMD_SETTITLE directly.
    EXPECT_EQ(mwin_command(IDM_SETTITLE)(HAPPWND), 1);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(std::string(SZALNTITLE), std::string(94, 'x'));
    EXPECT_EQ(ALN_GETMODIFY(), 1);

    // Cancel leaves the title and the modified flag as they were.
    ALN_SETMODIFY(0);
    when_open("Set Title", [&](Window d) {
        set_dlg_item_text(d, IDC_TITLE_TEXT, "other");
        send_message(d, WM_COMMAND, command_wparam(IDCANCEL, BN_CLICKED));
    });
    CMD_SETTITLE(HAPPWND);
    EXPECT_EQ(std::string(SZALNTITLE), std::string(94, 'x'));
    EXPECT_EQ(ALN_GETMODIFY(), 0);

    // A title of characters beyond ASCII is cut by characters, and is read back as saved.
    when_open("Set Title", [&](Window d) {
        std::string t;
        for (int i = 0; i < 60; ++i) t += "β";
        // 9 + 60 = 69 characters, fewer than 94, but 9 + 120 = 129 bytes, so here the byte limit
        // cuts. The bound of 95 bytes checked below leaves room for at most 43 of the letters: 9 +
        // 86 = 95.
        set_dlg_item_text(d, IDC_TITLE_TEXT, "Kinases: " + t);
        send_message(d, WM_COMMAND, command_wparam(IDOK, BN_CLICKED));
    });
    CMD_SETTITLE(HAPPWND);
    std::string title = SZALNTITLE;
    EXPECT_EQ(title.rfind("Kinases: β", 0), 0u);
    EXPECT_LE(title.size(), 95u);
    EXPECT_EQ(utf8_prefix(title, 200), title);  // no character cut in two
    std::string saved = dir.file("titled.kdr");
    ASSERT_EQ(WRITEFILE(saved.c_str()), 1);
    // Empties the title in memory, so that the one compared at the end can only have come from the
    // file.
    CLEARWORKSPACE();
    EXPECT_STREQ(SZALNTITLE, "");
    ASSERT_EQ(READFILE(saved.c_str(), 0), 1);
    EXPECT_EQ(std::string(SZALNTITLE), title);
}

TEST_F(SmallDialogsTest, AboutShowsTheVersionOfTheBuild) {
    open(kTwo);
    std::string version, caption;
    when_open("About KUDRA", [&](Window d) {
        version = get_dlg_item_text(d, IDC_ABOUT_VERSION);
        send_message(d, WM_COMMAND, command_wparam(IDOK, BN_CLICKED));
    });
    EXPECT_EQ(mwin_command(IDM_ABOUT)(HAPPWND), 1);
    // Built from the same KUDRA_VERSION constant, so the test needs no edit when the version
    // changes.
    EXPECT_EQ(version, std::string("Version ") + KUDRA_VERSION);
}

}  // namespace
}  // namespace kudra::test
