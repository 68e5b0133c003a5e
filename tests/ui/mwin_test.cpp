// The frame window: caption and status texts, the layout figures, the title band, the menu
// enabling rules, command routing to the active document window, accelerators, zoom
// limits and the selection commands.
#include <gtest/gtest.h>

#include <vector>

#include "model/aln.h"
#include "model/seq.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "platform/qt/menu.h"
#include "resources/ids.h"
#include "tests/ui/gui_fixture.h"
#include "ui/filecmds.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra::test {
namespace {

using namespace platform;

// What the test's document window and operations saw.
struct Seen {
    std::vector<int> commands;    // WM_COMMAND ids the document window received
    int popups = 0;               // WM_INITMENUPOPUP it received
    std::vector<int> operations;  // frame operations called
    int change_selection = 0, invert_selection = 0, set_scroll = 0, refresh = 0, update = 0;
    // Pairs of old and new row in call order: {0, 2} when row 2 is selected after none.
    std::vector<std::pair<int, int>> select_row;
    int block_select = 0;
    // An input rather than a record: the option that the callback in ShadeMarksTheOptionInForce
    // reports to the frame.
    int color_option = 0;
};
// Global because the window procedure, the operations and the view callbacks capture nothing and
// have no other way to reach the test. FrameTest::SetUp replaces it with an empty record, so
// counts start at zero in each test.
Seen g_seen;

// Commands and popup messages end here, so g_seen holds just what reached a document window.
// Returning 0 without touching the menu leaves the item states as the frame set them, which
// AcceleratorsFollowTheItemsState depends on. Other messages need the default procedure, which
// does the MDI child's part in activation and the like.
long doc_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == WM_COMMAND) {
        g_seen.commands.push_back(loword(wparam));
        return 0;
    }
    if (msg == WM_INITMENUPOPUP) {
        ++g_seen.popups;
        return 0;
    }
    return def_mdi_child_proc(w, msg, wparam, lparam);
}

// The frame passes an operation its owner window but not the command id, so the id is a template
// argument: each instance is a separate plain function that knows which command it stands for.
template <int Id>
int record_operation(Window owner) {
    EXPECT_EQ(owner, HAPPWND);
    g_seen.operations.push_back(Id);
    return 1;
}

class FrameTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_seen = Seen{};
        write_profile("[KUDRA]\nMAXIMIZE=0\n");
    }
    // The tables of operations and callbacks outlive a test. They are emptied before
    // GuiTest::TearDown, because that destroys the frame and shuts the modules down, and neither
    // should call back into what the test installed.
    void TearDown() override {
        for (int id : {IDM_NEW, IDM_MERGE, IDM_SAVE, IDM_SAVEAS, IDM_EXPORT, IDM_PRINT, IDM_OPEN,
                       IDM_SEARCH, IDM_USERBLOCK, IDM_LINK, IDM_UNLINK, IDM_COMPRESS,
                       IDM_SHADE_NONE, IDM_SHADE_PAIR, IDM_SHADE_MEAN, IDM_SHADE_LINKS})
            mwin_set_command(id, nullptr);
        mwin_set_alignment_view({});
        mwin_set_schematic_view({});
        mwin_set_block_list({});
        mwin_set_color_option(nullptr);
        GuiTest::TearDown();
    }
    // Starts with a FASTA file of the given records.
    void start_with(const std::string& fasta) {
        // The path is the whole command line, so the program's own start-up reads the file and the
        // test begins with its rows in place.
        std::string path = dir.file("seqs.pep");
        write_file(path, fasta);
        ASSERT_EQ(start(path), 1);
    }
    // Recorders replace the real operations, so a command leaves an entry in g_seen.operations and
    // the alignment stays as the test arranged it. A later start() puts the real operations back,
    // so a test that starts twice has to call this again if it still needs recorders.
    void install_operations() {
        mwin_set_command(IDM_NEW, record_operation<IDM_NEW>);
        mwin_set_command(IDM_OPEN, record_operation<IDM_OPEN>);
        mwin_set_command(IDM_MERGE, record_operation<IDM_MERGE>);
        mwin_set_command(IDM_SAVE, record_operation<IDM_SAVE>);
        mwin_set_command(IDM_SAVEAS, record_operation<IDM_SAVEAS>);
        mwin_set_command(IDM_EXPORT, record_operation<IDM_EXPORT>);
        mwin_set_command(IDM_PRINT, record_operation<IDM_PRINT>);
        mwin_set_command(IDM_SEARCH, record_operation<IDM_SEARCH>);
        mwin_set_command(IDM_USERBLOCK, record_operation<IDM_USERBLOCK>);
        mwin_set_command(IDM_LINK, record_operation<IDM_LINK>);
        mwin_set_command(IDM_UNLINK, record_operation<IDM_UNLINK>);
        mwin_set_command(IDM_COMPRESS, record_operation<IDM_COMPRESS>);
    }
    // Registers the class under the same name on each call, so a test can make several windows
    // without keeping track. Tests that depend on which window is active send WM_MDIACTIVATE
    // themselves instead of relying on the order of creation.
    Window make_document(const char* title) {
        WindowClass cls;
        cls.name = "test_doc";
        cls.proc = doc_proc;
        register_class(cls);
        return create_mdi_window(HCLIENTWND, "test_doc", title, 0, 0, 0, 200, 100);
    }
    static bool grayed(Menu popup, int id) {
        // Looks at the one flag, so a check mark or another state bit on the item does not disturb
        // the answer.
        return (get_menu_state(popup, id, MF_BYCOMMAND) & static_cast<int>(MF_GRAYED)) != 0;
    }
    // The entries of the Window popup's window list.
    static int window_list_entries() {
        // Taken before a test makes its own windows, the count is the offset of their entries:
        // with 2 earlier windows, the next one made has the id IDM_FIRSTCHILD + 2.
        Menu window = open_popup(MENUPOS_WINDOW);
        int n = 0;
        for (int i = 0; i < get_menu_item_count(window); ++i)
            if (get_menu_item_id(window, i) >= IDM_FIRSTCHILD) ++n;
        return n;
    }
    // Item states are worked out when a popup opens, so a test that changes a range or an
    // operation must open the popup again before it reads them. The handle is fetched after the
    // opening, from the menu bar then in force.
    static Menu open_popup(int position) {
        open_menu_popup(HAPPWND, position);
        return get_sub_menu(get_menu(HAPPWND), position);
    }
};

// The rows are 12, 5 and 9 residues long. SelectionCommands counts on the 12, and the tests that
// give rows the range 0 to 2 need at least two residues in each.
const char* kThree = ">ABC first\nACDEFGHIKLMN\n>B second\nACDEF\n>C third\nGHIKLMNPQ\n";

TEST_F(FrameTest, CaptionFollowsTheFileName) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(get_window_text(HAPPWND), "KUDRA");
    // Setting the name alone leaves the window text as it was; UPDATECAPTION composes it from the
    // global.
    SZFILENAME = "PROTEINS.KDR";
    UPDATECAPTION();
    EXPECT_EQ(get_window_text(HAPPWND), "KUDRA -- PROTEINS.KDR");
    SZFILENAME.clear();
    UPDATECAPTION();
    EXPECT_EQ(get_window_text(HAPPWND), "KUDRA");
}

TEST_F(FrameTest, SequenceCountText) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(get_window_text(HWNUM), " 0 sequences");
    // The modules keep their state in globals, so the first run is shut down before a second
    // start-up. start() sets the started flag again, which makes TearDown shut down the second run
    // too.
    stop();
    start_with(">one\nACDEF\n");
    // The singular ends in a blank, which makes both texts 12 characters long.
    EXPECT_EQ(get_window_text(HWNUM), " 1 sequence ");
}

TEST_F(FrameTest, SelectedRangeText) {
    start_with(">ABC\nACDEFGHIKLMN\n>NAMEOFTWENTYFIVECHARACTERS\nACDEFGHIK\n>C\nACDEF\n");
    SEQ_SETNAME(ALN_SEQID(3), "A%sB%n");
    CMD_SELECTROW(1);
    EXPECT_EQ(get_window_text(HWMSG), "");  // an empty range shows nothing
    // Ranges count from 0 and exclude their end, while the text counts from 1 and includes it. So
    // the first position goes up by one and the end stays: 4 to 5 is the single residue 5, and 4
    // to 9 reads 5 - 9.
    ALN_SETRANGE(1, 4, 5);
    UPDATERANGE();
    EXPECT_EQ(get_window_text(HWMSG), " ABC:  5");
    ALN_SETRANGE(1, 4, 9);
    UPDATERANGE();
    EXPECT_EQ(get_window_text(HWMSG), " ABC:  5 - 9");
    // A long name shows its first 21 characters and "..".
    CMD_SELECTROW(2);
    // This name has 26 characters, so it is cut after "CHARA" and the two dots make the shown name
    // 23 long.
    ALN_SETRANGE(2, 0, 3);
    UPDATERANGE();
    EXPECT_EQ(get_window_text(HWMSG), " NAMEOFTWENTYFIVECHARA..:  1 - 3");
    // A name is never used as a format.
    CMD_SELECTROW(3);
    ALN_SETRANGE(3, 1, 2);
    UPDATERANGE();
    EXPECT_EQ(get_window_text(HWMSG), " A%sB%n:  2");
    // Row 0 stands for no selected row, which has no range to show.
    CMD_SELECTROW(0);
    EXPECT_EQ(get_window_text(HWMSG), "");
}

TEST_F(FrameTest, LayoutFigures) {
    ASSERT_EQ(start(), 1);
    struct Case {
        int w, h;
    } cases[] = {{640, 400}, {20 * XCHAR, 300}};  // the second is narrower than 32 characters
    for (const Case& c : cases) {
        // Gives the check at the end of the loop something to find: the message must be gone
        // because WM_SIZE cleared it, not because the field was empty anyway.
        set_window_text(HWMSG, "old message");
        send_message(HAPPWND, WM_SIZE, SIZE_RESTORED, make_lparam(c.w, c.h));
        // The status strip is one and a quarter characters high and pushed down by one border, so
        // its lower edge falls outside the client area. With XCHAR 8, YCHAR 16 and borders of 1, a
        // 640 x 400 frame has s = 20 and t = 381. The count field then spans -1 to 127, the
        // message 127 to 513 and the type 513 to 641, each starting where the one before ends.
        int s = (5 * YCHAR) / 4, t = c.h - s + YBORDER;
        EXPECT_EQ(rect_in_parent(HCLIENTWND), (Rect{0, YCHAR + 2, c.w, t}));
        EXPECT_EQ(rect_in_parent(HWNUM), (Rect{-XBORDER, t, -XBORDER + 16 * XCHAR, t + s}));
        // The two outer fields take 16 characters each. In the frame of 20 characters the
        // remainder is negative, and without the lower bound of 0 the expected width would be
        // negative as well.
        int mw = std::max(0, c.w - 32 * XCHAR) + 2 * XBORDER;
        EXPECT_EQ(rect_in_parent(HWMSG),
                  (Rect{16 * XCHAR - XBORDER, t, 16 * XCHAR - XBORDER + mw, t + s}));
        EXPECT_EQ(rect_in_parent(HWTYP),
                  (Rect{c.w - 16 * XCHAR + XBORDER, t, c.w + XBORDER, t + s}));
        EXPECT_EQ(get_window_text(HWMSG), "");
        EXPECT_EQ(frame_client_width(), c.w);
    }
    // The message field of the narrow frame is two borders wide.
    EXPECT_EQ(rect_in_parent(HWMSG).width(), 2 * XBORDER);
}

TEST_F(FrameTest, TitleBandShowsTheTitleAboveALine) {
    ASSERT_EQ(start(), 1);
    std::snprintf(SZALNTITLE, sizeof SZALNTITLE, "%s", "Globin family");
    TITLECHANGED();
    // The title is written straight into its buffer, so it is TITLECHANGED that has to mark the
    // band for repainting. update_window then paints at once, without waiting for events, so the
    // pixels can be read right after it.
    EXPECT_FALSE(get_update_rect(HAPPWND).empty());
    update_window(HAPPWND);
    EXPECT_TRUE(get_update_rect(HAPPWND).empty());
    WindowContext dc(HAPPWND);
    int w = frame_client_width();
    int dark_in_band = 0, dark_at_left = 0;
    for (int y = 0; y <= YCHAR; ++y)
        for (int x = 0; x < w; ++x) {
            // Darkness below the middle of the red channel counts as text, which tolerates
            // smoothed glyph edges. The scan ends at row YCHAR, one above the line, so the line's
            // own pixels cannot pass for a title.
            bool dark = rgb_red(dc.pixel(x, y)) < 128;
            if (dark) ++dark_in_band;
            if (dark && x < w / 4) ++dark_at_left;
        }
    // A low bound rather than an exact count, since the number of dark pixels depends on the font.
    EXPECT_GT(dark_in_band, 20);
    EXPECT_EQ(dark_at_left, 0);  // the title is centered
    for (int x : {0, w / 2, w - 1}) EXPECT_EQ(dc.pixel(x, YCHAR + 1), rgb(0, 0, 0)) << x;
}

TEST_F(FrameTest, FileItemsFollowTheSequenceCount) {
    ASSERT_EQ(start(), 1);
    install_operations();  // after start-up, which installs the real operations
    Menu file = open_popup(MENUPOS_FILE);
    for (int id : {IDM_NEW, IDM_MERGE, IDM_SAVE, IDM_SAVEAS, IDM_EXPORT, IDM_PRINT})
        EXPECT_TRUE(grayed(file, id)) << id;
    EXPECT_FALSE(grayed(file, IDM_OPEN));
    EXPECT_FALSE(grayed(file, IDM_EXIT));
    // Items whose operation is not there are grayed whatever the rule says.
    EXPECT_FALSE(grayed(file, IDM_ABOUT));
    mwin_set_command(IDM_ABOUT, nullptr);
    mwin_set_command(IDM_SETTITLE, nullptr);
    // Opened a second time, because the states read before were set while both operations were
    // still installed.
    file = open_popup(MENUPOS_FILE);
    EXPECT_TRUE(grayed(file, IDM_ABOUT));
    EXPECT_TRUE(grayed(file, IDM_SETTITLE));
    // The second start installs the real operations in place of the recorders, so the items below
    // are judged with those and with three sequences loaded.
    stop();
    start_with(kThree);
    file = open_popup(MENUPOS_FILE);
    for (int id : {IDM_NEW, IDM_MERGE, IDM_SAVE, IDM_SAVEAS, IDM_EXPORT, IDM_PRINT, IDM_OPEN})
        EXPECT_FALSE(grayed(file, id)) << id;
    Menu alignment = open_popup(MENUPOS_ALIGNMENT);
    EXPECT_FALSE(grayed(alignment, IDM_COMPRESS));
}

TEST_F(FrameTest, AlignmentItemsFollowTheRowsWithRanges) {
    start_with(kThree);
    install_operations();  // after start-up, which installs the real operations
    // Search and Unlink need one row with a range, while defining a block and linking need two;
    // the third row changes nothing more. Compress is checked in each round because it depends on
    // the sequences and not on the ranges.
    struct Case {
        int rows;  // rows given a range, from row 1 on
        bool search, unlink, define, link;
    } cases[] = {{0, false, false, false, false},
                 {1, true, true, false, false},
                 {2, true, true, true, true},
                 {3, true, true, true, true}};
    for (const Case& c : cases) {
        // Sets all three rows each time, so no range is left from the round before. With c.rows =
        // 2, rows 1 and 2 get 0 to 2 and row 3 gets the empty range 0 to 0.
        for (int row = 1; row <= 3; ++row) ALN_SETRANGE(row, 0, row <= c.rows ? 2 : 0);
        Menu alignment = open_popup(MENUPOS_ALIGNMENT);
        EXPECT_EQ(!grayed(alignment, IDM_SEARCH), c.search) << c.rows;
        EXPECT_EQ(!grayed(alignment, IDM_UNLINK), c.unlink) << c.rows;
        EXPECT_EQ(!grayed(alignment, IDM_USERBLOCK), c.define) << c.rows;
        EXPECT_EQ(!grayed(alignment, IDM_LINK), c.link) << c.rows;
        EXPECT_FALSE(grayed(alignment, IDM_COMPRESS));
    }
}

TEST_F(FrameTest, EditItemsAreGrayedAndTheActiveWindowHearsOfThePopup) {
    ASSERT_EQ(start(), 1);
    Window doc = make_document("Doc");
    ASSERT_TRUE(is_window(doc));
    send_message(HCLIENTWND, WM_MDIACTIVATE, static_cast<std::uintptr_t>(doc));
    Menu edit = get_sub_menu(get_menu(HAPPWND), MENUPOS_EDIT);  // the menu bar in force
    // Enabled by hand first, so that finding the items grayed afterwards proves the opening did it
    // and not the state they started in.
    for (int id : {IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR})
        enable_menu_item(edit, id, MF_BYCOMMAND | MF_ENABLED);
    open_popup(MENUPOS_EDIT);
    for (int id : {IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR}) EXPECT_TRUE(grayed(edit, id)) << id;
    // One opening must reach the active window once: a second message would mean the frame
    // forwards it twice.
    EXPECT_EQ(g_seen.popups, 1);
}

TEST_F(FrameTest, ShadeMarksTheOptionInForce) {
    ASSERT_EQ(start(), 1);
    // Reads the option from g_seen at each call, so the loop can change it without installing the
    // callback again.
    mwin_set_color_option([] { return g_seen.color_option; });
    mwin_set_command(IDM_SHADE_PAIR, record_operation<IDM_SHADE_PAIR>);
    mwin_set_command(IDM_SHADE_MEAN, nullptr);
    Menu shade = get_sub_menu(HMENU2, MENUPOS_SHADE);
    const int items[4] = {IDM_SHADE_NONE, IDM_SHADE_PAIR, IDM_SHADE_MEAN, IDM_SHADE_LINKS};
    for (int option : {0, 1, 2, 3, 7}) {
        g_seen.color_option = option;
        // Handing the popup to the frame by message runs its rules on this very handle, without
        // opening the menu.
        send_message(HAPPWND, WM_INITMENUPOPUP, static_cast<std::uintptr_t>(shade), 4);
        // The items array is in the order of the option numbers, so an option is also the index of
        // its item. A value outside 1 to 3 falls back to the first item: 7 marks IDM_SHADE_NONE.
        // Option 2 marks IDM_SHADE_MEAN although that item is grayed, since the mark and the
        // graying are separate.
        int marked = option >= 1 && option <= 3 ? option : 0;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(
                (get_menu_state(shade, items[i], MF_BYCOMMAND) & static_cast<int>(MF_CHECKED)) != 0,
                i == marked)
                << option << " " << i;
    }
    EXPECT_FALSE(grayed(shade, IDM_SHADE_PAIR));
    EXPECT_TRUE(grayed(shade, IDM_SHADE_MEAN));
}

TEST_F(FrameTest, CommandsReachTheActiveDocumentWindow) {
    ASSERT_EQ(start(), 1);
    install_operations();  // after start-up, which installs the real operations
    const int earlier = window_list_entries();  // the windows start-up makes
    Window first = make_document("First");
    Window second = make_document("Second");
    // The second window is made active so that choosing the first from the window list later is a
    // real change.
    send_message(HCLIENTWND, WM_MDIACTIVATE, static_cast<std::uintptr_t>(second));
    ASSERT_EQ(lparam_window(send_message(HCLIENTWND, WM_MDIGETACTIVE)), second);
    // Edit and Sort commands go on to the active window.
    send_message(HAPPWND, WM_COMMAND, make_wparam(IDM_CUT, 0));
    send_message(HAPPWND, WM_COMMAND, make_wparam(IDM_SORT_NAME, 0));
    EXPECT_EQ(g_seen.commands, (std::vector<int>{IDM_CUT, IDM_SORT_NAME}));
    // The frame's own commands run their operation and go nowhere else.
    send_message(HAPPWND, WM_COMMAND, make_wparam(IDM_SEARCH, 0));
    EXPECT_EQ(g_seen.operations, (std::vector<int>{IDM_SEARCH}));
    EXPECT_EQ(g_seen.commands.size(), 2u);
    // An entry of the window list activates its window.
    send_message(HAPPWND, WM_COMMAND, make_wparam(IDM_FIRSTCHILD + earlier, 0));
    EXPECT_EQ(lparam_window(send_message(HCLIENTWND, WM_MDIGETACTIVE)), first);
    // Activation does not use the command up: a document window receives the id as well.
    EXPECT_EQ(g_seen.commands.back(), IDM_FIRSTCHILD + earlier);
}

TEST_F(FrameTest, WindowListNamesTheDocumentWindows) {
    ASSERT_EQ(start(), 1);
    const int earlier = window_list_entries();  // the windows start-up makes
    make_document("Schematic");
    make_document("Alignment");
    Menu window = open_popup(MENUPOS_WINDOW);
    std::vector<std::string> texts;
    for (int i = 0; i < get_menu_item_count(window); ++i) {
        int id = get_menu_item_id(window, i);
        // Keeps the entries of the two windows made here. The number in the text counts from 1
        // while the id counts from 0, so with 2 earlier windows "Schematic" has the id
        // IDM_FIRSTCHILD + 2 and reads "&3 Schematic".
        if (id >= IDM_FIRSTCHILD + earlier) texts.push_back(get_menu_item_text(window, id));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"&" + std::to_string(earlier + 1) + " Schematic",
                                               "&" + std::to_string(earlier + 2) + " Alignment"}));
}

// Builds a message as the message loop would pass it on. A control character carries its Ctrl key
// in the code, 12 for Ctrl+L and 3 for Ctrl+C, so those need no modifier; a virtual key such as
// VK_INSERT has to give the modifier in keys.
Msg key(unsigned message, int code, unsigned keys = 0) {
    Msg m;
    m.window = HAPPWND;
    m.message = message;
    m.wparam = static_cast<std::uintptr_t>(code);
    m.keys = keys;
    return m;
}

TEST_F(FrameTest, AcceleratorsFollowTheItemsState) {
    start_with(kThree);
    install_operations();  // over the alignment commands start-up installs
    Window doc = make_document("Doc");
    send_message(HCLIENTWND, WM_MDIACTIVATE, static_cast<std::uintptr_t>(doc));
    Accel table = load_accelerators("KUDRA");
    // Ctrl+L with no selection: Link is grayed, so the key is taken but nothing runs.
    EXPECT_TRUE(translate_accelerator(HAPPWND, table, key(WM_CHAR, 12)));
    EXPECT_TRUE(g_seen.operations.empty());
    // Two rows with ranges are what Link needs. No popup is opened between the two key presses, so
    // the item's state must be worked out afresh when the key arrives.
    ALN_SETRANGE(1, 0, 2);
    ALN_SETRANGE(2, 0, 2);
    EXPECT_TRUE(translate_accelerator(HAPPWND, table, key(WM_CHAR, 12)));
    EXPECT_EQ(g_seen.operations, (std::vector<int>{IDM_LINK}));
    // Ctrl+C is Compress; Ctrl+Insert is Copy, which goes to the document window.
    EXPECT_TRUE(translate_accelerator(HAPPWND, table, key(WM_CHAR, 3)));
    EXPECT_EQ(g_seen.operations.back(), IDM_COMPRESS);
    // Edit items are grayed by the frame and left so by this document window: the keys
    // are taken and send nothing.
    EXPECT_TRUE(translate_accelerator(HAPPWND, table, key(WM_KEYDOWN, VK_INSERT, MK_CONTROL)));
    EXPECT_TRUE(g_seen.commands.empty());
    // A key with the wrong shift state is not an accelerator.
    EXPECT_FALSE(translate_accelerator(HAPPWND, table, key(WM_KEYDOWN, VK_INSERT)));
    EXPECT_FALSE(translate_accelerator(HAPPWND, table, key(WM_CHAR, 'l')));
}

TEST_F(FrameTest, ZoomLimits) {
    ASSERT_EQ(start(), 1);
    AlignmentView schematic;
    schematic.change_selection = [] { ++g_seen.change_selection; };
    schematic.set_scroll_params = [] { ++g_seen.set_scroll; };
    mwin_set_schematic_view(schematic);
    ASSERT_EQ(FSCALE, 1.0);
    for (int i = 0; i < 4; ++i) {
        double before = FSCALE;
        CMD_ZOOMOUT();
        EXPECT_LT(FSCALE, before) << i;
    }
    // The steps of 0.2 lead from 1.0 over 0.8, 0.6 and 0.4 to 0.2. The sum picks up rounding
    // errors on the way, hence the tolerance.
    EXPECT_NEAR(FSCALE, 0.2, 1e-9);
    // Remembered rather than assumed: the test fixes that the refused step adds no redraw, not how
    // many the earlier steps made.
    int redraws = g_seen.set_scroll;
    CMD_ZOOMOUT();  // the fifth changes nothing and redraws nothing
    EXPECT_NEAR(FSCALE, 0.2, 1e-9);
    EXPECT_EQ(g_seen.set_scroll, redraws);
    for (int i = 0; i < 20; ++i) CMD_ZOOMIN();  // no upper limit
    // Twenty steps of 0.2 add 4.0 to the 0.2 reached before.
    EXPECT_NEAR(FSCALE, 4.2, 1e-9);
    CLEARWORKSPACE();
    // Exact comparison holds here, because the factor is set back and not stepped back.
    EXPECT_EQ(FSCALE, 1.0);
}

TEST_F(FrameTest, SelectionCommands) {
    start_with(kThree);
    AlignmentView view;
    view.change_selection = [] { ++g_seen.change_selection; };
    view.invert_selection = [] { ++g_seen.invert_selection; };
    view.select_row = [](int o, int n) { g_seen.select_row.push_back({o, n}); };
    view.refresh = [] { ++g_seen.refresh; };
    mwin_set_alignment_view(view);
    mwin_set_block_list({[](int) { return ++g_seen.block_select; }, nullptr});

    EXPECT_EQ(CMD_SELECTROW(5), 0);  // no sequence there: none
    EXPECT_EQ(CMD_SELECTROW(2), 2);
    // The refused row 5 left no row selected, so the old row reported here is 0.
    EXPECT_EQ(g_seen.select_row.back(), (std::pair<int, int>{0, 2}));
    EXPECT_EQ(g_seen.refresh, 0);
    // Pair-score shading repaints the views when the selected row changes.
    mwin_set_color_option([] { return 1; });
    CMD_SELECTROW(3);
    EXPECT_EQ(g_seen.refresh, 1);
    // The row is already selected, so even under pair-score shading there is nothing to repaint.
    CMD_SELECTROW(3);
    EXPECT_EQ(g_seen.refresh, 1);

    CMD_SELROWSEQ(1);
    // Starting from -1 makes the checks fail if ALN_GETRANGE leaves the values alone.
    int first = -1, last = -1;
    ALN_GETRANGE(1, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 12);  // the whole sequence
    EXPECT_EQ(g_seen.change_selection, 1);
    // One changed range comes with two inversions, one change notification and one call to the
    // block list.
    EXPECT_EQ(g_seen.invert_selection, 2);
    EXPECT_EQ(g_seen.block_select, 1);
    CMD_SELROWSEQ(1);  // no change, no notification
    EXPECT_EQ(g_seen.change_selection, 1);

    // Goes straight to the model, so it notifies no view. It also leaves a range standing after
    // row 1 is cleared, so that CMD_DESELALLSEQ has something to do. The count then goes from 1 to
    // 2 with row 1 and to 3 with row 2.
    ALN_SETRANGE(2, 1, 3);
    CMD_DESELROWSEQ(1);
    ALN_GETRANGE(1, &first, &last);
    // An empty range may stand at any position, so the test compares its length and not its ends.
    EXPECT_EQ(last - first, 0);
    CMD_DESELALLSEQ();
    ALN_GETRANGE(2, &first, &last);
    EXPECT_EQ(last - first, 0);
    EXPECT_EQ(g_seen.change_selection, 3);
    CMD_DESELALLSEQ();  // nothing left to clear: no notification
    EXPECT_EQ(g_seen.change_selection, 3);
}

TEST_F(FrameTest, CompactingMessageAndClose) {
    ASSERT_EQ(start(), 1);
    send_message(HAPPWND, WM_COMPACTING);
    EXPECT_EQ(get_window_text(HWMSG), " Running low on memory");
    // An unmodified workspace closes without a question; the quit message follows.
    EXPECT_EQ(send_message(HAPPWND, WM_QUERYENDSESSION), 1);
    send_message(HAPPWND, WM_COMMAND, make_wparam(IDM_EXIT, 0));
    EXPECT_FALSE(is_window(HAPPWND));
    // No question was asked on the way out, neither for the session query nor for Exit.
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_EQ(BMAXIMIZE, 0);
    Msg msg;
    // The range from WM_QUIT to WM_QUIT passes over whatever else is still queued after the
    // frame's destruction.
    EXPECT_TRUE(peek_message(msg, Window::none, WM_QUIT, WM_QUIT, true));
    EXPECT_EQ(msg.wparam, 0u);
}

TEST_F(FrameTest, EndSessionIsRefusedOnCancel) {
    start_with(kThree);
    // Each answer is queued before the message that raises the question, because the question is
    // asked and answered inside send_message.
    alerts().answers.push_back(ANSWER_CANCEL);
    EXPECT_EQ(send_message(HAPPWND, WM_QUERYENDSESSION), 0);
    alerts().answers.push_back(ANSWER_NO);
    // The message only asks whether the session may end. The frame stays open after an agreement,
    // so the cases below can go on with the same workspace.
    EXPECT_EQ(send_message(HAPPWND, WM_QUERYENDSESSION), 1);
    // Yes saves to the workspace's file; a save that fails keeps the program going, one
    // that succeeds lets it end.
    SZFILENAME = "seqs.kdr";
    // The directory does not exist, which makes the write fail. Only the path changes for the
    // second attempt, so the different result comes from the save alone.
    SZPATHNAME = dir.file("no-such-directory/seqs.kdr");
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(send_message(HAPPWND, WM_QUERYENDSESSION), 0);
    SZPATHNAME = dir.file("seqs.kdr");
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(send_message(HAPPWND, WM_QUERYENDSESSION), 1);
}

}  // namespace
}  // namespace kudra::test
