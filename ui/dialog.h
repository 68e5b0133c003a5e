// The small dialogs: the About box, Set Title (the alignment's title) and Sequence
// Information (one sequence's name, description, lengths, type and residue text, with
// its name, description and effective length editable).
//
// Organisation: the settings of Sequence Information as a plain struct with its pure
// functions (the residue text cut into lines, what OK changes); the dialog procedures; the
// commands; joining the frame.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

inline constexpr int kTitleTyped = 94;     // characters of a title Set Title keeps
inline constexpr int kInfoNameMax = 15;    // characters of a sequence name stored
inline constexpr int kInfoTitleMax = 126;  // characters of a description stored
inline constexpr int kInfoReadRoom = 256;  // room of the name and description read
inline constexpr int kInfoLineMax = 255;   // characters of one line of the residue list
inline constexpr int kEffLenMin = 1, kEffLenMax = 32767;

// The residue text cut into the list's lines: a line ends at a line end (CR, CR LF or LF,
// dropped) or when it holds 255 characters; a last line without a line end is kept when it
// is not empty.  No text at all gives the single line "(sequence was deleted)".
std::vector<std::string> seqinfo_lines(const char* text, std::size_t length);
// The type line: "amino acid sequence" (sequence type 2), "nucleic acid sequence" (1),
// else "sequence".
std::string seqinfo_type_text(int seq_type);
// At most n characters of UTF-8 text, never cutting a character in two.
std::string utf8_prefix(const std::string& text, std::size_t n);
// At most chars characters of UTF-8 text whose bytes number at most bytes.
std::string utf8_fit(const std::string& text, std::size_t chars, std::size_t bytes);

// What the dialog showed and what the user left in it.
struct SeqInfoFields {
    std::string name, title;  // as shown (placeholders included) or as typed
    std::string efflen;       // the effective length's field
};
// What OK stores.  A field is stored only when the user changed it, never as a
// placeholder ("(no name)", "(untitled)"); the name is cut to 15 characters, the
// description to 126 with its line ends made blanks; the effective length only when the
// field holds a whole number 1..32767 that differs from the one shown.
struct SeqInfoChanges {
    bool name = false, title = false, efflen = false;
    std::string new_name, new_title;
    int new_efflen = 0;
    bool efflen_refused = false;  // a number outside 1..32767 was typed
    bool any() const { return name || title || efflen; }
};
SeqInfoChanges seqinfo_changes(const SeqInfoFields& shown, int shown_efflen,
                               const SeqInfoFields& typed);

// The dialog procedures.
int AboutDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                 std::intptr_t lparam);
int TitleDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                 std::intptr_t lparam);
int SeqInfoDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                   std::intptr_t lparam);

// File > About: 1.
int CMD_ABOUT(platform::Window owner);
// File > Set Title: 1.  OK marks the workspace modified and shows the new title.
int CMD_SETTITLE(platform::Window owner);
// Sequence Information for the selected row's sequence: the dialog's result (1 for OK),
// 0 without a dialog when the selected row holds no sequence.  After a change the views
// show it.
int CMD_SEQINFO(platform::Window owner);

// Installs CMD_ABOUT and CMD_SETTITLE as the frame's commands.
void dialogs_join_frame();

}  // namespace kudra
