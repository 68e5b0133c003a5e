// The color map's tables: the colors, the text attributes built from them and the
// percentage thresholds that turn a shading value into a text attribute; the shading option
// with its bounds.
//
// Organisation: the value type ColorMap with its operations (pure, for a map being read or
// tested); the map in force, with the CLR_ operations over it; the built-in map; the
// shading option NCLROPT and its bounds NCLRLO / NCLRHI.
//
// This half of the color map knows no device: a color slot is "in use" where the drawing
// half (ui/clr.h) holds a brush of its color, and the drawing half makes the brushes and
// fonts from these tables.  The color file reader (files/clrfile.h) loads a map into a
// copy of the map in force and puts it in force only when the whole file was read.
//
// Numbering: inside the tables color slots are 0..31 and attribute slots 0..15; the public
// operations that take "numbers" count from 1 (attribute number k is slot k - 1).
#pragma once

#include <array>
#include <cstdint>

#include "core/limits.h"

namespace kudra {

inline constexpr int kColorSlots = limits::kColorSlots;
inline constexpr int kTextAttributes = limits::kTextAttributes;
inline constexpr int kThresholds = limits::kThresholds;
// Styles 0 normal, 1 bold, 2 italic, 3 bold italic (the color files name them by
// STYLE_TABLE, files/asn1sym.h).
inline constexpr int kStyleCount = 4;

struct ColorSlot {
    bool used = false;  // the slot has a color (a brush on the drawing side)
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const ColorSlot&) const = default;
};

struct TextAttribute {
    bool used = false;
    int style = 0;  // 0..3, clamped when stored
    int fore = 0;   // color slot of the text, 0 when it named a slot without a color
    int back = 0;   // color slot of the background, likewise
    bool operator==(const TextAttribute&) const = default;
};

struct Threshold {
    std::int16_t percent = 0;
    std::int16_t attribute = 1;  // attribute number 1..16
    bool operator==(const Threshold&) const = default;
};

// What an attribute number paints with: the slot CLR_SETDC takes for it and what it holds.
// has_colors is false when the background slot has no color (the context's colors are then
// left as they were).
struct AttributeLook {
    int slot = 0;  // the attribute slot used, 0..15
    int style = 0;
    bool has_colors = false;
    std::uint32_t fore = 0, back = 0;  // 0xRRGGBB
};

// One color map.  Invariants: thresholds[0..count) ascend by percentage (ties keep the
// order of insertion, the newer first); 0 <= count <= kThresholds; every attribute's
// fore / back is a slot index 0..31 and its style 0..3.
struct ColorMap {
    std::array<ColorSlot, kColorSlots> colors{};
    std::array<TextAttribute, kTextAttributes> attributes{};
    std::array<Threshold, kThresholds> thresholds{};
    int count = 0;

    // Sets color slot 0..31 to the color (components limited to 0..255); 0 for a slot
    // outside 0..31 (nothing changes), else 1.
    int set_color(int slot, int red, int green, int blue);
    // The first free color slot set to the color: its color number 1..32, or 0 when all 32
    // are in use.
    int make_color(int red, int green, int blue);
    // Sets attribute slot 0..15: the style limited to 0..3, each color slot kept when it
    // is 0..31 and has a color, else 0; marks it in use.  0 for a slot outside 0..15.
    int set_text_color(int slot, int style, int fore_slot, int back_slot);
    // The first attribute slot not in use set with set_text_color(slot, style, fore - 1,
    // back - 1) (colors by number): its attribute number 1..16, or 0 when all are in use.
    int make_text_color(int style, int fore, int back);
    // Inserts the threshold (percent, attribute) before the first threshold whose
    // percentage is not less than percent.  0 when the table already holds 16 (nothing
    // changes), else 1.
    int insert_threshold(int percent, int attribute);
    // The attribute number of value v between the bounds lo (0 %) and hi (100 %): the
    // percentage d = (v - lo) * 100 / (hi - lo) truncated toward zero (0 when hi == lo),
    // then the attribute of the last threshold at or below d, attribute 1 below the first.
    int map_value(int v, int lo, int hi) const;
    // Writes (0, 1) and then every threshold into percents / attributes (room for
    // kThresholds + 1 entries each); the number of entries written, count + 1.
    int get_map(int* percents, int* attributes) const;
    // What attribute number k paints with (CLR_SETDC's choice of slot).
    AttributeLook look(int k) const;

    bool operator==(const ColorMap&) const = default;
};

// The map of five grays and four attributes used when no color file can be read: slots
// 1..5 black, dark gray, gray, light gray, white; attributes 1 "default" (dark gray on
// white), 2 "darker" (black on light gray), 3 "inverse" (white on dark gray), 4 "intense"
// (bold white on black); thresholds 10 % -> 2, 30 % -> 3, 75 % -> 4.
ColorMap clr_builtin_map();

// ---- the map in force ---------------------------------------------------------------------

// The map the painters use.  Readers replace it as a whole (clr_install_map).
const ColorMap& clr_map();
// Puts a map in force.
void clr_install_map(const ColorMap& map);
// Puts the built-in map in force.
void clr_build_builtin();

// The operations of the map in force, as ColorMap's of the same name (numbers from 1 where
// the name says "MAKE", slots from 0 where it says "SET").  The name arguments are not used.
int CLR_SETCOLOR(int slot, int red, int green, int blue);
int CLR_MAKECOLOR(const char* name, int red, int green, int blue);
int CLR_SETTEXTCOLOR(int slot, int style, int fore_slot, int back_slot);
int CLR_MAKETEXTCOLOR(const char* name, int style, int fore, int back);
int CLR_INSTHRESH(int percent, int attribute);
int CLR_MAPVALUE(int value, int lo, int hi);
int CLR_GETMAP(int* percents, int* attributes);

// ---- shading --------------------------------------------------------------------------------

// The shading option in force (ALN_SHADE_NONE .. ALN_SHADE_LINKS, initially none) and the values
// that map to 0 % and 100 % (initially 0 and 100).  CWIN_SETCOLOROPT (ui/cwin.h) changes them.
extern int NCLROPT;
extern std::int16_t NCLRLO;
extern std::int16_t NCLRHI;

// Chooses shading option n (clamped to 0..3) when it differs from NCLROPT: 1 and 2 take the
// bounds lo_score..hi_score (the score matrix's range), 3 takes 0..sequences, 0 keeps them.
// True when the option changed (the views must repaint), false when it was in force.
bool clr_choose_option(int n, int lo_score, int hi_score, int sequences);
// The attribute number a painter gives a cell of value v under the option in force:
// 1 with no shading, else CLR_MAPVALUE(v, NCLRLO, NCLRHI).
int clr_cell_attribute(int value);
// NCLROPT 0 and bounds 0..100, the built-in map in force (for tests and a fresh start).
void clr_reset();

}  // namespace kudra
