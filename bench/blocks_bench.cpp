// The block list and the block editor, on the workbench started offscreen with the shipped
// PAM 120 matrix:
//   - sorting all blocks (bwin_sorted_blocks) and rebuilding the whole list with its list
//     box lines (BWIN_RECONSTRUCT) for 10 000 blocks, the largest results list a search
//     keeps, under each of the six keys in both directions;
//   - the editor's work on one keystroke or drag step for a block of 30 members and 1000
//     columns: a dragged edge (new bounds, the working copy rescored, the current
//     read-outs), a typed threshold (the pair counts of all 435 member pairs), a member
//     toggled.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mem.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/seq.h"
#include "platform/qt/display.h"
#include "platform/qt/window.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/bedit.h"
#include "ui/bseq.h"
#include "ui/bwin.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra {
namespace {

constexpr int kRows = limits::kMaxRows;
constexpr int kLength = 1000;
constexpr int kBlocks = 10000;

ObjId g_big = 0;  // the 30-member block of 1000 columns

// Start-up offscreen, 30 random sequences of 1000 residues, 10 000 blocks of 2..30
// members and 5..60 columns with names, and the editor's block.  Made once.
void start_workbench() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static std::string profile =
        (std::filesystem::temp_directory_path() / "kudra-blocks-bench.ini").string();
    platform::set_profile_override(profile);
    if (!platform::ensure_display() || !register_resources() ||
        !SETUPAPPLICATION(1, 0, "", platform::SW_SHOWNORMAL)) {
        std::fprintf(stderr, "blocks_bench: the workbench does not start\n");
        std::exit(1);
    }
    const char* letters = "ACDEFGHIKLMNPQRSTVWY";
    std::mt19937 rng(13);
    for (int i = 0; i < kRows; ++i) {
        std::string text(kLength, 'A');
        for (char& c : text) c = letters[rng() % 20];
        char name[16];
        std::snprintf(name, sizeof name, "seq%02d", i + 1);
        ALN_INSERT(SEQ_NEW(STRHNDNEW(name, Report::warning), 0,
                           STRHNDNEW(text.c_str(), Report::warning), 0));
    }
    for (int b = 0; b < kBlocks; ++b) {
        const int m = 2 + static_cast<int>(rng() % (kRows - 1));
        std::vector<int> rows(kRows);
        for (int i = 0; i < kRows; ++i) rows[static_cast<std::size_t>(i)] = i + 1;
        std::shuffle(rows.begin(), rows.end(), rng);
        const int length = 5 + static_cast<int>(rng() % 56);
        ObjId ids[limits::kMaxMembers];
        int starts[limits::kMaxMembers];
        for (int i = 0; i < m; ++i) {
            ids[i] = ALN_SEQID(rows[static_cast<std::size_t>(i)]);
            starts[i] = static_cast<int>(rng() % (kLength - length));
        }
        ObjId block = BLK_NEW(m, ids, starts, length, 1.0e7, 40);
        char name[16];
        std::snprintf(name, sizeof name, "b%05u", static_cast<unsigned>(rng() % 100000));
        BLK_SETNAME(block, name);
    }
    ObjId ids[limits::kMaxMembers];
    int starts[limits::kMaxMembers];
    for (int i = 0; i < kRows; ++i) {
        ids[i] = ALN_SEQID(i + 1);
        starts[i] = 0;
    }
    g_big = BLK_NEW(kRows, ids, starts, kLength, 1.0e7, 40);
    BWIN_RECONSTRUCT();
    // Shut down before the display goes, as the end of the message loop does.
    std::atexit([] {
        if (platform::is_window(HAPPWND)) platform::destroy_window(HAPPWND);
        ALN_RESET();
        SHUTDOWNAPPLICATION();
    });
}

void sort_by(int key, int direction) {
    platform::send_message(HBLKWND, platform::WM_COMMAND,
                           platform::command_wparam(IDM_SORT_NAME + key, 0));
    platform::send_message(HBLKWND, platform::WM_COMMAND,
                           platform::command_wparam(IDM_SORT_ASCENDING + direction, 0));
}

void BM_SortBlocks(benchmark::State& state) {
    start_workbench();
    const BlockSortSettings s =
        bwin_clamp_settings(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(bwin_sorted_blocks(s));
    state.counters["blocks"] = BWIN_BLOCKCOUNT();
}
BENCHMARK(BM_SortBlocks)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_RebuildBlockList(benchmark::State& state) {
    start_workbench();
    sort_by(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) BWIN_RECONSTRUCT();
    state.counters["blocks"] = BWIN_BLOCKCOUNT();
}
BENCHMARK(BM_RebuildBlockList)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One step of an edge drag: the new bounds, the working copy rescored, the current row.
void BM_EditorDragStep(benchmark::State& state) {
    start_workbench();
    EditSession s;
    bedit_open(s, g_big);
    int step = 0;
    for (auto _ : state) {
        const int end = kLength - 1 - (step++ % 200);
        bedit_set_bounds(s, 0, end);
        benchmark::DoNotOptimize(bedit_readout(s, true));
    }
    bedit_close(s);
}
BENCHMARK(BM_EditorDragStep)->Unit(benchmark::kMicrosecond);

// A typed threshold: the pair counts of every member pair, then the current row.
void BM_EditorThresholdKeystroke(benchmark::State& state) {
    start_workbench();
    EditSession s;
    bedit_open(s, g_big);
    std::vector<std::uint8_t> residues[kRows];
    PairCountMember members[kRows];
    for (int i = 0; i < kRows; ++i) {
        residues[i].resize(kLength);
        SEQ_GETDATA(s.members[i].seq, 1, kLength, residues[i].data());
        members[i] = {residues[i].data(), kLength, s.members[i].offset};
    }
    int step = 0;
    for (auto _ : state) {
        bedit_set_threshold(s, 20 + (step++ % 40));
        benchmark::DoNotOptimize(blk_pair_counts(members, kRows, s.threshold));
        benchmark::DoNotOptimize(bedit_readout(s, true));
    }
    bedit_close(s);
}
BENCHMARK(BM_EditorThresholdKeystroke)->Unit(benchmark::kMicrosecond);

// A member toggled: the mask flipped, the bounds kept within the members' columns, the
// current row.
void BM_EditorToggle(benchmark::State& state) {
    start_workbench();
    EditSession s;
    bedit_open(s, g_big);
    int step = 0;
    for (auto _ : state) {
        bedit_toggle(s, step++ % kRows);
        benchmark::DoNotOptimize(bedit_readout(s, true));
    }
    bedit_close(s);
}
BENCHMARK(BM_EditorToggle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kudra
namespace kudra {
namespace {

// The part of a rebuild that formats the lines (without the list box).
void BM_FormatLines(benchmark::State& state) {
    start_workbench();
    std::vector<ObjId> ids = bwin_sorted_blocks(BlockSortSettings{});
    for (auto _ : state)
        for (ObjId b : ids) benchmark::DoNotOptimize(bwin_format_line(b));
    state.counters["blocks"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_FormatLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kudra
