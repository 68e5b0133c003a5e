// Fuzz target: arbitrary bytes read as a workspace file through the file reader.
//
// Each input that the file reader takes for a workspace is written to a temporary file of
// this process and read with READFILE.  Whatever the bytes:
//   - the alignment grid's invariants hold afterwards;
//   - a failed read leaves the workspace empty;
//   - a workspace that was read can be scored, exported and saved, the saved file reads
//     back, and saving that gives the same bytes again;
//   - once the workspace is cleared, no memory is left behind.
// The profile is a scratch file, read-only: the reader's MINNUM and SCOREFILE writes cost
// a file rewrite per input and are the profile target's to fuzz.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/export.h"
#include "files/filekind.h"
#include "files/modules.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kudra;

std::string g_input, g_saved, g_again, g_text;
int g_handles = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "workspace reader: %s\n", what);
        std::abort();
    }
}

// The bytes of a file ("" when it cannot be read), in one read of plain stdio.
std::string contents(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[8192];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// A small amino-acid alphabet with a matrix that scores matches 5 and the rest -1.
void install_alphabet() {
    scr_clear();
    std::strcpy(CSYMBOL, "ACDEFGHIKLMNPQRSTVWY");
    NSYMBOLS = static_cast<std::int16_t>(std::strlen(CSYMBOL));
    for (int a = 1; a <= NSYMBOLS; ++a)
        for (int b = 1; b <= NSYMBOLS; ++b) NSCRMATRIX[a][b] = a == b ? 5 : -1;
    NLOSCR = -1;
    NHISCR = 5;
    NSEQTYPE = 2;
    for (int m = 2; m <= kMaxStatsM; ++m) {
        KAPPA[m] = 0.1;
        LAMBDA[m] = 0.3;
    }
}

// Scores every block and exports the alignment: the read workspace must bear being used.
void use_workspace() {
    NUPDATE();
    const ListHandle list = LIST_NEW(0, nullptr, nullptr);
    check(list != 0, "no list");
    BLK_FILLLIST(list);
    for (int i = 1; i <= LIST_SIZE(list); ++i) {
        const auto block = static_cast<ObjId>(LIST_ELEMENT(list, i));
        int m = 0, included = 0;
        std::int32_t orig = 0, curr = 0;
        check(BLK_GETSCORES(block, &m, &included, &orig, &curr) == 1, "block without scores");
        check(m >= 0 && m <= 30 && included >= 0 && included <= m, "member counts");
        double p = 0.0, orig_p = 0.0;
        BLK_GETPVALUES(block, &p, &orig_p);
        BLK_SETSELECTION(block);
    }
    LIST_DISPOSE(list);
    check(export_text(g_text.c_str(), 7) == 1, "export failed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::install_silent_sink();
    g_input = fuzz::scratch_path("workspace", ".in");
    g_saved = fuzz::scratch_path("workspace", "-1.kdr");
    g_again = fuzz::scratch_path("workspace", "-2.kdr");
    g_text = fuzz::scratch_path("workspace", ".txt");
    platform::set_profile_override(fuzz::scratch_path("workspace", ".ini"));
    platform::set_profile_read_only(true);
    install_alphabet();
    if (!core_setup(0, 0) || !ALN_RESET()) std::abort();
    g_handles = memtest::live_handles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Only workspace files: a score file would change the alphabet under later inputs.  The
    // tag is looked at here, so that the many inputs without it cost no file; the reader's
    // own detection must agree.
    constexpr char kTag[] = "KudraDat";
    if (size < sizeof kTag - 1 || std::memcmp(data, kTag, sizeof kTag - 1) != 0) return 0;
    if (!fuzz::write_scratch(g_input, data, size)) return 0;

    ALN_RESET();
    SZALNTITLE[0] = '\0';
    const int result = READFILE(g_input.c_str(), 0);
    check(last_file_kind() == FileKind::workspace,
          "a file with the workspace tag read as another kind");
    check(result == 0 || result == 1, "result");
    check(aln_check_invariants(nullptr), "grid invariants broken");
    if (result == 0) {
        check(ALN_SEQUENCES() == 0 && OBJ_COUNT(0) <= 1 && SZALNTITLE[0] == '\0',
              "a failed read left a half-built workspace");
    } else {
        use_workspace();
        check(WRITEFILE(g_saved.c_str()) == 1, "save failed");
        check(READFILE(g_saved.c_str(), 0) == 1, "a saved workspace does not read back");
        check(aln_check_invariants(nullptr), "grid invariants broken after reading back");
        check(WRITEFILE(g_again.c_str()) == 1, "second save failed");
        check(contents(g_saved) == contents(g_again), "save, read, save changed the bytes");
    }
    ALN_RESET();
    check(memtest::live_handles() == g_handles, "memory left behind");
    return 0;
}
