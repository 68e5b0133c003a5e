// The set-up and shutdown of the core modules, in start-up's order, shared by every program
// that uses them: the workbench, kudra-cli, the tools, the benchmarks and the test fixtures.
// The module tags are defined here and nowhere else.
//
// Set-up (start-up's steps 1 and 3 to 7): the time and date strings, the lists, the object
// registry, sequences, the alignment, blocks.  The workbench's display set-up is step 2 and
// comes between the date strings and the lists.  Shutdown: the alignment's rows, every
// object released through its class (so that sequences and blocks free what they own), the
// registry, then what the program set up above the core (the workbench's windows and
// display), sequences, blocks, the alignment, the color maps (the workbench's), the score
// matrices and the lists.  A program may set up and shut down any number of times: each
// cycle gives back every memory handle it took.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace kudra {

// The module tags: each of these modules keeps its tag, and the list and object modules
// stamp theirs into every record they make, so that a stale or foreign handle is refused.
inline constexpr std::uint16_t kListTag = 64001;
inline constexpr std::uint16_t kObjTag = 64002;
inline constexpr std::uint16_t kSeqTag = 64003;
inline constexpr std::uint16_t kAlnTag = 64004;
inline constexpr std::uint16_t kBlkTag = 64005;

// A set-up step of a program's own: nonzero on success.
using SetupStep = int (*)(InstanceHandle instance, InstanceHandle previous);
// A shutdown step of a program's own.
using ShutdownStep = void (*)();

// Runs the set-up steps in order and stops at the first that fails (returning 0; the steps
// already done are not undone); display (nullptr: none) is step 2.  1 when every step
// succeeded.  The classes are registered only when previous is 0.
int core_setup(InstanceHandle instance, InstanceHandle previous, SetupStep display = nullptr);
// Shuts the modules down in shutdown's order, releasing every object the registry holds
// with its messages first; windows (after the registry) and color_maps (after the
// alignment) are the program's own steps, nullptr for none.  Safe after a partial or failed
// set-up.
void core_shutdown(ShutdownStep windows = nullptr, ShutdownStep color_maps = nullptr);

}  // namespace kudra
