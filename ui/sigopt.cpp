// The significance options dialog.
//
//   state         one SigoptState: the dialog, the working copy, the block's m, m' and
//                 score, the settings
//   settings      load from a block's options, the options word, the typed N (pure)
//   formula       the numbers (pure) and their drawing in the formula pane
//   procedure     SignifOptDlgProc and the formula pane's procedure: one line per message
#include "ui/sigopt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/limits.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/signif.h"
#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

namespace {

// ---- state ----------------------------------------------------------------------------------

struct SigoptState {
    // Window::none until on_init sets it and again once sigopt_run has reset the state;
    // paint_formula draws nothing while it is none.
    Window dialog = Window::none;
    Window formula = Window::none;
    // The block whose options are edited. It is read in on_init and written only by on_ok, so
    // Cancel leaves its options as they were.
    ObjId copy = 0;
    // The formula pane shows members as n and included as m; included is also the index into the
    // EFFN, ACTN, KAPPA and LAMBDA tables.
    int members = 0, included = 0;
    std::int32_t score = 0;
    // The method follows each click on its radio button, because the formula depends on it;
    // pvalues and user_n are brought up to date only in on_ok.
    SignifSettings settings;
};
SigoptState g;

constexpr const char* kFormulaClass = "kudra_sigformula";
constexpr int kMethods = 4;

// The format must take exactly one double; a result longer than 63 characters is cut.
std::string format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

// ---- formula --------------------------------------------------------------------------------

struct Fonts {
    Font text, small, greek, small_greek;
};

// Writes the pieces one after another from x on the baseline y; returns the x after them.
int write(DrawContext& dc, int x, int y, const Font& f, const std::string& text) {
    // The font is selected before measuring as well as drawing, so the returned x fits the next
    // piece even when that one uses another font.
    dc.select_font(f);
    dc.text_out(x, y, text);
    return x + dc.text_extent(text).x;
}

// Redraws the whole pane from the current settings and the text now in the N field, so the formula
// follows typing before anything is stored. When that text is no valid N, the places that depend
// on it show a question mark.
void paint_formula(Window w) {
    PaintContext dc(w);
    if (g.dialog == Window::none) return;
    const std::string user_text = get_dlg_item_text(g.dialog, IDC_SIGNIF_USER_N);
    const FormulaNumbers f = sigopt_formula(g.settings, user_text, g.members, g.included, g.score);
    // A method outside 0..3 beeps twice, yet the formula is still drawn: sigopt_formula's default
    // case then supplies EFFN.
    if (g.settings.method < 0 || g.settings.method >= kMethods) {
        message_beep();
        message_beep();
    }
    Fonts fonts;
    fonts.text = MAKEFONT(dc, "Palatino", 11, 0, VARIABLE_PITCH | FF_ROMAN, ANSI_CHARSET);
    fonts.small = MAKEFONT(dc, "Helv", 9, 0, VARIABLE_PITCH | FF_SWISS, ANSI_CHARSET);
    fonts.greek = MAKEFONT(dc, "Symbol", 11, 0, DEFAULT_PITCH | FF_DONTCARE, SYMBOL_CHARSET);
    fonts.small_greek = MAKEFONT(dc, "Symbol", 9, 0, DEFAULT_PITCH | FF_DONTCARE, SYMBOL_CHARSET);
    dc.set_text_align(TA_LEFT | TA_BASELINE);
    dc.set_bk_mode(BkMode::transparent);
    dc.set_text_color(rgb(0, 0, 0));
    const int x0 = 8 * XCHAR, x1 = 36 * XCHAR, gap = 2 * XCHAR;
    const int line = YCHAR, step = (3 * YCHAR) / 2;
    // y is a baseline, not a top edge. With YCHAR 16 the step is 24, so the three rows of values
    // lie at 24, 48 and 72, the formula at 104 and the verdict at 128.
    int y = YCHAR + line / 2;
    char num[64];
    write(dc, x0, y, fonts.text, "N");
    write(dc, x0 + gap, y, fonts.text, f.n_known ? format("= %.3le", f.n) : std::string("= ?"));
    write(dc, x1, y, fonts.text, "n");
    std::snprintf(num, sizeof num, "= %d", f.members);
    write(dc, x1 + gap, y, fonts.text, num);
    y += step;
    write(dc, x0, y, fonts.text, "K");
    write(dc, x0 + gap, y, fonts.text, format("= %.2le", f.k));
    write(dc, x1, y, fonts.text, "m");
    std::snprintf(num, sizeof num, "= %d", f.included);
    write(dc, x1 + gap, y, fonts.text, num);
    y += step;
    // In the Symbol font the letter l is drawn as a lambda.
    write(dc, x0, y, fonts.greek, "l");
    write(dc, x0 + gap, y, fonts.text, format("= %.2le", f.lambda));
    write(dc, x1, y, fonts.text, "S");
    std::snprintf(num, sizeof num, "= %ld", static_cast<long>(f.score));
    write(dc, x1 + gap, y, fonts.text, num);
    y += 2 * line;
    int x = x0 + 5 * XCHAR;
    x = write(dc, x, y, fonts.text, "p");
    x = write(dc, x, y, fonts.text, " =  1 - ");
    x = write(dc, x, y, fonts.text, f.n_known ? "exp ( -KN e" : "exp ( -K? e");
    // The exponent is raised by half a line, in the small fonts; the closing bracket returns to
    // the baseline y.
    x = write(dc, x, y - line / 2, fonts.small_greek, "-l");
    x = write(dc, x, y - line / 2, fonts.small, "S ");
    x = write(dc, x, y, fonts.text, ") ");
    write(dc, x, y, fonts.text, f.n_known ? format(" = %.1le", f.p) : std::string(" = ?"));
    y += step;
    write(dc, x0 + 12 * XCHAR, y, fonts.text,
          std::string("significant?  ") + (f.n_known ? verdict_of(f.p) : "?"));
}

// Does nothing while the pane does not exist, which is the case until make_formula_pane has run or
// when the template has no frame. The update after the invalidation paints at once.
void redraw_formula() {
    if (!is_window(g.formula)) return;
    invalidate_rect(g.formula, nullptr, true);
    update_window(g.formula);
}

long SigFormulaWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_PAINT:
            paint_formula(w);
            return 0;
        default:
            return def_window_proc(w, msg, wparam, lparam);
    }
}

// ---- the procedure ----------------------------------------------------------------------------

// The formula is drawn in a pane of its own, put where the template's frame is.
void make_formula_pane(Window dlg) {
    Window frame = get_dlg_item(dlg, IDC_SIGNIF_FORMULA);
    if (!is_window(frame)) return;
    Rect r = get_window_rect(frame);
    // The frame's rectangle is in screen coordinates, but a child window is placed in the dialog's
    // client coordinates. It has to be read before the frame is destroyed.
    Point tl = screen_to_client(dlg, {r.left, r.top});
    destroy_window(frame);
    // The pane takes over the frame's control id. Its window class must already be registered by
    // sigopt_register.
    g.formula = create_window(kFormulaClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, tl.x, tl.y,
                              r.width(), r.height(), dlg, IDC_SIGNIF_FORMULA, Menu::none);
}

int on_init(Window dlg) {
    g.dialog = dlg;
    WIN_CENTER(dlg);
    int options = 0;
    double srch_n = 0.0, user_n = 0.0;
    BLK_GETSIGOPTS(g.copy, &options, &srch_n, &user_n);
    g.settings = sigopt_load(options, srch_n, user_n, g.included);
    check_radio_button(dlg, IDC_SIGNIF_VERDICT, IDC_SIGNIF_PVALUE,
                       g.settings.pvalues ? IDC_SIGNIF_PVALUE : IDC_SIGNIF_VERDICT);
    // The method is the offset from IDC_SIGNIF_EFFECTIVE, so the four method buttons need
    // consecutive ids in method order; on_command relies on the same.
    check_radio_button(dlg, IDC_SIGNIF_EFFECTIVE, IDC_SIGNIF_VALUE,
                       IDC_SIGNIF_EFFECTIVE + g.settings.method);
    // Without a searched N that method cannot be picked; sigopt_load has already moved such a
    // setting to method 0.
    if (srch_n == 0.0) enable_window(get_dlg_item(dlg, IDC_SIGNIF_SEARCHED), false);
    const int m = std::clamp(g.included, 0, limits::kMaxRows);
    set_dlg_item_text(dlg, IDC_SIGNIF_EFFN, format("(%.3le)", EFFN[m]));
    set_dlg_item_text(dlg, IDC_SIGNIF_ACTN, format("(%.3le)", ACTN[m]));
    set_dlg_item_text(dlg, IDC_SIGNIF_SRCHN, format("(%.3le)", srch_n));
    set_dlg_item_text(dlg, IDC_SIGNIF_USER_N, format("%.3le", g.settings.user_n));
    // Comes last, so the settings and the N field that the pane reads are filled before it can
    // paint.
    make_formula_pane(dlg);
    return 1;
}

void on_ok(Window dlg) {
    double n = 0.0;
    // Text that is not a valid N does not stop the dialog from closing; the user N loaded in
    // on_init is then stored again.
    if (sigopt_parse_n(get_dlg_item_text(dlg, IDC_SIGNIF_USER_N), &n)) g.settings.user_n = n;
    g.settings.pvalues = is_dlg_button_checked(dlg, IDC_SIGNIF_PVALUE);
    BLK_SETSIGOPTS(g.copy, sigopt_options(g.settings), g.settings.user_n);
    end_dialog(dlg, 1);
}

int on_command(Window dlg, std::uintptr_t wparam, std::intptr_t lparam) {
    const CommandParams cmd = command_params(wparam, lparam);
    if (cmd.id >= IDC_SIGNIF_EFFECTIVE && cmd.id <= IDC_SIGNIF_VALUE) {
        g.settings.method = cmd.id - IDC_SIGNIF_EFFECTIVE;
        check_radio_button(dlg, IDC_SIGNIF_EFFECTIVE, IDC_SIGNIF_VALUE, cmd.id);
        redraw_formula();
        return 1;
    }
    switch (cmd.id) {
        case IDC_SIGNIF_VERDICT:
        case IDC_SIGNIF_PVALUE:
            // No redraw is needed, since the pane shows both the p value and the verdict whichever
            // button is checked.
            check_radio_button(dlg, IDC_SIGNIF_VERDICT, IDC_SIGNIF_PVALUE, cmd.id);
            return 1;
        case IDOK:
            // IDOK, which the Enter key sends in a dialog, only refreshes the formula; closing
            // with a store goes through IDC_SIGNIF_OK.
            redraw_formula();
            return 1;
        case IDC_SIGNIF_USER_N:
            // The typed N enters the formula only under method 3, so edits under the other methods
            // need no redraw.
            if (cmd.code == EN_CHANGE && g.settings.method == 3) redraw_formula();
            return 1;
        case IDC_SIGNIF_OK:
            on_ok(dlg);
            return 1;
        case IDC_SIGNIF_CANCEL:
        case IDCANCEL:
            end_dialog(dlg, 0);
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// ---- settings -----------------------------------------------------------------------------------

SignifSettings sigopt_load(int options, double srch_n, double user_n, int m_included) {
    SignifSettings s;
    s.method = static_cast<int>(signif_method(options));
    s.pvalues = (options & SIGOPT_PVALUES) != 0;
    s.srch_n = srch_n;
    if (s.method == static_cast<int>(SignifMethod::searched) && srch_n == 0.0) s.method = 0;
    const int m = std::clamp(m_included, 0, limits::kMaxRows);
    // A stored user N of zero means none was set, and the field then starts with the effective N
    // for m.
    s.user_n = user_n != 0.0 ? user_n : EFFN[m];
    return s;
}

int sigopt_options(const SignifSettings& s) {
    return (s.method & SIGOPT_METHOD_MASK) | (s.pvalues ? SIGOPT_PVALUES : 0);
}

// Accepts one finite number above zero, with spaces after it allowed: "1e6 " gives 1000000, while
// "", "12x", "0", "-3" and "inf" are refused. On refusal *n is left untouched.
bool sigopt_parse_n(const std::string& text, double* n) {
    const char* begin = text.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ') ++end;
    if (*end != '\0' || !std::isfinite(v) || !(v > 0.0)) return false;
    *n = v;
    return true;
}

FormulaNumbers sigopt_formula(const SignifSettings& s, const std::string& user_text, int members,
                              int included, std::int32_t score) {
    FormulaNumbers f;
    f.members = members;
    f.included = included;
    f.score = score;
    const int m = std::clamp(included, 0, kMaxStatsM);
    f.k = KAPPA[m];
    f.lambda = LAMBDA[m];
    switch (s.method) {
        case 1:
            f.n = ACTN[m];
            break;
        case 2:
            f.n = s.srch_n;
            break;
        case 3:
            // The typed text is used here, not s.user_n, which may still hold the value from
            // before the edit.
            f.n_known = sigopt_parse_n(user_text, &f.n);
            break;
        default:
            f.n = EFFN[m];
            break;
    }
    // With no known N, p is only a placeholder 0.0; callers must test n_known before using it.
    f.p = f.n_known ? PVALUE(included, f.n, score) : 0.0;
    return f;
}

// ---- running ------------------------------------------------------------------------------------

int SignifOptDlgProc(Window dlg, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            return on_init(dlg);
        case WM_COMMAND:
            return on_command(dlg, wparam, lparam);
        default:
            return 0;
    }
}

bool sigopt_register() {
    WindowClass cls;
    cls.name = kFormulaClass;
    cls.proc = SigFormulaWndProc;
    cls.background = ClassBackground::color(0xFFFFFF);
    return register_class(cls);
}

void sigopt_unregister() {
    unregister_class(kFormulaClass);
}

int sigopt_run(Window owner, ObjId copy, int members, int included, std::int32_t score) {
    // The state is shared by the whole file, so only one dialog can run at a time. It is cleared
    // before the run to drop old values, and afterwards so that sigopt_dialog reports none.
    g = SigoptState{};
    g.copy = copy;
    g.members = members;
    g.included = included;
    g.score = score;
    int result = dialog_box("SignifOpts", owner, SignifOptDlgProc);
    g = SigoptState{};
    // Only the 1 from on_ok counts as accepted; every other dialog result becomes 0.
    return result == 1 ? 1 : 0;
}

Window sigopt_dialog() {
    return g.dialog;
}

}  // namespace kudra
