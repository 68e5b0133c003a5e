// Structured text writer: writes the system's files value by value in the notation
// «TypeName ::= { keyword value, ... }», with the layout the stored files have.
//
// The writer knows nothing of records: the record writers call it for each keyword and
// value and pass the punctuation that follows as a suffix (", ", ",\n", " }").  Every
// character outside quoted strings goes through one output step: a line break is written
// as CR LF and followed at once by the current indentation; any other character moves the
// column on by one.  After every value (not after ASNW_SYMBOL) a line break is added when
// the column has passed width - margin (76 - 8).  Strings are wrapped inside their quotes
// with bare line breaks so that no line of a string is longer than 77 characters.
//
// One file at a time: the state (stream, keyword table, line count, column) lives in this
// module.  The indentation survives ASNW_BEGIN.  Write errors of the stream are not
// detected; the caller opens and closes the stream (binary mode: line ends are written as
// CR LF here).  While the writer is closed the value operations write nothing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kudra {

// Opens the writer on out with the keyword table (table_len entries): line count 0,
// column 0.  Returns 1, or 0 when the writer is open already or out is null.
int ASNW_BEGIN(std::FILE* out, const char* const* table, int table_len);
// Closes the writer; returns the number of lines written (the line count, plus 1 when the
// last line holds characters), or 0 when the writer was not open.
int ASNW_END();
// Sets the number of spaces written after every later line break (negative: 0).
void ASNW_INDENT(int spaces);

// Every value operation takes a keyword id first: an id below 0 or at or beyond the table's
// length writes no keyword; otherwise the keyword and one space precede the value.  Each
// takes a suffix last, written verbatim after the value (null: none).

// The keyword (if any, without a space), then text; no line-length check.
void ASNW_SYMBOL(int id, const char* text);
// The name names[index].  An index outside the table (names_len entries) is written as
// its decimal number, which reads back the same as a named integer.
void ASNW_NAMEDINT(int id, const char* const* names, int names_len, int index, const char* suffix);
// The value as "%ld".
void ASNW_LONGINT(int id, std::int32_t value, const char* suffix);
// The value in double quotes as one digit, a point, eight digits, 'e', a sign and three
// exponent digits: 0.25 gives "2.50000000e-001".  Independent of the C locale.
void ASNW_REAL(int id, double value, const char* suffix);
// text in double quotes (null: two double quotes), wrapped at column 76 with bare line
// breaks, a double quote written as a single quote, CR as '~' and LF as a space.  The
// line-length check is made before and after.
void ASNW_STRING(int id, const char* text, const char* suffix);
// The n words taken in pairs, each pair one 32-bit value (first word low) written as
// eight upper-case hexadecimal digits, all between ' and 'H: words 0x0001, 0x0002 give
// '00020001'H.  An odd n writes a last group whose high word is 0.
void ASNW_OCTETS(int id, const std::uint16_t* words, int n, const char* suffix);

}  // namespace kudra
