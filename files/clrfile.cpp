// Color map files: the reader of the four fields and their record lists.
//
// Each list reader follows the record protocol of the structured text reader: one
// operation per keyword or value, then a check of the delimiter that ended it.  Values of
// the colors and text-colors records tolerate one stray delimiter (expect_delim); the
// color-map records do not.
#include "files/clrfile.h"

#include <algorithm>
#include <cstdint>

#include "files/asn1rd.h"
#include "files/asn1sym.h"

static_assert(kudra::kStyleTableSize == kudra::kStyleCount);

namespace kudra {

namespace {

bool read_ok() {
    return ASNR_ERROR() == 0;
}

bool empty_token(char& delim) {
    return ASNR_SYMBOL(delim) == kSymNone && read_ok();
}

// The empty token that ends with want.
bool empty_token_with(char want) {
    char delim = 0;
    return empty_token(delim) && delim == want;
}

// The value just read ended with delim; want is what should have ended it.  Another
// character is passed over when the next token is empty and ends with want.
bool expect_delim(char delim, char want) {
    return delim == want || empty_token_with(want);
}

bool keyword(int id) {
    char delim = 0;
    return ASNR_SYMBOL(delim) == id && read_ok();
}

// An integer ended by want (one stray delimiter passed over).
bool value(std::int32_t& out, char want) {
    char delim = 0;
    out = ASNR_LONGINT(delim);
    return read_ok() && expect_delim(delim, want);
}

// c limited to 0..m, then scaled to 0..255 without overflow (m > 0).
int scale_component(std::int32_t c, std::int32_t m) {
    std::int64_t limited = std::clamp<std::int64_t>(c, 0, m);
    return static_cast<int>(limited * 255 / m);
}

// A number limited to lo..hi (no arithmetic on the unlimited value).
int limit(std::int32_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int32_t>(v, lo, hi));
}

// After a record's closing brace: the token that ends with ',' (another record) or '}'
// (the end of the list).  true while another record follows; ok false when the list does
// not end properly.
bool next_record(bool& ok) {
    char delim = 0;
    if (!empty_token(delim)) {
        ok = false;
        return false;
    }
    ok = delim == ',' || delim == '}';
    return delim == ',';
}

// colors { { num N, rgb { R, G, B } }, ... }
bool read_colors(ColorMap& map, std::int32_t max_rgb) {
    if (!empty_token_with('{')) return false;
    bool more = true, ok = true;
    while (more) {
        if (!empty_token_with('{')) return false;
        std::int32_t n = 0, rgb[3] = {};
        if (!keyword(kSymNum) || !value(n, ',')) return false;
        char delim = 0;
        if (ASNR_SYMBOL(delim) != kSymRgb || !read_ok()) return false;
        if (delim != '{' && !empty_token_with('{')) return false;
        if (!value(rgb[0], ',') || !value(rgb[1], ',') || !value(rgb[2], '}')) return false;
        if (!empty_token_with('}')) return false;
        map.set_color(limit(n, 1, kColorSlots) - 1, scale_component(rgb[0], max_rgb),
                      scale_component(rgb[1], max_rgb), scale_component(rgb[2], max_rgb));
        more = next_record(ok);
    }
    return ok;
}

// text-colors { { num N, style S, fore F, back B }, ... }
bool read_text_colors(ColorMap& map) {
    if (!empty_token_with('{')) return false;
    bool more = true, ok = true;
    while (more) {
        if (!empty_token_with('{')) return false;
        std::int32_t n = 0, fore = 0, back = 0;
        if (!keyword(kSymNum) || !value(n, ',')) return false;
        if (!keyword(kSymStyle)) return false;
        char delim = 0;
        int style = ASNR_NAMEDINT(STYLE_TABLE, kStyleTableSize, delim);
        if (!read_ok() || !expect_delim(delim, ',')) return false;
        if (!keyword(kSymFore) || !value(fore, ',')) return false;
        if (!keyword(kSymBack) || !value(back, '}')) return false;
        map.set_text_color(limit(n, 1, kTextAttributes) - 1, style, limit(fore, 1, kColorSlots) - 1,
                           limit(back, 1, kColorSlots) - 1);
        more = next_record(ok);
    }
    return ok;
}

// color-map { { pct P, clr A }, ... }: the table emptied first.
bool read_color_map(ColorMap& map) {
    map.count = 0;
    if (!empty_token_with('{')) return false;
    bool more = true, ok = true;
    while (more) {
        if (!empty_token_with('{')) return false;
        char delim = 0;
        if (!keyword(kSymPct)) return false;
        std::int32_t pct = ASNR_LONGINT(delim);
        if (!read_ok() || delim != ',') return false;
        if (!keyword(kSymClr)) return false;
        std::int32_t attr = ASNR_LONGINT(delim);
        if (!read_ok() || delim != '}') return false;
        // A full table refuses the threshold; the file reads on.
        map.insert_threshold(limit(pct, 0, 100), limit(attr, 1, kTextAttributes));
        more = next_record(ok);
    }
    return ok;
}

// After a list: the empty token; true when another field follows (its ',').
bool field_follows(bool& ok) {
    char delim = 0;
    ok = empty_token(delim);
    return ok && delim == ',';
}

}  // namespace

int clr_read_body(ColorMap& map, int, int) {
    (void)ASNR_ERROR();  // a fresh start for this body's error checks
    char delim = 0;
    if (!empty_token(delim)) return 0;
    if (delim != ',') return 1;

    if (!keyword(kSymMaxRgb)) return 0;
    std::int32_t max_rgb = ASNR_LONGINT(delim);
    // The components are divided by it.
    if (!read_ok() || max_rgb <= 0) return 0;
    if (delim != ',') return 1;

    bool ok = true;
    if (!keyword(kSymColors) || !read_colors(map, max_rgb)) return 0;
    if (!field_follows(ok)) return ok ? 1 : 0;
    if (!keyword(kSymTextColors) || !read_text_colors(map)) return 0;
    if (!field_follows(ok)) return ok ? 1 : 0;
    if (!keyword(kSymColorMap) || !read_color_map(map)) return 0;
    // The token after the last list; what ends the file does not matter.
    (void)ASNR_SYMBOL(delim);
    return 1;
}

int CLR_READASN1(int major, int minor) {
    ColorMap staged = clr_map();
    if (!clr_read_body(staged, major, minor)) return 0;
    clr_install_map(staged);
    return 1;
}

int CLR_WRITEASN1() {
    return 0;
}

ColorMapCounts clr_counts(const ColorMap& map) {
    ColorMapCounts c;
    c.colors = static_cast<int>(std::count_if(map.colors.begin(), map.colors.end(),
                                              [](const ColorSlot& s) { return s.used; }));
    c.attributes = static_cast<int>(std::count_if(map.attributes.begin(), map.attributes.end(),
                                                  [](const TextAttribute& a) { return a.used; }));
    c.thresholds = map.count;
    return c;
}

}  // namespace kudra
