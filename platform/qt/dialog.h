// The windowing layer's controls, dialogs and message boxes.
//
// Controls are windows of the built-in classes "static", "button", "edit", "listbox" and
// "scrollbar" (the names match without regard to case).  They report to their parent with
// WM_COMMAND: the low word of wparam is the control id, the high word the notification
// code, lparam the control.  Notifications are posted, so a procedure never runs inside
// the control's own input handling.
//
// Dialogs are made from templates that the application registers at start-up: a caption,
// a size and controls, with positions in dialog units (a quarter of the dialog font's
// average character width horizontally, an eighth of its height vertically).  The dialog
// procedure receives WM_INITDIALOG (lparam: the caller's parameter) before the dialog is
// shown and returns nonzero for a message it handled.  A modal dialog runs its own message
// loop, with its owner disabled, until end_dialog; a modeless dialog lives until
// destroy_window and is given its keys through is_dialog_message in the application's loop.
// Enter presses the default push button (id 1 when there is none), Esc sends IDCANCEL.
// A dialog without WS_THICKFRAME cannot be sized by the user, but move_window moves and
// sizes it either way.
//
// Message boxes go through the alert path of platform/services/alert.h, so that the
// installed sink shows them (a box on the screen in the workbench, a recorder in tests).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/window.h"

namespace kudra::platform {

using DialogProc = int (*)(Window dialog, unsigned msg, std::uintptr_t wparam,
                           std::intptr_t lparam);

inline constexpr int IDOK = 1, IDCANCEL = 2;

// Every control draws on the dialog's face color (SysColor::button_face) with the button
// text color, whatever palette the Qt style brings; edit fields and list boxes show their
// contents on the window color.  Child windows of the application's own classes draw
// themselves.

// Static styles (one kind, SS_TYPEMASK).  SS_LEFT, SS_CENTER and SS_RIGHT show a text on
// the face color, SS_ICON shows the icon resource named by the control's text.  The
// rectangles are filled with black (window frame), gray (gray text) or white (window); the
// frames draw a one-pixel outline of that color and nothing inside it, so that what the
// dialog draws itself within the frame shows through.  Static controls take no mouse input.
inline constexpr unsigned SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3,
                          SS_BLACKRECT = 0x4, SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6,
                          SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8, SS_WHITEFRAME = 0x9,
                          SS_TYPEMASK = 0x1F;
// Button styles and messages.  A group box only frames and labels its group: it is drawn
// behind the other controls and takes no input.  An automatic radio button, when chosen,
// clears the other automatic radio buttons of its group (see WS_GROUP below).
inline constexpr unsigned BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                          BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_GROUPBOX = 0x7,
                          BS_AUTORADIOBUTTON = 0x9, BS_TYPEMASK = 0xF;
inline constexpr unsigned BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1;
inline constexpr unsigned BN_CLICKED = 0, BN_DOUBLECLICKED = 5;
// Edit styles, messages and notifications.  ES_MULTILINE makes a field of several lines that
// wraps at its width and scrolls vertically (WS_VSCROLL shows the bar); its text has CR LF
// line ends as the procedure reads it, and takes CR LF or LF when set.
inline constexpr unsigned ES_LEFT = 0x0, ES_MULTILINE = 0x4, ES_AUTOVSCROLL = 0x40,
                          ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000;
inline constexpr unsigned EM_LIMITTEXT = WM_USER + 21;  // wparam: characters (0: no limit)
// Selects characters [wparam, lparam) of a single-line field (lparam -1: to the end).
inline constexpr unsigned EM_SETSEL = WM_USER + 22;
inline constexpr unsigned EN_CHANGE = 0x0300;
// List box styles, messages and notifications.  The list shows its own vertical scroll bar
// when its lines do not fit (WS_VSCROLL; without it the list scrolls by keys only).
// LBS_OWNERDRAWFIXED: the parent draws every line (WM_DRAWITEM) at the height it gives once
// (WM_MEASUREITEM); with LBS_HASSTRINGS the lines also hold texts, otherwise LB_ADDSTRING's
// lparam is the line's item data.
inline constexpr unsigned LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_OWNERDRAWFIXED = 0x10,
                          LBS_HASSTRINGS = 0x40, LBS_NOINTEGRALHEIGHT = 0x100;
inline constexpr unsigned LB_ADDSTRING = WM_USER + 1, LB_INSERTSTRING = WM_USER + 2,
                          LB_DELETESTRING = WM_USER + 3, LB_RESETCONTENT = WM_USER + 5,
                          LB_SETCURSEL = WM_USER + 7, LB_GETCURSEL = WM_USER + 9,
                          LB_GETTEXT = WM_USER + 10, LB_GETTEXTLEN = WM_USER + 11,
                          LB_GETCOUNT = WM_USER + 12, LB_GETITEMDATA = WM_USER + 26;
inline constexpr int LB_ERR = -1;
inline constexpr unsigned LBN_SELCHANGE = 1, LBN_DBLCLK = 2;

// Owner drawing.  WM_MEASUREITEM (lparam: MeasureItem*) is sent to the list's parent the
// first time a line is laid out; the parent sets height (it starts as the font's height).
// WM_DRAWITEM (lparam: DrawItem*) is sent, not posted, for every line to be drawn: the
// parent draws the line into dc within rect (the context is the line's own, with (0, 0)
// at its top-left; the layer fills it with the window color, or the highlight color for
// a selected line, before the call).
inline constexpr unsigned WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C;
inline constexpr unsigned ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010;
class DrawContext;
struct MeasureItem {
    int control_id = 0;
    int height = 0;
};
struct DrawItem {
    int control_id = 0;
    Window control = Window::none;
    int item = -1;       // 0-based line
    unsigned state = 0;  // ODS_*
    Rect rect;
    DrawContext* dc = nullptr;
    std::intptr_t item_data = 0;
};
// The structures of WM_MEASUREITEM and WM_DRAWITEM (never null when the layer sends them).
inline MeasureItem* measure_item_params(std::intptr_t lparam) {
    return reinterpret_cast<MeasureItem*>(lparam);
}
inline DrawItem* draw_item_params(std::intptr_t lparam) {
    return reinterpret_cast<DrawItem*>(lparam);
}

// Keyboard navigation (is_dialog_message).  Tab and Shift+Tab move the focus to the next and
// previous visible, enabled control with WS_TABSTOP, in template order, wrapping around;
// entering a radio group this way focuses its checked button.  A group is a control with
// WS_GROUP and the controls after it up to the next one with WS_GROUP.  Within a group the
// arrow keys move the focus from a button (Left and Up back, Right and Down on, wrapping
// within the group); an automatic radio button that receives the focus this way is chosen,
// and its parent hears BN_CLICKED as from a click.  Edit fields and lists keep the arrow
// keys.  Enter presses the default push button, Esc sends IDCANCEL.

// ---- dialog templates ---------------------------------------------------------------------
// The search, results, block editor, significance, file, title, information and About
// dialogs; the status fields are "static" controls and the block list a "listbox".

struct ControlTemplate {
    std::string class_name;  // "static", "button", "edit", "listbox"
    std::string text;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = 0;                // WS_* and the class's styles
};
struct DialogTemplate {
    std::string name;
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = 0;
    std::vector<ControlTemplate> controls;
};
// Used by: the resources, for the search, editor, file, print and small dialogs.
void register_dialog_template(const DialogTemplate& t);

// Runs the modal dialog; the value given to end_dialog, or -1 when the template is
// unknown or the dialog could not be made.
// Used by: the search dialog, the block editor, the file dialogs, printing, the small dialogs.
int dialog_box(const std::string& template_name, Window owner, DialogProc proc,
               std::intptr_t param = 0);
// Makes the modeless dialog (shown when the template's style holds WS_VISIBLE); its
// window, Window::none on failure.
// Used by: the search results dialog at set-up; printing's Printing dialog.
Window create_dialog(const std::string& template_name, Window owner, DialogProc proc,
                     std::intptr_t param = 0);
// What happens when a modal dialog or a message box has just been shown (for runs without
// a person at the keyboard): the hook runs with the dialog (Window::none for a message
// box), and when it returns true the dialog is closed as Esc closes it (IDCANCEL; a message
// box with its cancelling answer).  An empty hook (the default) leaves the dialog to the
// user.
// Used by: start-up's --command with --screenshot (ui/startup).
void set_modal_hook(std::function<bool(Window dialog)> hook);
// The id of the dialog's push button whose text is text (an '&' in the button's text
// ignored), 0 when it has none.
// Used by: start-up's --command, which presses a button of the dialog a command opened.
int find_dialog_button(Window dialog, const std::string& text);
// Ends a modal dialog with the result (it is destroyed when its loop returns).
// Used by: every modal dialog's procedure (search, editor, file, print, small dialogs).
bool end_dialog(Window dialog, int result);
// Gives the message to the dialog when it is meant for the dialog or one of its controls
// (keyboard navigation, Enter and Esc); true when taken.
// Used by: the layer's modal loop; the message loop for the results dialog, printing's abort.
bool is_dialog_message(Window dialog, const Msg& msg);

// Small operations on a dialog's controls by id.
// Used by: the layer (set_dlg_item_int); the editor's read-outs, the file and print dialogs.
bool set_dlg_item_text(Window dialog, int id, const std::string& text);
// Used by: the layer (get_dlg_item_int); the editor's name, the search expression.
std::string get_dlg_item_text(Window dialog, int id);
// Used by: the search dialog's fields, the block editor's threshold, sequence information.
bool set_dlg_item_int(Window dialog, int id, int value, bool is_signed);
// The whole number in the control (optional blanks and sign, digits); ok false when it
// holds none.
// Used by: the search dialog's fields, the block editor's threshold, print and export.
int get_dlg_item_int(Window dialog, int id, bool* ok, bool is_signed);
// Used by: the layer (check_radio_button); the results' Auto-keep, the editor's members, printing.
bool check_dlg_button(Window dialog, int id, bool checked);
// Used by: the Print dialog's sections, the significance options' p-value choice.
bool is_dlg_button_checked(Window dialog, int id);
// Checks id and clears the other buttons first..last.
// Used by: the search dialog's methods, the significance options, the file dialogs' types.
bool check_radio_button(Window dialog, int first, int last, int id);
// Used by: the layer; the results and file dialogs' list boxes and name-length limit.
long send_dlg_item_message(Window dialog, int id, unsigned msg, std::uintptr_t wparam = 0,
                           std::intptr_t lparam = 0);

// ---- message boxes ----------------------------------------------------------------------
// The file commands' errors and questions, start-up's failure, the refusals of the
// commands.

// Shows a message box (style: platform/services/alert.h BOX_*) through the alert path;
// returns the answer (ANSWER_*).  owner only orders the box above it.
// Used by: start-up (ui/startup), the file commands (ui/usr); the commands' refusals.
int message_box(Window owner, const std::string& text, const std::string& caption, unsigned style);

}  // namespace kudra::platform
