// Alignments in the formats other programs read and write: aligned FASTA, Stockholm and
// Clustal, in and out.
//
// Writing: export_alignment writes the grid to a file in one of the formats (the text
// export of files/export.h is one of the choices, so that a front end offers all of them
// through one call).  Every row is written in row order with all columns; a residue is
// in upper case when it is linked, in lower case when it is not; a gap is '-' in a column
// that holds a linked residue and '.' in one that does not (the insert-column convention
// of profile tools).  Stockholm adds "#=GF ID" with the alignment title and a "#=GC RF"
// line with 'x' over every linked column and '.' elsewhere; Clustal adds the line of
// fully conserved columns ('*').  Names that Stockholm and Clustal readers would confuse
// (blanks, a name used twice, none) are made into single unique words.
//
// Reading: READFILE (files/filekind.h) recognises the three kinds and hands them to
// read_alignment_file.  Every sequence is made as FASTA import makes it (name, title,
// residues of the current alphabet), its row laid out in the file's columns, columns
// without any residue dropped, and every column holding residues of two or more rows
// linked, except residues the file marks as insertions (lower case).  A file without any
// upper-case residue and without '.' but with '-' gaps (as aligners write nucleotides)
// marks nothing: all its residues count as upper case.  What the import could not take
// (sequences past the 30 rows) is told in alnfmt_report_text().
#pragma once

#include <string>

namespace kudra {

// The formats an alignment can be written in.
enum class AlnFormat {
    text,       // the plain-text export (files/export.h), lines of line_length columns
    fasta,      // aligned FASTA: ">name title", the row's columns in lines of 60
    stockholm,  // "# STOCKHOLM 1.0", one line per row, "//"
    clustal,    // "CLUSTAL" header, blocks of 60 columns
};

// "text", "fasta", "stockholm", "clustal": the names kudra-cli's --format takes.
const char* aln_format_name(AlnFormat format);
// The format of a name above; false (format untouched) for any other name.
bool aln_format_from_name(const char* name, AlnFormat* format);
// The format as a user reads it: "text", "aligned FASTA", "Stockholm", "Clustal".
const char* aln_format_caption(AlnFormat format);
// The usual extension of a file of the format, with its dot: ".txt", ".fa", ".sto", ".aln".
const char* aln_format_extension(AlnFormat format);

// Writes the alignment to path in the format; line_length is used by the text export
// only (1 .. limits::kMaxColumns).  NERRNO is set to 0 first.  Returns 1; 0 when the file
// cannot be created (NERRNO STR_CANNOT_OPEN), when it could not be written in full
// (NERRNO STR_WRITE_ERROR; an old file of that name is left as it was), when a row cannot
// be read (NERRNO STR_NO_MEMORY), or, for the text export, when the line length is out of
// range (NERRNO 0).  The file is replaced only once its whole text is written.
int export_alignment(const char* path, AlnFormat format, int line_length = 60);

// ---- reading ----------------------------------------------------------------------------

// Whether the file at path, a FASTA file, is an aligned one: it has at least one record,
// every record's residue text holds the same number of column characters (any but blanks,
// line breaks and digits), and one of them holds '-' or '.'.  Records are told apart as
// FASTA import tells them apart.  False when the file cannot be opened.
bool is_aligned_fasta_file(const char* path);

// Reads the alignment file at path in the format (fasta: aligned FASTA; text is no format
// to read) and adds its sequences to the alignment as described at the top; merge nonzero
// keeps the alignment title, otherwise the file's title becomes it (a Stockholm file's
// "#=GF ID", or none).  Sets
// NERRNO to 0 first.  Returns the number of sequences made (with a row or without: FASTA
// import makes every record of an aligned FASTA file a sequence, the other formats only
// make those the alignment has rows for); 0 on failure: NERRNO
// STR_CANNOT_OPEN when the file cannot be opened, STR_READ_ERROR when it is damaged (no
// sequence, rows of different lengths, a character that is no residue or gap, no "//"
// closing a Stockholm alignment, a row longer than limits::kFastaTextMax or wider than
// the grid can be) and nothing was made, STR_NO_MEMORY when memory ran out, the rows made
// by this read then removed again.
int read_alignment_file(const char* path, AlnFormat format, int merge);

// What the last read_alignment_file could not take, for one message: the FASTA import's
// report (files/fasta.h) and the sequences left out past the alignment's rows; "" when it
// took everything.
std::string alnfmt_report_text();
// Whether the last read_alignment_file stopped because memory or object ids ran out (its
// FASTA import's report then tells where).
bool alnfmt_import_stopped();

}  // namespace kudra
