// The Edit menu's commands on whole sequences, for the alignment and the schematic window:
// Cut, Copy, Paste and Clear of the selected row's sequence through the system clipboard.
//
//   copy         the sequence as FASTA text (header line, then its text as imported)
//   clear        removal after the question
//   paste        the clipboard's text read as FASTA (GETCHAR2 is its character source)
//   set-up       the commands for their menu items
//
// Each takes the owner window and returns 1 when carried out, 0 when there was nothing to
// act on (no row selected, no sequence, no text on the clipboard, no sequence found).
#pragma once

#include <string>

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

// The clipboard text of a sequence: ">name title" (when it has either) and its text as
// imported, with LF line ends (the clipboard makes them CR LF).
std::string editcmds_sequence_text(ObjId seq);

// Copy then Clear; when the copy fails nothing is removed.  " Sequence '%s' cut to the
// clipboard" when both were done.
int CMD_CUT(platform::Window owner);
// The selected row's sequence to the clipboard: " Sequence '%s' copied to the clipboard",
// or a message that the clipboard did not take it (0).
int CMD_COPY(platform::Window owner);
// The clipboard's text read as FASTA and appended to the alignment: " Pasted from the
// clipboard:  %d sequences", with the number placed in rows, and how many were not placed
// when the alignment had no room for them.
int CMD_PASTE(platform::Window owner);
// "Do you really want to remove\nsequence '%s' from the alignment?"; Yes removes it:
// " Sequence '%s' cleared".
int CMD_CLEAR(platform::Window owner);

// The next byte of the text being pasted, 0 at its end (the FASTA parser's source).
int GETCHAR2();

void editcmds_setup();

}  // namespace kudra
