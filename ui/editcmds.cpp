// The Edit menu's commands on whole sequences.
//
//   copy     the sequence's text, Copy
//   clear    Clear, Cut
//   paste    the pasted text and its source GETCHAR2, Paste
//   set-up
#include "ui/editcmds.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "core/limits.h"
#include "core/mem.h"
#include "files/fasta.h"
#include "model/aln.h"
#include "model/seq.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dialog.h"
#include "platform/services/alert.h"
#include "resources/ids.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

namespace {

constexpr int kMessageName = 15;  // room for the name in the status messages

std::string short_name(ObjId seq) {
    char name[kMessageName + 1] = "";
    SEQ_GETNAME(seq, name, kMessageName);
    return name;
}

// The selected row's sequence, 0 when none.
ObjId selected_sequence() {
    const int row = ALN_GETSELECT();
    return row == 0 ? 0 : ALN_SEQID(row);
}

// The whole name or title ("" for none: the getters' stand-ins).
std::string full_text(int (*get)(ObjId, char*, int), ObjId seq, const char* none) {
    std::vector<char> buffer(limits::kFastaTextMax + 1, '\0');
    get(seq, buffer.data(), limits::kFastaTextMax);
    std::string text(buffer.data());
    return text == none ? std::string() : text;
}

// Puts the sequence on the clipboard; false when there is nothing to put or the
// clipboard did not take it.
bool copy_sequence(platform::Window owner, ObjId seq) {
    (void)owner;
    if (SEQ_TEXTHANDLE(seq) == 0) return false;
    return platform::set_clipboard_text(editcmds_sequence_text(seq));
}

// Removes the sequence's row after the question; true when removed.
bool clear_sequence(platform::Window owner, ObjId seq, const std::string& name) {
    const std::string question =
        "Do you really want to remove\nsequence '" + name + "' from the alignment?";
    if (platform::message_box(owner, question, SZAPPNAME,
                              platform::BOX_YESNO | platform::BOX_ICONQUESTION) !=
        platform::ANSWER_YES)
        return false;
    const int row = ALN_GETSELECT();
    assert(ALN_SEQID(row) == seq && "the question does not change the selected row");
    if (!ALN_DELETE(row)) return false;
    CMD_SELECTROW(0);
    frame_block_list_reconstruct();
    DRAWINGCHANGED();
    UPDATENUMBER();
    return true;
}

// The text being pasted and the position GETCHAR2 reads next.
const std::string* g_paste = nullptr;
std::size_t g_paste_at = 0;

}  // namespace

std::string editcmds_sequence_text(ObjId seq) {
    std::string out;
    const std::string name = full_text(SEQ_GETNAME, seq, "(no name)");
    std::string title = full_text(SEQ_GETTITLE, seq, "(untitled)");
    // A title read from a file keeps the line end of its header line.
    while (!title.empty() && (title.back() == '\r' || title.back() == '\n')) title.pop_back();
    if (!name.empty() || !title.empty()) {
        out += '>';
        out += name;
        if (!title.empty()) out += ' ' + title;
        out += '\n';
    }
    const MemHandle h = SEQ_TEXTHANDLE(seq);
    if (h == 0) return out;
    const char* text = static_cast<const char*>(mem_lock(h));
    if (text) {
        out.append(text, strnlen(text, mem_size(h)));
        mem_unlock(h);
    }
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
    return out;
}

int CMD_COPY(platform::Window owner) {
    const ObjId seq = selected_sequence();
    if (seq == 0 || SEQ_TEXTHANDLE(seq) == 0) return 0;
    if (!copy_sequence(owner, seq)) {
        win_printf(HWMSG, " The clipboard did not take sequence '%s'", short_name(seq).c_str());
        return 0;
    }
    win_printf(HWMSG, " Sequence '%s' copied to the clipboard", short_name(seq).c_str());
    return 1;
}

int CMD_CLEAR(platform::Window owner) {
    const ObjId seq = selected_sequence();
    if (seq == 0) return 0;
    const std::string name = short_name(seq);
    if (!clear_sequence(owner, seq, name)) return 0;
    win_printf(HWMSG, " Sequence '%s' cleared", name.c_str());
    return 1;
}

int CMD_CUT(platform::Window owner) {
    const ObjId seq = selected_sequence();
    if (seq == 0) return 0;
    const std::string name = short_name(seq);
    // Nothing is removed that is not safely on the clipboard.
    if (!copy_sequence(owner, seq)) {
        win_printf(HWMSG, " The clipboard did not take sequence '%s'", name.c_str());
        return 0;
    }
    if (!clear_sequence(owner, seq, name)) return 0;
    win_printf(HWMSG, " Sequence '%s' cut to the clipboard", name.c_str());
    return 1;
}

int GETCHAR2() {
    if (!g_paste || g_paste_at >= g_paste->size()) return 0;
    const unsigned char c = static_cast<unsigned char>((*g_paste)[g_paste_at++]);
    if (c == 0) g_paste_at = g_paste->size();
    return c;
}

int CMD_PASTE(platform::Window owner) {
    (void)owner;
    const std::optional<std::string> text = platform::get_clipboard_text();
    if (!text || text->empty()) return 0;
    const int rows_before = ALN_SEQUENCES();
    g_paste = &*text;
    g_paste_at = 0;
    const int created = PARSEFASTA(GETCHAR2);
    g_paste = nullptr;
    if (created == 0) return 0;
    const int placed = ALN_SEQUENCES() - rows_before;
    frame_block_list_reconstruct();
    DRAWINGCHANGED();
    UPDATENUMBER();
    if (placed == created)
        win_printf(HWMSG, " Pasted from the clipboard:  %d sequences", placed);
    else
        win_printf(HWMSG, " Pasted from the clipboard:  %d sequences, %d not placed (no room)",
                   placed, created - placed);
    const std::string report = fasta_report_text();
    if (!report.empty()) {
        platform::message_beep();
        platform::message_box(HAPPWND, report, SZAPPNAME,
                              platform::BOX_OK | platform::BOX_ICONEXCLAMATION);
    }
    return 1;
}

void editcmds_setup() {
    mwin_set_command(IDM_CUT, CMD_CUT);
    mwin_set_command(IDM_COPY, CMD_COPY);
    mwin_set_command(IDM_PASTE, CMD_PASTE);
    mwin_set_command(IDM_CLEAR, CMD_CLEAR);
}

}  // namespace kudra
