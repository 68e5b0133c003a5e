// Window utilities: centering, formatted window texts, points to pixels, fonts by point
// size, character search.
#include "ui/util.h"

#include <cstdarg>
#include <cstdio>

#include "core/strutil.h"
#include "platform/qt/display.h"

namespace kudra {

void WIN_CENTER(platform::Window window) {
    if (!platform::is_window(window)) return;
    platform::Rect r = platform::get_window_rect(window);
    int w = r.width(), h = r.height();
    int x = (platform::get_system_metric(platform::SystemMetric::screen_x) - w) / 2;
    int y = (platform::get_system_metric(platform::SystemMetric::screen_y) - h) / 2;
    platform::move_window(window, x, y, w, h, false);
}

int win_printf(platform::Window window, const char* format, ...) {
    if (!platform::is_window(window) || !format) return 0;
    char text[kWinPrintfMax + 1];
    va_list args;
    va_start(args, format);
    format_into(text, sizeof text, format, args);
    va_end(args);
    platform::set_window_text(window, text);
    return 1;
}

int PTSTOPIX(const platform::DrawContext& dc, int points) {
    // One logical unit is a twip (1/20 point); the device has dpi pixels per 1440 twips.
    long long twips = 20LL * points;
    long long dpi = dc.device_caps(platform::DeviceCap::logpixels_y);
    long long num = twips * dpi;
    long long pixels = num >= 0 ? (num + 720) / 1440 : -((-num + 720) / 1440);
    return static_cast<int>(pixels);
}

platform::Font MAKEFONT(const platform::DrawContext& dc, const char* face, int points, int style,
                        int pitch_family, int charset) {
    platform::LogFont spec;
    spec.height = PTSTOPIX(dc, points);
    spec.weight = (style & FONT_BOLD) ? platform::FW_BOLD : platform::FW_NORMAL;
    spec.italic = (style & FONT_ITALIC) != 0;
    spec.underline = (style & FONT_UNDERLINE) != 0;
    spec.charset = charset;
    spec.pitch_family = pitch_family;
    spec.face = face ? face : "";
    return platform::create_font(spec);
}

int STRCHRIDX(const char* s, char c) {
    if (!s) return -1;
    for (int i = 0; s[i] != '\0'; ++i)
        if (s[i] == c) return i;
    return -1;
}

}  // namespace kudra
