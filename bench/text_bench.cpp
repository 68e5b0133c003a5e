// The drawing layer's text output: a 30-row repaint of 200 cells per row on a window's
// backing image, drawn as one-cell runs (the worst case of pair-score shading) and as
// whole-row runs, in the alignment's cell font with the extra spacing that puts every
// character on the cell grid.
//
// Run on Qt's offscreen platform: QT_QPA_PLATFORM=offscreen ./text_bench
#include <benchmark/benchmark.h>

#include <string>

#include "platform/qt/display.h"
#include "platform/qt/gdi.h"
#include "platform/qt/window.h"

namespace {

using namespace kudra::platform;

constexpr int kRows = 30, kCells = 200;

long bench_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    return def_window_proc(w, msg, wparam, lparam);
}

struct Surface {
    Window window = Window::none;
    Font font;
    int cell = 0, pitch = 0;
    Surface() {
        ensure_display();
        register_class(
            {"textbench", 0, bench_proc, "", Cursor::arrow, ClassBackground::color(0xFFFFFF)});
        window = create_window("textbench", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1920, 1080,
                               Window::none, 0, Menu::none);
        LogFont spec;
        spec.height = 15;
        spec.face = "Courier";
        spec.pitch_family = FIXED_PITCH;
        font = create_font(spec);
        InfoContext ic;
        ic.select_font(font);
        TextMetrics tm = ic.text_metrics();
        cell = tm.ave_char_width + 1;
        pitch = tm.height + 2;
    }
};

Surface& surface() {
    static Surface s;
    return s;
}

void repaint(benchmark::State& state, int run_length) {
    Surface& s = surface();
    const std::string residues = "ACDEFGHIKLMNPQRSTVWY";
    std::string row;
    for (int c = 0; c < kCells; ++c) row += residues[static_cast<std::size_t>(c * 7 % 20)];
    for (auto _ : state) {
        WindowContext dc(s.window);
        dc.select_font(s.font);
        dc.set_text_character_extra(1);
        dc.set_bk_mode(BkMode::opaque);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCells; c += run_length) {
                // Alternating attributes, as a shaded row has them.
                bool dark = (c / run_length + r) % 2 != 0;
                dc.set_text_color(dark ? rgb(255, 255, 255) : rgb(0, 0, 0));
                dc.set_bk_color(dark ? rgb(64, 64, 64) : rgb(255, 255, 255));
                dc.text_out(c * s.cell, r * s.pitch,
                            std::string_view(row).substr(static_cast<std::size_t>(c),
                                                         static_cast<std::size_t>(run_length)));
            }
        }
    }
    state.counters["runs"] = kRows * ((kCells + run_length - 1) / run_length);
}

void BM_TextRunsOneCell(benchmark::State& state) {
    repaint(state, 1);
}
void BM_TextRunsWholeRow(benchmark::State& state) {
    repaint(state, kCells);
}
void BM_TextRunsEightCells(benchmark::State& state) {
    repaint(state, 8);
}

BENCHMARK(BM_TextRunsOneCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRunsEightCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRunsWholeRow)->Unit(benchmark::kMillisecond);

}  // namespace
