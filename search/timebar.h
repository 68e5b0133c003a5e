// The progress bar: what a long search is doing, how far it has come, and whether the user
// has asked it to stop.
//
// The module holds at most one progress "window" at a time and the state of the current
// phase: a part of the bar in percent (low..high), the number of steps of the phase and
// the steps done, the width of the filled part as last drawn, and a cancel flag.  The
// searches set the message and the phase and count steps (TBAR_SETMESSAGE,
// TBAR_SETRANGE, TBAR_INCREMENT) and poll for a cancel (TBAR_CONTINUE); the search
// command creates and destroys the bar around a search (TBAR_CREATE, TBAR_DESTROY).
//
// What the user sees is not drawn here.  A front end installs a ProgressDisplay (the
// workbench a popup window with a Cancel button, kudra-cli a bar on a terminal, tests a
// recorder); the module tells it when the bar is made and destroyed, when the message
// changes and when the filled part changes width, and asks it to pump pending input
// (TBAR_CONTINUE).  The display reports a click on Cancel, or Ctrl-C, with tbar_cancel().
// Without a display the bar still keeps its state, so a search can run and count steps
// without any front end.
//
// Everything runs on the application thread: the searches call these operations only from
// the thread that called them, never from worker threads.
#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"

namespace kudra {

// A front end's handle of the progress window; 0 is none.
using TimeBarWindow = std::uintptr_t;

// The display metrics the geometry is computed from (the front end's system font and
// window frame, in pixels; a terminal gives character cells).
struct TimeBarMetrics {
    int xchar = 8;    // average character width of the system font
    int ychar = 16;   // character height of the system font
    int xborder = 1;  // window border sizes
    int yborder = 1;
    int ycaption = 20;  // caption height
    int xscreen = 640;  // screen size
    int yscreen = 480;
};

// The progress window's layout, computed by TBAR_SETUP from the metrics.
struct TimeBarGeometry {
    int window_width = 0;   // 2 (25 xchar + xborder)
    int window_height = 0;  // 2 (4 ychar + yborder) + ycaption
    int window_x = 0;       // centered on the screen
    int window_y = 0;
    int bar_left = 0;  // the bar: x from 9 xchar to 41 xchar, y from 2 ychar to 3 ychar
    int bar_top = 0;
    int bar_right = 0;
    int bar_bottom = 0;
    int bar_width = 0;  // 32 xchar: the width of a full bar
};

// What a front end shows.  Every call comes from the application thread, from inside one
// of the TBAR_ operations.
class ProgressDisplay {
  public:
    virtual ~ProgressDisplay() = default;
    // Makes and shows the progress window, owned by owner, with the caption; returns its
    // handle, or 0 when it cannot be made (TBAR_CREATE then fails).
    virtual TimeBarWindow create(std::uintptr_t owner, const char* caption) = 0;
    // Destroys the window create made.
    virtual void destroy(TimeBarWindow window) = 0;
    // Shows the text in the message field.
    virtual void set_message(TimeBarWindow window, const char* text) = 0;
    // The filled part of the bar is now width pixels wide (0..bar width of the geometry);
    // drawn at once, outside of painting.
    virtual void draw_bar(TimeBarWindow window, int width) = 0;
    // Dispatches pending input and painting (at most a short moment's worth), so that the
    // interface stays alive; a Cancel seen here calls tbar_cancel().
    virtual void pump(TimeBarWindow window) = 0;
};

// Installs the display (nullptr: none); returns the one installed before.  The display
// must outlive its installation; do not change it while a bar exists.
ProgressDisplay* tbar_set_display(ProgressDisplay* display);

// Computes the geometry from the metrics; nonzero on success (always 1).
int TBAR_SETUP(InstanceHandle instance, InstanceHandle previous,
               const TimeBarMetrics& metrics = {});
// The geometry of the last TBAR_SETUP (all 0 before the first).
const TimeBarGeometry& tbar_geometry();

// Makes the progress window (through the display, if one is installed) with the caption
// (the search command passes "Searching"), owned by owner.  Returns the window (1 when no
// display is installed), or 0 without doing anything when a bar exists already or the
// display cannot make one.  A new bar clears the cancel flag, sets total steps to 1 and
// the range, the steps done, the drawn width and the message to 0 / empty.
TimeBarWindow TBAR_CREATE(std::uintptr_t owner, InstanceHandle instance, const char* caption);
// Destroys the bar: 1, or 0 when there is none.  The phase state and the cancel flag stay
// as they were until the next TBAR_CREATE.
int TBAR_DESTROY();
// Shows the text (null counts as "") in the message field; nothing when there is no bar.
void TBAR_SETMESSAGE(const char* text);
// Starts a new phase: high = min(high, 100), low = min(low, high) (both at least 0),
// total = max(total, 1), steps done 0; redraws the bar when its width changed.
void TBAR_SETRANGE(int low, int high, int total);
// Counts one step of the phase: 0 at once, without pumping, when the steps done already
// equal the total; otherwise counts the step, redraws the bar when its width changed and
// returns TBAR_CONTINUE().
int TBAR_INCREMENT();
// Pumps the display's pending input (when a bar and a display exist) and returns 1 to go
// on, 0 when the user has cancelled.
int TBAR_CONTINUE();
// Counts steps (1 or more) of the phase at once, as that many TBAR_INCREMENT calls would
// (the same steps done, the same result), but redraws and pumps only once: 0 at once when
// the steps done already equal the total; when fewer steps than asked are left, counts
// them, redraws and returns 0; otherwise counts, redraws and returns TBAR_CONTINUE().
// steps below 1 count as 1.  For work that finishes many steps between two looks at the
// interface.
int tbar_advance(int steps);

// Sets the cancel flag, as the Cancel button does; from then on TBAR_CONTINUE and
// TBAR_INCREMENT return 0 until the next TBAR_CREATE.  Also works without a bar.
void tbar_cancel();

// The state of the bar, for displays that repaint and for tests.
struct TimeBarState {
    bool exists = false;  // a bar has been created and not destroyed
    TimeBarWindow window = 0;
    bool cancelled = false;
    int low = 0, high = 0;  // the phase's part of the bar, in percent
    int total = 1;          // steps of the phase, at least 1
    int done = 0;           // steps counted so far
    int drawn_width = 0;    // filled width as last drawn, in pixels
    std::string message;    // the text of the message field
};
TimeBarState tbar_state();

// The filled width for a phase state: ((high - low) * done / total + low) * bar width /
// 100, truncating (the bar a display paints).
int tbar_width_for(int low, int high, int done, int total, int bar_width);

}  // namespace kudra
