// Sequences: the protein and nucleic-acid chains of the workspace.
//
// A sequence is an object of the registry's class "seq" with seven 16-bit properties:
//   0 name (string handle or 0), 1 title (string handle or 0), 2 the text as imported
//   (zero-terminated, in a memory handle), 3 the residue codes of that text (one byte each,
//   then zero bytes; the block has the text block's size), 4 the length (number of
//   residues), 5 the effective length used for significance, 6 a spare handle slot.
// The sequence class owns the handles in properties 0, 1, 2, 3 and 6 and frees them when
// the registry gives a value up (message 30).
//
// A residue code is the 1-based position of a character, upper-cased when it is a
// lower-case letter, in the current symbol set CSYMBOL (first occurrence); every other
// character is no residue.  The codes of property 3 are fixed when the sequence is made;
// SEQ_GETDATA derives them again from the text with the symbol set in force when called.
//
// Errors go to the shared NERRNO: 0, STR_NO_MEMORY (memory or text not available) or a copy of the
// registry's code.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace kudra {

inline constexpr int SEQ_PROP_NAME = 0;
inline constexpr int SEQ_PROP_TITLE = 1;
inline constexpr int SEQ_PROP_TEXT = 2;
inline constexpr int SEQ_PROP_RESIDUES = 3;
inline constexpr int SEQ_PROP_LENGTH = 4;
inline constexpr int SEQ_PROP_EFFLEN = 5;
inline constexpr int SEQ_PROP_EXTRA = 6;
inline constexpr int SEQ_PROP_COUNT = 7;

// Keeps the tag, sets NERRNO to 0 and defines the class "seq" (7 properties, handler
// SEQ_CALLBACK); 1 when the class was defined, else 0.
int SEQ_SETUP(InstanceHandle instance, InstanceHandle previous, std::uint16_t tag);
// Does nothing: the registry releases the objects.
void SEQ_SHUTDOWN();
// NERRNO, which is reset to 0.
int SEQ_ERROR();
// The class number of "seq" (0 before SEQ_SETUP).
int seq_class();

// The residue code of character c in the current symbol set, 0 when c is no residue.
std::uint8_t seq_residue_code(char c);

// Makes a sequence from a name, a title, a text and a handle for property 6 (any may be
// 0).  The text is encoded with the current symbol set into a new residues block.  Returns
// the new id; from then on the sequence owns the four handles.  0 when the text cannot be
// locked or the residues block cannot be had (NERRNO STR_NO_MEMORY) or the registry refuses the
// object (NERRNO 0, the registry's error tells why); the caller then keeps its handles.
ObjId SEQ_NEW(MemHandle name, MemHandle title, MemHandle text, MemHandle extra);
// Releases the sequence (its class frees name, title, text and residues), then tells the
// blocks through the installed sequence-gone procedure.  Returns 1.
int SEQ_DISPOSE(ObjId id);

// Called by SEQ_DISPOSE with the id of each sequence released.  The block module installs
// the procedure that detaches the sequence from the blocks' members.
using SeqGoneProc = void (*)(ObjId seq);
// Installs proc (nullptr for none); returns the previous one.
SeqGoneProc seq_set_gone_proc(SeqGoneProc proc);

// Inserts the id of every sequence that has a residues block into list, in ascending id
// order (a list without a compare procedure thus ends in descending order); returns how
// many ids were inserted.  0 when a broadcast is already running.
int SEQ_FILLLIST(ListHandle list);

// Property 4, 0 for an unknown id.
int SEQ_LENGTH(ObjId id);
// Property 5, 0 for an unknown id.
int SEQ_GETEFFLEN(ObjId id);
// Stores property 5 (as a 16-bit value); 1, or 0 when the id is unknown.
int SEQ_SETEFFLEN(ObjId id, int efflen);

// Writes the name, elided to at most size characters (see UTIL_HSTRELIP), or "(no name)"
// when the sequence has none, into buffer; returns the length written.  buffer must hold
// size + 1 bytes, and at least 10.
int SEQ_GETNAME(ObjId id, char* buffer, int size);
// Replaces the name by a copy of text; the old name is freed.  When the copy cannot be
// had (memory report shown) the sequence is left without a name.  Returns 1.
int SEQ_SETNAME(ObjId id, const char* text);
// As SEQ_GETNAME for the title, "(untitled)" when there is none (buffer at least 11).
int SEQ_GETTITLE(ObjId id, char* buffer, int size);
// As SEQ_SETNAME for the title.
int SEQ_SETTITLE(ObjId id, const char* text);

// Property 2, the text handle; when it is 0, NERRNO receives the registry's error code.
MemHandle SEQ_TEXTHANDLE(ObjId id);
// Locks the residues block and returns the address of the code at the 0-based offset
// (0 <= offset <= block size); nullptr, without a lock, for an unknown id, a sequence
// without residues block or an offset outside it.  Every successful call must be matched
// by one SEQ_RELPTR of the same sequence.
std::uint8_t* SEQ_GETPTR(ObjId id, int offset);
// Unlocks the residues block once; 1, or 0 when the sequence has none.
int SEQ_RELPTR(ObjId id);
// Writes the codes of residues first to last (counted from 1; first 0 or 1 is the first
// residue, last 0 or past the length is the last) into buffer, derived from the text
// with the current symbol set.  At most last - first + 1 codes (the whole length when last
// is 0) and never more than the length are written.  1, or 0 with NERRNO STR_NO_MEMORY when the
// sequence has no text.
int SEQ_GETDATA(ObjId id, int first, int last, std::uint8_t* buffer);

// The class's message handler: frees owned handles on message 30, answers 1026 (insert
// the id into the list passed) and 1025 (write yourself: the installed write procedure is
// called with the id); everything else is ignored.  Returns 0.
int SEQ_CALLBACK(ObjId id, int cls, int msg, Word arg1, Word arg2, Word arg3);

// ---- for the workspace reader and writer (files/workspace.h) ----------------------------

// Called by SEQ_CALLBACK on message 1025 with the id of the sequence that is to write
// itself.  The workspace writer installs it for the time it writes the sequences.
using SeqWriteProc = void (*)(ObjId seq);
// Installs proc (nullptr for none); returns the previous one.
SeqWriteProc seq_set_write_proc(SeqWriteProc proc);

// Recreates a sequence under a stored id (OBJ_RESTORE) from a name, a title and a text
// (handles, any may be 0), encoding the text with the current symbol set as SEQ_NEW does.
// The effective length is efflen, or the length when efflen is 0.  The id is not checked
// for being in use.  Returns id, from then on the sequence owns the three handles; 0 with
// NERRNO STR_NO_MEMORY when the residues block cannot be had or the registry refuses the object
// (the caller then keeps its handles).
ObjId seq_restore(ObjId id, MemHandle name, MemHandle title, MemHandle text, int efflen);

}  // namespace kudra
