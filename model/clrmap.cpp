// The color map's tables: ColorMap's operations, the map in force, the built-in map and
// the shading option.
#include "model/clrmap.h"

#include <algorithm>
#include <cassert>

#include "model/aln.h"

namespace kudra {

int NCLROPT = ALN_SHADE_NONE;
std::int16_t NCLRLO = 0;
std::int16_t NCLRHI = 100;

namespace {

ColorMap g_map = clr_builtin_map();

std::uint8_t component(int c) {
    return static_cast<std::uint8_t>(std::clamp(c, 0, 255));
}

[[maybe_unused]] bool thresholds_ascend(const ColorMap& m) {
    for (int i = 1; i < m.count; ++i)
        if (m.thresholds[i - 1].percent > m.thresholds[i].percent) return false;
    return true;
}

}  // namespace

int ColorMap::set_color(int slot, int red, int green, int blue) {
    if (slot < 0 || slot >= kColorSlots) return 0;
    colors[slot] = {true, component(red), component(green), component(blue)};
    return 1;
}

int ColorMap::make_color(int red, int green, int blue) {
    for (int s = 0; s < kColorSlots; ++s)
        if (!colors[s].used) return set_color(s, red, green, blue) ? s + 1 : 0;
    return 0;
}

int ColorMap::set_text_color(int slot, int style, int fore_slot, int back_slot) {
    if (slot < 0 || slot >= kTextAttributes) return 0;
    auto usable = [this](int s) { return s >= 0 && s < kColorSlots && colors[s].used ? s : 0; };
    TextAttribute& a = attributes[slot];
    a.used = true;
    // A style outside the four fonts would index past the font table.
    a.style = std::clamp(style, 0, kStyleCount - 1);
    a.fore = usable(fore_slot);
    a.back = usable(back_slot);
    return 1;
}

int ColorMap::make_text_color(int style, int fore, int back) {
    for (int s = 0; s < kTextAttributes; ++s)
        if (!attributes[s].used) return set_text_color(s, style, fore - 1, back - 1) ? s + 1 : 0;
    return 0;
}

int ColorMap::insert_threshold(int percent, int attribute) {
    assert(count >= 0 && count <= kThresholds);
    if (count >= kThresholds) return 0;
    int i = 0;
    while (i < count && thresholds[i].percent < percent) ++i;
    std::copy_backward(thresholds.begin() + i, thresholds.begin() + count,
                       thresholds.begin() + count + 1);
    thresholds[i] = {static_cast<std::int16_t>(percent), static_cast<std::int16_t>(attribute)};
    ++count;
    assert(thresholds_ascend(*this));
    return 1;
}

int ColorMap::map_value(int v, int lo, int hi) const {
    // 32-bit arithmetic: the same percentage as 16-bit wherever that does not overflow.
    int d = hi == lo ? 0 : ((v - lo) * 100) / (hi - lo);
    int result = 1;
    for (int i = 0; i < count && thresholds[i].percent <= d; ++i) result = thresholds[i].attribute;
    return result;
}

int ColorMap::get_map(int* percents, int* attrs) const {
    percents[0] = 0;
    attrs[0] = 1;
    for (int i = 0; i < count; ++i) {
        percents[i + 1] = thresholds[i].percent;
        attrs[i + 1] = thresholds[i].attribute;
    }
    return count + 1;
}

AttributeLook ColorMap::look(int k) const {
    AttributeLook out;
    int s = k >= 1 && k <= kTextAttributes ? k - 1 : 0;
    if (!attributes[s].used) s = 0;
    const TextAttribute& a = attributes[s];
    out.slot = s;
    out.style = std::clamp(a.style, 0, kStyleCount - 1);
    const ColorSlot& back = colors[a.back];
    out.has_colors = back.used;
    if (out.has_colors) {
        const ColorSlot& fore = colors[a.fore];
        out.fore = (std::uint32_t{fore.red} << 16) | (std::uint32_t{fore.green} << 8) | fore.blue;
        out.back = (std::uint32_t{back.red} << 16) | (std::uint32_t{back.green} << 8) | back.blue;
    }
    return out;
}

ColorMap clr_builtin_map() {
    ColorMap m;
    const int grays[5] = {0, 64, 128, 192, 255};
    for (int i = 0; i < 5; ++i) m.set_color(i + 1, grays[i], grays[i], grays[i]);
    enum { black = 1, dark_gray = 2, light_gray = 4, white = 5 };
    m.set_text_color(0, 0, dark_gray, white);   // "default"
    m.set_text_color(1, 0, black, light_gray);  // "darker"
    m.set_text_color(2, 0, white, dark_gray);   // "inverse"
    m.set_text_color(3, 1, white, black);       // "intense"
    m.insert_threshold(10, 2);
    m.insert_threshold(30, 3);
    m.insert_threshold(75, 4);
    return m;
}

const ColorMap& clr_map() {
    return g_map;
}

void clr_install_map(const ColorMap& map) {
    assert(map.count >= 0 && map.count <= kThresholds && thresholds_ascend(map));
    g_map = map;
}

void clr_build_builtin() {
    g_map = clr_builtin_map();
}

int CLR_SETCOLOR(int slot, int red, int green, int blue) {
    return g_map.set_color(slot, red, green, blue);
}
int CLR_MAKECOLOR(const char*, int red, int green, int blue) {
    return g_map.make_color(red, green, blue);
}
int CLR_SETTEXTCOLOR(int slot, int style, int fore_slot, int back_slot) {
    return g_map.set_text_color(slot, style, fore_slot, back_slot);
}
int CLR_MAKETEXTCOLOR(const char*, int style, int fore, int back) {
    return g_map.make_text_color(style, fore, back);
}
int CLR_INSTHRESH(int percent, int attribute) {
    return g_map.insert_threshold(percent, attribute);
}
int CLR_MAPVALUE(int value, int lo, int hi) {
    return g_map.map_value(value, lo, hi);
}
int CLR_GETMAP(int* percents, int* attributes) {
    return g_map.get_map(percents, attributes);
}

bool clr_choose_option(int n, int lo_score, int hi_score, int sequences) {
    n = std::clamp(n, ALN_SHADE_NONE, ALN_SHADE_LINKS);
    if (n == NCLROPT) return false;
    NCLROPT = n;
    if (n == ALN_SHADE_PAIR || n == ALN_SHADE_MEAN) {
        NCLRLO = static_cast<std::int16_t>(lo_score);
        NCLRHI = static_cast<std::int16_t>(hi_score);
    } else if (n == ALN_SHADE_LINKS) {
        NCLRLO = 0;
        NCLRHI = static_cast<std::int16_t>(sequences);
    }
    return true;
}

int clr_cell_attribute(int value) {
    return NCLROPT == ALN_SHADE_NONE ? 1 : g_map.map_value(value, NCLRLO, NCLRHI);
}

void clr_reset() {
    NCLROPT = ALN_SHADE_NONE;
    NCLRLO = 0;
    NCLRHI = 100;
    clr_build_builtin();
}

}  // namespace kudra
