// Structured text reader: reads the system's files value by value.
//
// The record readers call one operation per keyword or value; each hands back, in its
// delimiter out-parameter, the character that ended the value, and the record readers
// decide from it how the record goes on (',' another field, '}' the end, '{' a nested
// record).  The reader knows nothing of what records mean.
//
// Characters: a CR LF pair reads as one line break (a lone CR is an ordinary character);
// end of file (and a zero byte) reads as character 0.  Outside double quotes "--" starts a
// comment that runs to the next "--" or line break and reads as one line break.  The line
// counter goes up when a line break enters the one character of lookahead.
//
// Errors are reported at once, when detected, in a warning box (beep) with the text
// "%s\nLine %d": the error text and the line counter.  The operation then returns its
// failure value (0, 0.0 or no handle) and the caller decides whether the read fails;
// ASNR_ERROR tells the last error.  Structural mismatches (a wrong keyword or delimiter) are
// the record readers' business and raise no message here.
//
// Strings and reals follow the file's notation version (ASN_VER_MAJ, ASN_VER_MIN, set by
// the caller from the file's version record): from version 1.3 on (1.3, 1.4, 2.0 ...)
// strings are the writer's wrapped form with the '~' substitution and reals are quoted;
// before it, the older string form and unquoted reals.
//
// One file at a time: the state lives in this module.  The caller opens the stream (binary
// mode) and closes it; the reader never does.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/types.h"

namespace kudra {

// Error codes; the text of code -k is ASNR_ERRTEXT(-k).
inline constexpr int ASNR_ERR_NOMEM = -1;     // "Out of memory"
inline constexpr int ASNR_ERR_SYMBOL = -2;    // "Unknown symbol"
inline constexpr int ASNR_ERR_INTEGER = -3;   // "Bad integer format"
inline constexpr int ASNR_ERR_REAL = -4;      // "Bad real number format"
inline constexpr int ASNR_ERR_STRING = -5;    // "Bad string format"
inline constexpr int ASNR_ERR_HEX = -6;       // "Bad hexadecimal foramat"
inline constexpr int ASNR_ERR_COMMA = -7;     // "Was expecting a comma"
inline constexpr int ASNR_ERR_RBRACKET = -8;  // "Was expecting right bracket"
inline constexpr int ASNR_ERR_LBRACKET = -9;  // "Was expecting left bracket"
inline constexpr int ASNR_ERR_EOF = -10;      // "Unexpected end of file"
inline constexpr int ASNR_ERR_UNKNOWN = -11;  // "Unknown error"

// Notation version of the file being read; ASNR_BEGIN sets 1.3.
extern int ASN_VER_MAJ;
extern int ASN_VER_MIN;

// Opens the reader on in with the keyword table (table_len entries; entry 0 the empty
// text): no error, version 1.3, line 1, the file size measured, the first character read.  A line
// break as the very first character is a blank like any other.  Returns 1, or 0 for a
// null stream, or 0 after the error "Unexpected end of file" when the stream holds no
// byte; the reader is closed after a failure.
int ASNR_BEGIN(std::FILE* in, const char* const* table, int table_len);
// Closes the reader; returns the line counter.
int ASNR_END();
// The last error code (0 none); resets it to 0.
int ASNR_ERROR();
// The text of an error code: "" for 0 and positive codes, "Unknown error" below -11.
const char* ASNR_ERRTEXT(int code);

// Reads a token (up to a blank, ',', '{', '}' or end of file) and looks it up in the
// keyword table.  Returns its id; 0 for an empty token; 0 after "Unknown symbol" for a
// token that is not in the table or longer than 79 characters.  delim: the character that
// ended the token (it may be a blank).
int ASNR_SYMBOL(char& delim);
// Reads a token as a decimal number ("%ld" rules: leading sign, digits, conversion stops at
// the first other character; a value beyond 32 bits is clamped).  0 after "Bad integer
// format" when it is no number or longer than 79 characters.  delim: the first character
// after the token that is not a blank (0 at end of file).
std::int32_t ASNR_LONGINT(char& delim);
// Reads a token as a 16-bit decimal number (clamped) if it is one, else as the index of
// the entry of names (names_len entries) that equals it, else 0 (no error).  delim as for
// ASNR_LONGINT.
int ASNR_NAMEDINT(const char* const* names, int names_len, char& delim);
// Reads a real: from version 1.3 on a quoted string of at most 63 characters, before it a
// token, converted by "%lf" rules in the C locale.  value and the result are the number,
// or 0.0: after the string's own error when the string cannot be read, after "Bad real
// number format" when the text is no number.  delim as for the value read.
double ASNR_REAL(char& delim, double& value);
// Reads a string of at most max_len characters (and at most 65,534, and no more than the
// bytes left in the file) into a new string handle owned by the caller.
// From version 1.3 on: after blanks a double quote must follow, else "Bad string format";
// line breaks inside are dropped (the writer's wrapping); a '~' that is not the last
// character becomes CR and the character after it LF.  A string longer than the limit
// returns its first max_len characters, the rest stays unread and delim is the last
// character read (a string of exactly max_len characters reads whole).
// Before 1.3: a string that does not start with a double quote reads as an empty string
// with that character as delim; a line break and the spaces and tabs after it are dropped;
// characters past the limit are read and dropped up to the closing quote; backslash, 'n'
// becomes CR LF.  End of file before any character: "Bad string format".
// delim: the first character after the closing quote that is not a blank.  No memory: the
// memory layer's report (plain kind), then "Out of memory"; result 0.
MemHandle ASNR_STRING(int max_len, char& delim);
// Reads octets 'hex digits'H into dest, one 32-bit value per group of eight hexadecimal
// digits, while whole groups fit in max_words 16-bit words (2 per group).  Returns the
// number of words stored; 0 after "Bad hexadecimal foramat" for a missing opening quote, a
// missing H or a group that does not convert.  Line breaks inside, with the spaces and
// tabs after them, are dropped.  delim: the first character after the H that is not a blank.
int ASNR_OCTETS(std::uint32_t* dest, int max_words, char& delim);

}  // namespace kudra
