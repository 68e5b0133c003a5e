// The color map window and the shading option: a small MDI document window that draws the
// map in force as a legend (a bar of the attributes over the percentages they cover, each
// threshold's percentage beside its lower edge), and the Shade commands that choose how the
// alignment and the schematic are shaded.
//
// The window starts minimized and is never closed: a close request minimizes it.
#pragma once

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

extern platform::Window HCLRWND;  // the color map window

// Registers the class "colorwin" (first instance), makes the window "Color map" at
// (8 XCHAR, YCHAR / 2), 22 XCHAR by 14 YCHAR, shown minimized, and installs the Shade
// commands (146..149) and the shading option with the frame.  0 when the class or the
// window cannot be made.
int CWIN_SETUP(InstanceHandle instance, InstanceHandle previous);
// Nothing to release (the window goes with the frame).
void CWIN_SHUTDOWN();
long TxtAttrWndProc(platform::Window window, unsigned msg, std::uintptr_t wparam,
                    std::intptr_t lparam);

// The shading option in force, 0..3.
int CWIN_GETCOLOROPT();
// Sets the shading option n (clamped to 0..3).  Only a change of option takes new bounds
// (the score matrix's range for 1 and 2, 0..number of sequences for 3, none for 0) and
// repaints the schematic and the alignment windows; choosing the option in force does
// nothing.  Returns the option now in force.
int CWIN_SETCOLOROPT(int n);
// Repaints the legend (after a color file was read).
void cwin_refresh();

// ---- the legend's geometry (pure; client coordinates) -------------------------------------

struct LegendMetrics {
    int x0 = 0, y0 = 0;  // the bar's left and top
    int bw = 0, h = 0;   // the bar's width and height
    int xchar = 0, ychar = 0;
};
// The metrics from the system font's XCHAR and YCHAR.
LegendMetrics legend_metrics(int xchar, int ychar);
// The y of percentage p: 100 % one twelfth of H below the top, 0 % one twelfth above the
// bottom, with room for values beyond.
int legend_y(const LegendMetrics& m, int percent);

}  // namespace kudra
