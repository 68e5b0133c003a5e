// Printing into a PDF file on Qt's offscreen platform: the whole workspace of 30 rows of
// 8191 columns with 100 blocks in the block list, all three sections, at 60 columns a
// line, under pair-score shading (a new attribute at almost every cell, the worst case for
// runs); each section alone; and how soon Cancel in the Printing dialog ends a print.
//
// Input: 30 random sequences of 8191 residues (background frequencies of PAM 120), ten
// stretches of 40 residues linked across all rows, and 100 blocks of 2 to 30 members and
// 10 to 200 columns at spread-out places.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/family.h"
#include "core/limits.h"
#include "model/aln.h"
#include "model/blk.h"
#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/printer.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "ui/bwin.h"
#include "ui/clr.h"
#include "ui/mwin.h"
#include "ui/print.h"
#include "ui/startup.h"

namespace kudra {
namespace {

using namespace platform;

constexpr int kRows = limits::kMaxRows;
constexpr int kColumns = limits::kMaxColumns;
constexpr int kBlocks = 100;

bool g_ready = false;
std::string g_pdf;

bool start_workbench() {
    if (g_ready) return true;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!ensure_display() || !register_resources()) return false;
    set_profile_override("/nonexistent/kudra-bench-profile.ini");
    if (!SETUPAPPLICATION(1, 0, "", SW_SHOWNORMAL)) return false;
    family::SubstitutionModel model = family::current_model();
    std::vector<std::string> sequences;
    for (int i = 0; i < kRows; ++i)
        sequences.push_back(family::random_sequence(model, kColumns, 100 + i));
    if (family::add_to_alignment(sequences).size() != kRows) return false;
    for (int block = 0; block < 10; ++block) {
        for (int row = 1; row <= kRows; ++row)
            ALN_SETRANGE(row, 200 + block * 800, 240 + block * 800);
        if (!ALN_LINK()) return false;
    }
    for (int row = 1; row <= kRows; ++row) ALN_SETRANGE(row, 0, 0);
    for (int b = 0; b < kBlocks; ++b) {
        int m = 2 + b % 29;
        int length = 10 + (b * 37) % 191;
        std::vector<ObjId> ids;
        std::vector<int> starts;
        for (int i = 0; i < m; ++i) {
            ids.push_back(ALN_SEQID(1 + (b + i) % kRows));
            starts.push_back((b * 79 + i * 3) % (kColumns - length));
        }
        ObjId id = BLK_NEW(m, ids.data(), starts.data(), length, 0.0, 25);
        if (id == 0 || BWIN_INSERT(id) == 0) return false;
    }
    ALN_SETSELECT(1);
    send_message(HAPPWND, WM_COMMAND, command_wparam(IDM_SHADE_PAIR, 0));
    g_pdf = (std::filesystem::temp_directory_path() / "kudra-print-bench.pdf").string();
    g_ready = true;
    return true;
}

PrinterChoice pdf_printer() {
    return {PDF_PRINTER, PDF_DRIVER, g_pdf};
}

void print_sections(benchmark::State& state, PrintOptions options) {
    if (!start_workbench()) {
        state.SkipWithError("the workbench could not start");
        return;
    }
    for (auto _ : state) {
        if (print_workspace(HAPPWND, pdf_printer(), options) != 0) {
            state.SkipWithError("the print failed");
            break;
        }
    }
    InfoContext screen;
    CLR_SWITCHDEVICE(screen, kScreenDevice);
    state.counters["pages"] = print_last_report().pages;
    std::error_code ec;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(g_pdf, ec)) / 1e6;
}

void BM_PrintEverything(benchmark::State& state) {
    print_sections(state, {true, true, true, 60});
}
BENCHMARK(BM_PrintEverything)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintSchematic(benchmark::State& state) {
    print_sections(state, {true, false, false, 60});
}
BENCHMARK(BM_PrintSchematic)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintAlignment(benchmark::State& state) {
    print_sections(state, {false, true, false, 60});
}
BENCHMARK(BM_PrintAlignment)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintBlocks(benchmark::State& state) {
    print_sections(state, {false, false, true, 60});
}
BENCHMARK(BM_PrintBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

// Cancel pressed at a given time into the print: the time from the press until the print
// has ended (the manual time), the worst of the iterations in the counter.
void BM_CancelLatency(benchmark::State& state) {
    if (!start_workbench()) {
        state.SkipWithError("the workbench could not start");
        return;
    }
    double worst_ms = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        bool pressed = false;
        // Cancel at other moments of the print, within its first second.
        const int delay = 20 + (round++ * 173) % 900;
        QTimer::singleShot(delay, [&] {
            Window d = print_dialog_window();
            if (!is_window(d)) return;
            pressed = true;
            since.start();
            send_message(d, WM_COMMAND, command_wparam(IDCANCEL, BN_CLICKED));
        });
        int result = print_workspace(HAPPWND, pdf_printer(), {true, true, true, 60});
        double ms = pressed ? static_cast<double>(since.nsecsElapsed()) / 1e6 : 0.0;
        if (!pressed || result != 1) {
            state.SkipWithError("the print ended before Cancel");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        worst_ms = std::max(worst_ms, ms);
    }
    InfoContext screen;
    CLR_SWITCHDEVICE(screen, kScreenDevice);
    state.counters["worst_ms"] = worst_ms;
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace kudra
