// The workspace file: the whole workspace (its sequences, blocks and alignment) as one file
// of the structured text notation with the type keyword KudraDataFile.
//
// After the common header («KudraDataFile ::= { version { major 1, minor 3 }», written
// here, read by READKUDRAFILE in files/filekind.h) the file holds, separated by commas,
//
//     sequences { { id 1, name "...", [title "...",] seq-type amino, seq-len 14,
//                   seq-efflen 14, seq-data { storage internal, seq-text "..." } }, ... },
//     blocks { { id 3, [name "...",] [time-link t,] num-seqs 2,
//                block-seqs { {seq-id 1, offset 0}, {seq-id 2, offset 3, exclude TRUE} },
//                orig-pos 5, orig-len 4, curr-pos 5, curr-len 4, orig-score 57,
//                cutoff 25, srch-N "...", user-N "...", signif-opts 0 }, ... },
//     worksheet { id 7, title "...", seq-type amino, num-slots 30, num-cols 5,
//                 slot-list { { seq-id 1, slot-num 0, row-num 1, gap-seq "MKV-L",
//                               link-map { '00000000'H, ... } }, ... } }
//
// sequences and blocks are written only when there is at least one; worksheet always, last.
// Every line ends in CR LF; the layout (indentation, where lines break) is fixed, so that
// the same workspace always gives the same bytes.
//
// Writing: the sequences and blocks write themselves.  SEQ_WRITEASN1 and BLK_WRITEASN1 send
// message 1025 to every object of their class, and the classes answer through the write
// procedure installed for the time of the broadcast (seq_set_write_proc,
// blk_set_write_proc), so records come in the registry's order, ascending id.  WRITEFILE
// builds the whole file in memory and replaces the target only once every byte was
// written (a temporary file beside it, renamed over it).
//
// Texts are written as the notation writes strings (a double quote as a single quote, CR LF
// as "~ "), except that a '~' before the last character and a CR without its LF are
// written as blanks: read back, they would swallow the character after them.
//
// Reading keeps the stored ids: sequences, blocks and the alignment object are restored
// under them, so block members and rows still name their sequences.  Every text the writer
// writes reads back, whatever its length.  A file whose contents break the model's limits
// or invariants — a slot or row number out of range or used twice, two objects with one id,
// a row whose gap-seq does not hold exactly its sequence's residues, a link that names a
// slot without a residue in its column or is not mutual, a block member naming no
// sequence, a row of a sequence without residues, more columns than the grid allows — is
// refused with NERRNO STR_READ_ERROR ("Error reading
// file '%s'").  Any failed read leaves the workspace empty, never half-built.
#pragma once

namespace kudra {

// The character that stands for a gap in a gap-seq (the alignment window's gap character).
inline constexpr char kWorkspaceGapChar = '-';

// Writes the workspace to path: the header, the sequences, the blocks, the worksheet.
// NERRNO is set to 0 first.  The file is replaced whole (platform::write_file_atomic):
// through a symbolic link, dangling or not, the file the link names is written and the
// link stays.  Returns 1, and the workspace counts as not modified; 0 when the file cannot
// be created (NERRNO STR_CANNOT_OPEN: no such directory, path names a directory, or links
// that loop), when an existing file may not be written by the user or could not be written
// in full (NERRNO STR_WRITE_ERROR, "Error writing file '%s'"; the old file is left as it
// was), or when memory for the file's text cannot be had (NERRNO STR_NO_MEMORY).  On
// failure the workspace stays modified.
int WRITEFILE(const char* path);

// The three writers write into the open structured text writer (ASNW_BEGIN, files/asn1wt.h).
//
// The sequences field; 1 when it was written, 0 when there is no sequence (nothing
// written).
int SEQ_WRITEASN1();
// The blocks field when at least one block exists; returns the number of block records
// written (a block whose record cannot be reached writes nothing).
int BLK_WRITEASN1();
// The worksheet field; 1.
int ALN_WRITEASN1();

// The three readers read from the open structured text reader (ASNR_BEGIN), starting after
// their field's keyword.  The version arguments are not used (the reader follows
// ASN_VER_MAJ / ASN_VER_MIN).  Each returns 1 when its list or record was read and closed
// with '}', 0 otherwise: at a wrong keyword or delimiter or a reading error (NERRNO left as
// it was; a reading error has shown its own message), when memory runs out (NERRNO STR_NO_MEMORY),
// or when the contents break the model's limits (NERRNO STR_READ_ERROR).  What they restored before
// a failure stays registered; read_workspace_body empties the workspace then.
//
// The sequences list: each record restored under its id (an id outside 1..32767 or in use
// is refused), its text encoded with the current symbol set, the effective length the
// length when the file gives none or 0.
int SEQ_READASN1(int major, int minor);
// The blocks list: each record restored under its id, its current score marked out of
// date.  A block of more than 30 members (num-seqs, or the members listed) is read and
// dropped.  Whether the members name sequences is checked by read_workspace_body.
int BLK_READASN1(int major, int minor);
// The worksheet record: the rows go into their slots, the alignment object is restored
// under the stored id, the title (cut to limits::kAlnTitleMax characters) goes into
// SZALNTITLE.  The alignment must have no object and no rows yet (so a second worksheet is
// refused with NERRNO STR_READ_ERROR).  Whether the rows hold their sequences is checked by
// read_workspace_body.
int ALN_READASN1(int major, int minor);

// Reads the workspace body that follows the header of a KudraDataFile (called by
// READKUDRAFILE): the fields sequences, blocks, worksheet (at most one), score-file and
// color-file (dropped), in any order.  The workspace is replaced: it is emptied first
// (ALN_RESET, the alignment title emptied) and the alignment object that the reset made is
// released, so that stored ids never collide with it.  Without a worksheet every sequence
// read becomes a row, in descending order of id, and a new alignment object is made.
// At the end the whole workspace is checked (every block member names a sequence or 0,
// every row its sequence, every invariant of the grid holds).  Returns 1, and the
// workspace counts as not modified; 0 on any failure (NERRNO as for the readers above),
// the workspace then being left empty (ALN_RESET).
int read_workspace_body(int major, int minor);

}  // namespace kudra
