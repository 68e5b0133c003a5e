// The progress bar's state and logic; the window itself is the installed display's.
//
// Organisation: the module state (the display, the geometry, the bar and its phase); the
// width rule; set-up; the bar's life (create, destroy); the phase operations; the cancel.
#include "search/timebar.h"

#include <algorithm>
#include <cstdint>

namespace kudra {

namespace {

ProgressDisplay* g_display = nullptr;
TimeBarGeometry g_geometry;

// The bar and its current phase.  Counts are plain ints: a phase may have more steps than
// a 16-bit count holds (a search with many pair records), and such a phase must still run
// to its end instead of looking finished, and so cancelled, part way.
struct Bar {
    bool exists = false;
    TimeBarWindow window = 0;
    bool cancelled = false;
    int low = 0, high = 0;
    int total = 1;
    int done = 0;
    int drawn_width = 0;
    std::string message;
};
Bar g_bar;

// Redraws the filled part when the width for the current state differs from the drawn one.
void update_width() {
    const int width =
        tbar_width_for(g_bar.low, g_bar.high, g_bar.done, g_bar.total, g_geometry.bar_width);
    if (width == g_bar.drawn_width) return;
    g_bar.drawn_width = width;
    if (g_bar.exists && g_display) g_display->draw_bar(g_bar.window, width);
}

}  // namespace

ProgressDisplay* tbar_set_display(ProgressDisplay* display) {
    ProgressDisplay* previous = g_display;
    g_display = display;
    return previous;
}

int tbar_width_for(int low, int high, int done, int total, int bar_width) {
    if (total < 1) total = 1;
    // Unsigned arithmetic with truncation, wide enough that no product overflows.
    const auto span = static_cast<std::uint64_t>(std::max(high - low, 0));
    const auto percent =
        span * static_cast<std::uint64_t>(std::max(done, 0)) / static_cast<std::uint64_t>(total) +
        static_cast<std::uint64_t>(std::max(low, 0));
    return static_cast<int>(percent * static_cast<std::uint64_t>(std::max(bar_width, 0)) / 100);
}

int TBAR_SETUP(InstanceHandle, InstanceHandle, const TimeBarMetrics& m) {
    TimeBarGeometry g;
    g.window_width = 2 * (25 * m.xchar + m.xborder);
    g.window_height = 2 * (4 * m.ychar + m.yborder) + m.ycaption;
    g.window_x = m.xscreen / 2 - g.window_width / 2;
    g.window_y = m.yscreen / 2 - g.window_height / 2;
    g.bar_left = 9 * m.xchar;
    g.bar_right = 41 * m.xchar;
    g.bar_top = 2 * m.ychar;
    g.bar_bottom = 3 * m.ychar;
    g.bar_width = 32 * m.xchar;
    g_geometry = g;
    return 1;
}

const TimeBarGeometry& tbar_geometry() {
    return g_geometry;
}

TimeBarWindow TBAR_CREATE(std::uintptr_t owner, InstanceHandle, const char* caption) {
    if (g_bar.exists) return 0;
    TimeBarWindow window = 1;
    if (g_display) {
        window = g_display->create(owner, caption ? caption : "");
        if (!window) return 0;
    }
    g_bar = Bar{};
    g_bar.exists = true;
    g_bar.window = window;
    return window;
}

int TBAR_DESTROY() {
    if (!g_bar.exists) return 0;
    if (g_display) g_display->destroy(g_bar.window);
    g_bar.exists = false;
    g_bar.window = 0;
    return 1;
}

void TBAR_SETMESSAGE(const char* text) {
    if (!g_bar.exists) return;
    g_bar.message = text ? text : "";
    if (g_display) g_display->set_message(g_bar.window, g_bar.message.c_str());
}

void TBAR_SETRANGE(int low, int high, int total) {
    high = std::clamp(high, 0, 100);
    low = std::clamp(low, 0, high);
    g_bar.low = low;
    g_bar.high = high;
    g_bar.total = std::max(total, 1);
    g_bar.done = 0;
    update_width();
}

int TBAR_CONTINUE() {
    if (g_bar.exists && g_display) g_display->pump(g_bar.window);
    return g_bar.cancelled ? 0 : 1;
}

int TBAR_INCREMENT() {
    if (g_bar.done >= g_bar.total) return 0;
    ++g_bar.done;
    update_width();
    return TBAR_CONTINUE();
}

int tbar_advance(int steps) {
    if (steps < 1) steps = 1;
    if (g_bar.done >= g_bar.total) return 0;
    const int left = g_bar.total - g_bar.done;
    if (steps > left) {
        g_bar.done = g_bar.total;
        update_width();
        return 0;
    }
    g_bar.done += steps;
    update_width();
    return TBAR_CONTINUE();
}

void tbar_cancel() {
    g_bar.cancelled = true;
}

TimeBarState tbar_state() {
    TimeBarState s;
    s.exists = g_bar.exists;
    s.window = g_bar.window;
    s.cancelled = g_bar.cancelled;
    s.low = g_bar.low;
    s.high = g_bar.high;
    s.total = g_bar.total;
    s.done = g_bar.done;
    s.drawn_width = g_bar.drawn_width;
    s.message = g_bar.message;
    return s;
}

}  // namespace kudra
