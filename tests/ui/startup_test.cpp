// Start-up and shutdown: the show command rule, the command line's file, MAXIMIZE read
// and written, a whole run ended through File > Exit, and a set-up failure.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <vector>

#include "model/aln.h"
#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/layer_impl.h"
#include "platform/qt/menu.h"
#include "platform/services/profile.h"
#include "resources/dlgids.h"
#include "resources/ids.h"
#include "tests/ui/gui_fixture.h"
#include "ui/cwin.h"
#include "ui/filecmds.h"
#include "ui/mwin.h"
#include "ui/print.h"
#include "ui/startup.h"

namespace kudra::test {
namespace {

using namespace platform;

TEST(StartupRule, ShowCommand) {
    struct Case {
        int maximize, show, screen, expected;
    } cases[] = {
        {-1, SW_SHOWNORMAL, 800, SW_SHOWMAXIMIZED},     // never recorded, small screen
        {-1, SW_SHOWNORMAL, 1024, SW_SHOWNORMAL},       // never recorded, large screen
        {-1, SW_SHOWMINIMIZED, 800, SW_SHOWMINIMIZED},  // started minimized stays so
        {1, SW_SHOWMINIMIZED, 1024, SW_SHOWMAXIMIZED},  // recorded maximized wins
        {0, SW_SHOWNORMAL, 640, SW_SHOWNORMAL},         // recorded normal: never changed
        {0, SW_SHOWMINIMIZED, 640, SW_SHOWMINIMIZED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup_show_command(c.maximize, c.show, c.screen), c.expected)
            << c.maximize << " " << c.show << " " << c.screen;
}

TEST(StartupRule, FileNameIsWhatFollowsTheLastSeparator) {
    EXPECT_EQ(startup_file_name("/data/globins.pep"), "globins.pep");
    EXPECT_EQ(startup_file_name("globins.pep"), "globins.pep");
    EXPECT_EQ(startup_file_name("A:GLOBINS.PEP"), "A:GLOBINS.PEP");
    EXPECT_EQ(startup_file_name("dir/"), "");
}

class StartupTest : public GuiTest {};

TEST_F(StartupTest, CommandLineFileIsReadIntoTheWorkspace) {
    ASSERT_EQ(start(example_path()), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 6);
    EXPECT_EQ(SZFILENAME, "family.pep");
    EXPECT_EQ(SZPATHNAME, example_path());
    EXPECT_EQ(get_window_text(HAPPWND), "KUDRA -- family.pep");
    EXPECT_EQ(get_window_text(HWNUM), " 6 sequences");
    EXPECT_EQ(get_window_text(HWTYP), "PAM 120");
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(StartupTest, ImageOfTheFrameShowsMenuTitleBandClientAndStatusLine) {
    write_profile("[KUDRA]\nMAXIMIZE=0\n");
    ASSERT_EQ(start(example_path()), 1);
    std::string path = dir.file("frame.png");
    ASSERT_TRUE(save_window_image(HAPPWND, path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    Rect frame = get_window_rect(HAPPWND);
    EXPECT_EQ(image.width(), frame.width());
    EXPECT_EQ(image.height(), frame.height());
    // From the bottom up: the status line's border, the gray MDI client, the title band's
    // line; the menu bar above it.
    int menu = image.height() - get_client_rect(HAPPWND).height();
    int t = get_client_rect(HAPPWND).height() - (5 * YCHAR) / 4 + YBORDER;
    int x = (image.width() * 3) / 4;  // right of the schematic window
    EXPECT_EQ(image.pixel(x, menu + YCHAR + 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(x, menu + YCHAR + 10) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(x, menu + t) & 0xFFFFFF, 0u);
    EXPECT_GT(menu, 0);
}

TEST_F(StartupTest, PathLongerThanTheOldBufferIsRead) {
    std::string path = dir.file(std::string(60, 'p') + " with blanks.pep");
    write_file(path, ">one\nACDEF\n>two\nGHIKL\n");
    ASSERT_EQ(start(path), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 2);
    EXPECT_EQ(SZFILENAME, std::string(60, 'p') + " with blanks.pep");
}

TEST_F(StartupTest, UnreadableFileLeavesAnEmptyUntitledWorkspaceSilently) {
    ASSERT_EQ(start(dir.file("missing.pep")), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    EXPECT_EQ(SZFILENAME, "");
    EXPECT_EQ(get_window_text(HAPPWND), "KUDRA");
    EXPECT_EQ(get_window_text(HWNUM), " 0 sequences");
    EXPECT_EQ(alerts().alert_count(), 0);
}

TEST_F(StartupTest, RecordedMaximizeOpensTheFrameMaximized) {
    write_profile("[KUDRA]\nMAXIMIZE=1\n");
    ASSERT_EQ(start("", SW_SHOWMINIMIZED), 1);
    EXPECT_TRUE(is_zoomed(HAPPWND));
}

TEST_F(StartupTest, RecordedNormalKeepsTheShowCommand) {
    write_profile("[KUDRA]\nMAXIMIZE=0\n");
    ASSERT_EQ(start(), 1);
    EXPECT_FALSE(is_zoomed(HAPPWND));
    EXPECT_TRUE(is_window_visible(HAPPWND));
}

TEST_F(StartupTest, ShutdownWritesTheFramesState) {
    write_profile("[KUDRA]\nMAXIMIZE=1\n");
    ASSERT_EQ(start(), 1);
    ASSERT_TRUE(is_zoomed(HAPPWND));
    destroy_window(HAPPWND);
    EXPECT_EQ(BMAXIMIZE, 1);
    stop();
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), 1);

    write_profile("[KUDRA]\nMAXIMIZE=0\n");
    ASSERT_EQ(start(), 1);
    ASSERT_FALSE(is_zoomed(HAPPWND));
    stop();
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), 0);
}

// A whole run: start-up with the example, File > Exit chosen from the menu, No to the save
// question, the loop ends and shutdown records the frame's state.
TEST_F(StartupTest, ExitThroughTheFileMenuAfterAnsweringNo) {
    write_profile("[KUDRA]\nMAXIMIZE=1\n");
    alerts().answers.push_back(ANSWER_NO);
    bool chosen = false;
    QTimer::singleShot(0, timers(), [&chosen] { chosen = choose_menu_item(HAPPWND, IDM_EXIT); });
    int code = WINMAIN(1, 0, example_path().c_str(), SW_SHOWNORMAL);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(chosen);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->text, "Save changes to 'family.pep' ?");
    EXPECT_EQ(alerts().last_alert()->caption, "KUDRA");
    EXPECT_EQ(alerts().last_alert()->style, BOX_YESNOCANCEL | BOX_ICONQUESTION);
    EXPECT_FALSE(is_window(HAPPWND));
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), 1);
    // Shutdown released the sequences without their class freeing their texts, as the end
    // of the program may.
    check_leaks = false;
}

// The same with the message box on the screen, answered by pressing its No button.
TEST_F(StartupTest, ExitAnsweringNoInTheBoxOnTheScreen) {
    write_profile("[KUDRA]\nMAXIMIZE=0\n");
    set_alert_sink(&message_box_alert_sink());
    std::string question;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&question] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->button(QMessageBox::No)) return;
        question = box->text().toStdString();
        box->button(QMessageBox::No)->click();
    });
    answer.start(10);
    QTimer::singleShot(0, timers(), [] { choose_menu_item(HAPPWND, IDM_EXIT); });
    // Should the question never come, the run still ends (and the test fails).  The timer
    // belongs to the test: a timer without an owner would outlive it and post its quit into
    // whatever test runs 20 s later, where a search's progress window takes it as the
    // application ending and cancels.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { post_quit_message(99); });
    watchdog.start(20000);
    int code = WINMAIN(1, 0, example_path().c_str(), SW_SHOWNORMAL);
    set_alert_sink(&alerts());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(question, "Save changes to 'family.pep' ?");
    EXPECT_FALSE(is_window(HAPPWND));
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), 0);
    check_leaks = false;  // as above: shutdown leaves the sequences' texts to the end
}

TEST_F(StartupTest, CancelOnExitKeepsTheProgramRunning) {
    ASSERT_EQ(start(example_path()), 1);
    alerts().answers.push_back(ANSWER_CANCEL);
    send_message(HAPPWND, WM_CLOSE);
    EXPECT_TRUE(is_window(HAPPWND));
    EXPECT_EQ(ALN_SEQUENCES(), 6);
    Msg msg;
    EXPECT_FALSE(peek_message(msg, Window::none, WM_QUIT, WM_QUIT, false));
}

// --command: menu items named as a user reads them, chosen in order in the menu bar in
// force; an unknown item is a usage error, a grayed one a failure, and the rest is left.
TEST_F(StartupTest, CommandsChooseMenuItemsInOrder) {
    ASSERT_EQ(start(example_path()), 1);
    EXPECT_EQ(find_menu_item(HAPPWND, " window > TILE ").id, IDM_TILE);
    EXPECT_EQ(find_menu_item(HAPPWND, "Shade>By Pair-score").id, IDM_SHADE_PAIR);
    EXPECT_EQ(find_menu_item(HAPPWND, "Alignment>Compress").id, IDM_COMPRESS);  // "Compress \t^C"
    EXPECT_EQ(find_menu_item(HAPPWND, "&Window>&Cascade").id, IDM_CASCADE);
    EXPECT_EQ(find_menu_item(HAPPWND, "Window").id, 0);
    EXPECT_EQ(find_menu_item(HAPPWND, "Windows>Tile").id, 0);

    set_startup_commands({"Shade>By Mean-score", "Window>Color map"});
    EXPECT_EQ(run_startup_commands(), 0);
    EXPECT_EQ(CWIN_GETCOLOROPT(), 2);
    EXPECT_EQ(lparam_window(send_message(HCLIENTWND, WM_MDIGETACTIVE)), HCLRWND);
    EXPECT_FALSE(is_iconic(HCLRWND));
    // The color map window has put the menu without Shade in force.
    set_startup_commands({"Window>Schematic", "Shade>By Links", "Shade>No such", "Shade>None"});
    EXPECT_EQ(run_startup_commands(), 2);
    EXPECT_EQ(CWIN_GETCOLOROPT(), 3);
    // Link needs two rows with selected ranges: grayed.
    set_startup_commands({"Alignment>Link", "Shade>None"});
    EXPECT_EQ(run_startup_commands(), 1);
    EXPECT_EQ(CWIN_GETCOLOROPT(), 3);
    set_startup_commands({});
}

// With a screenshot, a message box that a command opens is drawn into the image and closed
// with its cancelling answer; the image is not taken again afterwards.
int g_box_answer = 0;
bool g_image_when_answered = false;
std::string g_shot;
int ask_something(Window) {
    g_box_answer = show_alert(BOX_YESNOCANCEL | BOX_ICONQUESTION, "KUDRA", "Really?");
    g_image_when_answered = !QImage(QString::fromStdString(g_shot)).isNull();
    return 1;
}

TEST_F(StartupTest, ScreenshotTakesTheDialogACommandOpensAndCancelsIt) {
    ASSERT_EQ(start(example_path()), 1);
    set_alert_sink(&message_box_alert_sink());
    mwin_set_command(IDM_ABOUT, ask_something);
    // Two runs in one process, as a repeated test program makes them: each takes its own
    // image, not only the first.
    std::vector<std::string> shots;
    for (const char* name : {"box.png", "again.png"}) {
        g_shot = dir.file(name);
        g_box_answer = 0;
        g_image_when_answered = false;
        set_screenshot_path(g_shot);
        set_startup_commands({"File>About KUDRA..."});
        EXPECT_EQ(run_startup_commands(), 0);
        EXPECT_EQ(g_box_answer, ANSWER_CANCEL) << name;
        EXPECT_TRUE(g_image_when_answered) << name;
        shots.push_back(g_shot);
    }
    mwin_set_command(IDM_ABOUT, nullptr);
    set_alert_sink(&alerts());
    set_screenshot_path("");
    set_startup_commands({});
    // The box stands over the frame: the picture is not the frame alone.
    std::string plain = dir.file("plain.png");
    ASSERT_TRUE(save_window_image(HAPPWND, plain));
    for (const std::string& shot : shots) {
        QImage image(QString::fromStdString(shot));
        ASSERT_FALSE(image.isNull()) << shot;
        EXPECT_NE(image, QImage(QString::fromStdString(plain))) << shot;
    }
}

// A run that ends by itself has nobody to close the message box the read of its file
// shows (here a record past the text limit): the box is drawn into the image and closed,
// and the rest of the file is read.
TEST_F(StartupTest, AnImageRunDrawsAndClosesTheBoxThatReadingTheFileShows) {
    const std::string fasta = dir.file("long.pep");
    write_file(fasta, ">n\n" + std::string(70000, 'A') + "\n>ok\nMKVLA\n");
    const std::string shot = dir.file("load.png");
    set_screenshot_path(shot);
    set_alert_sink(&message_box_alert_sink());
    // Without the closing the box would wait for a person: closed here after a while, as a
    // failure.
    bool waited = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&waited] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            waited = true;
            box->close();
        }
    });
    guard.start(10000);
    const int started_ok = start(fasta);
    guard.stop();
    set_alert_sink(&alerts());
    set_screenshot_path("");
    ASSERT_EQ(started_ok, 1);
    EXPECT_FALSE(waited) << "the box waited for an answer";
    EXPECT_EQ(ALN_SEQUENCES(), 1);
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    const std::string plain = dir.file("plain.png");
    ASSERT_TRUE(save_window_image(HAPPWND, plain));
    EXPECT_NE(image, QImage(QString::fromStdString(plain)));
}

// A dialog that reaches past the frame (centred on a screen larger than the frame) shows
// whole: the image covers both, the screen's background where neither stands.
TEST_F(StartupTest, ImageShowsADialogReachingPastTheFrameWhole) {
    write_profile("[KUDRA]\nMAXIMIZE=0\n");
    ASSERT_EQ(start(example_path()), 1);
    QWidget* frame = detail::record(HAPPWND)->host->window();
    const QRect f(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    QDialog box;
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QPalette red = box.palette();
    red.setColor(QPalette::Window, QColor(0xFF, 0, 0));
    box.setPalette(red);
    box.setAutoFillBackground(true);
    box.setFixedSize(200, 120);
    const QPoint want(f.right() - 49, f.top() + 40);  // 150 pixels past the right edge
    box.move(want);
    box.show();
    // The display system places the box in its own time.
    for (int i = 0; i < 200 && box.mapToGlobal(QPoint(0, 0)) != want; ++i) {
        pump();
        QThread::msleep(5);
    }
    const QRect b(box.mapToGlobal(QPoint(0, 0)), box.size());
    ASSERT_TRUE(b.right() > f.right()) << "the box was not placed past the frame";
    const std::string path = dir.file("over.png");
    ASSERT_TRUE(save_window_image(HAPPWND, path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    const QRect area = f | b;
    ASSERT_EQ(image.size(), area.size());
    auto at = [&](QPoint global) { return image.pixel(global - area.topLeft()) & 0xFFFFFFu; };
    // The part past the frame, and a corner of the box inside it.
    EXPECT_EQ(at({b.right() - 2, b.bottom() - 2}), 0xFF0000u);
    EXPECT_EQ(at({b.left() + 2, b.top() + 2}), 0xFF0000u);
    // Below the box, right of the frame: neither.
    if (b.bottom() < f.bottom()) {
        EXPECT_NE(at({b.right() - 2, f.bottom() - 2}), 0xFF0000u);
    }
    // Without the box the image is the frame's own size again.
    box.hide();
    ASSERT_TRUE(save_window_image(HAPPWND, path));
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), f.size());
}

// --select and the double click on a name: the information dialog of the selected row's
// sequence, which a command then answers like any dialog; without a selected row (or with
// a row that holds no sequence) nothing opens.
TEST_F(StartupTest, SelectedRowAndDoubleClickOpenItsInformation) {
    ASSERT_EQ(start(example_path()), 1);
    ALN_SETMODIFY(0);
    set_startup_commands({"Names>Double click"});
    EXPECT_EQ(run_startup_commands(), 1);  // no row selected
    set_startup_selection(7);              // six sequences
    EXPECT_EQ(run_startup_commands(), 1);
    EXPECT_EQ(ALN_GETSELECT(), 0);

    std::string name;
    auto* answer = new QTimer(timers());
    QObject::connect(answer, &QTimer::timeout, [&name] {
        Window d = find_dialog("Sequence Information");
        if (!is_window(d) || !name.empty()) return;
        name = get_dlg_item_text(d, IDC_INFO_NAME);
        post_message(d, WM_COMMAND, command_wparam(IDC_INFO_CANCEL, BN_CLICKED));
    });
    answer->start(10);
    set_startup_selection(2);
    set_startup_commands({" names > DOUBLE CLICK "});
    EXPECT_EQ(run_startup_commands(), 0);
    EXPECT_EQ(name, "fam2");
    EXPECT_EQ(ALN_GETSELECT(), 2);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    // With a screenshot the dialog is drawn and cancelled without an answer.
    answer->stop();
    name.clear();
    const std::string shot = dir.file("info.png");
    set_screenshot_path(shot);
    set_startup_commands({"Names>Double click"});
    EXPECT_EQ(run_startup_commands(), 0);
    set_screenshot_path("");
    set_startup_commands({});
    set_startup_selection(0);
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    EXPECT_EQ(find_dialog("Sequence Information"), Window::none);
}

// File > Print and its OK from the command line, on the PDF printer: the image is taken
// while the Printing dialog stands (not of the Print dialog OK has closed), and the print
// goes on to its end.
TEST_F(StartupTest, PrintCommandsDrawThePrintingDialogAndPrint) {
    ASSERT_EQ(start(example_path()), 1);
    const std::string pdf = dir.file("out.pdf");
    print_choose_pdf(pdf);
    const int runs = print_runs();
    const std::string shot = dir.file("printing.png");
    set_screenshot_path(shot);
    set_startup_commands({"File>Print...", "OK"});
    EXPECT_EQ(run_startup_commands(), 0);
    set_screenshot_path("");
    set_startup_commands({});
    print_set_printer({});
    EXPECT_EQ(print_runs(), runs + 1);
    EXPECT_GT(print_last_report().pages, 0);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    const std::string plain = dir.file("plain.png");
    ASSERT_TRUE(save_window_image(HAPPWND, plain));
    EXPECT_NE(image, QImage(QString::fromStdString(plain)));
    EXPECT_TRUE(is_window_enabled(HAPPWND));
}

TEST_F(StartupTest, SetupFailureShowsTheBoxAndEndsWithOne) {
    // A class "KUDRA" of another procedure makes the frame's registration fail.
    WindowClass other;
    other.name = "KUDRA";
    other.proc = def_window_proc;
    ASSERT_TRUE(register_class(other));
    int code = WINMAIN(1, 0, "", SW_SHOWNORMAL);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().last_alert()->text, "Unable to initialize application");
    EXPECT_EQ(alerts().last_alert()->caption, "KUDRA");
    EXPECT_EQ(alerts().last_alert()->style, BOX_OK | BOX_ICONINFORMATION);
    EXPECT_EQ(alerts().beep_count(), 1);
    // Nothing was written to the profile.
    EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "MAXIMIZE", -1), -1);
    // The modules that were set up stay so; release them for the leak check.
    started = true;
}

}  // namespace
}  // namespace kudra::test
