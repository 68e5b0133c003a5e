// Searching from the workbench: the search settings between profile, fields and struct; the
// search dialog driven by messages, against kudra-cli's search of the same file and
// settings; a cancel through the progress window; the results dialog's Keep, Link, Unlink,
// Auto-keep and Done; and what a cleared workspace, a save and the block list see of the
// results.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/limits.h"
#include "files/filekind.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/qt/layer_impl.h"
#include "resources/dlgids.h"
#include "search/results.h"
#include "search/rsltdlg.h"
#include "search/srchdlg.h"
#include "search/tbarwin.h"
#include "search/timebar.h"
#include "tests/ui/gui_fixture.h"
#include "ui/bwin.h"
#include "ui/filecmds.h"
#include "ui/mwin.h"

namespace kudra::test {
namespace {

using namespace platform;
using nlohmann::json;

// ---- kudra-cli, run as a user would -------------------------------------------------------

std::string run_cli(const std::string& args) {
    const std::string command = std::string(KUDRA_CLI) + " --profile /nonexistent/x.ini " + args;
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// ---- a driver for the modal search dialog -------------------------------------------------
// The search dialog runs its own loop; the test posts a message to a window of its own
// before the command starts, and the loop hands it over once the dialog is up.

constexpr unsigned kDrive = WM_USER + 77;
// What the status line and the last message box said after Begin, for failure messages.
std::string g_after_begin;
AlertRecorder* platform_alerts = nullptr;
std::function<void(Window)> g_drive;

long driver_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == kDrive) {
        if (g_drive) g_drive(search_dialog());
        return 0;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

// Whether the window takes input as the display system sees it (a widget disabled with its
// owner takes no keys and no clicks, whatever the window's own style says).
bool takes_input(Window w) {
    const detail::WindowRecord* r = detail::record(w);
    return r && r->host && r->host->isEnabled();
}

void press(Window dlg, int id) {
    send_message(dlg, WM_COMMAND, command_wparam(id, BN_CLICKED),
                 window_lparam(get_dlg_item(dlg, id)));
}

// What the dialog shows and does in one run.
struct Fields {
    int method = SEARCH_METHOD_SPO;
    std::string threshold, expression, minnum, list_size;
};

class SearchDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        WindowClass cls;
        cls.name = "SearchTestDriver";
        cls.proc = driver_proc;
        register_class(cls);
    }
    void TearDown() override {
        g_drive = nullptr;
        platform_alerts = nullptr;
        if (is_window(driver)) destroy_window(driver);
        GuiTest::TearDown();
        unregister_class("SearchTestDriver");
    }
    void start_on(const std::string& path) {
        ASSERT_EQ(start(path), 1);
        driver = create_window("SearchTestDriver", "", WS_POPUP, 0, 0, 1, 1, Window::none, 0,
                               Menu::none);
        platform_alerts = &alerts();
        ASSERT_NE(driver, Window::none);
    }
    // Every row over its whole sequence, as kudra-cli searches without --range.
    static void select_every_row() {
        for (int row = 1; row <= limits::kMaxRows; ++row)
            if (ObjId seq = ALN_SEQID(row)) ALN_SETRANGE(row, 0, SEQ_LENGTH(seq));
    }
    // Runs the command; inside its dialog, act(dialog) runs first.
    int command(std::function<void(Window)> act) {
        g_drive = std::move(act);
        post_message(driver, kDrive);
        const int r = CMD_SEARCH(HAPPWND);
        g_drive = nullptr;
        return r;
    }
    // Runs the command with the fields typed and Begin pressed (then Cancel, in case the
    // dialog stays open).
    int search_with(const Fields& f) {
        return command([f](Window dlg) {
            press(dlg,
                  f.method == SEARCH_METHOD_SPO ? IDC_SEARCH_METHOD_SPO : IDC_SEARCH_METHOD_REGEXP);
            if (!f.threshold.empty()) set_dlg_item_text(dlg, IDC_SEARCH_THRESHOLD, f.threshold);
            if (!f.expression.empty()) set_dlg_item_text(dlg, IDC_SEARCH_EXPRESSION, f.expression);
            if (!f.minnum.empty()) set_dlg_item_text(dlg, IDC_SEARCH_MINNUM, f.minnum);
            if (!f.list_size.empty()) set_dlg_item_text(dlg, IDC_SEARCH_LISTSIZE, f.list_size);
            press(dlg, IDOK);
            g_after_begin = get_window_text(HWMSG);
            if (const AlertRequest* a = platform_alerts ? platform_alerts->last_alert() : nullptr)
                g_after_begin += " / " + a->text;
            if (is_window_visible(dlg)) press(dlg, IDCANCEL);  // still open
        });
    }
    // The blocks of the results list as kudra-cli's JSON gives them, for comparing.
    static json results_as_json() {
        json blocks = json::array();
        for (int i = 1; i <= results_count(); ++i) {
            const ObjId block = result_block(results_entry(i));
            int m = 0, included = 0;
            std::int32_t orig = 0, curr = 0;
            BLK_GETSCORES(block, &m, &included, &orig, &curr);
            int start = 0, end = 0;
            BLK_GETBOUNDS(block, &start, &end, nullptr, nullptr);
            blocks.push_back({{"m", m},
                              {"m_included", included},
                              {"length", end - start},
                              {"curr_score", curr},
                              {"cutoff", BLK_GETCUTOFF(block)}});
        }
        return blocks;
    }
    static json cli_blocks(const std::string& args) {
        json out = json::parse(run_cli("search " + example_path() + " --json " + args));
        json blocks = json::array();
        for (const json& b : out["blocks"])
            blocks.push_back({{"m", b["m"]},
                              {"m_included", b["m_included"]},
                              {"length", b["length"]},
                              {"curr_score", b["curr_score"]},
                              {"cutoff", b["cutoff"]}});
        return blocks;
    }
    static std::string list_line(int index) {
        char text[128] = "";
        send_dlg_item_message(HRESULTS, IDC_RESULTS_LIST, LB_GETTEXT,
                              static_cast<std::uintptr_t>(index),
                              reinterpret_cast<std::intptr_t>(text));
        return text;
    }
    static void choose(int index) {
        send_dlg_item_message(HRESULTS, IDC_RESULTS_LIST, LB_SETCURSEL,
                              static_cast<std::uintptr_t>(index));
        send_message(HRESULTS, WM_COMMAND, command_wparam(IDC_RESULTS_LIST, LBN_SELCHANGE),
                     window_lparam(get_dlg_item(HRESULTS, IDC_RESULTS_LIST)));
    }
    static int live_blocks() { return BLK_FILLLIST(0); }

    Window driver = Window::none;
};

// ---- the settings -------------------------------------------------------------------------

TEST_F(SearchDialogTest, SettingsLoadWithTheirDefaultsAndClamps) {
    ASSERT_EQ(start(), 1);
    const int def = 2 * NHISCR;
    ASSERT_GT(def, 0);
    const std::string long_expression(47, 'G');
    struct Case {
        const char* profile;
        int n;
        int method, threshold;
        std::string expression;
        int minnum, list_size;
    } cases[] = {
        {"", 4, 1, def, "", 1, 50},
        {"METHOD=2\nTHRESHOLD=40000\nEXPRESSION=G.G\n", 4, 2, 40000, "G.G", 1, 50},
        {"METHOD=7\nLISTSIZE=20000\n", 4, 2, def, "", 1, 10000},
        {"METHOD=0\nLISTSIZE=-3\n", 4, 1, def, "", 1, 0},
        {"MINNUM=9\n", 4, 1, def, "", 4, 50},
        {"MINNUM=0\n", 0, 1, def, "", 1, 50},
        {"MINNUM=-2\n", 3, 1, def, "", 1, 50},
        {"THRESHOLD=0\n", 4, 1, def, "", 1, 50},
        {"THRESHOLD=-25536\n", 4, 1, def, "", 1, 50},
    };
    for (const Case& c : cases) {
        write_profile(std::string("[KUDRA]\n") + c.profile);
        const SearchSettings s = search_settings_load(c.n);
        EXPECT_EQ(s.method, c.method) << c.profile;
        EXPECT_EQ(s.threshold, c.threshold) << c.profile;
        EXPECT_EQ(s.expression, c.expression) << c.profile;
        EXPECT_EQ(s.minnum, c.minnum) << c.profile;
        EXPECT_EQ(s.list_size, c.list_size) << c.profile;
    }
    // An expression of 47 characters in the profile is cut to the 29 the search takes.
    write_profile("[KUDRA]\nEXPRESSION=" + long_expression + "\n");
    EXPECT_EQ(search_settings_load(4).expression, std::string(29, 'G'));
}

TEST_F(SearchDialogTest, SettingsMakeTheRoundTripThroughTheProfile) {
    ASSERT_EQ(start(), 1);
    SearchSettings s;
    s.method = SEARCH_METHOD_PATTERN;
    s.threshold = 31000;
    s.expression = "W.[ST]";
    s.minnum = 3;
    s.list_size = 0;
    search_settings_write(s);
    const SearchSettings back = search_settings_load(6);
    EXPECT_EQ(back.method, s.method);
    EXPECT_EQ(back.threshold, s.threshold);
    EXPECT_EQ(back.expression, s.expression);
    EXPECT_EQ(back.minnum, s.minnum);
    EXPECT_EQ(back.list_size, s.list_size);
    EXPECT_NE(profile_text().find("LISTSIZE=0"), std::string::npos);
}

TEST(SearchSettingsRead, FieldsThatHoldNoNumberKeepThePreviousValue) {
    SearchSettings previous;
    previous.threshold = 24;
    previous.minnum = 3;
    previous.list_size = 50;
    previous.expression = "G";
    struct Case {
        int method;
        std::string threshold, minnum, list_size, expression;
        int want_threshold, want_minnum, want_list_size;
        bool refused;
        std::string want_expression;
    } cases[] = {
        {1, "30", "4", "20", "G", 30, 4, 20, false, "G"},
        {1, "abc", "", "5x", "G", 24, 3, 50, false, "G"},
        {1, " 40000 ", " 2", "+7", "", 40000, 2, 7, false, ""},
        {1, "0", "3", "50", "", 24, 3, 50, true, ""},
        {1, "-5", "3", "50", "", 24, 3, 50, true, ""},
        {2, "0", "3", "50", "W", 24, 3, 50, false, "W"},  // the pattern search has no threshold
        {1, "24", "-1", "20000", "", 24, -1, 10000, false, ""},
        {1, "24", "3", "-4", "", 24, 3, 0, false, ""},
        {2, "24", "3", "50", std::string(40, 'L'), 24, 3, 50, false, std::string(29, 'L')},
        {1, "99999999999", "3", "50", "", 24, 3, 50, false, ""},
    };
    for (const Case& c : cases) {
        SearchFields f;
        f.method = c.method;
        f.threshold = c.threshold;
        f.minnum = c.minnum;
        f.list_size = c.list_size;
        f.expression = c.expression;
        const SearchRead r = search_settings_read(f, previous);
        EXPECT_EQ(r.settings.method, c.method) << c.threshold;
        EXPECT_EQ(r.settings.threshold, c.want_threshold) << c.threshold;
        EXPECT_EQ(r.settings.minnum, c.want_minnum) << c.minnum;
        EXPECT_EQ(r.settings.list_size, c.want_list_size) << c.list_size;
        EXPECT_EQ(r.threshold_refused, c.refused) << c.threshold;
        EXPECT_EQ(r.settings.expression, c.want_expression);
    }
}

TEST(SearchStatus, AnIncompleteSearchSaysSoAndACompleteOneSaysNothing) {
    SearchRows rows;
    rows.n = 3;
    rows.rows[0] = 2;
    rows.rows[1] = 5;
    rows.rows[2] = 7;
    EXPECT_EQ(search_status_text(SearchReport{}, rows), "");
    SearchReport report;
    report.strongest_first = 0b101;
    const std::string text = search_status_text(report, rows);
    EXPECT_EQ(text.rfind(" Sequences 2 and 7 ", 0), 0u) << text;
    report.strongest_first = 0;
    report.list_full = true;
    EXPECT_NE(search_status_text(report, rows).find("32767"), std::string::npos);
}

TEST(SearchSettingsRead, AutoKeepIsOnForEverythingButExactlyOff) {
    EXPECT_FALSE(auto_keep_from_profile("OFF"));
    for (const char* v : {"ON", "off", "Off", "", "0", "OFF "})
        EXPECT_TRUE(auto_keep_from_profile(v)) << v;
}

// ---- the dialog ---------------------------------------------------------------------------

TEST_F(SearchDialogTest, TheMethodShowsItsOwnControls) {
    start_on(example_path());
    select_every_row();
    bool spo_threshold = false, spo_expression = true, pat_threshold = true, pat_expression = false;
    command([&](Window dlg) {
        press(dlg, IDC_SEARCH_METHOD_SPO);
        spo_threshold = is_window_visible(get_dlg_item(dlg, IDC_SEARCH_THRESHOLD));
        spo_expression = is_window_visible(get_dlg_item(dlg, IDC_SEARCH_EXPRESSION));
        press(dlg, IDC_SEARCH_METHOD_REGEXP);
        pat_threshold = is_window_visible(get_dlg_item(dlg, IDC_SEARCH_THRESHOLD_LABEL));
        pat_expression = is_window_visible(get_dlg_item(dlg, IDC_SEARCH_EXPRESSION_LABEL));
        EXPECT_TRUE(is_dlg_button_checked(dlg, IDC_SEARCH_METHOD_REGEXP));
        // The frame is disabled under the modal dialog; the dialog and its fields are not.
        EXPECT_FALSE(takes_input(HAPPWND));
        EXPECT_TRUE(takes_input(dlg));
        EXPECT_TRUE(takes_input(get_dlg_item(dlg, IDC_SEARCH_EXPRESSION)));
        EXPECT_FALSE(is_dlg_button_checked(dlg, IDC_SEARCH_METHOD_SPO));
        press(dlg, IDCANCEL);
    });
    EXPECT_TRUE(spo_threshold);
    EXPECT_FALSE(spo_expression);
    EXPECT_FALSE(pat_threshold);
    EXPECT_TRUE(pat_expression);
    EXPECT_FALSE(is_window_visible(HRESULTS));
}

TEST_F(SearchDialogTest, BeginGivesTheBlocksKudraCliGives) {
    start_on(example_path());
    struct Case {
        Fields fields;
        std::string cli;
    } cases[] = {
        {{SEARCH_METHOD_SPO, "20", "", "3", "0"}, "--threshold 20 --min 3"},
        {{SEARCH_METHOD_SPO, "24", "", "6", "0"}, "--min 6"},  // 24: the matrix's default
        {{SEARCH_METHOD_PATTERN, "", "g..g", "2", "0"}, "--method pattern --pattern G..G --min 2"},
        // A bounded list keeps the best blocks, as --list-size does.
        {{SEARCH_METHOD_SPO, "20", "", "3", "5"}, "--threshold 20 --min 3 --list-size 5"},
    };
    for (const Case& c : cases) {
        select_every_row();
        const json want = cli_blocks(c.cli);
        ASSERT_GT(want.size(), 0u) << c.cli;
        EXPECT_EQ(search_with(c.fields), 1) << c.cli;
        EXPECT_TRUE(is_window_visible(HRESULTS)) << c.cli;
        EXPECT_EQ(results_as_json(), want) << c.cli;
        // The list box shows one line per entry, in the list's order.
        ASSERT_EQ(send_dlg_item_message(HRESULTS, IDC_RESULTS_LIST, LB_GETCOUNT),
                  static_cast<long>(want.size()));
        EXPECT_EQ(list_line(0), result_line(results_entry(1)));
        results_dialog_done();
        EXPECT_EQ(live_blocks(), 0) << "every unkept block is disposed of";
    }
    // The bounded list's five are the first five of the whole list.
    const json all = cli_blocks("--threshold 20 --min 3");
    const json five = cli_blocks("--threshold 20 --min 3 --list-size 5");
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(json(std::vector<json>(all.begin(), all.begin() + 5)), five);
    // The settings went to the profile; the pattern as the search keeps it.
    EXPECT_NE(profile_text().find("LISTSIZE=5"), std::string::npos);
    EXPECT_NE(profile_text().find("EXPRESSION=G..G"), std::string::npos);
}

TEST_F(SearchDialogTest, AThresholdIsReadSignedAndBelowOneIsRefused) {
    start_on(example_path());
    select_every_row();
    // 40000 is a threshold no pair reaches: nothing found, the dialog stays open.
    bool open_after = false;
    std::string shown;
    const int r = command([&](Window dlg) {
        set_dlg_item_text(dlg, IDC_SEARCH_THRESHOLD, "40000");
        press(dlg, IDOK);
        open_after = is_window_visible(dlg);
        set_dlg_item_text(dlg, IDC_SEARCH_THRESHOLD, "0");
        alerts().clear();
        press(dlg, IDOK);
        shown = get_dlg_item_text(dlg, IDC_SEARCH_THRESHOLD);
        press(dlg, IDCANCEL);
    });
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(open_after);
    EXPECT_NE(profile_text().find("THRESHOLD=40000"), std::string::npos);
    // The refusal: a beep, no search, the threshold in force shown again.
    EXPECT_EQ(alerts().beep_count(), 1);
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_EQ(shown, "40000");
}

TEST_F(SearchDialogTest, NothingFoundBeepsAndSaysSo) {
    start_on(example_path());
    select_every_row();
    alerts().clear();
    search_with({SEARCH_METHOD_PATTERN, "", "WWWWWW", "2", "50"});
    ASSERT_NE(alerts().last_alert(), nullptr);
    EXPECT_EQ(alerts().last_alert()->text, "No blocks found");
    EXPECT_EQ(alerts().last_alert()->caption, "KUDRA");
    EXPECT_GE(alerts().beep_count(), 1);
    EXPECT_FALSE(is_window_visible(HRESULTS));
    EXPECT_EQ(results_count(), 0);
}

// Forwards to the workbench's progress window and clicks its Cancel button once the
// search has left its first phase.
class CancelAfterFirstPhase final : public ProgressDisplay {
  public:
    explicit CancelAfterFirstPhase(ProgressDisplay* real) : real_(real) {}
    TimeBarWindow create(std::uintptr_t owner, const char* caption) override {
        return real_->create(owner, caption);
    }
    void destroy(TimeBarWindow w) override { real_->destroy(w); }
    void set_message(TimeBarWindow w, const char* text) override {
        messages.push_back(text);
        if (messages.size() == 2) {
            const Window bar = static_cast<Window>(static_cast<std::uint32_t>(w));
            // The search dialog is disabled while it searches; its progress window is not.
            dialog_disabled = !takes_input(search_dialog());
            cancel_enabled = takes_input(get_dlg_item(bar, kTimeBarCancelId));
            post_message(bar, WM_COMMAND, command_wparam(kTimeBarCancelId, BN_CLICKED),
                         window_lparam(get_dlg_item(bar, kTimeBarCancelId)));
            clicked = true;
        }
        real_->set_message(w, text);
    }
    void draw_bar(TimeBarWindow w, int width) override { real_->draw_bar(w, width); }
    void pump(TimeBarWindow w) override {
        // A user's click takes longer than the pump's interval.
        if (clicked && !waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTimeBarPumpIntervalMs + 5));
            waited = true;
        }
        real_->pump(w);
    }
    std::vector<std::string> messages;
    bool clicked = false, waited = false;
    bool dialog_disabled = false, cancel_enabled = false;

  private:
    ProgressDisplay* real_;
};

TEST_F(SearchDialogTest, CancelThroughTheProgressWindowAfterTheFirstPhase) {
    start_on(example_path());
    select_every_row();
    ProgressDisplay* real = tbar_set_display(nullptr);
    ASSERT_NE(real, nullptr);
    CancelAfterFirstPhase cancel(real);
    tbar_set_display(&cancel);
    const int r = search_with({SEARCH_METHOD_SPO, "20", "", "2", "0"});
    tbar_set_display(real);
    EXPECT_EQ(r, 2);
    ASSERT_GE(cancel.messages.size(), 2u);
    EXPECT_EQ(cancel.messages[0], "performing pairwise comparisons...");
    EXPECT_TRUE(cancel.dialog_disabled);
    EXPECT_TRUE(cancel.cancel_enabled);
    EXPECT_EQ(get_window_text(HWMSG), " Search canceled");
    EXPECT_FALSE(is_window_visible(HRESULTS));
    EXPECT_EQ(results_count(), 0);
    EXPECT_EQ(live_blocks(), 0);
    EXPECT_EQ(tbar_window(), Window::none) << "the progress window is gone";
}

// ---- the results dialog -------------------------------------------------------------------

TEST_F(SearchDialogTest, KeepLinkUnlinkAndDone) {
    start_on(example_path());
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    ASSERT_GE(results_count(), 4);
    ASSERT_TRUE(results_auto_keep());
    const int n = results_count();

    // Keep flips the mark of the current entry, without reordering.
    const ObjId first = result_block(results_entry(1));
    press(HRESULTS, IDC_RESULTS_KEEP);
    EXPECT_EQ(list_line(0)[1], '+');
    EXPECT_EQ(result_block(results_entry(1)), first);
    press(HRESULTS, IDC_RESULTS_KEEP);
    EXPECT_EQ(list_line(0)[1], ' ');
    press(HRESULTS, IDC_RESULTS_KEEP);

    // Moving to an entry makes its block the selection.
    choose(2);
    EXPECT_EQ(results_current(), 2);
    const ObjId third = result_block(results_entry(3));
    EXPECT_EQ(BLK_SETSELECTION(third), 0) << "the selection is already the block's";

    // Link works on the current entry's block even after the user selected something else.
    for (int row = 1; row <= 6; ++row) ALN_SETRANGE(row, 0, 0);
    TimeStamp linked = 0;
    press(HRESULTS, IDC_RESULTS_LINK);
    BLK_TIMESTAMPS(third, nullptr, nullptr, &linked);
    EXPECT_NE(linked, 0u);
    EXPECT_EQ(BLK_SETSELECTION(third), 0);
    EXPECT_EQ(list_line(2)[1], '+') << "Auto-keep marks a linked block";
    // Unlink with Auto-keep takes the mark away again.
    press(HRESULTS, IDC_RESULTS_UNLINK);
    EXPECT_EQ(list_line(2)[1], ' ');
    press(HRESULTS, IDC_RESULTS_LINK);

    // With Auto-keep off, Link leaves the mark as it is.
    press(HRESULTS, IDC_RESULTS_AUTOKEEP);
    EXPECT_FALSE(results_auto_keep());
    EXPECT_FALSE(is_dlg_button_checked(HRESULTS, IDC_RESULTS_AUTOKEEP));
    choose(3);
    press(HRESULTS, IDC_RESULTS_LINK);
    EXPECT_EQ(list_line(3)[1], ' ');

    // The block list, rebuilt now (as an edit or a read rebuilds it), shows none of the
    // candidates the results still hold.
    frame_block_list_reconstruct();
    EXPECT_EQ(BWIN_BLOCKID(1), 0);

    // Done: the two kept blocks go to the block list, every other block is disposed of.
    EXPECT_EQ(live_blocks(), n);
    press(HRESULTS, IDC_RESULTS_DONE);
    EXPECT_FALSE(is_window_visible(HRESULTS));
    EXPECT_EQ(results_count(), 0);
    EXPECT_EQ(live_blocks(), 2);
    std::vector<ObjId> listed = {BWIN_BLOCKID(1), BWIN_BLOCKID(2)};
    std::sort(listed.begin(), listed.end());
    std::vector<ObjId> kept = {first, third};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listed, kept);
    EXPECT_EQ(BWIN_BLOCKID(3), 0);
    EXPECT_EQ(BLK_GETCUTOFF(first), 20);
    EXPECT_EQ(BLK_GETCUTOFF(third), 20);
    stop();
    EXPECT_NE(profile_text().find("AUTOKEEP=OFF"), std::string::npos);
}

// The main loop's dialog step, until nothing is pending.
void run_main_loop_step() {
    Msg m;
    while (peek_message(m, Window::none, 0, 0, true)) {
        if (is_window_visible(HRESULTS) && is_dialog_message(HRESULTS, m)) continue;
        translate_message(m);
        dispatch_message(m);
    }
}

// A key as the display system delivers it to the widget that has the focus.
void type_key(Window w, int qt_key) {
    detail::WindowRecord* r = detail::record(w);
    ASSERT_TRUE(r && r->native);
    QKeyEvent press(QEvent::KeyPress, qt_key, Qt::NoModifier);
    QCoreApplication::sendEvent(r->native, &press);
    QKeyEvent release(QEvent::KeyRelease, qt_key, Qt::NoModifier);
    QCoreApplication::sendEvent(r->native, &release);
    run_main_loop_step();
}

TEST_F(SearchDialogTest, TheArrowKeysMoveThroughTheListAndEnterKeeps) {
    start_on(example_path());
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    const Window list = get_dlg_item(HRESULTS, IDC_RESULTS_LIST);
    type_key(list, Qt::Key_Down);
    type_key(list, Qt::Key_Down);
    EXPECT_EQ(results_current(), 2);
    EXPECT_EQ(BLK_SETSELECTION(result_block(results_entry(3))), 0) << "the third block is selected";
    type_key(list, Qt::Key_Return);  // Keep is the default button
    EXPECT_EQ(list_line(2)[1], '+');
    type_key(list, Qt::Key_Up);
    type_key(list, Qt::Key_Return);
    EXPECT_EQ(list_line(1)[1], '+');
    type_key(list, Qt::Key_Escape);  // Done
    EXPECT_FALSE(is_window_visible(HRESULTS));
    EXPECT_EQ(live_blocks(), 2);
}

TEST_F(SearchDialogTest, ViewEditAndADoubleClickOpenTheBlockEditor) {
    start_on(example_path());
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1);
    static int shown = 0;
    shown = 0;
    // The editor is shown, then closed as Esc closes it (Cancel: nothing changes).
    set_modal_hook([](Window dialog) {
        if (get_window_text(dialog) == "Block Editor") ++shown;
        return true;
    });
    choose(1);
    const std::string line = list_line(1);
    press(HRESULTS, IDC_RESULTS_VIEW);
    EXPECT_EQ(shown, 1);
    send_message(HRESULTS, WM_COMMAND, command_wparam(IDC_RESULTS_LIST, LBN_DBLCLK),
                 window_lparam(get_dlg_item(HRESULTS, IDC_RESULTS_LIST)));
    EXPECT_EQ(shown, 2);
    set_modal_hook(nullptr);
    EXPECT_EQ(list_line(1), line);
    EXPECT_EQ(results_current(), 1);
    results_dialog_done();
}

TEST_F(SearchDialogTest, KeptBlocksGoToTheKeptBlockProcedureAndTheBlockListSeesNoCandidate) {
    start_on(example_path());
    select_every_row();
    static std::vector<ObjId> handed;
    handed.clear();
    const KeptBlockProc previous = results_set_kept_proc([](ObjId b) { handed.push_back(b); });
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    const ObjId first = result_block(results_entry(1));
    const ObjId second = result_block(results_entry(2));
    press(HRESULTS, IDC_RESULTS_KEEP);
    EXPECT_TRUE(results_holds(first));
    EXPECT_FALSE(results_candidate(first)) << "kept";
    EXPECT_TRUE(results_candidate(second));
    press(HRESULTS, IDC_RESULTS_DONE);
    EXPECT_EQ(handed, std::vector<ObjId>{first});
    EXPECT_FALSE(results_holds(first));
    EXPECT_FALSE(results_holds(second));
    results_set_kept_proc(previous);
}

TEST_F(SearchDialogTest, ANewSearchFirstEndsThePreviousResults) {
    start_on(example_path());
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    const ObjId kept = result_block(results_entry(1));
    press(HRESULTS, IDC_RESULTS_KEEP);
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "24", "", "6", "0"}), 1);
    // The kept block of the first search survived it; its candidates are gone.
    EXPECT_EQ(BLK_GETCUTOFF(kept), 20);
    EXPECT_FALSE(results_holds(kept));
    EXPECT_EQ(live_blocks(), results_count() + 1);
    results_dialog_done();
}

TEST_F(SearchDialogTest, ClearingTheWorkspaceLetsGoOfTheResults) {
    start_on(example_path());
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    CLEARWORKSPACE();
    EXPECT_FALSE(is_window_visible(HRESULTS));
    EXPECT_EQ(results_count(), 0);
    EXPECT_EQ(live_blocks(), 0);
    // New blocks reuse the ids; closing the results later touches none of them.
    ASSERT_NE(READFILE(example_path().c_str(), 0), 0);
    ObjId ids[2] = {ALN_SEQID(1), ALN_SEQID(2)};
    int starts[2] = {0, 0};
    const ObjId block = BLK_NEW(2, ids, starts, 10, 0.0, 25);
    ASSERT_NE(block, 0);
    results_dialog_done();
    EXPECT_EQ(BLK_GETCUTOFF(block), 25);
    EXPECT_EQ(live_blocks(), 1);
}

TEST_F(SearchDialogTest, ASaveWithTheResultsOpenWritesOnlyTheKeptBlocks) {
    start_on(example_path());
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    ASSERT_GE(results_count(), 3);
    press(HRESULTS, IDC_RESULTS_KEEP);
    choose(2);
    press(HRESULTS, IDC_RESULTS_KEEP);
    const std::string path = dir.file("open.kdr");
    ASSERT_EQ(WRITEFILE(path.c_str()), 1);
    const json dump = json::parse(run_cli("dump --json " + path));
    EXPECT_EQ(dump["blocks"].size(), 2u);
    // With nothing kept the file holds no blocks at all, and reads back.
    press(HRESULTS, IDC_RESULTS_KEEP);
    choose(0);
    press(HRESULTS, IDC_RESULTS_KEEP);
    ASSERT_EQ(WRITEFILE(path.c_str()), 1);
    const json none = json::parse(run_cli("dump --json " + path));
    EXPECT_EQ(none["blocks"].size(), 0u);
    EXPECT_EQ(none["rows"].size(), 6u);
    results_dialog_done();
}

}  // namespace
}  // namespace kudra::test

namespace kudra::test {
namespace {

TEST_F(SearchDialogTest, SaveWritesTheWorkspaceToItsFileAndReportsAFailure) {
    const std::string path = dir.file("family.kdr");
    run_cli("convert " + example_path() + " -o " + path);
    start_on(path);
    ASSERT_EQ(SZFILENAME, "family.kdr");
    select_every_row();
    ASSERT_EQ(search_with({SEARCH_METHOD_SPO, "20", "", "3", "0"}), 1) << g_after_begin;
    press(HRESULTS, IDC_RESULTS_KEEP);
    press(HRESULTS, IDC_RESULTS_DONE);
    ASSERT_TRUE(ALN_GETMODIFY());
    EXPECT_EQ(CMD_SAVE(HAPPWND), 1);
    EXPECT_EQ(get_window_text(HWMSG), " File Saved");
    EXPECT_FALSE(ALN_GETMODIFY());
    EXPECT_EQ(json::parse(run_cli("dump --json " + path))["blocks"].size(), 1u);
    // A file that cannot be written: the error's message, the status line, still modified.
    ALN_SETMODIFY(1);
    SZPATHNAME = dir.file("no-such-directory/family.kdr");
    alerts().clear();
    EXPECT_EQ(CMD_SAVE(HAPPWND), 0);
    EXPECT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(get_window_text(HWMSG), " Unable to Save file");
    EXPECT_TRUE(ALN_GETMODIFY());
    ALN_SETMODIFY(0);
}

}  // namespace
}  // namespace kudra::test
