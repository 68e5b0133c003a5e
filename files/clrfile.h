// Color map files: loading the colors, text attributes and thresholds of a color map.
//
// A color map file is a file of the structured text notation whose type keyword is
// KudraColorFile.  After the common header (read by READKUDRAFILE, files/filekind.h) it
// holds up to four fields in this order, each after a comma; the list may stop after any:
//
//     , max-rgb M,
//       colors { { num N, rgb { R, G, B } }, ... },
//       text-colors { { num N, style S, fore F, back B }, ... },
//       color-map { { pct P, clr A }, ... }
//
// A component c is limited to 0..M and read as c * 255 / M; the color number N sets slot
// N - 1 (limited to 0..31); the attribute number N slot N - 1 (0..15), its style a name of
// STYLE_TABLE or a number (limited to 0..3), F and B color numbers (slot F - 1, B - 1,
// limited to 0..31; a slot without a color is stored as 0); P a percentage limited to
// 0..100, A an attribute number limited to 1..16.  The color-map field empties the
// threshold table first; what the file does not name keeps its value.
//
// The file is read into a copy of the map in force, which is put in force only when the
// whole body was read: a file that fails leaves the map as it was.  The system never
// writes color map files.
#pragma once

#include "model/clrmap.h"

namespace kudra {

// Reads the body of a color map file (the fields after the version record, through the
// structured text reader) into map.  The version arguments are not used.  Returns 1 when
// the fields read, 0 at the first wrong keyword or delimiter, reading error, or a max-rgb
// of 0 or below; map then holds what was read up to that point.
int clr_read_body(ColorMap& map, int major, int minor);
// Reads the body into a copy of the map in force and puts it in force on success.  1 or 0
// as clr_read_body; on 0 the map in force is unchanged.
int CLR_READASN1(int major, int minor);
// Writes nothing; 0.
int CLR_WRITEASN1();

// What a color map holds: the color slots and attribute slots in use, the thresholds.
struct ColorMapCounts {
    int colors = 0, attributes = 0, thresholds = 0;
};
ColorMapCounts clr_counts(const ColorMap& map);

}  // namespace kudra
