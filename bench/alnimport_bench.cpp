// Reading a wide alignment file: 30 rows of 1000 to 8000 columns in which every column
// links a different set of rows (residues in upper case half the time, the rest lower
// case insertions and gaps, drawn anew for every column), the worst case for the linking.
//   - BM_ImportWide: read_alignment_file as shipped (the rows laid out, then every
//     column's group linked in one pass);
//   - BM_ImportWideLinkPerRun: the same read, its links removed, and the columns linked
//     again in the literal form, one ALN_LINK per run of columns with the same rows
//     (tests/files/literal_alnimport.h), which copies the whole grid for every run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/search_inputs.h"
#include "files/alnfmt.h"
#include "model/aln.h"
#include "model/seq.h"
#include "tests/files/literal_alnimport.h"

namespace kudra {
namespace {

constexpr int kRows = 30;

struct WideFile {
    std::string path;
    std::vector<std::string> texts;
};

// The Stockholm file of 30 rows and the width, written once to the temporary directory.
const WideFile& wide_file(int width) {
    static std::map<int, WideFile> files;
    auto it = files.find(width);
    if (it != files.end()) return it->second;
    WideFile f;
    std::mt19937 rng(static_cast<std::uint32_t>(width));
    f.texts = test::literal::random_alignment(rng, kRows, width, 0.0);
    f.path = (std::filesystem::temp_directory_path() /
              ("kudra-alnimport-" + std::to_string(width) + ".sto"))
                 .string();
    const std::string text = test::literal::stockholm_of(f.texts);
    std::FILE* out = std::fopen(f.path.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "alnimport_bench: cannot write %s\n", f.path.c_str());
        std::exit(1);
    }
    return files.emplace(width, std::move(f)).first->second;
}

// A fresh workspace holding the file's 30 rows; exits when the read fails.
void read_wide(const WideFile& f) {
    ALN_RESET();
    if (read_alignment_file(f.path.c_str(), AlnFormat::stockholm, 0) != kRows ||
        ALN_SEQUENCES() != kRows) {
        std::fprintf(stderr, "alnimport_bench: %s was not read\n", f.path.c_str());
        std::exit(1);
    }
}

void BM_ImportWide(benchmark::State& state) {
    bench::setup_modules();
    const WideFile& f = wide_file(static_cast<int>(state.range(0)));
    for (auto _ : state) read_wide(f);
    state.counters["columns"] = ALN_COLUMNS();
}
BENCHMARK(BM_ImportWide)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ImportWideLinkPerRun(benchmark::State& state) {
    bench::setup_modules();
    const WideFile& f = wide_file(static_cast<int>(state.range(0)));
    std::vector<int> rows;
    for (int row = 1; row <= kRows; ++row) rows.push_back(row);
    for (auto _ : state) {
        read_wide(f);
        for (int row : rows) ALN_SETRANGE(row, 0, SEQ_LENGTH(ALN_SEQID(row)));
        ALN_UNLINK();
        for (int row : rows) ALN_SETRANGE(row, 0, 0);
        if (!test::literal::link_runs_one_at_a_time(rows, f.texts)) {
            state.SkipWithError("a link failed");
            break;
        }
    }
    state.counters["columns"] = ALN_COLUMNS();
}
BENCHMARK(BM_ImportWideLinkPerRun)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kudra
