// The color map window and the shading option.
//
// Organisation: state (the legend's metrics); geometry (legend_metrics, legend_y);
// painting (the scale, the frame and the bands of the map in force); the shading option and
// the Shade commands; the procedure; joining the frame.
#include "ui/cwin.h"

#include <algorithm>
#include <cstdio>

#include "model/aln.h"
#include "model/scr.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "platform/qt/menu.h"
#include "resources/ids.h"
#include "ui/clr.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra {

using namespace platform;

Window HCLRWND = Window::none;

namespace {

constexpr const char* kClassName = "colorwin";
constexpr int kWindowListPopup = MENUPOS_WINDOW;

LegendMetrics g_metrics;

// ---- painting ------------------------------------------------------------------------------

void paint_scale(DrawContext& dc, const LegendMetrics& m) {
    int x1 = m.x0 + m.bw + m.xchar;
    int x2 = x1 + 2 * m.xchar;
    struct Tick {
        int percent;
        const char* label;
    };
    for (Tick t : {Tick{100, "100%"}, Tick{50, " 50%"}, Tick{0, "  0%"}}) {
        int y = legend_y(m, t.percent);
        dc.move_to(x1, y);
        dc.line_to(x2, y);
        dc.text_out(x2 + m.xchar / 2, y - m.ychar / 2, t.label);
    }
    dc.move_to(x1, legend_y(m, 0));
    dc.line_to(x1, legend_y(m, 100));
}

// A threshold's percentage, right-aligned at x, in the window's font and black.
void paint_band_label(DrawContext& dc, int x, int y, int percent, const Font& font) {
    char label[16];
    std::snprintf(label, sizeof label, "%d", percent);
    dc.select_font(font);
    dc.set_text_character_extra(0);
    dc.set_text_color(rgb(0, 0, 0));
    dc.set_bk_color(rgb(255, 255, 255));
    dc.text_out(x, y, label);
}

// The bands from the bottom up: each attribute over the percentages it covers, each
// threshold's percentage written beside its lower edge.  CLR_SETDC leaves the attribute's
// brush selected for the band above the label.
void paint_bands(DrawContext& dc, const LegendMetrics& m) {
    int percents[kThresholds + 1], attributes[kThresholds + 1];
    int n = CLR_GETMAP(percents, attributes);
    const Font window_font = system_font();
    unsigned old_align = dc.set_text_align(TA_RIGHT | TA_TOP);
    int bottom = legend_y(m, -10);
    CLR_SETDC(dc, attributes[0]);
    for (int i = 1; i < n; ++i) {
        int yi = legend_y(m, percents[i]);
        paint_band_label(dc, m.x0 - 2 * m.xchar - 1, yi - m.ychar / 2, percents[i], window_font);
        dc.rectangle({m.x0, yi, m.x0 + m.bw, bottom + 1});
        bottom = yi;
        CLR_SETDC(dc, attributes[i]);
    }
    dc.rectangle({m.x0, legend_y(m, 110), m.x0 + m.bw, bottom});
    dc.select_font(window_font);
    dc.set_text_color(rgb(0, 0, 0));
    dc.set_bk_color(rgb(255, 255, 255));
    dc.set_text_align(old_align);
    dc.set_text_character_extra(0);
}

void paint_legend(Window w) {
    PaintContext dc(w);
    const LegendMetrics& m = g_metrics;
    paint_scale(dc, m);
    Brush old_brush = dc.select_brush(stock_null_brush());
    dc.rectangle({m.x0 - 1, m.y0 - 1, m.x0 + m.bw + 1, m.y0 + m.h + 2});
    dc.select_brush(old_brush);
    paint_bands(dc, m);
}

// The window's width: 22 XCHAR, or more where the scale's labels and today's wider window
// frames need it, so that "100%" is not cut off.
int legend_window_width(const LegendMetrics& m) {
    InfoContext ic;
    ic.select_font(system_font());
    int label_right = m.x0 + m.bw + 3 * m.xchar + m.xchar / 2 + ic.text_extent("100%").x;
    return std::max(22 * m.xchar, label_right + m.xchar + 2 * (XFRAME + XBORDER));
}

// ---- the shading option ------------------------------------------------------------------

int shade_none(Window) {
    return CWIN_SETCOLOROPT(ALN_SHADE_NONE), 1;
}
int shade_pair(Window) {
    return CWIN_SETCOLOROPT(ALN_SHADE_PAIR), 1;
}
int shade_mean(Window) {
    return CWIN_SETCOLOROPT(ALN_SHADE_MEAN), 1;
}
int shade_links(Window) {
    return CWIN_SETCOLOROPT(ALN_SHADE_LINKS), 1;
}

// ---- the procedure -----------------------------------------------------------------------

void on_activate(Window w, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!mdi_activating(w, wparam, lparam)) return;
    send_message(HCLIENTWND, WM_MDISETMENU, menu_wparam(HMENU1),
                 static_cast<std::intptr_t>(menu_wparam(get_sub_menu(HMENU1, kWindowListPopup))));
    draw_menu_bar(HAPPWND);
}

}  // namespace

LegendMetrics legend_metrics(int xchar, int ychar) {
    LegendMetrics m;
    m.x0 = 8 * xchar;
    m.y0 = ychar / 2;
    m.bw = 4 * xchar;
    m.h = 10 * ychar;
    m.xchar = xchar;
    m.ychar = ychar;
    return m;
}

int legend_y(const LegendMetrics& m, int percent) {
    return ((110 - percent) * m.h) / 120 + m.y0;
}

int CWIN_GETCOLOROPT() {
    return NCLROPT;
}

int CWIN_SETCOLOROPT(int n) {
    if (clr_choose_option(n, NLOSCR, NHISCR, ALN_SEQUENCES())) frame_refresh_views();
    return NCLROPT;
}

void cwin_refresh() {
    if (is_window(HCLRWND)) invalidate_rect(HCLRWND, nullptr, true);
}

long TxtAttrWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_PAINT:
            paint_legend(w);
            return 0;
        case WM_CLOSE:
            show_window(w, SW_MINIMIZE);
            return 0;
        case WM_MDIACTIVATE:
            on_activate(w, wparam, lparam);
            return 0;
        default:
            return def_mdi_child_proc(w, msg, wparam, lparam);
    }
}

int CWIN_SETUP(InstanceHandle, InstanceHandle previous) {
    if (!previous) {
        WindowClass cls;
        cls.name = kClassName;
        cls.proc = TxtAttrWndProc;
        cls.icon = "ClrWnd";
        cls.cursor = Cursor::arrow;
        cls.background = ClassBackground::color(0xFFFFFF);
        if (!register_class(cls)) return 0;
    }
    g_metrics = legend_metrics(XCHAR, YCHAR);
    mwin_set_color_option(CWIN_GETCOLOROPT);
    mwin_set_command(IDM_SHADE_NONE, shade_none);
    mwin_set_command(IDM_SHADE_PAIR, shade_pair);
    mwin_set_command(IDM_SHADE_MEAN, shade_mean);
    mwin_set_command(IDM_SHADE_LINKS, shade_links);
    HCLRWND = create_mdi_window(HCLIENTWND, kClassName, "Color map", WS_MINIMIZE, 8 * XCHAR,
                                YCHAR / 2, legend_window_width(g_metrics), 14 * YCHAR);
    return HCLRWND == Window::none ? 0 : 1;
}

void CWIN_SHUTDOWN() {
    for (int id : {IDM_SHADE_NONE, IDM_SHADE_PAIR, IDM_SHADE_MEAN, IDM_SHADE_LINKS})
        mwin_set_command(id, nullptr);
    mwin_set_color_option(nullptr);
    HCLRWND = Window::none;
    unregister_class(kClassName);
}

}  // namespace kudra
