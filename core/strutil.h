// Small string services over stored strings (memory handles) that the data modules and the
// windows share.
//
// UTIL_HSTRELIP copies a stored string into a caller's buffer with ".." elision, which is
// how sequence names, sequence titles and block names are read for display; format_into
// formats into a caller's buffer, for the reports and the status texts.
#pragma once

#include <cstdarg>

#include "core/types.h"

namespace kudra {

// Copies the string stored in handle h into buffer with elision: at most limit characters
// are copied; when exactly limit characters were copied and limit is above 3, the last
// two become "..".  So a string of limit characters or more reads as its first limit - 2
// characters followed by "..", a shorter one unchanged; with a limit of 3 or less a long
// string is simply cut.  buffer must hold limit + 1 bytes; it is always terminated.
// A handle that cannot be locked (0 or stale) gives the empty text.  The copy also stops
// at the end of the stored block, so a block without a terminator is read safely.
// Returns the length of the text written; 0 and nothing written for a null buffer, and a
// limit below 0 counts as 0.
int UTIL_HSTRELIP(MemHandle h, char* buffer, int limit);

// Formats the arguments by the printf rules into buffer, cut to size - 1 characters and
// always terminated; a null format gives the empty text.  Returns the length written; 0
// and nothing written for a null buffer or a size below 1.
int format_into(char* buffer, int size, const char* format, va_list args);

}  // namespace kudra
