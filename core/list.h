// Lists: ordered lists of 32-bit values, the one container of the system.
//
// A list keeps its values in one movable memory block (element 1 first), with an optional
// compare procedure that keeps it sorted (ties: a new value goes before the values it
// equals), an optional dispose procedure called exactly once for every value the list lets
// go of, an optional bound (keep only the first N values in sort order), and a freeze flag
// that refuses insertions and deletions while someone walks the list.
//
// Positions are 1-based.  Every operation that takes a list resets the module error to 0
// and checks the record's tag; the last error is read (and reset) with LIST_ERROR.
// The list is frozen internally while a dispose or compare procedure runs, so a procedure
// that tries to insert into or delete from the list it is called for is refused with -102
// instead of moving values under the operation (LIST_THAW does not lift this).  A list
// holds at most limits::kMaxListValues values.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace kudra {

inline constexpr int LIST_ERR_NOMEM = -100;     // out of memory
inline constexpr int LIST_ERR_NOTLIST = -101;   // the handle is not a list
inline constexpr int LIST_ERR_FROZEN = -102;    // the list is frozen
inline constexpr int LIST_ERR_POSITION = -103;  // position out of range

// Positive when a sorts after b, negative before, 0 equal (read as a 16-bit signed number).
using ListCompare = int (*)(std::uint32_t a, std::uint32_t b);
// Called with each value the list gives up; the result is ignored.
using ListDispose = int (*)(std::uint32_t value);

// Stores the module tag and clears the error; returns 1.
int LIST_SETUP(InstanceHandle instance, std::uint16_t tag);
void LIST_SHUTDOWN();
// The last error code; resets it to 0.
int LIST_ERROR();

// New empty list (bound 0: unbounded, else 1 .. limits::kMaxListValues); 0 with -100.
ListHandle LIST_NEW(int bound, ListCompare compare, ListDispose dispose);
// Disposes every value and frees the list; 1, or 0 with -101 / -102.
int LIST_DISPOSE(ListHandle list);
// 1, or 0 with -102 when frozen already (or -101).
int LIST_FREEZE(ListHandle list);
// 1 (frozen or not), or 0 with -101.
int LIST_THAW(ListHandle list);
// Position at which the value was placed (count + 1 for a value a full bounded list turned
// away and disposed), or 0 with -101 / -102 / -100 (also for an unbounded list that holds
// the most values a list can, after the memory report).
int LIST_INSERT(ListHandle list, std::uint32_t value);
// Places value after every value of the list without calling the compare procedure: for a
// caller that knows the value sorts last (the object registry appending a new largest id).
// Results and failures as LIST_INSERT.
int list_append_last(ListHandle list, std::uint32_t value);
// Removes up to n values from position on (n = 0: 1 at once); 1, or 0 with -101/-102/-103
// (-103 also for a negative n).
int LIST_DELETE(ListHandle list, int position, int n);
// Overwrites without disposing; re-sorts when resort is non-zero and there is a compare
// procedure.  Allowed while frozen.  1, or 0 with -101 / -103.
int LIST_MODIFY(ListHandle list, int position, std::uint32_t value, int resort);
// Disposes and removes every value; 1, or 0 with -101 / -102.
int LIST_CLEAR(ListHandle list);
// Number of values, or 0 with -101.
int LIST_SIZE(ListHandle list);
// Value at position, or 0 with -101 / -103 (a stored 0 reads as 0 too: check LIST_ERROR).
std::uint32_t LIST_ELEMENT(ListHandle list, int position);
// Installs compare (may be null) and, when not null, sorts at once; 1, or 0 with -101/-102.
int LIST_SETCOMPAREPROC(ListHandle list, ListCompare compare);
// Stable insertion sort with the list's compare procedure; 1, or 0 with -101 / -102.
int LIST_SORT(ListHandle list);

}  // namespace kudra
