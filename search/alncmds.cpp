// The alignment commands: one shape for all three (wait cursor, the operation, the box on
// failure, the block stamp, the notification and the status text), told apart by a small
// table of what differs.
#include "search/alncmds.h"

#include "model/aln.h"
#include "model/blk.h"
#include "platform/qt/dialog.h"
#include "platform/services/alert.h"
#include "resources/ids.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

namespace {

struct AlignmentCommand {
    int (*operation)();
    const char* refusal;  // the box's text when the operation fails; nullptr: none
    int stamp;            // BLK_LINKED's flag for the block of the selection; -1: no stamp
    const char* done;     // the status text
};

constexpr AlignmentCommand kLink{ALN_LINK, "Cannot link selection", 1, " Selection Linked"};
constexpr AlignmentCommand kUnlink{ALN_UNLINK, nullptr, 0, " Selection Unlinked"};
constexpr AlignmentCommand kCompress{ALN_COMPRESS, "Cannot compress selection", -1,
                                     " Alignment Compressed"};

// The wait cursor for one scope.
class WaitCursor {
  public:
    WaitCursor() : saved_(set_cursor(Cursor::wait)) {}
    ~WaitCursor() { set_cursor(saved_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    Cursor saved_;
};

int run(Window owner, const AlignmentCommand& c) {
    WaitCursor wait;
    // The block is the one whose ranges are the selection, taken before the links change.
    ObjId block = c.stamp >= 0 ? frame_block_list_stamped_block() : 0;
    if (!c.operation()) {
        if (c.refusal) message_box(owner, c.refusal, SZAPPNAME, BOX_OK | BOX_ICONEXCLAMATION);
        return 0;
    }
    if (block != 0) {
        BLK_LINKED(block, c.stamp);
        frame_block_list_update(block);
    }
    DRAWINGCHANGED();
    win_printf(HWMSG, "%s", c.done);
    return 1;
}

}  // namespace

int CMD_LINK(Window owner) {
    return run(owner, kLink);
}

int CMD_UNLINK(Window owner) {
    return run(owner, kUnlink);
}

int CMD_COMPRESS(Window owner) {
    return run(owner, kCompress);
}

int ALNCMDS_SETUP(InstanceHandle, InstanceHandle) {
    mwin_set_command(IDM_LINK, CMD_LINK);
    mwin_set_command(IDM_UNLINK, CMD_UNLINK);
    mwin_set_command(IDM_COMPRESS, CMD_COMPRESS);
    return 1;
}

void ALNCMDS_SHUTDOWN() {
    for (int id : {IDM_LINK, IDM_UNLINK, IDM_COMPRESS}) mwin_set_command(id, nullptr);
}

}  // namespace kudra
