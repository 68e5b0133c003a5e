// Painting of the alignment and schematic windows on Qt's offscreen platform, at the size of
// a 1920 x 1080 screen: a full repaint of the alignment's data pane under each shading
// option, scrolling it by one column or one row (the pixels moved and the uncovered strip
// painted, the ruler or the names included), and a full repaint of the schematic's drawing
// of 30 rows of 8191 columns at several zooms, from the rows' kept drawings and with every
// row planned again.
//
// Input: 30 random sequences of 8191 residues (background frequencies of PAM 120), so that
// pair-score shading against the selected row changes attribute at almost every cell (the
// worst case for runs), with ten stretches of 40 residues linked across all rows so that
// the schematic has thick and thin bars.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/family.h"
#include "core/limits.h"
#include "model/aln.h"
#include "platform/qt/display.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "platform/services/profile.h"
#include "resources/resources.h"
#include "ui/cwin.h"
#include "ui/gwin.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/swin.h"

namespace kudra {
namespace {

using namespace platform;

constexpr int kRows = limits::kMaxRows;
constexpr int kColumns = limits::kMaxColumns;

// The workbench started once for the whole program, with the alignment filled.
bool g_ready = false;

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
    ALN_SETSELECT(1);
    move_window(HAPPWND, 0, 0, 1920, 1080);
    DRAWINGCHANGED();
    g_ready = true;
    return true;
}

// One window maximized in the client, painted.
void show_maximized(Window w) {
    show_window(w, SW_SHOWMAXIMIZED);
    send_message(HCLIENTWND, WM_MDIACTIVATE, window_wparam(w));
    update_all_windows();
}

void repaint(Window pane) {
    invalidate_rect(pane, nullptr, true);
    update_window(pane);
}

void BM_AlignmentRepaint(benchmark::State& state) {
    if (!start_workbench()) {
        state.SkipWithError("the workbench could not start");
        return;
    }
    const SwinState& s = swin_state();
    show_maximized(s.window);
    CWIN_SETCOLOROPT(static_cast<int>(state.range(0)));
    update_all_windows();
    for (auto _ : state) repaint(s.data);
    int columns = s.data_w / s.m.W, rows = s.data_h / s.m.P;
    state.counters["cells"] = columns * std::min(rows, kRows);
    state.counters["pane_w"] = s.data_w;
    state.counters["pane_h"] = s.data_h;
}
BENCHMARK(BM_AlignmentRepaint)
    ->ArgName("shading")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

// Scrolling by one column (right, then back left) or one row (down, then back up): the
// pane's pixels move and the strip is painted, with the ruler's or the names' strip.
void BM_AlignmentScroll(benchmark::State& state) {
    if (!start_workbench()) {
        state.SkipWithError("the workbench could not start");
        return;
    }
    const SwinState& s = swin_state();
    show_maximized(s.window);
    CWIN_SETCOLOROPT(static_cast<int>(state.range(1)));
    update_all_windows();
    bool vertical = state.range(0) == 1;
    // A window of a third of the screen's height, so that rows can scroll.
    show_window(s.window, SW_SHOWNORMAL);
    move_window(s.window, 0, 0, 1900, 360);
    update_all_windows();
    unsigned msg = vertical ? WM_VSCROLL : WM_HSCROLL;
    send_message(s.data, msg, scroll_wparam(SB_LINEDOWN, 0));
    update_all_windows();
    bool down = false;
    for (auto _ : state) {
        send_message(s.data, msg, scroll_wparam(down ? SB_LINEDOWN : SB_LINEUP, 0));
        update_window(s.data);
        update_window(vertical ? s.names : s.ruler);
        down = !down;
    }
}
BENCHMARK(BM_AlignmentScroll)
    ->ArgNames({"vertical", "shading"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// The schematic's drawing pane painted wholly at a zoom of range(0) / 10 under shading
// range(1), scrolled to the middle of the drawing.
void show_schematic(benchmark::State& state) {
    const GwinState& d = gwin_state();
    CWIN_SETCOLOROPT(static_cast<int>(state.range(1)));
    FSCALE = static_cast<double>(state.range(0)) / 10.0;
    show_maximized(d.window);
    DRAWINGCHANGED();
    send_message(d.data, WM_HSCROLL, scroll_wparam(SB_THUMBPOSITION, d.hmax / 2));
    update_all_windows();
}

void BM_SchematicRepaint(benchmark::State& state) {
    if (!start_workbench()) {
        state.SkipWithError("the workbench could not start");
        return;
    }
    show_schematic(state);
    const GwinState& d = gwin_state();
    for (auto _ : state) repaint(d.data);
    FSCALE = 1.0;
    state.counters["drawing_w"] = d.wd;
}
BENCHMARK(BM_SchematicRepaint)
    ->ArgNames({"zoom_x10", "shading"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({10, 3})
    ->Args({2, 1})
    ->Args({30, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

// The same repaint when every row must be planned again first: each time rows 1 and 2
// change places (as dragging a name does), which changes the grid.
void BM_SchematicRepaintReplanned(benchmark::State& state) {
    if (!start_workbench()) {
        state.SkipWithError("the workbench could not start");
        return;
    }
    show_schematic(state);
    const GwinState& d = gwin_state();
    const ObjId first = ALN_SEQID(1);
    const std::uint64_t planned = gwin_rows_planned();
    for (auto _ : state) {
        ALN_MOVE(1, 2);
        repaint(d.data);
    }
    if (ALN_SEQID(1) != first) ALN_MOVE(1, 2);
    FSCALE = 1.0;
    state.counters["rows_planned"] = benchmark::Counter(
        static_cast<double>(gwin_rows_planned() - planned), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SchematicRepaintReplanned)
    ->ArgNames({"zoom_x10", "shading"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({10, 3})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Ends the workbench as the end of its message loop does, and the windows with it, before
// the display goes at the program's end.
void stop_workbench() {
    if (!g_ready) return;
    g_ready = false;
    if (is_window(HAPPWND)) destroy_window(HAPPWND);
    ALN_RESET();
    SHUTDOWNAPPLICATION();
    reset_windowing();
}

}  // namespace kudra

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    kudra::stop_workbench();
    benchmark::Shutdown();
    return 0;
}
