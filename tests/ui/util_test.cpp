// Window utilities and the message boxes of the file commands.
#include <gtest/gtest.h>

#include "platform/qt/display.h"
#include "platform/qt/gdi.h"
#include "tests/ui/gui_fixture.h"
#include "ui/filecmds.h"
#include "ui/usr.h"
#include "ui/util.h"

namespace kudra::test {
namespace {

using namespace platform;

// Checks the helpers that the windows share: finding a character, putting a file name into a
// message, sizing fonts, writing and centring windows, and asking the user. The first two tests
// call plain functions and need no window. The rest run on GuiTest, whose alerts() object records
// each message box and beep and hands back answers that a test has queued, so a question returns
// without a user. A missing string or window is tried beside the normal case, because the helpers
// accept both.
TEST(Util, StrChrIdx) {
    EXPECT_EQ(STRCHRIDX("ABC", 'A'), 0);
    EXPECT_EQ(STRCHRIDX("ABCB", 'B'), 1);
    EXPECT_EQ(STRCHRIDX("ABC", 'Z'), -1);
    EXPECT_EQ(STRCHRIDX("", 'A'), -1);
    EXPECT_EQ(STRCHRIDX(nullptr, 'A'), -1);
}

// The name fills %s and nothing else: %d stays as written, %% becomes one percent sign, a null
// name counts as empty, and a second %s gets the same name again.
TEST(Util, UsrFormatPutsTheNameOnlyWhereATextAsksForAString) {
    EXPECT_EQ(usr_format("Unable to open file '%s'", "a.kdr"), "Unable to open file 'a.kdr'");
    EXPECT_EQ(usr_format("Syntax error in line %d", "a.kdr"), "Syntax error in line %d");
    EXPECT_EQ(usr_format("100%% of '%s'", nullptr), "100% of ''");
    EXPECT_EQ(usr_format("%s and %s", "x"), "x and x");
}

class UtilTest : public GuiTest {};

TEST_F(UtilTest, PointsToPixels) {
    InfoContext dc;
    // The sizes below are points * 96 / 72, so they hold at 96 pixels per inch and the test stops
    // here on another value.
    ASSERT_EQ(dc.device_caps(DeviceCap::logpixels_y), 96);
    EXPECT_EQ(PTSTOPIX(dc, 12), 16);
    EXPECT_EQ(PTSTOPIX(dc, 0), 0);
    EXPECT_EQ(PTSTOPIX(dc, 10), 13);  // 13.33 rounds down
    EXPECT_EQ(PTSTOPIX(dc, 9), 12);
    EXPECT_EQ(PTSTOPIX(dc, 3), 4);
}

TEST_F(UtilTest, MakeFontStyles) {
    InfoContext dc;
    // The style number is a set of bits: 3 gives bold and italic together, 4 gives underline
    // alone. Twelve points become a height of 16 pixels.
    Font bold_italic = MAKEFONT(dc, "Courier", 12, 3, FIXED_PITCH, ANSI_CHARSET);
    ASSERT_TRUE(bold_italic);
    EXPECT_EQ(bold_italic.spec().height, 16);
    EXPECT_EQ(bold_italic.spec().weight, FW_BOLD);
    EXPECT_TRUE(bold_italic.spec().italic);
    EXPECT_FALSE(bold_italic.spec().underline);
    dc.select_font(bold_italic);
    TextMetrics tm = dc.text_metrics();
    // The font really selected may be a little smaller than the height asked for, so a range is
    // accepted.
    EXPECT_LE(tm.height, 16);
    EXPECT_GE(tm.height, 12);
    EXPECT_TRUE(tm.italic);
    EXPECT_EQ(tm.weight, FW_BOLD);
    Font underlined = MAKEFONT(dc, "Helvetica", 10, 4, DEFAULT_PITCH | FF_SWISS, ANSI_CHARSET);
    EXPECT_EQ(underlined.spec().weight, FW_NORMAL);
    EXPECT_FALSE(underlined.spec().italic);
    EXPECT_TRUE(underlined.spec().underline);
}

TEST_F(UtilTest, WinPrintfWritesExistingWindowsOnly) {
    EXPECT_EQ(win_printf(Window::none, " %d", 5), 0);
    Window field =
        create_window(CLSSTATIC, "", WS_VISIBLE, 0, 0, 100, 20, Window::none, 0, Menu::none);
    ASSERT_TRUE(is_window(field));
    EXPECT_NE(win_printf(field, " File %s Opened", "a.kdr"), 0);
    EXPECT_EQ(get_window_text(field), " File a.kdr Opened");
    // 300 characters exceed kWinPrintfMax, so the text is cut to that length.
    std::string long_name(300, 'x');
    win_printf(field, "%s", long_name.c_str());
    EXPECT_EQ(get_window_text(field), std::string(kWinPrintfMax, 'x'));
    destroy_window(field);
    EXPECT_EQ(win_printf(field, "gone"), 0);
}

TEST_F(UtilTest, CenterKeepsTheSize) {
    WindowClass cls;
    cls.name = "test_plain";
    cls.proc = def_window_proc;
    ASSERT_TRUE(register_class(cls));
    Window w =
        create_window("test_plain", "Plain", WS_POPUP, 3, 4, 200, 100, Window::none, 0, Menu::none);
    ASSERT_TRUE(is_window(w));
    WIN_CENTER(w);
    Rect r = get_window_rect(w);
    EXPECT_EQ(r.width(), 200);
    EXPECT_EQ(r.height(), 100);
    // Half of what the window leaves free goes before it, so the start position 3, 4 must not
    // matter.
    EXPECT_EQ(r.left, (get_system_metric(SystemMetric::screen_x) - 200) / 2);
    EXPECT_EQ(r.top, (get_system_metric(SystemMetric::screen_y) - 100) / 2);
    WIN_CENTER(Window::none);  // nothing happens
}

TEST_F(UtilTest, ShowErrorLoadsTheNumberedText) {
    USR_SHOWERROR(Window::none, 20, "GLOBINS.KDR", BOX_ICONEXCLAMATION);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->text, "Unable to open file 'GLOBINS.KDR'");
    EXPECT_EQ(alerts().last_alert()->caption, "KUDRA");
    EXPECT_EQ(alerts().last_alert()->style, BOX_ICONEXCLAMATION);
    EXPECT_EQ(alerts().beep_count(), 1);
    USR_SHOWERROR(Window::none, 0, "x", BOX_ICONEXCLAMATION);  // no such text: nothing
    USR_SHOWERROR(Window::none, 99, "x", BOX_ICONEXCLAMATION);
    EXPECT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().beep_count(), 1);
    // A text longer than thirty characters is cut before it is shown.
    USR_SHOWERROR(Window::none, 27, "x", BOX_ICONEXCLAMATION);
    // The %d is still there because the name fills no number, and "conta" ends at character 30.
    EXPECT_EQ(alerts().last_alert()->text, "Only %d of the sequences conta");
}

TEST_F(UtilTest, Questions) {
    SZFILENAME.clear();
    // Answers are used up in order: the save question gets the first, the replace question the
    // second. The cleared file name is what makes the save text say 'untitled'.
    alerts().answers = {ANSWER_CANCEL, ANSWER_YES};
    EXPECT_EQ(USR_QUERYSAVE(Window::none), ANSWER_CANCEL);
    EXPECT_EQ(alerts().last_alert()->text, "Save changes to 'untitled' ?");
    EXPECT_EQ(alerts().last_alert()->style, BOX_YESNOCANCEL | BOX_ICONQUESTION);
    EXPECT_EQ(USR_QUERYREPLACE(Window::none, "ALIGN.KDR"), ANSWER_YES);
    EXPECT_EQ(alerts().last_alert()->text, "Replace existing file 'ALIGN.KDR'?");
    EXPECT_EQ(alerts().last_alert()->style, BOX_YESNO | BOX_ICONQUESTION);
    EXPECT_EQ(alerts().last_alert()->caption, "KUDRA");
}

}  // namespace
}  // namespace kudra::test
