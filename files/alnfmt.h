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

}  // namespace kudra
