// The block editor.
//
//   state         the open edit (one EditSession) and its dialog, the pane font's metrics
//   the session   open / close, the common range, bounds, the trim, toggling, the
//                 threshold, the read-outs, applying (no window needed)
//   layout        the pane in place of control 208, one check box per member, the
//                 read-outs moved up and the dialog shrunk to the members shown
//   procedure     EditBlockDlgProc: one line per message, one per command
//   joining       BLK_EDIT, Define Block (CMD_USERBLOCK) and the frame's command
#include "ui/bedit.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "model/aln.h"
#include "model/blk.h"
#include "model/seq.h"
#include "model/signif.h"
#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "resources/ids.h"
#include "ui/bseq.h"
#include "ui/mwin.h"
#include "ui/sigopt.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

namespace {

// ---- state ----------------------------------------------------------------------------------

struct EditorState {
    bool open = false;  // an edit is running (BLK_EDIT refuses a second one)
    EditSession* session = nullptr;
    Window dialog = Window::none;
    Window pane = Window::none;
    int cw = 8, ch = 12;  // the pane font HCOURB's cell
    Font readout_font;    // the header and the read-outs: fixed pitch, so the columns line up
};
EditorState g;

constexpr int kNameDisplayMax = 255;
constexpr int kMemberLabelMax = 15;
constexpr int kHeaderColumns[kReadoutColumns] = {0, 5, 13, 23, 37};

// Keeps the workspace's modified flag across an operation that should not change it.
class KeepModified {
  public:
    KeepModified() : flag_(ALN_GETMODIFY()) {}
    ~KeepModified() { ALN_SETMODIFY(flag_); }
    KeepModified(const KeepModified&) = delete;
    KeepModified& operator=(const KeepModified&) = delete;

  private:
    int flag_;
};

std::string text_of(const char* fmt, long v) {
    char t[32];
    std::snprintf(t, sizeof t, fmt, v);
    return t;
}

std::string mp_text(std::int32_t score, int k) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1lf", mp_score(score, k));
    return t;
}

// ---- layout ---------------------------------------------------------------------------------

Rect rect_in_dialog(Window dlg, Window control) {
    Rect r = get_window_rect(control);
    Point tl = screen_to_client(dlg, {r.left, r.top});
    return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
}

void move_by(Window dlg, int id, int dx, int dy) {
    Window c = get_dlg_item(dlg, id);
    if (!is_window(c)) return;
    Rect r = rect_in_dialog(dlg, c);
    move_window(c, r.left + dx, r.top + dy, r.width(), r.height(), true);
}

void show_readouts(Window dlg, bool both) {
    EditSession& s = *g.session;
    for (int row = 0; row < (both ? 2 : 1); ++row) {
        Readout r = bedit_readout(s, row == 0);
        const std::string* texts[kReadoutColumns] = {&r.m, &r.length, &r.mp, &r.sp,
                                                     &r.significance};
        for (int c = 0; c < kReadoutColumns; ++c)
            set_dlg_item_text(dlg, IDC_EDIT_CURRENT_M + 2 * c + row, *texts[c]);
    }
}

void label_members(Window dlg, const Rect& pane, int rh) {
    const EditSession& s = *g.session;
    Window first = get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST);
    Rect box = is_window(first) ? rect_in_dialog(dlg, first) : Rect{0, 0, 0, rh};
    for (int i = 0; i < kMemberBoxes; ++i) {
        Window cb = get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST + i);
        if (i >= s.m) {
            if (is_window(cb)) destroy_window(cb);
            continue;
        }
        // The template has sixteen; members from the 17th on get theirs here.
        if (!is_window(cb))
            cb = create_window(CLSBUTTON, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 0,
                               0, box.width(), box.height(), dlg, IDC_EDIT_MEMBER_FIRST + i,
                               Menu::none);
        if (!is_window(cb)) continue;
        const int y = pane.top + YBORDER + g.ch / 2 + 2 + i * rh + (rh - box.height()) / 2;
        move_window(cb, box.left, y, box.width(), box.height(), true);
        const EditMember& mem = s.members[i];
        if (mem.length <= 0) {
            set_window_text(cb, kDeletedLabel);
            check_dlg_button(dlg, IDC_EDIT_MEMBER_FIRST + i, false);
            enable_window(cb, false);
            continue;
        }
        char name[kMemberLabelMax + 1] = "";
        SEQ_GETNAME(mem.seq, name, kMemberLabelMax);
        set_window_text(cb, name);
        check_dlg_button(dlg, IDC_EDIT_MEMBER_FIRST + i, (s.mask & (std::uint32_t{1} << i)) != 0);
    }
}

// Puts the read-outs under the header's columns (the header and the read-outs share the
// fixed-pitch font).
void place_readouts(Window dlg) {
    Window header = get_dlg_item(dlg, IDC_EDIT_HEADER);
    if (!is_window(header)) return;
    Rect h = rect_in_dialog(dlg, header);
    const Font* font = g.readout_font ? &g.readout_font : &HCOURN;
    InfoContext ic;
    ic.select_font(*font);
    const int cw = std::max(1, ic.text_metrics().ave_char_width);
    // The significance column ends before the Trim button beside the current row.
    int last_right = h.right;
    if (Window trim = get_dlg_item(dlg, IDC_EDIT_TRIM); is_window(trim))
        last_right = std::min(last_right, rect_in_dialog(dlg, trim).left - cw);
    send_message(header, WM_SETFONT, reinterpret_cast<std::uintptr_t>(font));
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < kReadoutColumns; ++c) {
            Window r = get_dlg_item(dlg, IDC_EDIT_CURRENT_M + 2 * c + row);
            if (!is_window(r)) continue;
            Rect rr = rect_in_dialog(dlg, r);
            const int x = h.left + kHeaderColumns[c] * cw;
            const int right =
                c + 1 < kReadoutColumns ? h.left + kHeaderColumns[c + 1] * cw : last_right;
            send_message(r, WM_SETFONT, reinterpret_cast<std::uintptr_t>(font));
            move_window(r, x, rr.top, std::max(cw, right - x), rr.height(), true);
        }
}

// The pane in place of 208, the check boxes beside its rows, the rest moved up and the
// dialog shrunk to the members shown.  false when the pane cannot be made.
bool lay_out(Window dlg) {
    EditSession& s = *g.session;
    Window placeholder = get_dlg_item(dlg, IDC_EDIT_PANE);
    Window cb0 = get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST),
           cb1 = get_dlg_item(dlg, IDC_EDIT_MEMBER_FIRST + 1);
    if (!is_window(placeholder)) return false;
    int rh = g.ch + 2;
    if (is_window(cb0) && is_window(cb1))
        rh = std::max(rh, rect_in_dialog(dlg, cb1).top - rect_in_dialog(dlg, cb0).top);
    Rect p = rect_in_dialog(dlg, placeholder);
    destroy_window(placeholder);
    const int height = s.m * rh + 2 * YBORDER + YCHAR + YSCROLL;
    Rect pane_rect{p.left, p.top, p.right, p.top + height};
    PaneMetrics pm;
    pm.cw = g.cw;
    pm.ch = g.ch;
    pm.rh = rh;
    g.pane = bseq_create(dlg, pane_rect, &s, pm);
    if (g.pane == Window::none) return false;
    label_members(dlg, pane_rect, rh);
    place_readouts(dlg);
    // The header goes YCHAR + YSCROLL below the last member row.
    Window header = get_dlg_item(dlg, IDC_EDIT_HEADER);
    if (is_window(header)) {
        const int want = pane_rect.bottom + YCHAR;
        const int dy = want - rect_in_dialog(dlg, header).top;
        for (int id : {IDC_EDIT_HEADER, IDC_EDIT_SEPARATOR, IDC_EDIT_CURRENT_BAR,
                       IDC_EDIT_ORIGINAL_BAR, IDC_EDIT_CURRENT_LABEL, IDC_EDIT_ORIGINAL_LABEL,
                       IDC_EDIT_TRIM, IDC_EDIT_OK, IDC_EDIT_CANCEL})
            move_by(dlg, id, 0, dy);
        for (int i = 0; i < 2 * kReadoutColumns; ++i) move_by(dlg, IDC_EDIT_CURRENT_M + i, 0, dy);
        Rect d = get_window_rect(dlg);
        move_window(dlg, d.left, d.top, d.width(), d.height() + dy, true);
    }
    WIN_CENTER(dlg);
    return true;
}

// ---- the procedure --------------------------------------------------------------------------

int on_init(Window dlg, std::intptr_t lparam) {
    g.dialog = dlg;
    g.session = creation_param<EditSession>(lparam);
    assert(g.session != nullptr);
    EditSession& s = *g.session;
    show_readouts(dlg, true);
    send_dlg_item_message(dlg, IDC_EDIT_NAME, EM_LIMITTEXT, kBlockNameMax);
    set_dlg_item_text(dlg, IDC_EDIT_NAME, s.name);
    s.name_changed = false;
    set_dlg_item_int(dlg, IDC_EDIT_THRESHOLD, s.threshold, true);
    if (!lay_out(dlg) || !bseq_compute_counts(g.pane)) {
        message_beep();
        end_dialog(dlg, 0);
    }
    return 1;
}

// Reads the threshold field; a refused value beeps and the previous one is shown again.
bool read_threshold(Window dlg) {
    EditSession& s = *g.session;
    int value = 0;
    if (!bedit_parse_threshold(get_dlg_item_text(dlg, IDC_EDIT_THRESHOLD), &value)) {
        message_beep();
        set_dlg_item_int(dlg, IDC_EDIT_THRESHOLD, s.threshold, true);
        return false;
    }
    if (bedit_set_threshold(s, value)) {
        if (!bseq_compute_counts(g.pane)) message_beep();
        invalidate_rect(g.pane, nullptr, true);
    }
    return true;
}

void on_member(Window dlg, int member) {
    EditSession& s = *g.session;
    const int old_start = s.curr_start, old_end = s.curr_end;
    const int r = bedit_toggle(s, member);
    if (r < 0) {
        message_beep();
        return;
    }
    check_dlg_button(dlg, IDC_EDIT_MEMBER_FIRST + member, r == 1);
    bseq_repaint_columns(g.pane, std::min(old_start, s.curr_start), std::max(old_end, s.curr_end));
    show_readouts(dlg, false);
}

void on_edge(Window dlg, std::intptr_t lparam) {
    EditSession& s = *g.session;
    const int old_start = s.curr_start, old_end = s.curr_end;
    const WordPair columns = word_pair(lparam);
    if (!bedit_set_bounds(s, columns.low, columns.high)) return;
    bseq_repaint_columns(g.pane, std::min(old_start, s.curr_start), std::max(old_end, s.curr_end));
    show_readouts(dlg, false);
}

// Trim: the current bounds narrowed to the core under the threshold the field holds (read
// as Enter reads it); a block without a core keeps its bounds and the user hears the
// warning beep.
void on_trim(Window dlg) {
    if (!read_threshold(dlg)) return;
    EditSession& s = *g.session;
    const int old_start = s.curr_start, old_end = s.curr_end;
    const TrimResult r = bedit_trim(s);
    if (r == TrimResult::no_core || r == TrimResult::failed) message_beep();
    if (r != TrimResult::trimmed) return;
    bseq_repaint_columns(g.pane, std::min(old_start, s.curr_start), std::max(old_end, s.curr_end));
    show_readouts(dlg, false);
}

void on_signif(Window dlg) {
    EditSession& s = *g.session;
    bedit_refresh(s);
    if (!sigopt_run(dlg, s.copy, s.m, s.m_included, s.curr_score)) return;
    int options = 0;
    double srch_n = 0.0;
    BLK_GETSIGOPTS(s.copy, &options, &srch_n, &s.user_n);
    s.sig_options = options;
    s.sig_changed = true;
    show_readouts(dlg, true);
}

void on_ok(Window dlg) {
    if (!read_threshold(dlg)) return;
    const std::string name = get_dlg_item_text(dlg, IDC_EDIT_NAME);
    // The field's change notification may still be queued behind the click.
    if (name != g.session->name) g.session->name_changed = true;
    bedit_apply(*g.session, name);
    end_dialog(dlg, 1);
}

int on_command(Window dlg, std::uintptr_t wparam, std::intptr_t lparam) {
    const CommandParams cmd = command_params(wparam, lparam);
    if (cmd.id >= IDC_EDIT_MEMBER_FIRST && cmd.id < IDC_EDIT_MEMBER_FIRST + kMemberBoxes) {
        on_member(dlg, cmd.id - IDC_EDIT_MEMBER_FIRST);
        return 1;
    }
    switch (cmd.id) {
        case IDC_EDIT_NAME:
            if (cmd.code == EN_CHANGE)
                g.session->name_changed = get_dlg_item_text(dlg, IDC_EDIT_NAME) != g.session->name;
            return 1;
        case IDOK:
            read_threshold(dlg);
            return 1;
        case IDC_EDIT_PANE:
            on_edge(dlg, lparam);
            return 1;
        case IDC_EDIT_SIGNIF_OPTIONS:
            on_signif(dlg);
            return 1;
        case IDC_EDIT_TRIM:
            on_trim(dlg);
            return 1;
        case IDC_EDIT_OK:
            on_ok(dlg);
            return 1;
        case IDC_EDIT_CANCEL:
        case IDCANCEL:
            end_dialog(dlg, 0);
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// ---- the session --------------------------------------------------------------------------------

bool bedit_open(EditSession& s, ObjId block) {
    s = EditSession{};
    if (!blk_is_block(block)) return false;
    s.modified_before = ALN_GETMODIFY() != 0;
    {
        KeepModified keep;
        s.copy = BLK_CLONE(block);
    }
    if (s.copy == 0) return false;
    s.block = block;
    ObjId ids[limits::kMaxMembers] = {};
    int offsets[limits::kMaxMembers] = {};
    s.m = BLK_MEMBERLIST(block, ids, offsets);
    for (int i = 0; i < s.m; ++i) {
        s.members[i].seq = ids[i];
        s.members[i].offset = offsets[i];
        s.members[i].length = ids[i] != 0 ? SEQ_LENGTH(ids[i]) : 0;
    }
    s.mask = BLK_GETMASK(block);
    BLK_GETBOUNDS(block, &s.curr_start, &s.curr_end, &s.orig_start, &s.orig_end);
    s.threshold = BLK_GETCUTOFF(block);
    char name[kNameDisplayMax + 1] = "";
    BLK_GETNAME(block, name, kNameDisplayMax);
    s.name = name;
    double srch_n = 0.0;
    BLK_GETSIGOPTS(block, &s.sig_options, &srch_n, &s.user_n);
    bedit_refresh(s);
    return true;
}

void bedit_close(EditSession& s) {
    if (s.copy != 0) {
        KeepModified keep;
        BLK_DISPOSE(s.copy);
    }
    s = EditSession{};
}

void bedit_common_range(const EditSession& s, int* lo, int* hi) {
    int l = 0, h = 0;
    for (int i = 0; i < s.m; ++i) h = std::max(h, s.members[i].offset + s.members[i].length);
    for (int i = 0; i < s.m; ++i) {
        if (!(s.mask & (std::uint32_t{1} << i))) continue;
        l = std::max(l, s.members[i].offset);
        h = std::min(h, s.members[i].offset + s.members[i].length);
    }
    *lo = l;
    *hi = h;
}

bool bedit_set_bounds(EditSession& s, int a, int b) {
    int lo = 0, hi = 0;
    bedit_common_range(s, &lo, &hi);
    if (b < a) std::swap(a, b);
    // Members that share no column leave only an empty range at the largest offset.
    if (hi < lo) hi = lo;
    const int end = std::clamp(b, lo, hi);
    const int start = std::clamp(a, lo, end);
    assert(lo <= start && start <= end && end <= hi);
    if (start == s.curr_start && end == s.curr_end) return false;
    if (!BLK_SETBOUNDS(s.copy, start, end)) return false;
    s.curr_start = start;
    s.curr_end = end;
    bedit_refresh(s);
    return true;
}

TrimResult bedit_trim(EditSession& s) {
    int start = 0, end = 0;
    const TrimResult r = blk_core_bounds(s.copy, &start, &end);
    if (r != TrimResult::trimmed) return r;
    // The core lies within the current bounds, which lie within the common range.
    return bedit_set_bounds(s, start, end) ? TrimResult::trimmed : TrimResult::failed;
}

int bedit_toggle(EditSession& s, int member) {
    if (member < 0 || member >= s.m || s.members[member].length <= 0) return -1;
    const int now = BLK_TOGGLEMEMBER(s.copy, member, &s.mask);
    bedit_set_bounds(s, s.curr_start, s.curr_end);
    bedit_refresh(s);
    return now;
}

bool bedit_parse_threshold(const std::string& text, int* value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '+') ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 32767) return false;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size() || v < 1) return false;
    *value = static_cast<int>(v);
    return true;
}

bool bedit_set_threshold(EditSession& s, int value) {
    if (value == s.threshold) return false;
    BLK_SETCUTOFF(s.copy, value);
    s.threshold = value;
    return true;
}

void bedit_refresh(EditSession& s) {
    int m = 0;
    std::int32_t orig = 0;
    BLK_GETSCORES(s.copy, &m, &s.m_included, &orig, &s.curr_score);
}

Readout bedit_readout(EditSession& s, bool current) {
    int m = 0, included = 0;
    std::int32_t orig = 0, curr = 0;
    BLK_GETSCORES(s.copy, &m, &included, &orig, &curr);
    s.m_included = included;
    s.curr_score = curr;
    double curr_p = 1.0, orig_p = 1.0;
    const bool pvalues = BLK_GETPVALUES(s.copy, &curr_p, &orig_p) != 0;
    Readout r;
    char signif[32];
    if (current) {
        r.m = text_of("%ld", included);
        r.length = text_of("%ld", s.curr_end - s.curr_start);
        r.mp = mp_text(curr, included);
        r.sp = text_of("%ld", curr);
        significance_text(curr_p, pvalues, signif, sizeof signif);
    } else {
        r.m = text_of("%ld", m);
        r.length = text_of("%ld", s.orig_end - s.orig_start);
        r.mp = mp_text(orig, m);
        r.sp = text_of("%ld", orig);
        significance_text(orig_p, pvalues, signif, sizeof signif);
    }
    r.significance = signif;
    return r;
}

void bedit_apply(EditSession& s, const std::string& name_text) {
    BlockRecord before{}, after{};
    blk_get_record(s.block, &before);
    bool changed = false;
    if (s.name_changed && name_text != s.name) {
        BLK_SETNAME(s.block, name_text.substr(0, kBlockNameMax).c_str());
        changed = true;
    }
    BLK_SETBOUNDS(s.block, s.curr_start, s.curr_end);
    if (BLK_GETMASK(s.block) != s.mask) BLK_SETMASK(s.block, s.mask);
    BLK_SETCUTOFF(s.block, s.threshold);
    int options = 0;
    double srch_n = 0.0, user_n = 0.0;
    BLK_GETSIGOPTS(s.copy, &options, &srch_n, &user_n);
    BLK_SETSIGOPTS(s.block, options, user_n);
    blk_get_record(s.block, &after);
    changed = changed || before.curr_pos != after.curr_pos || before.curr_len != after.curr_len ||
              before.include_mask != after.include_mask || before.cutoff != after.cutoff ||
              before.signif_opts != after.signif_opts || before.user_n != after.user_n;
    if (changed) ALN_SETMODIFY(1);
    if (BLK_SETSELECTION(s.block)) SELECTIONCHANGED();
}

Window bedit_dialog() {
    return g.open ? g.dialog : Window::none;
}

EditSession* bedit_session() {
    return g.open ? g.session : nullptr;
}

// ---- joining ------------------------------------------------------------------------------------

int EditBlockDlgProc(Window dlg, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            return on_init(dlg, lparam);
        case WM_COMMAND:
            return on_command(dlg, wparam, lparam);
        default:
            return 0;
    }
}

int BLK_EDIT(Window owner, InstanceHandle, ObjId block) {
    if (g.open) return 0;
    EditSession s;
    if (!bedit_open(s, block)) return 0;
    g.open = true;
    // Modal to the frame, so that nothing else can reach the block meanwhile.
    Window frame = is_window(HAPPWND) ? HAPPWND : owner;
    const int result =
        dialog_box("EditBlock", frame, EditBlockDlgProc, reinterpret_cast<std::intptr_t>(&s));
    bseq_release(g.pane);
    bedit_close(s);
    g.open = false;
    g.session = nullptr;
    g.dialog = g.pane = Window::none;
    return result == 1 ? 1 : 0;
}

int CMD_USERBLOCK(Window owner) {
    ObjId ids[limits::kMaxMembers] = {};
    int starts[limits::kMaxMembers] = {};
    int n = 0, length = 0;
    for (int row = 1; row <= limits::kMaxRows && n < limits::kMaxMembers; ++row) {
        int start = 0, end = 0;
        if (ALN_SEQID(row) == 0 || !ALN_GETRANGE(row, &start, &end) || end - start <= 0) continue;
        ids[n] = ALN_SEQID(row);
        starts[n] = start;
        length = n == 0 ? end - start : std::min(length, end - start);
        ++n;
    }
    if (n < 2) {
        win_printf(HWMSG, " ?");
        return 0;
    }
    const int modified = ALN_GETMODIFY();
    ObjId block = BLK_NEW(n, ids, starts, length, 0.0, BLK_DEFAULT_CUTOFF);
    if (block == 0) return 0;
    if (BLK_EDIT(owner, HAPPINST, block)) {
        frame_block_list_insert(block);
    } else {
        BLK_DISPOSE(block);
        ALN_SETMODIFY(modified);
    }
    return 1;
}

int BEDIT_SETUP(InstanceHandle, InstanceHandle previous) {
    {
        InfoContext ic;
        ic.select_font(HCOURB);
        TextMetrics tm = ic.text_metrics();
        g.cw = std::max(1, tm.max_char_width);
        g.ch = std::max(1, tm.height);
    }
    LogFont spec;
    spec.height = (YCHAR * 5) / 6;
    spec.pitch_family = FIXED_PITCH;
    spec.face = "Courier";
    g.readout_font = create_font(spec);
    if (!previous) {
        if (!bseq_register(true) || !sigopt_register()) return 0;
    }
    mwin_set_command(IDM_USERBLOCK, CMD_USERBLOCK);
    return 1;
}

void BEDIT_SHUTDOWN() {
    g.readout_font = Font{};
    mwin_set_command(IDM_USERBLOCK, nullptr);
    bseq_unregister();
    sigopt_unregister();
}

}  // namespace kudra
