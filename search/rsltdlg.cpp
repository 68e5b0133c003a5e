// The search results dialog.
//
// Organisation: state (the dialog, the current entry, Auto-keep); the list lines (fill,
// refresh, make current); the buttons (View / Edit, Keep, Link, Unlink, Auto-keep, Done);
// the procedure; set-up and shutdown; what the search command, the workspace and printing
// ask of the dialog.
//
// Invariant: while the dialog is shown, its list box holds one line per entry of the
// results list, in the list's order, and the current index names one of them.
#include "search/rsltdlg.h"

#include <cassert>

#include "core/list.h"
#include "model/aln.h"
#include "model/blk.h"
#include "platform/qt/dialog.h"
#include "platform/services/profile.h"
#include "resources/dlgids.h"
#include "resources/ids.h"
#include "search/results.h"
#include "search/srchdlg.h"
#include "ui/bedit.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

Window HRESULTS = Window::none;

namespace {

// ---- state ------------------------------------------------------------------------------

struct ResultsDialogState {
    int current = 0;  // 0-based index of the current entry
    bool auto_keep = true;
};
ResultsDialogState g_res;

long list_message(unsigned msg, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    return send_dlg_item_message(HRESULTS, IDC_RESULTS_LIST, msg, wparam, lparam);
}

std::uint32_t entry_at(int index) {
    return results_entry(index + 1);
}

// ---- the list lines ---------------------------------------------------------------------

void fill_list() {
    list_message(LB_RESETCONTENT);
    const int n = results_count();
    for (int i = 0; i < n; ++i) {
        const std::string line = result_line(entry_at(i));
        list_message(LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>(line.c_str()));
    }
    assert(list_message(LB_GETCOUNT) == n);
}

// Rebuilds the entry's line in place, leaving it selected.
void refresh_entry(int index) {
    if (index < 0 || index >= results_count()) return;
    const std::string line = result_line(entry_at(index));
    list_message(LB_DELETESTRING, static_cast<std::uintptr_t>(index));
    list_message(LB_INSERTSTRING, static_cast<std::uintptr_t>(index),
                 reinterpret_cast<std::intptr_t>(line.c_str()));
    list_message(LB_SETCURSEL, static_cast<std::uintptr_t>(index));
}

// Selects the entry's line and makes its block the alignment's selection.  The block list
// gives up its selected block, so that the Link and Unlink commands of the menu do not
// stamp a block that is no longer what is selected.
void make_current(int index) {
    if (index < 0 || index >= results_count()) return;
    g_res.current = index;
    list_message(LB_SETCURSEL, static_cast<std::uintptr_t>(index));
    frame_block_list_select(0);
    if (BLK_SETSELECTION(result_block(entry_at(index)))) SELECTIONCHANGED();
}

void set_keep(int index, bool keep) {
    if (result_kept(entry_at(index)) == keep) return;
    results_keep(index + 1, keep);
    refresh_entry(index);
}

// ---- the buttons ------------------------------------------------------------------------

void on_select() {
    const long index = list_message(LB_GETCURSEL);
    if (index != LB_ERR) make_current(static_cast<int>(index));
}

// Opens the current entry's block in the block editor; an edit ended with OK shows in its
// line.
void on_view() {
    if (results_count() == 0) return;
    const int index = g_res.current;
    if (BLK_EDIT(HRESULTS, HAPPINST, result_block(entry_at(index)))) refresh_entry(index);
}

void on_keep() {
    if (results_count() == 0) return;
    set_keep(g_res.current, !result_kept(entry_at(g_res.current)));
}

// Link and Unlink work on the current entry's block: its ranges become the selection
// first, whatever the user selected in the views since.
void on_link(bool link) {
    if (results_count() == 0) return;
    const int index = g_res.current;
    const ObjId block = result_block(entry_at(index));
    if (BLK_SETSELECTION(block)) SELECTIONCHANGED();
    if (link ? ALN_LINK() : ALN_UNLINK()) {
        BLK_LINKED(block, link ? 1 : 0);
        DRAWINGCHANGED();
    }
    if (g_res.auto_keep) set_keep(index, link);
}

void on_auto_keep() {
    g_res.auto_keep = !g_res.auto_keep;
    check_dlg_button(HRESULTS, IDC_RESULTS_AUTOKEEP, g_res.auto_keep);
}

// ---- the procedure ----------------------------------------------------------------------

int on_init(Window dlg) {
    HRESULTS = dlg;
    WIN_CENTER(dlg);
    check_dlg_button(dlg, IDC_RESULTS_AUTOKEEP, g_res.auto_keep);
    for (int id : {IDC_RESULTS_LIST, IDC_RESULTS_HEADER})
        send_dlg_item_message(dlg, id, WM_SETFONT, reinterpret_cast<std::uintptr_t>(&HCOURN));
    return 1;
}

int on_command(std::uintptr_t wparam, std::intptr_t lparam) {
    const CommandParams cmd = command_params(wparam, lparam);
    switch (cmd.id) {
        case IDC_RESULTS_LIST:
            if (cmd.code == LBN_SELCHANGE) on_select();
            if (cmd.code == LBN_DBLCLK) on_view();
            return 1;
        case IDC_RESULTS_VIEW:
            on_view();
            return 1;
        case IDC_RESULTS_KEEP:
            on_keep();
            return 1;
        case IDC_RESULTS_LINK:
            on_link(true);
            return 1;
        case IDC_RESULTS_UNLINK:
            on_link(false);
            return 1;
        case IDC_RESULTS_AUTOKEEP:
            on_auto_keep();
            return 1;
        case IDC_RESULTS_DONE:
        case IDCANCEL:
            results_dialog_done();
            return 1;
        default:
            return 0;
    }
}

}  // namespace

int ResultsDlgProc(Window dlg, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            return on_init(dlg);
        case WM_COMMAND:
            return on_command(wparam, lparam);
        case WM_CLOSE:
            results_dialog_done();
            return 1;
        default:
            return 0;
    }
}

bool auto_keep_from_profile(const std::string& value) {
    return value != "OFF";
}

// ---- set-up and shutdown ------------------------------------------------------------------

int RESULTS_SETUP(InstanceHandle, InstanceHandle) {
    if (!results_setup(0)) return 0;
    const std::optional<std::string> value =
        read_profile_value(kProfileName, SZAPPNAME, kKeyAutoKeep);
    g_res = {};
    g_res.auto_keep = auto_keep_from_profile(value.value_or("ON"));
    HRESULTS = create_dialog("SearchResults", HAPPWND, ResultsDlgProc);
    if (HRESULTS == Window::none) return 0;
    mwin_set_command(IDM_SEARCH, CMD_SEARCH);
    return 1;
}

void RESULTS_SHUTDOWN() {
    if (is_window(HRESULTS)) {
        results_dialog_done();
        destroy_window(HRESULTS);
    }
    HRESULTS = Window::none;
    mwin_set_command(IDM_SEARCH, nullptr);
    write_profile_string(kProfileName, SZAPPNAME, kKeyAutoKeep, g_res.auto_keep ? "ON" : "OFF");
    results_shutdown();
}

// ---- what the others ask ------------------------------------------------------------------

void results_dialog_show() {
    if (!is_window(HRESULTS)) return;
    fill_list();
    g_res.current = 0;
    make_current(0);
    results_dialog_enable(true);
    show_window(HRESULTS, SW_SHOWNORMAL);
    set_focus(get_dlg_item(HRESULTS, IDC_RESULTS_LIST));
}

void results_dialog_done() {
    if (is_window(HRESULTS)) {
        show_window(HRESULTS, SW_HIDE);
        list_message(LB_RESETCONTENT);
    }
    results_clear();
    g_res.current = 0;
}

void results_dialog_forget() {
    if (is_window(HRESULTS)) {
        show_window(HRESULTS, SW_HIDE);
        list_message(LB_RESETCONTENT);
    }
    results_forget();
    g_res.current = 0;
}

void results_dialog_enable(bool enable) {
    if (is_window(HRESULTS)) enable_window(HRESULTS, enable);
}

int results_current() {
    return g_res.current;
}

bool results_auto_keep() {
    return g_res.auto_keep;
}

}  // namespace kudra
