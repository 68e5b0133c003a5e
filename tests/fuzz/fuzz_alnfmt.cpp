// Fuzz target: arbitrary bytes read as an alignment file of one format (the build names it
// with KUDRA_FUZZ_FORMAT: fasta for aligned FASTA, stockholm or clustal).  Whatever the
// bytes, the grid must keep its invariants, a refused read must leave the rows as they
// were, rows of an aligned FASTA file (as the kind test sees it) must all have the width
// the test found, and clearing the workspace must leave no memory behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/err.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/alnfmt.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "tests/fuzz/fuzz_support.h"

#define KUDRA_STRINGIFY2(x) #x
#define KUDRA_STRINGIFY(x) KUDRA_STRINGIFY2(x)

namespace {

using namespace kudra;

std::string g_path;
int g_baseline_handles = 0;
AlnFormat g_format = AlnFormat::fasta;

void check(bool ok, const char* what) {
    if (!ok) fuzz::fail("alignment import broke the model", what);
}

// The number of column characters of a sequence's text (any but blanks and digits).
long text_width(ObjId seq) {
    const MemHandle h = SEQ_TEXTHANDLE(seq);
    MemLock<const char> text(h);
    if (!text) return -1;
    long width = 0;
    for (std::size_t i = 0; i < mem_size(h) && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::strchr(" \t\r\n\v\f0123456789", c)) ++width;
    }
    return width;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up_protein_workspace();
    if (!aln_format_from_name(KUDRA_STRINGIFY(KUDRA_FUZZ_FORMAT), &g_format)) std::abort();
    g_baseline_handles = memtest::live_handles();
    g_path = fuzz::scratch_path(aln_format_name(g_format), ".aln");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte: bit 0 merges into a grid that already holds a row, the others choose
    // an allocation to fail (0: none).
    if (size == 0) return 0;
    const bool merge = data[0] & 1;
    const long fail_at = (data[0] >> 1) & 0x7f;
    if (!fuzz::write_scratch(g_path, data + 1, size - 1)) return 0;
    if (merge) {
        const ObjId seq =
            SEQ_NEW(STRHNDNEW("old", Report::warning), 0, STRHNDNEW("MKV", Report::warning), 0);
        if (seq == 0 || !ALN_INSERT(seq)) std::abort();
    }
    const int rows_before = ALN_SEQUENCES();
    if (fail_at) memtest::fail_nth(fail_at);
    const int made = read_alignment_file(g_path.c_str(), g_format, merge);
    memtest::fail_off();
#ifdef NDEBUG
    // Builds with assertions have checked the grid as the import returned
    // (AlnInvariantCheck aborts with what broke); without them the check is made here.
    std::string why;
    check(aln_check_invariants(&why), why.c_str());
#endif
    if (made == 0 && NERRNO != 0) check(ALN_SEQUENCES() == rows_before, "a refused read kept rows");
    check(made >= 0 && made <= OBJ_COUNT(seq_class()), "count of sequences made");
    // The kind test reads the file (which the import left as it was) only when there are
    // rows to hold against it.
    if (g_format == AlnFormat::fasta && made > 0 && !alnfmt_import_stopped() &&
        ALN_SEQUENCES() > rows_before && is_aligned_fasta_file(g_path.c_str())) {
        // The rows of the read (after the old one) all have the width of the first.
        long width = -2;
        for (int row = 1; row <= 30; ++row) {
            const ObjId seq = ALN_SEQID(row);
            if (seq == 0 || (merge && row == 1)) continue;
            const long w = text_width(seq);
            if (width == -2) width = w;
            check(w == width, "the kind test and the parser disagree on a record's width");
        }
    }
    NERRNO = 0;
    ALN_RESET();
    check(ALN_SEQUENCES() == 0, "reset");
    check(memtest::live_handles() == g_baseline_handles, "memory left behind");
    return 0;
}
