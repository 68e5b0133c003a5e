// Fuzz target: arbitrary bytes read as a score file through the file reader.
//
// Each input is written to a scratch file of this process and read with READKUDRAFILE
// from a cleared matrix.  Whatever the bytes, the matrix state must stay within its
// storage and its stated bounds, and no memory may be left behind.  The profile is a
// scratch file too, and read-only.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "files/filekind.h"
#include "model/scr.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kudra;

std::string g_path;
std::string g_profile;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "score matrix state out of bounds: %s\n", what);
        std::abort();
    }
}

void check_state() {
    check(strnlen(CSYMBOL, sizeof CSYMBOL) <= static_cast<std::size_t>(kMaxSymbols), "CSYMBOL");
    check(strnlen(SZSCORE, sizeof SZSCORE) <= static_cast<std::size_t>(kScoreTitleMax), "SZSCORE");
    check(NSYMBOLS >= 0 && NSYMBOLS <= kMaxSymbols, "NSYMBOLS");
    check(NLOSCR <= 0 && NLOSCR >= -128, "NLOSCR");
    check(NHISCR >= 0 && NHISCR <= 127, "NHISCR");
    check(NSEQTYPE >= 0 && NSEQTYPE <= 2, "NSEQTYPE");
    for (int c = 0; c < kMatrixCols; ++c) check(NSCRMATRIX[0][c] == 0, "row 0");
    for (int r = 0; r < kMatrixRows; ++r) {
        check(NSCRMATRIX[r][0] == 0, "entry 0");
        check(NSCRMATRIX[r][kMatrixCols - 1] == 0, "entry past the last code");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::install_silent_sink();
    g_path = fuzz::scratch_path("score", ".scr");
    g_profile = fuzz::scratch_path("score", ".ini");
    platform::set_profile_override(g_profile);
    platform::set_profile_read_only(true);  // its writes are the profile target's to fuzz
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzz::write_scratch(g_path, data, size)) return 0;

    scr_clear();
    int handles = memtest::live_handles();
    int far_blocks = memtest::live_far_blocks();
    int near_blocks = memtest::live_near_blocks();
    int result = READKUDRAFILE(g_path.c_str(), 0);
    check(result == 0 || result == 1, "result");
    check_state();
    check(memtest::live_handles() == handles && memtest::live_far_blocks() == far_blocks &&
              memtest::live_near_blocks() == near_blocks,
          "memory left behind");
    return 0;
}
