// Start-up and shutdown of the workbench: the entry point with the one message loop, the
// set-up of every module in a fixed order, the screen metrics, fonts and pen all windows
// share, and the shutdown that records the frame's maximized state in the profile.
//
// Start-up lives with the windows rather than in core/ because it makes them: the frame,
// the display metrics and the fonts come from the windowing layer.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "platform/qt/gdi.h"
#include "platform/qt/window.h"

namespace kudra {

// The application's name: the frame's class, menu, icon and accelerator table, the
// caption of its message boxes and the profile's section.
inline constexpr const char* SZAPPNAME = "KUDRA";

extern InstanceHandle HAPPINST;

// Screen metrics in pixels, set once by the display set-up.
extern int XSCREEN, YSCREEN;  // the screen
extern int XICON, YICON;      // an icon
extern int XSCROLL;           // width of a vertical scroll bar
extern int YSCROLL;           // height of a horizontal scroll bar
extern int XBORDER, YBORDER;  // a window border
extern int YCAPTION;          // a caption bar
extern int YMENU;             // a single-line menu bar
extern int XFRAME, YFRAME;    // a sizing frame
extern int NCOLORS;           // colors of the display
extern int XCHAR, YCHAR;      // average width and height of the system font

// The shared fonts and the dotted pen (null when they could not be made).
extern platform::Font HHELVN;   // "Helvetica", YCHAR * 5 / 6
extern platform::Font HCOURN;   // "Courier", YCHAR * 3 / 4
extern platform::Font HCOURB;   // bold
extern platform::Font HCOURI;   // italic
extern platform::Font HCOURBI;  // bold italic
extern platform::Font HTMSRN;   // "Palatino", YCHAR
extern platform::Pen HDOTPEN;

// Sets up, runs the message loop until the quit message, shuts down; the quit message's
// code.  When set-up fails: a beep, "Unable to initialize application" and exit code 1.
// command_line is the whole command line, one path.
int WINMAIN(InstanceHandle instance, InstanceHandle previous, const char* command_line, int show);
// 1 when every module was set up, the frame shown and the command line's file read (its
// failure does not count); 0 when a module could not be set up (nothing is undone).
int SETUPAPPLICATION(InstanceHandle instance, InstanceHandle previous, const char* command_line,
                     int show);
// Writes MAXIMIZE and shuts the modules down.
void SHUTDOWNAPPLICATION();

// The display set-up: the dotted pen, the screen metrics, the colors and the system font's
// metrics, the six fonts.  Always 1.
int setup_display(InstanceHandle instance, InstanceHandle previous);
// Deletes the pen and the fonts.
void release_display();

// The show command start-up gives the frame: maximized when the profile's MAXIMIZE is 1,
// or when it was never recorded (-1), the show command is SW_SHOWNORMAL and the screen is
// at most 800 pixels wide; otherwise the show command as it is.
int startup_show_command(int maximize, int show, int screen_width);
// The file name of a path: the part after its last directory separator ('/'), the whole
// path when it has none.
std::string startup_file_name(const std::string& path);

// For contributors: when set, WINMAIN renders the frame into this PNG file once start-up
// is done, then ends the program as the frame's destruction does.  A message box that the
// read of the command line's file shows (as with a print path) is drawn into the image and
// closed with its cancelling answer; the image is then not taken again.
void set_screenshot_path(std::string path);
// For contributors: when set, the PDF printer writing this file is the run's printer.
// After the startup commands WINMAIN prints what they left with the stored print options,
// unless a command printed ("File>Print..." then "OK"), and ends the program, with exit
// code 1 when the print was not written.  With a screenshot path the image is taken once
// the first page is out, with the Printing dialog over the frame.
void set_print_pdf_path(std::string path);
// For contributors and tests: menu items chosen in order once start-up has read the
// command line's file, each named "Popup>Item" as find_menu_item (platform/qt/menu.h)
// reads it, in the menu bar in force when its turn comes.  With a screenshot path, the
// first modal dialog or message box a command opens is drawn into the image, which is then
// written, and every such dialog is closed as Cancel closes it; otherwise the image is
// taken after the last command.
// A command that names no popup ("Significance options...") presses that push button of
// the dialog the command before it opened; a button that ends the dialog (the Print
// dialog's "OK") leaves the image to the dialog that follows.
// Besides menu items, a command may name a mouse action no menu item offers:
// "Names>Double click", the double click on the selected row's name, opens that
// sequence's information dialog (a failure as a grayed item when no row is selected).
void set_startup_commands(std::vector<std::string> commands);
// For contributors and tests: selected ranges set once the command line's file is read,
// before the commands, each "ROW:START-END" (row 1..30, positions 0-based, the range
// half-open), as kudra-cli's --range reads them.
void set_startup_ranges(std::vector<std::string> ranges);
// For contributors and tests: the row (1..30, holding a sequence) selected as a click on
// its name selects it, after the ranges and before the commands (0: none); Copy, Cut,
// Clear and the information dialog take it.
void set_startup_selection(int row);
// What the search dialog does when a startup command opens it.
enum class StartupSearch {
    none,      // it waits for the user (or, with a screenshot, is drawn and cancelled)
    begin,     // Begin is pressed; the image is taken after the commands (the results)
    progress,  // Begin is pressed; the image is taken, and the search cancelled, when the
               // progress window's bar first stands half full
};
void set_startup_search(StartupSearch mode);
// Chooses the startup commands; 0 when all were chosen, 2 when one names no menu item, 1
// when one is grayed or a range or the selected row cannot be read (each with a line on standard
// error naming it; the rest are not chosen).
int run_startup_commands();

}  // namespace kudra
