// Start-up and shutdown: WINMAIN with the message loop, SETUPAPPLICATION with the set-up
// steps in their fixed order, the display set-up and release, SHUTDOWNAPPLICATION with
// the shutdown steps in theirs.
//
// The windows of the display, the file reader's display hooks and the alert sink are
// wired here too: the file reader asks the frame to select rows, show the wait cursor,
// clear the workspace, rebuild the block list and show the score matrix's title.
#include "ui/startup.h"

#include <cstdio>
#include <utility>

#include "core/limits.h"
#include "files/filekind.h"
#include "files/modules.h"
#include "files/scrfile.h"
#include "model/aln.h"
#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/mdi.h"
#include "platform/qt/menu.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "search/alncmds.h"
#include "search/rsltdlg.h"
#include "search/srchdlg.h"
#include "search/tbarwin.h"
#include "search/timebar.h"
#include "ui/bedit.h"
#include "ui/bwin.h"
#include "ui/clr.h"
#include "ui/cwin.h"
#include "ui/dialog.h"
#include "ui/editcmds.h"
#include "ui/filecmds.h"
#include "ui/gwin.h"
#include "ui/mwin.h"
#include "ui/print.h"
#include "ui/swin.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

InstanceHandle HAPPINST = 0;
int XSCREEN = 0, YSCREEN = 0, XICON = 0, YICON = 0, XSCROLL = 0, YSCROLL = 0, XBORDER = 0,
    YBORDER = 0, YCAPTION = 0, YMENU = 0, XFRAME = 0, YFRAME = 0, NCOLORS = 0, XCHAR = 0, YCHAR = 0;
Font HHELVN, HCOURN, HCOURB, HCOURI, HCOURBI, HTMSRN;
Pen HDOTPEN;

namespace {

constexpr const char* kMaximizeKey = "MAXIMIZE";
constexpr int kSmallScreenWidth = 800;

std::string g_screenshot;
std::string g_print_pdf;
std::vector<std::string> g_commands;
std::size_t g_next_command = 0;  // the next of g_commands to choose
bool g_dialog_shot = false;      // the screenshot was taken with a dialog or message box
std::vector<std::string> g_ranges;
int g_select_row = 0;  // the row --select makes the selected one (0: none)
StartupSearch g_search = StartupSearch::none;
bool g_search_begun = false;
Cursor g_saved_cursor = Cursor::arrow;

Font make_font(const char* face, int height, int weight, bool italic, int pitch_family) {
    LogFont spec;
    spec.height = height;
    spec.width = 0;
    spec.weight = weight;
    spec.italic = italic;
    spec.charset = ANSI_CHARSET;
    spec.pitch_family = pitch_family;
    spec.face = face;
    return create_font(spec);
}

// What reading a file asks of the display.
void install_file_read_hooks() {
    FileReadHooks hooks;
    hooks.select_row = [](int row) { CMD_SELECTROW(row); };
    hooks.begin_wait = [] { g_saved_cursor = set_cursor(Cursor::wait); };
    hooks.end_wait = [] { set_cursor(g_saved_cursor); };
    hooks.clear_workspace = [] { CLEARWORKSPACE(); };
    hooks.rebuild_block_list = [] { frame_block_list_reconstruct(); };
    hooks.show_score_title = [](const char* title) { win_printf(HWTYP, "%s", title ? title : ""); };
    hooks.color_map_read = [] {
        cwin_refresh();
        frame_refresh_views();
    };
    hooks.import_report = [](const std::string& text) {
        platform::message_beep();
        platform::message_box(HAPPWND, text, SZAPPNAME,
                              platform::BOX_OK | platform::BOX_ICONEXCLAMATION);
    };
    set_file_read_hooks(std::move(hooks));
}

// The command line's file, read as at start-up; true when it was read.
bool read_command_line_file(const std::string& path) {
    if (!READFILE(path.c_str(), 0)) return false;
    // There is no OEM character set here: the name is taken as it stands.
    SZFILENAME = startup_file_name(path);
    SZPATHNAME = path;
    UPDATECAPTION();
    DRAWINGCHANGED();
    return true;
}

}  // namespace

int startup_show_command(int maximize, int show, int screen_width) {
    if (maximize == 1) return SW_SHOWMAXIMIZED;
    if (maximize == -1 && show == SW_SHOWNORMAL && screen_width <= kSmallScreenWidth)
        return SW_SHOWMAXIMIZED;
    return show;
}

std::string startup_file_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void set_screenshot_path(std::string path) {
    g_screenshot = std::move(path);
    g_dialog_shot = false;  // each path takes its own image
}

void set_print_pdf_path(std::string path) {
    g_print_pdf = std::move(path);
}

void set_startup_commands(std::vector<std::string> commands) {
    g_commands = std::move(commands);
}

void set_startup_ranges(std::vector<std::string> ranges) {
    g_ranges = std::move(ranges);
}

void set_startup_search(StartupSearch mode) {
    g_search = mode;
}

void set_startup_selection(int row) {
    g_select_row = row;
}

namespace {

// Dispatches what is queued, without waiting.
void drain_queue() {
    Msg msg;
    while (peek_message(msg, Window::none, 0, 0, true)) {
        if (msg.message == WM_QUIT) {
            post_quit_message(static_cast<int>(msg.wparam));
            return;
        }
        translate_message(msg);
        dispatch_message(msg);
    }
}

}  // namespace

namespace {

// The image of the frame with what stands over it, taken once per run.
void take_dialog_image() {
    if (!g_screenshot.empty() && !g_dialog_shot)
        g_dialog_shot = save_window_image(HAPPWND, g_screenshot);
}

// What a user does with the mouse where no menu item offers it, named for --command as a
// menu item is: the place, then the act.
struct Gesture {
    const char* path;
    bool (*possible)();
    int (*run)(Window frame);
    const char* impossible;  // why it cannot be done when it cannot
};
const Gesture kGestures[] = {
    // A double click on the selected row's name: its sequence information.
    {"Names>Double click", [] { return ALN_GETSELECT() != 0; }, CMD_SEQINFO,
     "no row is selected (--select ROW)"},
};

const Gesture* find_gesture(const std::string& path) {
    const std::string key = menu_path_key(path);
    for (const Gesture& g : kGestures)
        if (menu_path_key(g.path) == key) return &g;
    return nullptr;
}

// A command without "Popup>" names a push button of the dialog the previous command
// opened: while the next commands are such buttons, they are pressed in turn (a button may
// open a dialog of its own, which the hook is then called for).
void press_dialog_buttons(Window dialog) {
    while (g_next_command < g_commands.size() &&
           g_commands[g_next_command].find('>') == std::string::npos) {
        const int id = find_dialog_button(dialog, g_commands[g_next_command]);
        if (id == 0) return;
        ++g_next_command;
        send_message(dialog, WM_COMMAND, command_wparam(id, BN_CLICKED),
                     window_lparam(get_dlg_item(dialog, id)));
    }
}

}  // namespace

int run_startup_commands() {
    for (const std::string& text : g_ranges) {
        int row = 0, start = 0, end = 0, consumed = 0;
        if (std::sscanf(text.c_str(), "%d:%d-%d%n", &row, &start, &end, &consumed) != 3 ||
            consumed != static_cast<int>(text.size()) || ALN_SEQID(row) == 0) {
            std::fprintf(stderr,
                         "kudra: --range \"%s\": not ROW:START-END of a row with a sequence\n",
                         text.c_str());
            return 1;
        }
        ALN_SETRANGE(row, start, end);
    }
    if (!g_ranges.empty()) SELECTIONCHANGED();
    if (g_select_row != 0) {
        if (g_select_row < 1 || g_select_row > limits::kMaxRows || ALN_SEQID(g_select_row) == 0) {
            std::fprintf(stderr, "kudra: --select %d: not a row with a sequence\n", g_select_row);
            return 1;
        }
        CMD_SELECTROW(g_select_row);
    }
    g_search_begun = false;
    set_modal_hook([](Window dialog) {
        if (g_search != StartupSearch::none && !g_search_begun && is_window(search_dialog())) {
            g_search_begun = true;
            post_message(search_dialog(), WM_COMMAND, command_wparam(IDOK, BN_CLICKED), 0);
            return false;
        }
        if (dialog != Window::none) {
            press_dialog_buttons(dialog);
            // A button that ended the dialog (OK) leaves the image to what comes next.
            if (!is_window_visible(dialog)) return false;
        }
        if (g_screenshot.empty()) return false;
        take_dialog_image();
        return true;
    });
    if (g_search == StartupSearch::progress && !g_screenshot.empty()) {
        tbar_window_set_half_hook([] {
            take_dialog_image();
            tbar_cancel();
        });
    }
    // A print that a command starts is drawn while its Printing dialog stands, once the
    // first page is out; the print then runs to its end.
    if (!g_screenshot.empty()) print_set_page_hook([](int) { take_dialog_image(); });
    int status = 0;
    for (g_next_command = 0; g_next_command < g_commands.size();) {
        const std::string command = g_commands[g_next_command++];
        drain_queue();
        if (const Gesture* gesture = find_gesture(command)) {
            if (!gesture->possible()) {
                std::fprintf(stderr, "kudra: --command \"%s\": %s\n", command.c_str(),
                             gesture->impossible);
                status = 1;
                break;
            }
            gesture->run(HAPPWND);
            continue;
        }
        MenuItemFound item = find_menu_item(HAPPWND, command);
        if (item.id == 0) {
            std::fprintf(stderr, "kudra: --command \"%s\": no such menu item\n", command.c_str());
            status = 2;
            break;
        }
        if (!item.enabled) {
            std::fprintf(stderr, "kudra: --command \"%s\": the item is grayed\n", command.c_str());
            status = 1;
            break;
        }
        send_message(HAPPWND, WM_COMMAND, command_wparam(item.id, 0), 0);
    }
    drain_queue();
    set_modal_hook(nullptr);
    tbar_window_set_half_hook(nullptr);
    print_set_page_hook(nullptr);
    return status;
}

int setup_display(InstanceHandle, InstanceHandle) {
    HDOTPEN = create_pen(PenStyle::dot, 0, rgb(0, 0, 0));
    XSCREEN = get_system_metric(SystemMetric::screen_x);
    YSCREEN = get_system_metric(SystemMetric::screen_y);
    XICON = get_system_metric(SystemMetric::icon_x);
    YICON = get_system_metric(SystemMetric::icon_y);
    XSCROLL = get_system_metric(SystemMetric::vscroll_x);
    YSCROLL = get_system_metric(SystemMetric::hscroll_y);
    XBORDER = get_system_metric(SystemMetric::border_x);
    YBORDER = get_system_metric(SystemMetric::border_y);
    YCAPTION = get_system_metric(SystemMetric::caption_y);
    YMENU = get_system_metric(SystemMetric::menu_y);
    XFRAME = get_system_metric(SystemMetric::frame_x);
    YFRAME = get_system_metric(SystemMetric::frame_y);
    {
        InfoContext ic;
        NCOLORS = ic.device_caps(DeviceCap::num_colors);
        TextMetrics tm = ic.text_metrics();
        XCHAR = tm.ave_char_width;
        YCHAR = tm.height;
    }
    HHELVN = make_font("Helvetica", (YCHAR * 5) / 6, FW_NORMAL, false, DEFAULT_PITCH | FF_SWISS);
    HCOURN = make_font("Courier", (YCHAR * 3) / 4, FW_NORMAL, false, FIXED_PITCH);
    HCOURB = make_font("Courier", (YCHAR * 3) / 4, FW_BOLD, false, FIXED_PITCH);
    HCOURI = make_font("Courier", (YCHAR * 3) / 4, FW_NORMAL, true, FIXED_PITCH);
    HCOURBI = make_font("Courier", (YCHAR * 3) / 4, FW_BOLD, true, FIXED_PITCH);
    HTMSRN = make_font("Palatino", YCHAR, FW_NORMAL, false, DEFAULT_PITCH | FF_ROMAN);
    return 1;
}

void release_display() {
    HDOTPEN = Pen{};
    HCOURN = Font{};
    HCOURB = Font{};
    HCOURI = Font{};
    HCOURBI = Font{};
    HHELVN = Font{};
    HTMSRN = Font{};
}

namespace {

// The window modules' shutdown and the display's release, which come after the registry's.
void shutdown_windows() {
    ALNCMDS_SHUTDOWN();
    BWIN_SHUTDOWN();
    BEDIT_SHUTDOWN();
    GWIN_SHUTDOWN();
    SWIN_SHUTDOWN();
    CWIN_SHUTDOWN();
    release_display();
}

}  // namespace

int SETUPAPPLICATION(InstanceHandle instance, InstanceHandle previous, const char* command_line,
                     int show) {
    HAPPINST = instance;
    // Steps 1 to 7: the core modules, with the display as step 2.
    if (!core_setup(instance, previous, setup_display)) return 0;
    if (!MWIN_SETUP(instance, previous)) return 0;
    filecmds_setup();
    editcmds_setup();
    install_file_read_hooks();
    if (!SCR_SETUP(instance, previous)) return 0;
    if (!CLR_SETUP(instance, previous, HCOURN, HCOURB, HCOURI, HCOURBI)) return 0;
    if (!GWIN_SETUP(instance, previous)) return 0;
    if (!SWIN_SETUP(instance, previous)) return 0;
    if (!CWIN_SETUP(instance, previous)) return 0;
    if (!BEDIT_SETUP(instance, previous)) return 0;
    if (!BWIN_SETUP(instance, previous)) return 0;
    if (!ALNCMDS_SETUP(instance, previous)) return 0;
    if (!RESULTS_SETUP(instance, previous)) return 0;
    if (!tbar_window_setup(instance, previous)) return 0;
    print_join_frame();
    dialogs_join_frame();

    CLEARWORKSPACE();
    int maximize = read_profile_int(kProfileName, SZAPPNAME, kMaximizeKey, -1);
    show_window(HAPPWND, startup_show_command(maximize, show, XSCREEN));

    // The whole command line is one path, whatever its length.
    std::string path = command_line ? command_line : "";
    if (!path.empty()) {
        // A run that ends by itself (an image or a print) has nobody to close a message box
        // the read shows (a file that could not be read whole): it is drawn into the image
        // and closed as its cancelling button closes it.
        const bool unattended = !g_screenshot.empty() || !g_print_pdf.empty();
        if (unattended)
            set_modal_hook([](Window) {
                take_dialog_image();
                return true;
            });
        read_command_line_file(path);
        if (unattended) set_modal_hook(nullptr);
    }
    UPDATECAPTION();
    UPDATENUMBER();
    send_message(HCLIENTWND, WM_MDIICONARRANGE);
    // The schematic, the one window not minimized, is the active one.
    send_message(HCLIENTWND, WM_MDIACTIVATE, window_wparam(gwin_state().window));
    return 1;
}

void SHUTDOWNAPPLICATION() {
    char value[16];
    std::snprintf(value, sizeof value, "%d", BMAXIMIZE);
    write_profile_string(kProfileName, SZAPPNAME, kMaximizeKey, value);
    // The results hold block ids: they let them go while the blocks still exist.
    RESULTS_SHUTDOWN();
    tbar_window_shutdown();
    core_shutdown(shutdown_windows, CLR_SHUTDOWN);
}

int WINMAIN(InstanceHandle instance, InstanceHandle previous, const char* command_line, int show) {
    if (!SETUPAPPLICATION(instance, previous, command_line, show)) {
        message_beep();
        message_box(Window::none, "Unable to initialize application", SZAPPNAME,
                    BOX_OK | BOX_ICONINFORMATION);
        return 1;
    }
    Accel accelerators = load_accelerators(SZAPPNAME);
    // The PDF file is the printer of the whole run: a print a command starts goes there.
    if (!g_print_pdf.empty()) print_choose_pdf(g_print_pdf);
    const int prints_before = print_runs();
    int failed = run_startup_commands();
    if (!failed && !g_print_pdf.empty()) {
        // What the commands left is printed, unless they printed it themselves.
        int printed = print_last_report().pages > 0 ? 0 : 1;
        if (print_runs() == prints_before) {
            if (!g_screenshot.empty()) print_set_page_hook([](int) { take_dialog_image(); });
            printed = print_to_pdf(g_print_pdf);
            print_set_page_hook(nullptr);
        }
        if (printed != 0) std::fprintf(stderr, "kudra: cannot print to %s\n", g_print_pdf.c_str());
        if (!g_screenshot.empty() && !g_dialog_shot && !save_window_image(HAPPWND, g_screenshot)) {
            std::fprintf(stderr, "kudra: cannot write %s\n", g_screenshot.c_str());
            printed = 1;
        }
        destroy_window(HAPPWND);
        Msg m;
        while (get_message(m)) dispatch_message(m);
        SHUTDOWNAPPLICATION();
        return printed != 0 ? 1 : 0;
    }
    if (failed) {
        destroy_window(HAPPWND);
    } else if (!g_screenshot.empty()) {
        if (!g_dialog_shot && !save_window_image(HAPPWND, g_screenshot)) {
            std::fprintf(stderr, "kudra: cannot write %s\n", g_screenshot.c_str());
            failed = 1;
        }
        destroy_window(HAPPWND);
    }
    Msg msg;
    while (get_message(msg)) {
        // The modeless results dialog takes its own keys first (moving through the list,
        // Tab between the buttons, Enter and Esc).
        if (is_window_visible(HRESULTS) && is_dialog_message(HRESULTS, msg)) continue;
        if (translate_mdi_sys_accel(HCLIENTWND, msg)) continue;
        if (translate_accelerator(HAPPWND, accelerators, msg)) continue;
        translate_message(msg);
        dispatch_message(msg);
    }
    SHUTDOWNAPPLICATION();
    return failed ? failed : static_cast<int>(msg.wparam);
}

}  // namespace kudra
