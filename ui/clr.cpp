// The color map on a device: CLR_SETUP's choice of file, the font rows, the brush cache and
// CLR_SETDC.
//
// The brushes are made from the tables on demand: a slot's brush is remade whenever its
// color in the map in force differs from the brush's, so a map read from a file (which
// replaces the tables whole) needs no step of its own here.
#include "ui/clr.h"

#include <algorithm>
#include <array>
#include <string>

#include "files/filekind.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "ui/startup.h"

namespace kudra {

using namespace platform;

namespace {

constexpr const char* kColorFileKey = "COLORFILE";

struct DeviceFonts {
    std::array<Font, kStyleCount> fonts;
    std::array<int, kStyleCount> extra{};
    int cell_width = 0;
};

std::array<DeviceFonts, 2> g_devices;
int g_device = kScreenDevice;

struct CachedBrush {
    Brush brush;
    Rgb color = 0;
};
std::array<CachedBrush, kColorSlots> g_brushes;

Rgb slot_rgb(const ColorSlot& c) {
    return rgb(c.red, c.green, c.blue);
}

// Reads path as a color file; true when it was read (the map is then in force).
bool read_color_file(const std::string& path) {
    if (path.empty() || detect_file_kind(path.c_str()) != FileKind::color) return false;
    return READKUDRAFILE(path.c_str(), 0) != 0;
}

}  // namespace

const char* clr_default_file(int colors) {
    if (colors == 2) return "def2.clr";
    if (colors <= 16) return "def16.clr";
    return "def256.clr";
}

int CLR_SETUP(InstanceHandle, InstanceHandle, const Font& normal, const Font& bold,
              const Font& italic, const Font& bold_italic) {
    clr_reset();  // no shading, bounds 0..100, the built-in map
    char named[limits::kColorFileNameMax + 1] = {};
    read_profile_string(kProfileName, SZAPPNAME, kColorFileKey, "", named, sizeof named);
    if (!read_color_file(named)) read_color_file(find_data_file(clr_default_file(NCOLORS)));
    g_devices[kScreenDevice].fonts = {normal, bold, italic, bold_italic};
    InfoContext ic;
    CLR_SWITCHDEVICE(ic, kScreenDevice);
    return 1;
}

void CLR_SHUTDOWN() {
    g_brushes = {};
    g_devices = {};
    g_device = kScreenDevice;
}

void CLR_PRINTERFONTS(const Font& normal, const Font& bold, const Font& italic,
                      const Font& bold_italic) {
    g_devices[kPrinterDevice].fonts = {normal, bold, italic, bold_italic};
}

int CLR_SWITCHDEVICE(DrawContext& dc, int device) {
    if (device != kPrinterDevice) device = kScreenDevice;
    DeviceFonts& d = g_devices[device];
    std::array<int, kStyleCount> widths{};
    Font old = dc.select_font(Font{});
    for (int s = 0; s < kStyleCount; ++s) {
        if (!d.fonts[s]) continue;
        dc.select_font(d.fonts[s]);
        widths[s] = dc.text_metrics().ave_char_width;
    }
    dc.select_font(old);
    d.cell_width = *std::max_element(widths.begin(), widths.end());
    for (int s = 0; s < kStyleCount; ++s) d.extra[s] = d.fonts[s] ? d.cell_width - widths[s] : 0;
    g_device = device;
    return d.cell_width;
}

int clr_current_device() {
    return g_device;
}
int clr_cell_width() {
    return g_devices[g_device].cell_width;
}

Brush clr_brush(int slot) {
    if (slot < 0 || slot >= kColorSlots) return {};
    const ColorSlot& c = clr_map().colors[slot];
    CachedBrush& b = g_brushes[slot];
    if (!c.used) {
        b = {};
        return {};
    }
    Rgb want = slot_rgb(c);
    if (!b.brush || b.color != want) b = {create_solid_brush(want), want};
    return b.brush;
}

Font clr_font(int style) {
    return g_devices[g_device].fonts[std::clamp(style, 0, kStyleCount - 1)];
}

std::uint32_t clr_fill_color(int k, std::uint32_t current) {
    AttributeLook look = clr_map().look(k);
    return look.has_colors ? look.back : current;
}

int CLR_SETDC(DrawContext& dc, int k) {
    const ColorMap& map = clr_map();
    AttributeLook look = map.look(k);
    if (look.has_colors) {
        dc.set_text_color(look.fore);
        dc.set_bk_color(look.back);
        dc.select_brush(clr_brush(map.attributes[look.slot].back));
    }
    const DeviceFonts& d = g_devices[g_device];
    dc.select_font(d.fonts[look.style]);
    dc.set_text_character_extra(d.extra[look.style]);
    return 1;
}

}  // namespace kudra
