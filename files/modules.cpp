// The core modules' set-up and shutdown (files/modules.h): two fixed sequences of calls.
#include "files/modules.h"

#include "core/limits.h"
#include "core/list.h"
#include "core/obj.h"
#include "core/timedate.h"
#include "files/scrfile.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/seq.h"

namespace kudra {

int core_setup(InstanceHandle instance, InstanceHandle previous, SetupStep display) {
    if (!TDS_SETUP()) return 0;
    if (display && !display(instance, previous)) return 0;
    if (!LIST_SETUP(instance, kListTag)) return 0;
    if (!OBJ_SETUP(instance, previous, kObjTag, limits::kClassCapacity)) return 0;
    if (!SEQ_SETUP(instance, previous, kSeqTag)) return 0;
    if (!ALN_SETUP(instance, previous, kAlnTag)) return 0;
    if (!BLK_SETUP(instance, previous, kBlkTag)) return 0;
    return 1;
}

void core_shutdown(ShutdownStep windows, ShutdownStep color_maps) {
    // Every object goes through its class before the registry lets its list go: a
    // sequence's residues and texts, a block's record and name are memory handles that only
    // the class's handler frees.  The alignment's rows go first, as no row may outlive the
    // sequences it shows.
    ALN_SHUTDOWN();
    OBJ_DISPOSEALL();
    OBJ_SHUTDOWN();
    if (windows) windows();
    SEQ_SHUTDOWN();
    BLK_SHUTDOWN();
    ALN_SHUTDOWN();
    if (color_maps) color_maps();
    SCR_SHUTDOWN();
    LIST_SHUTDOWN();
}

}  // namespace kudra
