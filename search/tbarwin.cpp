// The progress window.
//
// Organisation: state (the window, its message line, the time of the last pump); the
// display the bar module talks to (make, destroy, message, filled width, pump); painting
// (scale and bar); the procedure; set-up.
#include "search/tbarwin.h"

#include <chrono>

#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "search/timebar.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

namespace {

constexpr const char* kClassName = "TimeBar";

// ---- state ----------------------------------------------------------------------------

struct TimeBarWindowState {
    Window window = Window::none;
    Window message = Window::none;
    std::chrono::steady_clock::time_point last_pump{};
    bool pumped = false;     // a pump has run since the window was made
    bool half_seen = false;  // the bar has been drawn at least half full
};
TimeBarWindowState g_win;
void (*g_half_hook)() = nullptr;

Window as_window(TimeBarWindow w) {
    return static_cast<Window>(static_cast<std::uint32_t>(w));
}

// ---- painting -------------------------------------------------------------------------

// The filled part of the bar at the width, in the gray of the Part's brush, no outline.
Rect filled_rect(int width) {
    const TimeBarGeometry& g = tbar_geometry();
    return {g.bar_left + 1, g.bar_top + 1, g.bar_left + 1 + width, g.bar_bottom};
}

void draw_fill(DrawContext& dc, int width) {
    if (width <= 0) return;
    dc.fill_rect(filled_rect(width), create_solid_brush(rgb(128, 128, 128)));
}

void paint(Window w) {
    PaintContext dc(w);
    const TimeBarGeometry& g = tbar_geometry();
    // On the face color, as the message line and the Cancel button are drawn.
    dc.fill_rect(get_client_rect(w), create_solid_brush(get_sys_color(SysColor::button_face)));
    // An outline of its own, so that the window stands apart from the dialog under it
    // where no window manager draws a frame.
    dc.frame_rect(get_client_rect(w), create_solid_brush(get_sys_color(SysColor::window_frame)));
    const Rgb ink = get_sys_color(SysColor::button_text);
    dc.select_pen(create_pen(PenStyle::solid, 0, ink));
    dc.set_text_color(ink);
    dc.set_bk_mode(BkMode::transparent);
    dc.select_font(HHELVN);
    dc.set_text_align(TA_CENTER | TA_TOP);
    // The two edges of the bar, and five ticks under it with their labels.
    dc.move_to(g.bar_left, g.bar_top);
    dc.line_to(g.bar_right, g.bar_top);
    dc.move_to(g.bar_left, g.bar_bottom);
    dc.line_to(g.bar_right, g.bar_bottom);
    static const char* const labels[5] = {"0%", "25%", "50%", "75%", "100%"};
    const int tick_length = (3 * YCHAR) / 2;
    for (int i = 0; i < 5; ++i) {
        const int x = g.bar_left + i * (g.bar_width / 4);
        dc.move_to(x, g.bar_top);
        dc.line_to(x, g.bar_top + tick_length + 1);
        dc.text_out(x, g.bar_top + tick_length, labels[i]);
    }
    draw_fill(dc, tbar_state().drawn_width);
}

// ---- the display the bar module talks to ----------------------------------------------

class TimeBarDisplay final : public ProgressDisplay {
  public:
    TimeBarWindow create(std::uintptr_t owner, const char* caption) override {
        const TimeBarGeometry& g = tbar_geometry();
        const Window w =
            create_window(kClassName, caption ? caption : "", WS_POPUP | WS_CAPTION, g.window_x,
                          g.window_y, g.window_width, g.window_height,
                          static_cast<Window>(static_cast<std::uint32_t>(owner)), 0, Menu::none);
        if (w == Window::none) return 0;
        g_win.window = w;
        g_win.pumped = false;
        g_win.half_seen = false;
        show_window(w, SW_SHOWNORMAL);
        update_window(w);
        return static_cast<TimeBarWindow>(w);
    }
    void destroy(TimeBarWindow window) override {
        destroy_window(as_window(window));
        g_win.window = Window::none;
    }
    void set_message(TimeBarWindow window, const char* text) override {
        set_window_text(get_dlg_item(as_window(window), kTimeBarMessageId), text ? text : "");
    }
    void draw_bar(TimeBarWindow window, int width) override {
        const Window w = as_window(window);
        if (!is_window(w)) return;
        // The bar only grows within a phase; a new phase may start it lower, so the part
        // beyond the new width goes back to the window color first.
        const TimeBarGeometry& g = tbar_geometry();
        {
            WindowContext dc(w);
            dc.fill_rect(filled_rect(g.bar_width),
                         create_solid_brush(get_sys_color(SysColor::button_face)));
            draw_fill(dc, width);
        }
        if (g_half_hook && !g_win.half_seen && 2 * width >= g.bar_width) {
            g_win.half_seen = true;
            g_half_hook();
        }
    }
    void pump(TimeBarWindow) override {
        const auto now = std::chrono::steady_clock::now();
        if (g_win.pumped &&
            now - g_win.last_pump < std::chrono::milliseconds(kTimeBarPumpIntervalMs))
            return;
        g_win.pumped = true;
        g_win.last_pump = now;
        // Every pending mouse message first, so that a click on Cancel is never held up
        // behind painting; then what else is pending, for a short moment at most, so that
        // a Cancel that arrives behind other messages is seen at this pump, not several
        // pumps later.
        Msg msg;
        while (peek_message(msg, Window::none, WM_MOUSEFIRST, WM_MOUSELAST, true)) {
            translate_message(msg);
            dispatch_message(msg);
        }
        const auto until = now + std::chrono::milliseconds(kTimeBarPumpBudgetMs);
        while (peek_message(msg, Window::none, 0, 0, true)) {
            if (msg.message == WM_QUIT) {
                // The application is ending: the quit goes on to the outer loop, and the
                // search stops.
                post_quit_message(static_cast<int>(msg.wparam));
                tbar_cancel();
                return;
            }
            translate_message(msg);
            dispatch_message(msg);
            if (std::chrono::steady_clock::now() >= until) break;
        }
    }
};
TimeBarDisplay g_display;

// ---- the procedure --------------------------------------------------------------------

long on_create(Window w) {
    const TimeBarGeometry& g = tbar_geometry();
    g_win.message =
        create_window(CLSSTATIC, "", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, YCHAR / 2,
                      g.window_width - 2 * XBORDER, YCHAR + 2, w, kTimeBarMessageId, Menu::none);
    const Window cancel = create_window(
        CLSBUTTON, "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 17 * XCHAR,
        5 * YCHAR, 16 * XCHAR, 2 * YCHAR, w, kTimeBarCancelId, Menu::none);
    return g_win.message != Window::none && cancel != Window::none ? 0 : -1;
}

}  // namespace

long TimeBarWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_CREATE:
            return on_create(w);
        case WM_DESTROY:
            g_win.message = Window::none;
            return 0;
        case WM_PAINT:
            paint(w);
            return 0;
        case WM_COMMAND:
            tbar_cancel();
            return 0;
        // Closing the window is asking the search to stop; the search command destroys it.
        case WM_CLOSE:
            tbar_cancel();
            return 0;
        default:
            return def_window_proc(w, msg, wparam, lparam);
    }
}

Window tbar_window() {
    return g_win.window;
}

void tbar_window_set_half_hook(void (*hook)()) {
    g_half_hook = hook;
}

int tbar_window_setup(InstanceHandle instance, InstanceHandle previous) {
    if (previous == 0) {
        WindowClass cls;
        cls.name = kClassName;
        cls.proc = TimeBarWndProc;
        cls.cursor = Cursor::arrow;
        cls.background = ClassBackground::of(SysColor::button_face);
        if (!register_class(cls)) return 0;
    }
    TimeBarMetrics m;
    m.xchar = XCHAR;
    m.ychar = YCHAR;
    m.xborder = XBORDER;
    m.yborder = YBORDER;
    m.ycaption = YCAPTION;
    m.xscreen = XSCREEN;
    m.yscreen = YSCREEN;
    TBAR_SETUP(instance, previous, m);
    tbar_set_display(&g_display);
    return 1;
}

void tbar_window_shutdown() {
    if (tbar_state().exists) TBAR_DESTROY();
    // Takes away only its own display (set-up may not have got as far as installing it).
    ProgressDisplay* previous = tbar_set_display(nullptr);
    if (previous != &g_display) tbar_set_display(previous);
    unregister_class(kClassName);
}

}  // namespace kudra
