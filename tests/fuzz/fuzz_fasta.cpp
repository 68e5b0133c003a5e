// Fuzz target: arbitrary bytes imported as FASTA text, from memory and through the file
// source.  Whatever the bytes, the alignment grid must keep its invariants, every sequence
// made must be whole, the import's report must add up, and clearing the workspace must
// leave no memory behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/fasta.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kudra;

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0, g_pos = 0;
int memory_source() {
    if (g_pos >= g_size || g_data[g_pos] == 0) {
        g_pos = g_size;
        return 0;
    }
    return g_data[g_pos++];
}

std::string g_path;
int g_baseline_handles = 0;

void check(bool ok, const char* what) {
    if (!ok) fuzz::fail("FASTA import broke the model", what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up_protein_workspace();
    g_baseline_handles = memtest::live_handles();
    g_path = fuzz::scratch_path("fasta", ".pep");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses the source and an allocation to fail (0: none).  One input in
    // four goes through a file: the file source only hands the parser characters, and its
    // write and open cost more than most inputs' parse.
    if (size == 0) return 0;
    bool from_file = (data[0] & 3) == 0;
    long fail_at = data[0] >> 2;
    g_data = data + 1;
    g_size = size - 1;
    g_pos = 0;
    if (from_file) {
        if (!fuzz::write_scratch(g_path, g_data, g_size)) return 0;
    }
    if (fail_at) memtest::fail_nth(fail_at);
    int n = from_file ? READFASTAFILE(g_path.c_str()) : PARSEFASTA(memory_source);
    memtest::fail_off();
#ifdef NDEBUG
    // Builds with assertions have checked the grid as the import returned
    // (AlnInvariantCheck aborts with what broke); without them the check is made here.
    std::string why;
    check(aln_check_invariants(&why), why.c_str());
#endif
    check(n >= 0 && n <= OBJ_COUNT(seq_class()), "count of sequences made");
    const FastaReport& report = fasta_last_report();
    check(report.records_read >= n && report.records_left >= 0, "records read and left");
    check(report.stop == FastaStop::none ? report.records_left == 0 : fail_at != 0,
          "an import stopped with memory to spare");
    check(report.notices.size() <= 100 && report.notices_dropped >= 0, "notices");
    ALN_RESET();
    check(ALN_SEQUENCES() == 0, "reset");
    check(memtest::live_handles() == g_baseline_handles, "memory left behind");
    return 0;
}
