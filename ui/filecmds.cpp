// The workspace's file name state, clearing the workspace and the Exit check.
#include "ui/filecmds.h"

#include "model/aln.h"
#include "platform/services/alert.h"
#include "resources/ids.h"
#include "search/rsltdlg.h"
#include "ui/mwin.h"
#include "ui/usr.h"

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

}  // namespace kudra
