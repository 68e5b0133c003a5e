// The color map on a device: the text fonts of the screen and the printer, the brushes of
// the color slots, and the operations that select a text attribute into a drawing context.
//
// Organisation: loading at start-up (CLR_SETUP); the two font rows and the device switch
// (CLR_PRINTERFONTS, CLR_SWITCHDEVICE); CLR_SETDC.  The tables themselves, CLR_MAPVALUE,
// the thresholds and the shading option live in model/clrmap.h, which this header
// includes: the painters need only this one.
//
// A painter gives each cell attribute clr_cell_attribute(value) (1 with no shading, else
// CLR_MAPVALUE(value, NCLRLO, NCLRHI)), then CLR_SETDC(dc, attribute) before drawing a run
// of cells of that attribute.  CLR_SWITCHDEVICE gives every style of the device the same
// advance, the cell width, so one run of n characters is n cells wide in any style.
#pragma once

#include "core/types.h"
#include "model/clrmap.h"
#include "platform/qt/gdi.h"

namespace kudra {

inline constexpr int kScreenDevice = 0, kPrinterDevice = 1;

// Loads the color map and prepares the screen:
//   1. the profile's COLORFILE (section KUDRA, at most 63 characters) when it names a
//      color file (a file of another kind is not taken), read through READKUDRAFILE;
//   2. else the default file for the display's colors (NCOLORS: 2 "def2.clr", up to 16
//      "def16.clr", more "def256.clr"), looked up as a data file;
//   3. else the built-in map.
// A file that fails to read leaves the map as it was, so each step starts from the
// built-in map.  The shading option starts as none with the bounds 0..100.  Then the four fonts
// become the screen's row and the screen the current device (CLR_SWITCHDEVICE on an information
// context).  Always 1.
int CLR_SETUP(InstanceHandle instance, InstanceHandle previous, const platform::Font& normal,
              const platform::Font& bold, const platform::Font& italic,
              const platform::Font& bold_italic);
// Releases the brushes and the fonts.
void CLR_SHUTDOWN();
// The default color file for a display of that many colors.
const char* clr_default_file(int colors);

// Stores the printer's four text fonts (device 1); printing calls it before switching.
void CLR_PRINTERFONTS(const platform::Font& normal, const platform::Font& bold,
                      const platform::Font& italic, const platform::Font& bold_italic);
// Measures the device's four fonts on dc: the cell width is the largest average character
// width, each font's extra spacing the cell width minus its own.  The device (0 screen, 1
// printer; others count as 0) becomes current.  Returns the cell width (0 when the device
// has no fonts).
int CLR_SWITCHDEVICE(platform::DrawContext& dc, int device);
// The current device and its cell width (as CLR_SWITCHDEVICE last returned for it).
int clr_current_device();
int clr_cell_width();

// Selects attribute k (CLR_SETDC's slot choice: 1..16, else 1; a slot not in use counts as
// attribute 1) into dc: when its background color slot has a color, the text color (the
// foreground's RGB), the background color and the brush of the background; always the
// current device's font of its style with that font's extra spacing.  Returns 1.
int CLR_SETDC(platform::DrawContext& dc, int k);
// The fill color CLR_SETDC(dc, k) leaves in a context whose fill color is current: the
// attribute's background, or current when its background slot has no color.  For painters
// that fill many cells in one call.
std::uint32_t clr_fill_color(int k, std::uint32_t current);
// The brush of a color slot 0..31 (the null brush for a slot without a color).
platform::Brush clr_brush(int slot);
// The current device's font of a style 0..3 (clamped).
platform::Font clr_font(int style);

}  // namespace kudra
