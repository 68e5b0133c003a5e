// The small dialogs: About, Set Title, Sequence Information.
//
// Organisation: state; the pure functions of Sequence Information; the procedures; the
// commands; joining the frame.
#include "ui/dialog.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/limits.h"
#include "core/mem.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "platform/services/alert.h"
#include "resources/dlgids.h"
#include "resources/ids.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

// ---- state --------------------------------------------------------------------------------

namespace {

// The two placeholders stand in the dialog's fields for a missing name or title. seqinfo_changes
// compares typed text with them exactly, so they must match the text the dialog shows, or a
// placeholder would be stored as a real name.
constexpr const char* kNoName = "(no name)";
constexpr const char* kUntitled = "(untitled)";
constexpr const char* kDeleted = "(sequence was deleted)";

// The sequence the open Sequence Information dialog shows, and what it showed.
struct SeqInfoState {
    // CMD_SEQINFO sets row and seq before the dialog opens; info_init fills in the rest. The
    // fields in shown are the baseline that seqinfo_changes compares with on OK.
    int row = 0;
    ObjId seq = 0;
    SeqInfoFields shown;
    int shown_efflen = 0;
    std::vector<std::string> lines;
};
// One global instance serves the dialog procedure, which gets no pointer of its own, so only one
// Sequence Information dialog can be open at a time.
SeqInfoState g_info;

}  // namespace

// ---- the pure functions --------------------------------------------------------------------

std::vector<std::string> seqinfo_lines(const char* text, std::size_t length) {
    std::vector<std::string> lines;
    if (!text) return {kDeleted};
    std::string line;
    // The length is the size of the memory block, which may exceed the text, so a NUL ends the
    // text early. An empty text gives no lines, unlike a null one.
    for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // Steps over the CR of a CR LF pair so that the pair ends one line instead of two.
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += c;
        // A run of 600 characters without a line end becomes lines of 255, 255 and 90.
        if (line.size() == static_cast<std::size_t>(kInfoLineMax)) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string seqinfo_type_text(int seq_type) {
    if (seq_type == 2) return "amino acid sequence";
    if (seq_type == 1) return "nucleic acid sequence";
    return "sequence";
}

// The lead byte alone gives a character's length; continuation bytes are not checked, and a stray
// one counts as a character of its own. For "aé" and n = 1, the "a" is taken, then the count stops
// the loop before the two bytes of "é".
std::string utf8_prefix(const std::string& text, std::size_t n) {
    std::size_t chars = 0, i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        // The second test drops a last character whose bytes are incomplete, and keeps i within
        // the text for substr.
        if (chars == n || i + len > text.size()) break;
        i += len;
        ++chars;
    }
    return text.substr(0, i);
}

// Cuts by characters first, then takes whole characters off the end until the bytes fit. "aé" has
// 3 bytes; with room for 2, both bytes of "é" go and "a" is left.
std::string utf8_fit(const std::string& text, std::size_t chars, std::size_t bytes) {
    std::string out = utf8_prefix(text, chars);
    while (out.size() > bytes) {
        unsigned char last = 0;
        do {  // the last character: its continuation bytes, then its lead
            last = static_cast<unsigned char>(out.back());
            out.pop_back();
        } while (!out.empty() && (last & 0xC0) == 0x80);
    }
    return out;
}

namespace {

// A whole number with optional blanks and sign; false when the field holds none.
bool whole_number(const std::string& s, long* out) {
    const char* p = s.c_str();
    while (*p == ' ') ++p;
    if (*p == '\0') return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // end == p means that no digits were found. Only blanks may follow the number: " 12 " gives
    // 12, while "12a" is refused, and *out is then left as it was.
    if (end == p || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *out = v;
    return true;
}

std::string one_line(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Skipping the CR lets the LF after it supply the one blank, so "a\r\nb" becomes "a b".
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        out += (s[i] == '\r' || s[i] == '\n') ? ' ' : s[i];
    }
    return out;
}

}  // namespace

SeqInfoChanges seqinfo_changes(const SeqInfoFields& shown, int shown_efflen,
                               const SeqInfoFields& typed) {
    SeqInfoChanges c;
    // An emptied field differs from the one shown and is no placeholder, so it counts as a change
    // to an empty name.
    if (typed.name != shown.name && typed.name != kNoName) {
        c.name = true;
        c.new_name = utf8_prefix(typed.name, kInfoNameMax);
    }
    if (typed.title != shown.title && typed.title != kUntitled) {
        c.title = true;
        // Line ends become blanks before the cut, so a CR LF pair uses one of the 126 characters,
        // not two.
        c.new_title = utf8_prefix(one_line(typed.title), kInfoTitleMax);
    }
    long v = 0;
    // Numbers are compared, not text: "+100" over a shown 100 is no change. A shown value outside
    // the range is not refused as long as it is left alone. Text that is no number sets neither
    // flag, and the old length stays.
    if (whole_number(typed.efflen, &v) && v != shown_efflen) {
        if (v >= kEffLenMin && v <= kEffLenMax) {
            c.efflen = true;
            c.new_efflen = static_cast<int>(v);
        } else {
            c.efflen_refused = true;
        }
    }
    return c;
}

// ---- the procedures ----------------------------------------------------------------------------

int AboutDlgProc(Window dialog, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            WIN_CENTER(dialog);
            return 1;
        case WM_COMMAND: {
            int id = command_params(wparam, lparam).id;
            if (id == IDOK || id == IDCANCEL) {
                // The result does not matter here, as CMD_ABOUT ignores it.
                end_dialog(dialog, 1);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

namespace {

// OK of Set Title: the first 94 characters of the field become the title (fewer when
// their bytes would not fit SZALNTITLE).
void title_ok(Window dialog) {
    // Both limits are needed: 94 characters of UTF-8 can take up to 376 bytes.
    std::string title =
        utf8_fit(get_dlg_item_text(dialog, IDC_TITLE_TEXT), kTitleTyped, limits::kAlnTitleMax);
    std::snprintf(SZALNTITLE, sizeof SZALNTITLE, "%s", title.c_str());
    end_dialog(dialog, 1);
}

}  // namespace

// Ends with 1 for OK and 0 for Cancel; CMD_SETTITLE marks the workspace modified only on 1. The
// title itself is already stored by then, in title_ok.
int TitleDlgProc(Window dialog, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            WIN_CENTER(dialog);
            set_dlg_item_text(dialog, IDC_TITLE_TEXT, SZALNTITLE);
            return 1;
        case WM_COMMAND:
            switch (command_params(wparam, lparam).id) {
                case IDOK:
                    title_ok(dialog);
                    return 1;
                case IDCANCEL:
                    end_dialog(dialog, 0);
                    return 1;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

namespace {

void info_init(Window dialog) {
    WIN_CENTER(dialog);
    // One buffer serves both the name and the title, so the name is copied into shown before the
    // title is read.
    char text[kInfoReadRoom + 1] = "";
    SEQ_GETNAME(g_info.seq, text, kInfoReadRoom);
    g_info.shown.name = text;
    SEQ_GETTITLE(g_info.seq, text, kInfoReadRoom);
    // A title read from a file keeps its line end, which the field does not show.
    g_info.shown.title = text;
    while (!g_info.shown.title.empty() &&
           (g_info.shown.title.back() == '\n' || g_info.shown.title.back() == '\r'))
        g_info.shown.title.pop_back();
    g_info.shown_efflen = SEQ_GETEFFLEN(g_info.seq);
    g_info.shown.efflen = std::to_string(g_info.shown_efflen);
    set_dlg_item_text(dialog, IDC_INFO_NAME, g_info.shown.name);
    set_dlg_item_text(dialog, IDC_INFO_DESCRIPTION, g_info.shown.title);
    set_dlg_item_int(dialog, IDC_INFO_ACTUAL_LENGTH, SEQ_LENGTH(g_info.seq), true);
    set_dlg_item_int(dialog, IDC_INFO_EFFECTIVE_LENGTH, g_info.shown_efflen, true);
    set_dlg_item_text(dialog, IDC_INFO_TYPE, seqinfo_type_text(NSEQTYPE));

    // A sequence without a text handle leaves p null, which seqinfo_lines turns into the "deleted"
    // line. The lines are copies, so the block can be unlocked before the list is filled and
    // drawn.
    MemHandle h = SEQ_TEXTHANDLE(g_info.seq);
    const char* p = h ? static_cast<const char*>(mem_lock(h)) : nullptr;
    g_info.lines = seqinfo_lines(p, p ? mem_size(h) : 0);
    if (p) mem_unlock(h);
    for (const std::string& line : g_info.lines)
        send_dlg_item_message(dialog, IDC_INFO_RESIDUES, LB_ADDSTRING, 0,
                              reinterpret_cast<std::intptr_t>(line.c_str()));
}

// Draws one line of the residue list in the Courier text font; selection is not shown.
void info_draw_line(const DrawItem& item) {
    // An owner-drawn list can ask for item -1 when it is empty. The item number indexes
    // g_info.lines, so the list must keep the order in which info_init added the lines.
    if (!item.dc || item.item < 0 || item.item >= static_cast<int>(g_info.lines.size())) return;
    DrawContext& dc = *item.dc;
    // The whole row is filled first because the text is drawn transparently and would otherwise
    // lie over what was there before.
    dc.fill_rect(item.rect, create_solid_brush(get_sys_color(SysColor::window)));
    dc.select_font(HCOURN);
    dc.set_text_color(get_sys_color(SysColor::window_text));
    dc.set_bk_mode(BkMode::transparent);
    dc.set_text_align(TA_LEFT | TA_TOP);
    dc.text_out(item.rect.left + XCHAR, item.rect.top,
                g_info.lines[static_cast<std::size_t>(item.item)]);
}

// OK: stores what the user changed; false (the dialog stays) when the effective length
// typed cannot be one.
bool info_ok(Window dialog) {
    SeqInfoFields typed;
    typed.name = get_dlg_item_text(dialog, IDC_INFO_NAME);
    typed.title = get_dlg_item_text(dialog, IDC_INFO_DESCRIPTION);
    typed.efflen = get_dlg_item_text(dialog, IDC_INFO_EFFECTIVE_LENGTH);
    SeqInfoChanges c = seqinfo_changes(g_info.shown, g_info.shown_efflen, typed);
    // Checked before anything is stored, so a refused length also holds back a changed name or
    // title until the user corrects it.
    if (c.efflen_refused) {
        message_box(dialog, "The effective length must be a whole number from 1 to 32767.",
                    SZAPPNAME, BOX_OK | BOX_ICONEXCLAMATION);
        return false;
    }
    if (c.name) SEQ_SETNAME(g_info.seq, c.new_name.c_str());
    if (c.title) SEQ_SETTITLE(g_info.seq, c.new_title.c_str());
    if (c.efflen) {
        SEQ_SETEFFLEN(g_info.seq, c.new_efflen);
        // Block statistics depend on the effective lengths.
        frame_block_list_reconstruct();
    }
    // OK without a change still closes the dialog but does not mark the workspace modified.
    if (c.any()) ALN_SETMODIFY(1);
    return true;
}

}  // namespace

int SeqInfoDlgProc(Window dialog, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            info_init(dialog);
            return 1;
        case WM_MEASUREITEM:
            if (MeasureItem* mi = measure_item_params(lparam)) mi->height = YCHAR;
            return 1;
        case WM_DRAWITEM:
            if (DrawItem* di = draw_item_params(lparam)) info_draw_line(*di);
            return 1;
        case WM_COMMAND:
            switch (command_params(wparam, lparam).id) {
                case IDC_INFO_OK:
                    // A refused length leaves the dialog open with the typed text in place.
                    if (info_ok(dialog)) end_dialog(dialog, 1);
                    return 1;
                case IDC_INFO_CANCEL:
                case IDCANCEL:
                    end_dialog(dialog, 0);
                    return 1;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

// ---- the commands ----------------------------------------------------------------------------

int CMD_ABOUT(Window owner) {
    dialog_box("About", owner, AboutDlgProc);
    return 1;
}

int CMD_SETTITLE(Window owner) {
    if (dialog_box("SetTitle", owner, TitleDlgProc) == 1) {
        ALN_SETMODIFY(1);
        TITLECHANGED();
    }
    return 1;
}

int CMD_SEQINFO(Window owner) {
    int row = ALN_GETSELECT();
    // Row 0 means no selection, so ALN_SEQID is not asked for it.
    ObjId seq = row != 0 ? ALN_SEQID(row) : 0;
    if (seq == 0) return 0;
    // Starts from a clean state, which must be in place before dialog_box since info_init reads
    // seq from it. The second reset below frees the copied lines once the dialog is gone.
    g_info = SeqInfoState{};
    g_info.row = row;
    g_info.seq = seq;
    int result = dialog_box("GetInfo", owner, SeqInfoDlgProc);
    g_info = SeqInfoState{};
    // 1 means OK was accepted, even with nothing changed, so the views are refreshed in that case
    // too.
    if (result == 1) {
        frame_refresh_views();
        UPDATERANGE();
    }
    return result;
}

// ---- joining the frame -------------------------------------------------------------------------

void dialogs_join_frame() {
    // CMD_SEQINFO is not installed here.
    mwin_set_command(IDM_ABOUT, CMD_ABOUT);
    mwin_set_command(IDM_SETTITLE, CMD_SETTITLE);
}

}  // namespace kudra
