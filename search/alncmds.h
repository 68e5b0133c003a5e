// The alignment commands Link, Unlink and Compress of the Alignment menu: each hands the
// selected ranges (Compress: the whole alignment) to the alignment's linking operations,
// under the wait cursor, and reports the outcome in a message box or the status line.
// (Define Block, the fourth command of the menu, comes with the block editor, ui/bedit.h.)
#pragma once

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

// Links the selected ranges (ALN_LINK).  On success the block of the block list whose
// ranges are exactly the selection is stamped as linked and its line redrawn, the views
// follow (DRAWINGCHANGED) and the status line shows " Selection Linked"; 1.  When the
// ranges cannot be linked: the box "Cannot link selection" (caption "KUDRA", exclamation
// icon, owned by owner), nothing changes; 0.
int CMD_LINK(platform::Window owner);
// Removes the links of the selected ranges (ALN_UNLINK), stamps that block as not linked,
// " Selection Unlinked"; 1 (0 only when a row could not be locked, without a box).
int CMD_UNLINK(platform::Window owner);
// Compresses the whole alignment (ALN_COMPRESS), " Alignment Compressed"; 1.  With no
// columns: the box "Cannot compress selection"; 0.
int CMD_COMPRESS(platform::Window owner);

// Installs the three commands (164, 165, 166) with the frame; 1.
int ALNCMDS_SETUP(InstanceHandle instance, InstanceHandle previous);
// Removes them.
void ALNCMDS_SHUTDOWN();

}  // namespace kudra
