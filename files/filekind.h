// File kinds and the common header: the two entry points through which every file the
// system reads passes.
//
// READFILE decides a file's kind from its first bytes (never from its name) and hands it
// to the FASTA reader or to READKUDRAFILE; READKUDRAFILE reads the common header of the
// system's own files («TypeName ::= { version { major 1, minor 3 }, ...») and dispatches on
// the type keyword to the body reader of that kind.  The score file body is read by
// SCR_READASN1 (files/scrfile.h), the workspace body by read_workspace_body
// (files/workspace.h), the color map body by CLR_READASN1 (files/clrfile.h).
//
// Reading a file touches the display (the selected row, the wait cursor, the block list,
// the score title in the status line) and clears the workspace before a workspace or a
// FASTA file is read.  The core knows no windows, so those steps go through FileReadHooks,
// which a front end installs; a hook left empty does nothing, except clear_workspace,
// which then resets the alignment (ALN_RESET).
//
// Profile keys written (section KUDRA of KUDRA.INI): MINNUM, the number of sequences in
// the alignment, after every READFILE that leaves sequences in it; SCOREFILE, the path of a
// score file READKUDRAFILE has read; COLORFILE, likewise for a color map file.
#pragma once

#include <functional>
#include <string>

namespace kudra {

// The kinds READFILE tells apart.
enum class FileKind {
    unknown,        // nothing recognised, or the file cannot be opened
    old_workspace,  // "KUDRA" and a zero byte (or a file of just these five letters): refused
    workspace,      // "KudraDat"
    score,          // "KudraSco"
    color,          // "KudraCol"
    fasta,          // first character other than CR and LF is '>' or ';'
    aligned_fasta,  // a FASTA file whose records are rows of one alignment (files/alnfmt.h)
    stockholm,      // "# STOCKHOLM 1.0"
    clustal,        // "CLUSTAL" or "MUSCLE"
};

// Whether the kind holds sequences that File Merge can add (FASTA and the alignments).
bool is_sequence_kind(FileKind kind);

// "workspace", "fasta", "aligned-fasta", "stockholm", "clustal", "score", "color",
// "old-workspace" or "unknown".
const char* file_kind_name(FileKind kind);
// The kind of the file at path, from its first bytes: the first 8 bytes (fewer for a
// shorter file) for the tags, the first line's opening for Stockholm and Clustal, the
// first character that is not CR or LF for FASTA (and then the whole file, to tell an
// aligned FASTA file, is_aligned_fasta_file).  unknown when the file cannot be opened.
FileKind detect_file_kind(const char* path);
// The kind the last READFILE recognised (unknown before the first).
FileKind last_file_kind();

// What reading a file asks of the display.  Empty members are the defaults.
struct FileReadHooks {
    std::function<void(int row)> select_row;            // make row the selected row (0: none)
    std::function<void()> begin_wait;                   // show the wait cursor
    std::function<void()> end_wait;                     // restore the cursor
    std::function<void()> clear_workspace;              // default: ALN_RESET
    std::function<void()> rebuild_block_list;           // the block list window
    std::function<void(const char*)> show_score_title;  // the status line's score field
    std::function<void()> color_map_read;               // a color map file was put in force
    // What a FASTA import could not take (fasta_report_text, files/fasta.h), to be shown
    // in one message; called only when there is something to say.
    std::function<void(const std::string&)> import_report;
};
// Installs hooks; returns the previous set.
FileReadHooks set_file_read_hooks(FileReadHooks hooks);

// Reads any file the system knows (path; merge nonzero adds FASTA sequences to the
// workspace instead of replacing it):
//   1. no row selected, wait cursor;
//   2. the kind from the first bytes, remembered for last_file_kind();
//   3. FASTA: the workspace cleared unless merging, READFASTAFILE, block list rebuilt,
//      and the import's report, when it has one, handed to import_report;
//      aligned FASTA, Stockholm or Clustal: the workspace cleared unless merging,
//      read_alignment_file (files/alnfmt.h), block list rebuilt, its report handed to
//      import_report, and the workspace cleared again when a read without merging failed;
//      workspace: the workspace cleared (also when merging), READKUDRAFILE, block list
//      rebuilt; score or color file: READKUDRAFILE, block list rebuilt;
//      old format, unknown kind or a file that cannot be opened: NERRNO = STR_UNKNOWN_FORMAT;
//   4. when the alignment holds sequences, their number written as MINNUM;
//   5. the cursor restored.
// Returns nonzero when the file was read (for FASTA and the alignments the number of
// sequences created), 0 on failure.
int READFILE(const char* path, int merge);

// Reads a file of the structured text notation: the type keyword, "::=" followed by a
// space or directly by '{', then '{', the keyword version and the record
// { major M, minor N } with an optional third field suffix "..." (at most 32 characters,
// dropped), closed by '}'.  The version read becomes the notation version for the rest of
// the file; then the body by type keyword (a score file: SCR_READASN1, and on success its
// path written as SCOREFILE; a color map file: CLR_READASN1, and on success its path
// written as COLORFILE and the color_map_read hook called; a workspace:
// read_workspace_body, which replaces the workspace and leaves it empty when the body
// fails).  On success the score matrix's title is shown and the result is 1.  A file that
// cannot be opened, a header that does not match, a kind without a body reader or a body
// that fails to read give 0; NERRNO is left as it was (token errors have shown their own
// message).  merge is passed on and not used.
int READKUDRAFILE(const char* path, int merge);

}  // namespace kudra
