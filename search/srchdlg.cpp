// The Search for Blocks command and the search dialog.
//
// Organisation: the settings (load, write, read) and the field rule; state (the search
// rows and the settings of the open dialog); the controls (show the settings, the method's
// controls, read the fields); running the search; the procedure; the command.
#include "search/srchdlg.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <climits>
#include <cstdio>

#include "core/limits.h"
#include "platform/qt/dialog.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "resources/dlgids.h"
#include "search/findpat.h"
#include "search/findsim.h"
#include "search/rsltdlg.h"
#include "search/timebar.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

// ---- the settings -----------------------------------------------------------------------

namespace {

int profile_int(const char* key, int def) {
    return read_profile_int(kProfileName, SZAPPNAME, key, def);
}

// A 32-bit value takes at most 11 characters and the terminator (-2147483648), so 16 bytes always
// hold it.
void write_int(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    write_profile_string(kProfileName, SZAPPNAME, key, text);
}

// Cuts the text to limits::kMaxPatternText characters. Both the profile and the field go through
// here, so that the expression fits the fixed buffer run_search copies it into.
std::string cut_expression(std::string text) {
    if (text.size() > static_cast<std::size_t>(limits::kMaxPatternText))
        text.resize(static_cast<std::size_t>(limits::kMaxPatternText));
    return text;
}

}  // namespace

// Settings for opening the dialog, with profile values brought into range because the profile may
// hold anything. n is the number of search rows and bounds only the minimum shown: a stored 8 with
// 5 rows opens as 5.
SearchSettings search_settings_load(int n) {
    SearchSettings s;
    s.method = clamp_method(profile_int(kKeyMethod, SEARCH_METHOD_SPO));
    s.threshold = profile_int(kKeyThreshold, default_threshold());
    // A stored threshold below 1 falls back to the matrix default. The outer max keeps the result
    // at 1 or more even when the matrix's highest score is 0 or negative.
    if (s.threshold < 1) s.threshold = std::max(default_threshold(), 1);
    char expression[kExpressionProfileMax + 1] = "";
    read_profile_string(kProfileName, SZAPPNAME, kKeyExpression, "", expression, sizeof expression);
    s.expression = cut_expression(expression);
    s.minnum = clamp_min_shown(profile_int(kKeyMinNum, 1), n);
    s.list_size = clamp_list_size(profile_int(kKeyListSize, kDefaultListSize));
    return s;
}

void search_settings_write(const SearchSettings& s) {
    write_int(kKeyMethod, s.method);
    write_int(kKeyThreshold, s.threshold);
    write_profile_string(kProfileName, SZAPPNAME, kKeyExpression, s.expression.c_str());
    write_int(kKeyMinNum, s.minnum);
    write_int(kKeyListSize, s.list_size);
}

// Parses a whole field as a decimal int: spaces, an optional sign, digits, spaces. " +12 " gives
// 12, while "", "- 5" and "12a" are refused. On false *value is left untouched, so callers must
// test the result before using it.
bool field_number(const std::string& text, int* value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Stops before the accumulator can overflow: v is at most 2147483648 when the next digit
        // is added. That one value past INT_MAX is let through here because it is valid after a
        // minus sign; the range check below refuses it without one.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return false;
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

// Starts from the previous settings, so a number field that does not parse silently keeps its old
// value. The minimum is taken as typed, because its bounds depend on the method and the row count;
// run_search applies them.
SearchRead search_settings_read(const SearchFields& fields, const SearchSettings& previous) {
    SearchRead r;
    r.settings = previous;
    r.settings.method = clamp_method(fields.method);
    int v = 0;
    if (field_number(fields.list_size, &v)) r.settings.list_size = clamp_list_size(v);
    if (field_number(fields.minnum, &v)) r.settings.minnum = v;
    // Only a number below 1 can be refused, and only for the segment-pair search. With the pattern
    // method the threshold field is hidden, so a 0 left in it keeps the previous threshold and
    // does not stop the search.
    if (field_number(fields.threshold, &v)) {
        if (v >= 1)
            r.settings.threshold = v;
        else if (r.settings.method == SEARCH_METHOD_SPO)
            r.threshold_refused = true;
    }
    r.settings.expression = cut_expression(fields.expression);
    return r;
}

// ---- state --------------------------------------------------------------------------------

namespace {

// The state shared by the command and the dialog procedure. CMD_SEARCH sets the rows before the
// dialog opens, on_init loads the settings, run_search fills the report, and CMD_SEARCH reads the
// report after the dialog has closed.
struct SearchDialogState {
    Window dialog = Window::none;
    SearchRows rows;          // taken when the command starts
    SearchSettings settings;  // as last shown or read
    SearchReport report;      // what the last search said beyond its result
};
SearchDialogState g_dlg;

// ---- the controls -------------------------------------------------------------------------

void show_method(Window dlg, int method) {
    const bool spo = method == SEARCH_METHOD_SPO;
    check_radio_button(dlg, IDC_SEARCH_METHOD_SPO, IDC_SEARCH_METHOD_REGEXP,
                       spo ? IDC_SEARCH_METHOD_SPO : IDC_SEARCH_METHOD_REGEXP);
    // The fields of the other method are hidden, not emptied, so their text survives switching
    // back and forth and is still read by fields_of.
    for (int id : {IDC_SEARCH_THRESHOLD_LABEL, IDC_SEARCH_THRESHOLD})
        show_window(get_dlg_item(dlg, id), spo ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_SEARCH_EXPRESSION_LABEL, IDC_SEARCH_EXPRESSION})
        show_window(get_dlg_item(dlg, id), spo ? SW_HIDE : SW_SHOW);
}

void focus_method_field(Window dlg, int method) {
    const int id = method == SEARCH_METHOD_SPO ? IDC_SEARCH_THRESHOLD : IDC_SEARCH_EXPRESSION;
    set_focus(get_dlg_item(dlg, id));
    // 0 to -1 selects the whole text, so typing replaces it.
    send_dlg_item_message(dlg, id, EM_SETSEL, 0, -1);
}

void show_settings(Window dlg, const SearchSettings& s) {
    send_dlg_item_message(dlg, IDC_SEARCH_EXPRESSION, EM_LIMITTEXT, limits::kMaxPatternText);
    set_dlg_item_int(dlg, IDC_SEARCH_THRESHOLD, s.threshold, true);
    set_dlg_item_text(dlg, IDC_SEARCH_EXPRESSION, s.expression);
    set_dlg_item_int(dlg, IDC_SEARCH_MINNUM, s.minnum, true);
    set_dlg_item_int(dlg, IDC_SEARCH_LISTSIZE, s.list_size, true);
    show_method(dlg, s.method);
}

SearchFields fields_of(Window dlg) {
    SearchFields f;
    f.method = is_dlg_button_checked(dlg, IDC_SEARCH_METHOD_REGEXP) ? SEARCH_METHOD_PATTERN
                                                                    : SEARCH_METHOD_SPO;
    f.threshold = get_dlg_item_text(dlg, IDC_SEARCH_THRESHOLD);
    f.expression = get_dlg_item_text(dlg, IDC_SEARCH_EXPRESSION);
    f.minnum = get_dlg_item_text(dlg, IDC_SEARCH_MINNUM);
    f.list_size = get_dlg_item_text(dlg, IDC_SEARCH_LISTSIZE);
    return f;
}

// ---- running the search -------------------------------------------------------------------

// Runs the search with the dialog's settings; the result code of the search as
// results_finish leaves it (SEARCH_FAILED .. SEARCH_CANCELED), the raw code in *raw.
int run_search(Window dlg, int* raw) {
    const SearchRows& rows = g_dlg.rows;
    SearchSettings& s = g_dlg.settings;

    // The previous results end as Done ends them before the list is used again: kept
    // blocks to the block list, the rest disposed of.  The list then takes the bound.
    results_dialog_done();
    // Returns before the progress bar exists and before the dialog is disabled, so there is
    // nothing to undo. The list is already empty at this point.
    if (!results_set_bound(s.list_size)) return *raw = SEARCH_FAILED;

    TBAR_CREATE(static_cast<std::uintptr_t>(dlg), HAPPINST, "Searching");
    // Keeps the user from changing fields or starting a second search while this one runs.
    enable_window(dlg, false);
    int result = SEARCH_NOTHING;
    // The pattern search fills no report. Without this reset, CMD_SEARCH would show the report of
    // an earlier segment-pair search after it.
    g_dlg.report = {};
    if (s.method == SEARCH_METHOD_SPO) {
        const int m = spo_min_members(s.minnum, rows.n);
        // The clamped minimum goes back into the settings, so the fields and the profile get the
        // value really searched with: 9 with 5 rows becomes 5, and 1 becomes 2.
        s.minnum = m;
        result = SEARCHMSPJOIN(results_list(), rows.n, rows.ids, rows.starts, rows.ends, m,
                               s.threshold, &g_dlg.report);
    } else {
        const int m = pattern_min_members(s.minnum, rows.n);
        s.minnum = m;
        // Zero-filled because std::string::copy writes no terminator; the extra byte ends an
        // expression of full length.
        char text[limits::kMaxPatternText + 1] = {};
        s.expression.copy(text, limits::kMaxPatternText);
        result = SEARCHREGEXP(results_list(), rows.n, rows.ids, rows.starts, rows.ends, m, text);
        // The search keeps the expression in the form it searched (upper case).
        if (result != SEARCH_BAD_PATTERN && result != SEARCH_FAILED) s.expression = text;
    }
    enable_window(dlg, true);
    TBAR_DESTROY();

    *raw = result;
    int count = 0;
    // Clears the list for any code but SEARCH_FOUND, and turns a "found" with an empty list into
    // SEARCH_NOTHING, so the message below covers that case too. *raw keeps the code the search
    // itself gave.
    result = results_finish(result, &count);
    if (result == SEARCH_NOTHING) {
        message_beep();
        message_box(dlg, "No blocks found", SZAPPNAME, BOX_OK | BOX_ICONEXCLAMATION);
    }
    return result;
}

// ---- the procedure ------------------------------------------------------------------------

int on_init(Window dlg) {
    g_dlg.dialog = dlg;
    WIN_CENTER(dlg);
    g_dlg.settings = search_settings_load(g_dlg.rows.n);
    show_settings(dlg, g_dlg.settings);
    focus_method_field(dlg, g_dlg.settings.method);
    return 0;  // the focus is set
}

// Changes only the controls. The settings take the method from the radio buttons when the search
// begins.
void on_method(Window dlg, int method) {
    show_method(dlg, method);
    focus_method_field(dlg, method);
}

// Reads the fields, searches, and closes the dialog only when blocks were found or the search was
// cancelled. After any other outcome it stays open for another try.
void on_begin(Window dlg) {
    const SearchRead read = search_settings_read(fields_of(dlg), g_dlg.settings);
    // Stored even when the threshold is refused, so what was typed in the other fields is kept;
    // the threshold in it is then still the previous one.
    g_dlg.settings = read.settings;
    if (read.threshold_refused) {
        // As the block editor refuses it: a beep, and the threshold in force shown again.
        message_beep();
        set_dlg_item_int(dlg, IDC_SEARCH_THRESHOLD, g_dlg.settings.threshold, true);
        focus_method_field(dlg, SEARCH_METHOD_SPO);
        return;
    }
    int raw = 0;
    const int r = run_search(dlg, &raw);
    // A cancelled search leaves the profile alone, so the next opening loads the earlier settings.
    // Every other outcome saves them, a failed one included.
    if (raw == SEARCH_CANCELED)
        win_printf(HWMSG, " Search canceled");
    else
        search_settings_write(g_dlg.settings);
    // Covers both negative codes, SEARCH_FAILED and SEARCH_BAD_PATTERN.
    if (raw < 0) win_printf(HWMSG, " Search aborted");
    // The fields show what was searched (the minimum clamped, the expression as searched).
    if (r != SEARCH_FOUND && raw != SEARCH_CANCELED) show_settings(dlg, g_dlg.settings);
    if (r == SEARCH_FOUND || raw == SEARCH_CANCELED)
        end_dialog(dlg, raw == SEARCH_CANCELED ? 2 : 1);
}

int on_command(Window dlg, std::uintptr_t wparam, std::intptr_t lparam) {
    const CommandParams cmd = command_params(wparam, lparam);
    switch (cmd.id) {
        case IDC_SEARCH_METHOD_SPO:
            on_method(dlg, SEARCH_METHOD_SPO);
            return 1;
        case IDC_SEARCH_METHOD_REGEXP:
            on_method(dlg, SEARCH_METHOD_PATTERN);
            return 1;
        case IDOK:
            on_begin(dlg);
            return 1;
        case IDCANCEL:
            // The same value as for a search cancelled through the progress bar; CMD_SEARCH shows
            // results for neither. Edits in the fields are dropped, since only on_begin saves
            // them.
            end_dialog(dlg, 2);
            return 1;
        default:
            return 0;
    }
}

}  // namespace

int SearchDlgProc(Window dlg, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            return on_init(dlg);
        case WM_COMMAND:
            return on_command(dlg, wparam, lparam);
        case WM_DESTROY:
            g_dlg.dialog = Window::none;
            return 0;
        default:
            return 0;
    }
}

Window search_dialog() {
    return g_dlg.dialog;
}

// Joins the report's lines into one status text: lines "A" and "B" give " A. B.". A report without
// lines gives an empty string, which CMD_SEARCH takes as nothing to show.
std::string search_status_text(const SearchReport& report, const SearchRows& rows) {
    std::string text;
    for (const std::string& line : search_report_lines(report, rows.rows)) text += " " + line + ".";
    return text;
}

// ---- the command --------------------------------------------------------------------------

int CMD_SEARCH(Window owner) {
    // Must come before the dialog opens: on_init clamps the minimum by the row count, and each
    // search started from the dialog uses these same rows.
    g_dlg.rows = search_rows();
    const int r = dialog_box("BlockSearch", owner, SearchDlgProc);
    g_dlg.dialog = Window::none;
    if (r == SEARCH_FOUND) {
        results_dialog_show();
        // After the results are shown, whose first entry's range the status line showed.
        const std::string report = search_status_text(g_dlg.report, g_dlg.rows);
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        if (!report.empty()) win_printf(HWMSG, "%s", report.c_str());
    }
    return r;
}

}  // namespace kudra
