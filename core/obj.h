// The object registry: every sequence, block and the alignment itself is an object here.
//
// Objects have a 16-bit id (unique among live objects, compared as signed, handed out from
// 1 upward), a class, and a fixed record of 16-bit properties kept in a memory handle.
// Classes are defined at start-up with a property count and a message handler.  The
// registry finds objects by id (binary search over its id-sorted object list) and carries
// messages to one object, to every object of a class, or to every object of every class.
//
// Message 30 tells a class that a property value is given up (replaced, or its object
// released) so that it can free what the value owned; message 11 tells every class that an
// object is gone.  A broadcast freezes the object list: handlers may read and write
// properties and message single objects, but cannot create or release objects, and a
// second broadcast is refused.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace kudra {

inline constexpr int OBJ_ERR_NOMEM = -200;     // record not allocated or not entered in the list
inline constexpr int OBJ_ERR_NOCLASS = -201;   // no such class
inline constexpr int OBJ_ERR_BADREC = -202;    // not a valid object record
inline constexpr int OBJ_ERR_PROPERTY = -203;  // property index out of range
inline constexpr int OBJ_ERR_FULL = -9999;     // class table full, or a broadcast is running

inline constexpr int OBJ_MSG_RELEASED = 11;    // an object is being released
inline constexpr int OBJ_MSG_GIVEUP = 30;      // a property value is given up
inline constexpr int OBJ_MSG_WRITE = 1025;     // write yourself to the workspace file
inline constexpr int OBJ_MSG_FILLLIST = 1026;  // add your id to the list passed
inline constexpr int OBJ_MSG_SEQGONE = 1027;   // a sequence was deleted

// Message handler: (object id, class, message, argument 1, 2, 3); the result is ignored.
using ObjHandler = int (*)(ObjId id, int cls, int msg, Word arg1, Word arg2, Word arg3);

// Makes the class table and the object list (releasing an earlier registry first, without
// messages); 1, or 0 when either cannot be had.  Called from inside a handler: 0, nothing
// changes.
int OBJ_SETUP(InstanceHandle instance, InstanceHandle previous, std::uint16_t tag, int capacity);
// Releases every object without messages, the object list and the class table.  Does
// nothing when called from inside a handler.
void OBJ_SHUTDOWN();
// The last error code; resets it to 0.
int OBJ_ERROR();
// The new class number (1, 2, ...), or 0 with -9999 when capacity classes exist.
int OBJ_DEFINECLASS(const char* name, int property_count, ObjHandler handler);
// New object of the class: its id, or 0 with -201 / -200.  Ids count up from 1; past 32767
// they wrap to 1, skipping ids in use (-200 when all are).
ObjId OBJ_NEW(int cls);
// New object of the class with its property values (property count words; nullptr: all
// 0), as OBJ_NEW makes it; no message is sent.  One call instead of OBJ_NEW and a
// OBJ_SETPROP for each value.
ObjId obj_new_with(int cls, const Word* values);
// Object with a known id and property values (a workspace read): the id, or 0 with
// -201 / -200 (-200 also for id 0, which names no object).  Does not check whether the id
// is in use.
ObjId OBJ_RESTORE(int cls, ObjId id, const Word* values);
// Releases the object; 1 when the id was found, 0 when not.
int OBJ_DISPOSE(ObjId id);
// Releases every object, with messages, and restarts ids at 1 (when a broadcast or a
// release is running, the list refuses: nothing is released and the ids go on).
void OBJ_DISPOSEALL();
// Number of objects of the class, or of all objects for 0.
int OBJ_COUNT(int cls);
// The property value, or 0 (-202 / -203, or an unknown id without an error code).
Word OBJ_GETPROP(ObjId id, int index);
// 1 when stored, or 0 (-202 / -203, or an unknown id).  Sends message 30 with the old
// value when it was not 0, after the record is unlocked.
int OBJ_SETPROP(ObjId id, int index, Word value);
// id != 0: the object's handler; id = 0: a broadcast to the class (or every class for 0).
// 1 when sent, 0 when the object was not found or a broadcast was refused (-9999).
int OBJ_SENDOBJMSG(ObjId id, int cls, int msg, Word arg1, Word arg2, Word arg3);
// Calls the class's handler (every class's handler for 0) with the six arguments; 1.
int OBJ_SENDCLSMSG(int cls, ObjId id, int obj_cls, int msg, Word arg1, Word arg2, Word arg3);
// Order of the object list: -1, 0, 1 by the low words (ids), signed.
int OBJ_COMPARE_PROC(std::uint32_t a, std::uint32_t b);
// Releases the object a list value names; returns 0.
int OBJ_DISPOSE_PROC(std::uint32_t value);

// The class of an object, 0 for an unknown id.
int obj_class_of(ObjId id);

}  // namespace kudra
