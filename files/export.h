// The plain-text export: the alignment as lines of text, in groups of a fixed number of
// columns, for reading or printing elsewhere.
//
// The file holds the alignment title and a blank line, then one group per line length L of
// columns: for every row, in row order, a line "%-14s %s %5d" with the sequence's name
// (shortened with ".." past 13 characters, "(no name)" without one), the row's characters
// of the group's columns (a linked residue as its letter in upper case, an unlinked one in
// lower case, a gap as "-"), padded with blanks to L characters, and the number of the
// row's residues up to the group's last column; each group is followed by two blank
// lines.  Lines end in CR LF, as in every file the system writes.
#pragma once

namespace kudra {

// Writes the text export of the alignment to path with line length line_length (columns
// per group, 1 .. limits::kMaxColumns).  NERRNO is set to 0 first.  Returns 1; 0 when the
// line length is outside that range (nothing written, NERRNO 0), when the file cannot be created
// (NERRNO STR_CANNOT_OPEN: no such directory, or path names a directory), when it could not be
// written in full (NERRNO STR_WRITE_ERROR; an old file of that name is left as it was), or when a
// row cannot be read (NERRNO STR_NO_MEMORY).
int export_text(const char* path, int line_length);

}  // namespace kudra
