// The workspace's file name state, clearing the workspace, Save and the Exit check.
#include "ui/filecmds.h"

#include "core/err.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "platform/services/alert.h"
#include "resources/ids.h"
#include "search/rsltdlg.h"
#include "ui/mwin.h"
#include "ui/usr.h"
#include "ui/util.h"

namespace kudra {

std::string SZFILENAME;
std::string SZPATHNAME;
int NEXPLINELEN = 60;

void CLEARWORKSPACE() {
    // The results name blocks of the workspace being cleared: the dialog closes and lets
    // its entries go before the blocks do, so that no entry outlives its block.
    results_dialog_forget();
    CMD_DESELALLSEQ();
    ALN_RESET();
    frame_block_list_reconstruct();
    SZALNTITLE[0] = '\0';
    SZFILENAME.clear();
    SZPATHNAME.clear();
    FSCALE = 1.0;
    TITLECHANGED();
    DRAWINGCHANGED();
}

int CMD_EXIT(platform::Window owner) {
    if (!ALN_GETMODIFY()) return 1;
    switch (USR_QUERYSAVE(owner)) {
        case platform::ANSWER_NO:
            return 1;
        case platform::ANSWER_YES: {
            FrameCommand save = mwin_command(IDM_SAVE);
            return save ? save(owner) : 0;
        }
        default:
            return 0;
    }
}

int CMD_SAVE(platform::Window owner) {
    if (SZFILENAME.empty()) return 0;
    const platform::Cursor previous = platform::set_cursor(platform::Cursor::wait);
    const int ok = WRITEFILE(SZPATHNAME.c_str());
    platform::set_cursor(previous);
    if (!ok) {
        USR_SHOWERROR(owner, NERRNO, SZFILENAME.c_str(), platform::BOX_ICONEXCLAMATION);
        win_printf(HWMSG, " Unable to Save file");
        return 0;
    }
    win_printf(HWMSG, " File Saved");
    return 1;
}

void filecmds_setup() {
    mwin_set_command(IDM_SAVE, CMD_SAVE);
}

}  // namespace kudra
