// The windowing layer's display: the application object the windows live in, screen
// metrics, the message-box alert sink of the workbench, and rendering a window to an image
// file.
#pragma once

#include <string>

#include "platform/qt/window.h"
#include "platform/services/alert.h"

namespace kudra::platform {

// The display connection for one scope: starts the application object from the program's
// arguments (the display system's own options, such as -platform, are taken out of argv)
// and closes it at the end.  Only one may exist at a time; windows left open are
// destroyed at the end.
class Display {
  public:
    // Used by: the entry point (ui/main).
    Display(int& argc, char** argv);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    // False when the display could not be opened.
    // Used by: the entry point (ui/main).
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};
// Opens a display for the rest of the process when none is open (tests); true when one is.
// Used by: the GUI test fixture (tests/ui/gui_fixture).
bool ensure_display();
// Destroys every window, the menus and the queue (the end of a run or of a test).
// Used by: ~Display (display.cpp), the GUI test fixture (tests/ui/gui_fixture).
void reset_windowing();

enum class SystemMetric {
    screen_x,
    screen_y,  // the screen's size
    icon_x,
    icon_y,  // an icon's size
    vscroll_x,
    hscroll_y,  // width of a vertical, height of a horizontal scroll bar
    border_x,
    border_y,   // a window border
    caption_y,  // a caption bar
    menu_y,     // a single-line menu bar
    frame_x,
    frame_y,  // a sizing frame
};
// Used by: start-up's metrics (ui/startup), WIN_CENTER (ui/util).
int get_system_metric(SystemMetric m);

// The alert sink that shows message boxes on the display (and beeps through it); install
// it with set_alert_sink.
// Used by: the entry point (ui/main).
AlertSink& message_box_alert_sink();

// Paints whatever is invalid and writes an image of the window, with its menu bar, into a
// PNG file; false when the window does not exist or the file cannot be written.  The
// dialogs and message boxes standing over it are drawn where they stand; the image grows
// to show them whole when they reach past the window (as on a screen larger than it).
// Used by: start-up's screenshot (ui/startup, set_screenshot_path).
bool save_window_image(Window w, const std::string& path);

}  // namespace kudra::platform
