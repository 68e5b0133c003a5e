// NUPDATE for a full alignment of 30 sequences, both ways: the program's own (the
// recurrence of elementary symmetric sums) and the literal walk over every m-element
// subset of the lengths for m = 2..30 (about 2^30 products for each of the two tables).
// The walk's counter "max_rel_diff" tells how far the two ways' sums lie apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/limits.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"
#include "tests/model/literal_ncalc.h"

namespace kudra {
namespace {

constexpr int kSequences = limits::kMaxRows;

// The modules set up as start-up does, and 30 rows of sequence-like lengths (120..600
// residues), with effective lengths a little shorter.  Made once for all benchmarks.
void make_alignment() {
    static bool made = false;
    if (made) return;
    made = true;
    const char* letters = "ACDEFGHIKLMNPQRSTVWY";
    std::strcpy(CSYMBOL, letters);
    NSYMBOLS = static_cast<std::int16_t>(std::strlen(letters));
    core_setup(0, 0);
    ALN_RESET();
    std::mt19937 rng(30);
    for (int i = 0; i < kSequences; ++i) {
        const int length = 120 + static_cast<int>(rng() % 481);
        std::string text(static_cast<std::size_t>(length), 'A');
        for (char& c : text) c = letters[rng() % 20];
        const ObjId seq = SEQ_NEW(0, 0, STRHNDNEW(text.c_str(), Report::warning), 0);
        SEQ_SETEFFLEN(seq, length - static_cast<int>(rng() % 40));
        ALN_INSERT(seq);
    }
}

void BM_NupdateRecurrence(benchmark::State& state) {
    make_alignment();
    for (auto _ : state) {
        NUPDATE();
        benchmark::DoNotOptimize(EFFN);
        benchmark::DoNotOptimize(ACTN);
    }
    state.counters["sequences"] = ALN_SEQUENCES();
}
BENCHMARK(BM_NupdateRecurrence)->Unit(benchmark::kMicrosecond);

// The same tables as NUPDATE fills, from the same rows, by walking the subsets.
void BM_NupdateSubsetWalk(benchmark::State& state) {
    make_alignment();
    NUPDATE();
    double effn[kSequences + 1] = {}, actn[kSequences + 1] = {};
    for (auto _ : state) {
        std::uint16_t actual[kSequences], effective[kSequences];
        int n = 0;
        for (int row = 1; row <= limits::kMaxRows; ++row) {
            const ObjId seq = ALN_SEQID(row);
            if (seq == 0) continue;
            actual[n] = static_cast<std::uint16_t>(SEQ_LENGTH(seq));
            effective[n] = static_cast<std::uint16_t>(SEQ_GETEFFLEN(seq));
            ++n;
        }
        for (int m = 2; m <= n; ++m) {
            actn[m] = test::literal_ncalc(n, actual, 0.0, 1.0, 0, n - m);
            effn[m] = test::literal_ncalc(n, effective, 0.0, 1.0, 0, n - m);
        }
        benchmark::DoNotOptimize(effn);
        benchmark::DoNotOptimize(actn);
    }
    double worst = 0.0;
    for (int m = 2; m <= kSequences; ++m) {
        worst = std::max(worst, std::fabs(actn[m] - ACTN[m]) / ACTN[m]);
        worst = std::max(worst, std::fabs(effn[m] - EFFN[m]) / EFFN[m]);
    }
    state.counters["max_rel_diff"] = worst;
    state.counters["sequences"] = ALN_SEQUENCES();
}
BENCHMARK(BM_NupdateSubsetWalk)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kudra
