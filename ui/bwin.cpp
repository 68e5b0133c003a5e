// The block list window.
//
//   state         one BlockListState: the window, the list box, the blocks in line order,
//                 the selected and the remembered block, the sort settings
//   settings      SORTKEY / SORTDIR with their clamps, the Sort popup's check marks
//   lines         the line format, the clipboard text (pure: they read the model only)
//   sort keys     the six keys, the compare procedures, the sorted order of all blocks
//   the list      insert, delete, rebuild, update a line, select a line
//   procedure     BlkListWndProc: one line per message
//   joining       BWIN_SETUP gives the frame its part (selection, rebuild, the stamp of
//                 Link and Unlink) and the search results their kept-block procedure
#include "ui/bwin.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/limits.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "platform/qt/menu.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "search/results.h"
#include "ui/bedit.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

Window HBLKWND = Window::none;

namespace {

// ---- state ----------------------------------------------------------------------------------

constexpr const char* kClassName = "kudra_blist";
constexpr const char* kSortKeyName = "SORTKEY";
constexpr const char* kSortDirName = "SORTDIR";
constexpr int kLineNameMax = 10;
constexpr int kSortNameMax = 24;
constexpr int kFastaLine = 60;
constexpr int kSeqNameMax = 63;
// Where the list box's lines begin, from the window's left edge.
constexpr int kListTextInset = 3;
// The columns of a line ("yes" for linked) and a little room after it.
constexpr int kLineColumns = 54;

struct BlockListState {
    Window window = Window::none;
    Window list_box = Window::none;
    std::vector<ObjId> blocks;  // in line order: line n shows blocks[n - 1]
    ObjId selected = 0;         // the selected block, 0 for none; its line is highlighted
    ObjId remembered = 0;       // selected again by the next rebuild, then forgotten
    BlockSortSettings settings;
    Font list_font;  // the lines
};
BlockListState g;

int line_of(ObjId block) {
    if (block == 0) return 0;
    auto it = std::find(g.blocks.begin(), g.blocks.end(), block);
    return it == g.blocks.end() ? 0 : static_cast<int>(it - g.blocks.begin()) + 1;
}

// Highlights the selected block's line in the list box (none when there is no selection).
void show_highlight() {
    if (!is_window(g.list_box)) return;
    send_message(g.list_box, LB_SETCURSEL, static_cast<std::uintptr_t>(line_of(g.selected) - 1));
}

// ---- settings -------------------------------------------------------------------------------

void mark_sort_popup() {
    Menu sort = get_sub_menu(HMENU3, MENUPOS_SORT);
    if (sort == Menu::none) return;
    for (int k = 0; k < kBlockSortKeys; ++k)
        check_menu_item(sort, IDM_SORT_NAME + k,
                        MF_BYCOMMAND | (k == g.settings.key ? MF_CHECKED : MF_UNCHECKED));
    for (int d = 0; d < 2; ++d)
        check_menu_item(sort, IDM_SORT_ASCENDING + d,
                        MF_BYCOMMAND | (d == g.settings.direction ? MF_CHECKED : MF_UNCHECKED));
}

// ---- sort keys ------------------------------------------------------------------------------

struct SortValue;
int compare_values(int key, const SortValue& a, const SortValue& b);
int directed(const BlockSortSettings& s, int c);

struct SortValue {
    double number = 0.0;
    char name[kSortNameMax + 1] = "";
};

// What the sort keys and a block's line read of it: its scores (an out-of-date score is
// brought up to date first, as BLK_GETPVALUES wants), one copy of its record and its name
// (elided at the sort's limit of 24 characters).  Reading them once serves both.
struct BlockFacts {
    int included = 0;
    std::int32_t curr = 0;
    BlockRecord rec{};
    char name[kSortNameMax + 1] = "";
};

BlockFacts facts_of(ObjId block) {
    BlockFacts f;
    int m = 0;
    std::int32_t orig = 0;
    BLK_GETSCORES(block, &m, &f.included, &orig, &f.curr);
    blk_get_record(block, &f.rec);
    BLK_GETNAME(block, f.name, kSortNameMax);
    return f;
}

SortValue value_of(int key, const BlockFacts& f) {
    SortValue v;
    switch (key) {
        case BWIN_SORT_NAME:
            std::memcpy(v.name, f.name, sizeof v.name);
            break;
        case BWIN_SORT_NUMBER:
            v.number = f.included;
            break;
        case BWIN_SORT_POSITION: {
            // The block's start in each member: current start - the member's offset.
            long long sum = 0;
            for (int i = 0; i < std::min<int>(f.rec.num_seqs, limits::kMaxMembers); ++i)
                sum += f.rec.curr_pos - f.rec.offset[i];
            v.number = static_cast<double>(sum);
            break;
        }
        case BWIN_SORT_LENGTH:
            v.number = f.rec.curr_len;
            break;
        case BWIN_SORT_SPSCORE:
            v.number = f.curr;
            break;
        case BWIN_SORT_MPSCORE:
        default:
            v.number = mp_score(f.curr, f.included);
            break;
    }
    return v;
}

SortValue sort_value(int key, ObjId block) {
    return value_of(key, facts_of(block));
}

std::string format_line(const BlockFacts& f) {
    // The name as a limit of 10 shows it: 10 characters or more are the first 8 and "..";
    // the 24-character form keeps the first 8 of a longer name.
    char name[kLineNameMax + 1] = "";
    const std::size_t n = std::strlen(f.name);
    if (n >= static_cast<std::size_t>(kLineNameMax)) {
        std::memcpy(name, f.name, kLineNameMax - 2);
        std::memcpy(name + kLineNameMax - 2, "..", 2);
    } else {
        std::memcpy(name, f.name, n);
    }
    char mp[32];
    std::snprintf(mp, sizeof mp, "%5.1f", mp_score(f.curr, f.included));
    // The current p-value as BLK_GETPVALUES gives it.
    const BlockRecord& r = f.rec;
    const double curr_p =
        PVALUE(f.included, signif_space(r.signif_opts, f.included, r.srch_n, r.user_n), f.curr);
    char signif[32];
    significance_text(curr_p, (r.signif_opts & SIGOPT_PVALUES) != 0, signif, sizeof signif);
    char line[160];
    std::snprintf(line, sizeof line, " %-10s %2d %4d %6s %8ld %10s  %s", name, f.included,
                  static_cast<int>(r.curr_len), mp, static_cast<long>(f.curr), signif,
                  r.time_link != 0 ? "yes" : "no");
    return line;
}

// Every block of the workspace in list order for the settings (see bwin_sorted_blocks),
// with its line when lines is not null.
std::vector<ObjId> sorted_blocks(const BlockSortSettings& s, std::vector<std::string>* lines) {
    struct Entry {
        ObjId id;
        SortValue value;
        BlockFacts facts;
    };
    std::vector<Entry> entries;
    // Ids are handed out from 1 upward: the walk ends when every block has been found.
    // The candidates of the search results are not the list's until the results hand
    // them over (kept, when the results close).
    const int count = std::max(0, BLK_FILLLIST(0));
    entries.reserve(static_cast<std::size_t>(count));
    int found = 0;
    for (int id = 1; id <= 0x7FFF && found < count; ++id) {
        const auto block = static_cast<ObjId>(id);
        if (!blk_is_block(block)) continue;
        ++found;
        if (results_holds(block)) continue;
        Entry& e = entries.emplace_back();
        e.id = block;
        e.facts = facts_of(block);
        e.value = value_of(s.key, e.facts);
    }
    // Each key is read once; the order is that of one-by-one sorted insertion in ascending
    // id order, where a block goes before the blocks it equals.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int c = directed(s, compare_values(s.key, entries[a].value, entries[b].value));
        return c != 0 ? c < 0 : entries[a].id > entries[b].id;
    });
    std::vector<ObjId> ids;
    ids.reserve(order.size());
    if (lines) lines->clear();
    for (std::size_t i : order) {
        ids.push_back(entries[i].id);
        if (lines) lines->push_back(format_line(entries[i].facts));
    }
    return ids;
}

// -1, 0 or 1 for ascending order.
int compare_values(int key, const SortValue& a, const SortValue& b) {
    if (key == BWIN_SORT_NAME) {
        int c = std::strcmp(a.name, b.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

int directed(const BlockSortSettings& s, int c) {
    return s.direction == BWIN_DESCENDING ? -c : c;
}

int compare_key(int key, std::uint32_t a, std::uint32_t b) {
    BlockSortSettings s = g.settings;
    s.key = key;
    return bwin_compare(s, static_cast<ObjId>(a & 0xFFFF), static_cast<ObjId>(b & 0xFFFF));
}

// ---- lines ----------------------------------------------------------------------------------

void append_fasta(std::string& out, ObjId seq, int start, int end) {
    const int length = SEQ_LENGTH(seq);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    char name[kSeqNameMax + 1] = "";
    SEQ_GETNAME(seq, name, sizeof name);
    out += '>';
    out += name;
    out += '\n';
    if (end <= start) return;
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(end - start));
    if (!SEQ_GETDATA(seq, start + 1, end, codes.data())) return;
    int column = 0;
    for (std::uint8_t code : codes) {
        out += code >= 1 && code <= kMaxSymbols && CSYMBOL[code - 1] ? CSYMBOL[code - 1] : 'X';
        if (++column == kFastaLine) {
            out += '\n';
            column = 0;
        }
    }
    if (column != 0) out += '\n';
}

// ---- the list -------------------------------------------------------------------------------

void insert_line(int line, ObjId block) {
    std::string text = bwin_format_line(block);
    send_message(g.list_box, LB_INSERTSTRING, static_cast<std::uintptr_t>(line - 1),
                 reinterpret_cast<std::intptr_t>(text.c_str()));
}

// Makes the block of the 0-based line the selection (none when the line has no block).
void select_line(int index) {
    ObjId block = BWIN_BLOCKID(index + 1);
    g.selected = block;
    if (block == 0) return;
    if (BLK_SETSELECTION(block)) SELECTIONCHANGED();
}

// The selection is the block's: every row holds exactly the range that selecting the block
// would give it.
bool selection_is_block(ObjId block) {
    BlockRecord rec;
    if (!blk_get_record(block, &rec)) return false;
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        ObjId seq = ALN_SEQID(row);
        if (seq == 0) continue;
        int start = 0, end = 0;
        for (int i = 0; i < std::min<int>(rec.num_seqs, limits::kMaxMembers); ++i)
            if ((rec.include_mask & (std::uint32_t{1} << i)) && rec.seq_id[i] == seq) {
                const int length = SEQ_LENGTH(seq);
                start = rec.curr_pos - rec.offset[i];
                end = std::max(0, std::min(start + rec.curr_len, length));
                start = std::max(0, std::min(start, end));
                break;
            }
        int s = 0, e = 0;
        ALN_GETRANGE(row, &s, &e);
        if (s != start || e != end) return false;
    }
    return true;
}

ObjId stamped_block() {
    return selection_is_block(g.selected) ? g.selected : 0;
}

void update_block_line(ObjId block) {
    BWIN_UPDATEROW(line_of(block));
}

void kept_block(ObjId block) {
    BWIN_INSERT(block);
}

// A Sort command: the check marks follow at once; a new key or direction re-sorts the
// list, selects the selected block again and is written to the profile.
void change_sort(const BlockSortSettings& next) {
    if (next == g.settings) {
        mark_sort_popup();
        return;
    }
    Cursor old = set_cursor(Cursor::wait);
    g.settings = next;
    mark_sort_popup();
    g.remembered = g.selected;
    BWIN_RECONSTRUCT();
    bwin_store_settings(g.settings);
    set_cursor(old);
}

// Puts the selected block on the clipboard; false (and the status line says so) when there
// is none or the clipboard did not take it, so that Cut then deletes nothing.
bool copy_selected() {
    if (g.selected == 0) return false;
    if (set_clipboard_text(bwin_block_text(g.selected))) return true;
    win_printf(HWMSG, " The clipboard did not take the block");
    return false;
}

// ---- the procedure ----------------------------------------------------------------------------

void on_size(std::uintptr_t wparam, std::intptr_t lparam) {
    if (!is_window(g.list_box)) return;
    const SizeParams size = size_params(wparam, lparam);
    const int top = (5 * YCHAR) / 4;
    move_window(g.list_box, -XBORDER, top, size.width + 2 * XBORDER, size.height + YBORDER - top,
                true);
}

// The header's titles over the lines' columns: the lines are in a fixed-pitch font, so
// each title sits over its field (text columns of the line format, right-aligned titles
// end where their numbers end).
struct HeaderTitle {
    const char* text;
    int column;  // first column (left-aligned) or the column after the field (right-aligned)
    bool right;
};
constexpr HeaderTitle kHeaderTitles[] = {
    {"Name", 1, false},     {"m", 14, true},           {"len", 19, true},    {"MP-score", 26, true},
    {"SP-score", 35, true}, {"significant", 46, true}, {"linked", 48, false}};

void on_paint(Window w) {
    PaintContext dc(w);
    dc.select_font(g.list_font ? g.list_font : HCOURN);
    const int cw = std::max(1, dc.text_metrics().ave_char_width);
    // The titles are wider than some fields: they are set a size smaller, so that each fits
    // over its own field.
    dc.select_font(HCOURN);
    dc.set_text_color(get_sys_color(SysColor::window_text));
    dc.set_bk_color(get_sys_color(SysColor::window));
    const int y = (5 * YCHAR) / 4 - dc.text_metrics().height - 1;
    for (const HeaderTitle& t : kHeaderTitles) {
        dc.set_text_align((t.right ? TA_RIGHT : TA_LEFT) | TA_TOP);
        dc.text_out(kListTextInset + t.column * cw, y, t.text);
    }
}

void on_open_editor(Window w) {
    ObjId block = g.selected;
    if (block == 0) return;
    g.remembered = block;
    if (BLK_EDIT(w, HAPPINST, block)) BWIN_RECONSTRUCT();
}

void on_list_box(Window w, const CommandParams& cmd) {
    if (cmd.code == LBN_SELCHANGE) {
        select_line(static_cast<int>(send_message(g.list_box, LB_GETCURSEL)));
    } else if (cmd.code == LBN_DBLCLK) {
        on_open_editor(w);
    }
}

void on_command(Window w, std::uintptr_t wparam, std::intptr_t lparam) {
    const CommandParams cmd = command_params(wparam, lparam);
    BlockSortSettings next = g.settings;
    if (cmd.id >= IDM_SORT_NAME && cmd.id <= IDM_SORT_MPSCORE) {
        next.key = cmd.id - IDM_SORT_NAME;
        return change_sort(next);
    }
    if (cmd.id == IDM_SORT_ASCENDING || cmd.id == IDM_SORT_DESCENDING) {
        next.direction = cmd.id - IDM_SORT_ASCENDING;
        return change_sort(next);
    }
    switch (cmd.id) {
        case kBlockListBoxId:
            return on_list_box(w, cmd);
        case IDM_CLEAR:
            BWIN_DELETE(BWIN_GETSELECT());
            return;
        case IDM_CUT:
            if (copy_selected()) BWIN_DELETE(BWIN_GETSELECT());
            return;
        case IDM_COPY:
            copy_selected();
            return;
        default:
            return;
    }
}

void on_init_popup(std::uintptr_t wparam, std::intptr_t lparam) {
    Menu popup = menu_popup_params(wparam, lparam).popup;
    if (get_menu_state(popup, IDM_CUT, MF_BYCOMMAND) != -1) {
        const unsigned state = MF_BYCOMMAND | (g.selected != 0 ? MF_ENABLED : MF_GRAYED);
        for (int id : {IDM_CUT, IDM_COPY, IDM_CLEAR}) enable_menu_item(popup, id, state);
    } else if (get_menu_state(popup, IDM_SORT_NAME, MF_BYCOMMAND) != -1) {
        mark_sort_popup();
    }
}

void on_activate(Window w, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!mdi_activating(w, wparam, lparam)) return;
    send_message(HCLIENTWND, WM_MDISETMENU, menu_wparam(HMENU3),
                 static_cast<std::intptr_t>(menu_wparam(get_sub_menu(HMENU3, MENUPOS_WINDOW))));
    draw_menu_bar(HAPPWND);
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------

BlockSortSettings bwin_clamp_settings(int key, int direction) {
    BlockSortSettings s;
    if (key >= 0 && key < kBlockSortKeys) s.key = key;
    if (direction == BWIN_ASCENDING || direction == BWIN_DESCENDING) s.direction = direction;
    return s;
}

namespace {
// A profile value that is a whole number, else the default.
int profile_number(const char* key, int def) {
    std::optional<std::string> v = read_profile_value(kProfileName, SZAPPNAME, key);
    if (!v) return def;
    char* end = nullptr;
    const long n = std::strtol(v->c_str(), &end, 10);
    if (end == v->c_str() || *end != '\0' || n < -32768 || n > 32767) return def;
    return static_cast<int>(n);
}
}  // namespace

BlockSortSettings bwin_load_settings() {
    const BlockSortSettings d;
    return bwin_clamp_settings(profile_number(kSortKeyName, d.key),
                               profile_number(kSortDirName, d.direction));
}

void bwin_store_settings(const BlockSortSettings& s) {
    char value[16];
    std::snprintf(value, sizeof value, "%d", s.key);
    write_profile_string(kProfileName, SZAPPNAME, kSortKeyName, value);
    std::snprintf(value, sizeof value, "%d", s.direction);
    write_profile_string(kProfileName, SZAPPNAME, kSortDirName, value);
}

BlockSortSettings bwin_settings() {
    return g.settings;
}

// ---- lines ------------------------------------------------------------------------------------

std::string bwin_format_line(ObjId block) {
    return format_line(facts_of(block));
}

std::string bwin_block_text(ObjId block) {
    std::string out = bwin_format_line(block);
    out += '\n';
    ObjId ids[limits::kMaxMembers] = {};
    int offsets[limits::kMaxMembers] = {};
    const int m = BLK_MEMBERLIST(block, ids, offsets);
    const std::uint32_t mask = BLK_GETMASK(block);
    int cs = 0, ce = 0;
    BLK_GETBOUNDS(block, &cs, &ce, nullptr, nullptr);
    for (int i = 0; i < m; ++i)
        if ((mask & (std::uint32_t{1} << i)) && ids[i] != 0)
            append_fasta(out, ids[i], cs - offsets[i], ce - offsets[i]);
    return out;
}

// ---- sort keys --------------------------------------------------------------------------------

int bwin_compare(const BlockSortSettings& s, ObjId a, ObjId b) {
    return directed(s, compare_values(s.key, sort_value(s.key, a), sort_value(s.key, b)));
}

int COMPARE_NAME(std::uint32_t a, std::uint32_t b) {
    return compare_key(BWIN_SORT_NAME, a, b);
}
int COMPARE_NUM(std::uint32_t a, std::uint32_t b) {
    return compare_key(BWIN_SORT_NUMBER, a, b);
}
int COMPARE_POS(std::uint32_t a, std::uint32_t b) {
    return compare_key(BWIN_SORT_POSITION, a, b);
}
int COMPARE_LEN(std::uint32_t a, std::uint32_t b) {
    return compare_key(BWIN_SORT_LENGTH, a, b);
}
int COMPARE_SPSCR(std::uint32_t a, std::uint32_t b) {
    return compare_key(BWIN_SORT_SPSCORE, a, b);
}
int COMPARE_MPSCR(std::uint32_t a, std::uint32_t b) {
    return compare_key(BWIN_SORT_MPSCORE, a, b);
}

std::vector<ObjId> bwin_sorted_blocks(const BlockSortSettings& s) {
    return sorted_blocks(s, nullptr);
}

// ---- the list ---------------------------------------------------------------------------------

int BWIN_INSERT(ObjId block) {
    if (!blk_is_block(block) || line_of(block) != 0) return 0;
    // Before the first block it does not sort after.  The list is in that order, so the
    // place is found by halving (the search results may hand over thousands of blocks).
    const BlockSortSettings& s = g.settings;
    const SortValue value = sort_value(s.key, block);
    auto at = std::partition_point(g.blocks.begin(), g.blocks.end(), [&](ObjId other) {
        return directed(s, compare_values(s.key, value, sort_value(s.key, other))) > 0;
    });
    const int line = static_cast<int>(at - g.blocks.begin()) + 1;
    g.blocks.insert(at, block);
    if (is_window(g.list_box)) {
        insert_line(line, block);
        show_highlight();
    }
    ALN_SETMODIFY(1);
    return line;
}

int BWIN_DELETE(int line) {
    ObjId block = BWIN_BLOCKID(line);
    if (block == 0) return 0;
    CMD_DESELALLSEQ();
    g.selected = 0;
    if (g.remembered == block) g.remembered = 0;
    g.blocks.erase(g.blocks.begin() + (line - 1));
    if (is_window(g.list_box)) {
        send_message(g.list_box, LB_DELETESTRING, static_cast<std::uintptr_t>(line - 1));
        show_highlight();
    }
    BLK_DISPOSE(block);
    ALN_SETMODIFY(1);
    return 1;
}

int BWIN_RECONSTRUCT() {
    NUPDATE();
    std::vector<std::string> lines;
    g.blocks = sorted_blocks(g.settings, &lines);
    const ObjId remembered = g.remembered;
    g.remembered = 0;
    if (is_window(g.list_box)) {
        send_message(g.list_box, LB_RESETCONTENT);
        send_message(g.list_box, WM_SETREDRAW, 0);
        for (const std::string& text : lines)
            send_message(g.list_box, LB_ADDSTRING, 0,
                         reinterpret_cast<std::intptr_t>(text.c_str()));
        // Always back on, also for an empty list, so that later insertions show.
        send_message(g.list_box, WM_SETREDRAW, 1);
        invalidate_rect(g.list_box, nullptr, true);
    }
    select_line(line_of(remembered) - 1);
    show_highlight();
    return 1;
}

int BWIN_GETSELECT() {
    return line_of(g.selected);
}

int BWIN_SETSELECT(int line) {
    if (line == 0) {
        g.selected = 0;
        show_highlight();
        return 1;
    }
    if (BWIN_BLOCKID(line) == 0) {
        g.selected = 0;
        show_highlight();
        return 0;
    }
    select_line(line - 1);
    show_highlight();
    return 1;
}

int BWIN_BLOCKCOUNT() {
    return static_cast<int>(g.blocks.size());
}

ObjId BWIN_BLOCKID(int line) {
    if (line < 1 || line > static_cast<int>(g.blocks.size())) return 0;
    return g.blocks[static_cast<std::size_t>(line - 1)];
}

void BWIN_UPDATEROW(int line) {
    ObjId block = BWIN_BLOCKID(line);
    if (block == 0 || !is_window(g.list_box)) return;
    send_message(g.list_box, WM_SETREDRAW, 0);
    send_message(g.list_box, LB_DELETESTRING, static_cast<std::uintptr_t>(line - 1));
    send_message(g.list_box, WM_SETREDRAW, 1);
    insert_line(line, block);
    show_highlight();
}

// ---- the procedure and joining ------------------------------------------------------------------

long BlkListWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_SIZE:
            on_size(wparam, lparam);
            return def_mdi_child_proc(w, msg, wparam, lparam);
        case WM_PAINT:
            on_paint(w);
            return 0;
        case WM_CLOSE:
            show_window(w, SW_MINIMIZE);
            return 0;
        case WM_COMMAND:
            on_command(w, wparam, lparam);
            return 0;
        case WM_INITMENUPOPUP:
            on_init_popup(wparam, lparam);
            return 0;
        case WM_MDIACTIVATE:
            on_activate(w, wparam, lparam);
            return 0;
        default:
            return def_mdi_child_proc(w, msg, wparam, lparam);
    }
}

int BWIN_SETUP(InstanceHandle, InstanceHandle previous) {
    if (!previous) {
        WindowClass cls;
        cls.name = kClassName;
        cls.proc = BlkListWndProc;
        cls.icon = "BlkWnd";
        cls.cursor = Cursor::arrow;
        cls.background = ClassBackground::of(SysColor::window);
        if (!register_class(cls)) return 0;
    }
    g = BlockListState{};
    g.settings = bwin_load_settings();
    // Lines in the fixed-pitch face at the system font's height (HCOURN's three quarters
    // is too small to read in a list); the titles above them in HCOURN.
    {
        LogFont spec;
        spec.height = YCHAR;
        spec.pitch_family = FIXED_PITCH;
        spec.face = "Courier";
        g.list_font = create_font(spec);
    }
    // Wide enough for a whole line beside the scroll bar.
    int width = 65 * XCHAR;
    if (g.list_font) {
        InfoContext ic;
        ic.select_font(g.list_font);
        width = std::max(width, kLineColumns * ic.text_metrics().ave_char_width + XSCROLL +
                                    2 * (XFRAME + XBORDER + kListTextInset));
    }
    HBLKWND = create_mdi_window(HCLIENTWND, kClassName, "Blocks", WS_MINIMIZE, 6 * XCHAR,
                                (7 * YCHAR) / 2, width, 12 * YCHAR);
    if (HBLKWND == Window::none) return 0;
    g.window = HBLKWND;
    g.list_box = create_window(
        CLSLISTBOX, "",
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 0,
        0, HBLKWND, kBlockListBoxId, Menu::none);
    if (g.list_box == Window::none) return 0;
    send_message(g.list_box, WM_SETFONT,
                 reinterpret_cast<std::uintptr_t>(g.list_font ? &g.list_font : &HCOURN));
    Rect client = get_client_rect(HBLKWND);
    on_size(SIZE_RESTORED, make_lparam(client.width(), client.height()));
    mark_sort_popup();
    BlockListView view;
    view.set_select = BWIN_SETSELECT;
    view.reconstruct = BWIN_RECONSTRUCT;
    view.stamped_block = stamped_block;
    view.update_block = update_block_line;
    view.insert = BWIN_INSERT;
    mwin_set_block_list(view);
    results_set_kept_proc(kept_block);
    return 1;
}

void BWIN_SHUTDOWN() {
    results_set_kept_proc(nullptr);
    mwin_set_block_list(BlockListView{});
    g = BlockListState{};
    HBLKWND = Window::none;
    unregister_class(kClassName);
}

}  // namespace kudra
