// Basic value types shared by every module: memory handles, list handles, object ids,
// 16-bit property words and the report kinds of the memory and error layer.
//
// Widths follow what behaviour depends on: handles and object ids are 16-bit values (ids
// compare as signed numbers), property words are 16 bits, list values 32 bits.  Counts,
// positions and lengths elsewhere are plain int.
#pragma once

#include <cstdint>

namespace kudra {

using MemHandle = std::uint16_t;   // movable memory block; 0 is no block
using ListHandle = std::uint16_t;  // list record; 0 is no list
using ObjId = std::int16_t;        // registered object; 0 is none
using Word = std::uint16_t;        // one object property or message argument
using InstanceHandle = std::uintptr_t;
using TimeStamp = std::uint32_t;  // seconds since 1970-01-01 00:00 UTC; 0 is none

// How a failure is reported to the user (the last argument of every allocating call).
enum class Report : int {
    plain = 0,    // no icon, no beep
    warning = 1,  // beep and exclamation icon
    fatal = 2,    // beep and stop icon, then AppExit with the code
};

}  // namespace kudra
