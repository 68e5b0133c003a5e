// The windowing layer's windows: window classes with their procedures, creation and
// destruction, messages sent (a direct call of the procedure) and posted (the
// application's queue), the message loop and the pump, geometry, showing, texts,
// invalidation and painting, scrolling and scroll bars, capture, cursors and key state.
//
// A window is named by a Window handle; handles are never reused during a run, so a stale
// handle simply names no window.  Every window has a procedure
//     long proc(Window, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam)
// registered with its class.  Input (mouse, keys), posted messages and the quit message
// reach the application through one queue that get_message and peek_message read; when
// the queue is empty a paint message is made for a visible window with an invalid region.
// Sent messages (send_message) call the procedure at once.
//
// Painting: every window drawn by its procedure has a backing image of its client size.
// A paint context (gdi.h) draws into that image, clipped to the invalid region; the screen
// shows the image.  A window context taken outside painting draws into the same image.
// Window scrolling moves the image's pixels and invalidates the uncovered strip.
//
// Coordinates are pixels; client coordinates have (0, 0) at the client area's top-left.
// Everything runs on the application thread.  No Qt type appears in this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kudra::platform {

enum class Window : std::uint32_t { none = 0 };
enum class Menu : std::uint32_t { none = 0 };

using WindowProc = long (*)(Window window, unsigned msg, std::uintptr_t wparam,
                            std::intptr_t lparam);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
// A rectangle with exclusive right and bottom edges.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Used by: WIN_CENTER (ui/util) and the layer; the schematic window's zoom buttons.
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool operator==(const Rect&) const = default;
};

// ---- messages ---------------------------------------------------------------------------

inline constexpr unsigned WM_CREATE = 0x0001;  // lparam: the create parameter
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_MOVE = 0x0003;
inline constexpr unsigned WM_SIZE = 0x0005;      // wparam SIZE_*, lparam make_lparam(w, h)
inline constexpr unsigned WM_ACTIVATE = 0x0006;  // wparam 1 active, 0 inactive
inline constexpr unsigned WM_SETFOCUS = 0x0007;
inline constexpr unsigned WM_KILLFOCUS = 0x0008;
inline constexpr unsigned WM_ENABLE = 0x000A;
inline constexpr unsigned WM_SETREDRAW = 0x000B;  // wparam 0 off, 1 on
inline constexpr unsigned WM_SETTEXT = 0x000C;    // lparam: const char*
inline constexpr unsigned WM_GETTEXT = 0x000D;    // wparam buffer size, lparam char*
inline constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_QUERYENDSESSION = 0x0011;
inline constexpr unsigned WM_QUIT = 0x0012;        // wparam: the exit code
inline constexpr unsigned WM_ERASEBKGND = 0x0014;  // wparam: DrawContext*
inline constexpr unsigned WM_SETFONT = 0x0030;     // wparam: const Font*
inline constexpr unsigned WM_COMPACTING = 0x0041;
inline constexpr unsigned WM_KEYDOWN = 0x0100;  // wparam: virtual key
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;        // wparam: character code
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;  // a key with Alt held
inline constexpr unsigned WM_SYSCHAR = 0x0106;
inline constexpr unsigned WM_INITDIALOG = 0x0110;  // lparam: the dialog's init parameter
inline constexpr unsigned WM_COMMAND = 0x0111;     // wparam make_wparam(id, code), lparam control
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_HSCROLL = 0x0114;  // wparam make_wparam(SB_*, position)
inline constexpr unsigned WM_VSCROLL = 0x0115;
inline constexpr unsigned WM_INITMENUPOPUP = 0x0117;  // wparam Menu, lparam index of the popup
inline constexpr unsigned WM_MOUSEFIRST = 0x0200;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;  // wparam MK_*, lparam make_lparam(x, y)
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;
inline constexpr unsigned WM_MOUSELAST = 0x0209;
inline constexpr unsigned WM_MDIACTIVATE =
    0x0222;  // to a child: wparam deactivated, lparam activated
inline constexpr unsigned WM_MDITILE = 0x0226;
inline constexpr unsigned WM_MDICASCADE = 0x0227;
inline constexpr unsigned WM_MDIICONARRANGE = 0x0228;
inline constexpr unsigned WM_MDIGETACTIVE = 0x0229;  // result: the active child's handle
inline constexpr unsigned WM_MDISETMENU = 0x0230;    // wparam frame Menu, lparam window-list Menu
inline constexpr unsigned WM_USER = 0x0400;

// WM_SIZE kinds.
inline constexpr unsigned SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// Mouse message key flags.
inline constexpr unsigned MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08,
                          MK_MBUTTON = 0x10;
// Scroll requests (low word of WM_HSCROLL / WM_VSCROLL).
inline constexpr unsigned SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
                          SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
                          SB_ENDSCROLL = 8;
// Which scroll bar.
inline constexpr int SB_HORZ = 0, SB_VERT = 1;
// WM_COMMAND from an accelerator has this code in the high word of wparam.
inline constexpr unsigned CODE_ACCELERATOR = 1;

// Used by: the layer's menus and windows (menu.cpp, window.cpp), for sizes and points.
constexpr std::intptr_t make_lparam(int low, int high) {
    return static_cast<std::intptr_t>(
        static_cast<std::uint32_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                   static_cast<std::uint32_t>(low & 0xFFFF)));
}
// Used by: the layer's controls, menus and MDI client; the block editor's pane.
constexpr std::uintptr_t make_wparam(int low, int high) {
    return static_cast<std::uintptr_t>(make_lparam(low, high));
}
// Used by: the frame window (ui/mwin), the layer's MDI client; the block editor's commands.
constexpr int loword(std::uintptr_t v) {
    return static_cast<int>(v & 0xFFFF);
}
// Used by: the frame window (ui/mwin), the layer's MDI client; the block editor's commands.
constexpr int hiword(std::uintptr_t v) {
    return static_cast<int>((v >> 16) & 0xFFFF);
}
// The signed 16-bit coordinates of a mouse message.
// Used by: the mouse handling of the alignment, schematic and block editor panes.
constexpr int lparam_x(std::intptr_t v) {
    return static_cast<std::int16_t>(v & 0xFFFF);
}
// Used by: the mouse handling of the alignment, schematic and block editor panes.
constexpr int lparam_y(std::intptr_t v) {
    return static_cast<std::int16_t>((v >> 16) & 0xFFFF);
}
// Used by: the layer's controls and MDI client (dialog.cpp, mdi.cpp).
inline std::intptr_t window_lparam(Window w) {
    return static_cast<std::intptr_t>(w);
}
// Used by: the frame window (ui/mwin); the document windows' activation (WM_MDIACTIVATE).
inline Window lparam_window(std::intptr_t v) {
    return static_cast<Window>(static_cast<std::uint32_t>(v));
}

// ---- typed message parameters -------------------------------------------------------------
// What a window procedure reads from wparam and lparam, unpacked once here so that no
// procedure casts the message words itself.  Each *_params function takes the two words of
// the message named in its comment and cannot fail: words that do not come from that
// message simply unpack to meaningless values.  The packers beside them build the same
// words, for the layer and for tests that send the messages.

// WM_SIZE: the kind (SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED) and the new client size.
struct SizeParams {
    unsigned kind = SIZE_RESTORED;
    int width = 0, height = 0;
};
constexpr SizeParams size_params(std::uintptr_t wparam, std::intptr_t lparam) {
    return {static_cast<unsigned>(wparam), loword(static_cast<std::uintptr_t>(lparam)),
            hiword(static_cast<std::uintptr_t>(lparam))};
}

// WM_MOUSEMOVE .. WM_MBUTTONDBLCLK: the point in client coordinates (signed: a captured
// mouse may report points left of or above the window) and the MK_* flags of the buttons
// and keys held.
struct MouseParams {
    Point point;
    unsigned keys = 0;  // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_SHIFT, MK_CONTROL
    constexpr bool shift() const { return (keys & MK_SHIFT) != 0; }
    constexpr bool control() const { return (keys & MK_CONTROL) != 0; }
    constexpr bool left_button() const { return (keys & MK_LBUTTON) != 0; }
    constexpr bool right_button() const { return (keys & MK_RBUTTON) != 0; }
};
constexpr MouseParams mouse_params(std::uintptr_t wparam, std::intptr_t lparam) {
    return {{lparam_x(lparam), lparam_y(lparam)}, static_cast<unsigned>(wparam & 0xFFFF)};
}
// Whether the message number is one of the mouse messages.
constexpr bool is_mouse_message(unsigned msg) {
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

// WM_COMMAND: the command or control id, the notification code (a control's BN_*, EN_*,
// LBN_* code, CODE_ACCELERATOR for an accelerator, 0 for a menu item) and the control
// that sent it (Window::none for menus and accelerators).
struct CommandParams {
    int id = 0;
    unsigned code = 0;
    Window control = Window::none;
    constexpr bool from_accelerator() const {
        return control == Window::none && code == CODE_ACCELERATOR;
    }
};
constexpr CommandParams command_params(std::uintptr_t wparam, std::intptr_t lparam) {
    return {loword(wparam), static_cast<unsigned>(hiword(wparam)),
            static_cast<Window>(static_cast<std::uint32_t>(lparam))};
}
// The words of a WM_COMMAND message: command_wparam(id, code), window_lparam(control).
constexpr std::uintptr_t command_wparam(int id, unsigned code) {
    return make_wparam(id, static_cast<int>(code));
}

// WM_HSCROLL and WM_VSCROLL: the request (SB_LINEUP .. SB_ENDSCROLL) and, for
// SB_THUMBTRACK and SB_THUMBPOSITION, the thumb's position (0 .. 65535).
struct ScrollParams {
    unsigned code = SB_ENDSCROLL;
    int position = 0;
};
constexpr ScrollParams scroll_params(std::uintptr_t wparam, std::intptr_t /*lparam*/) {
    return {static_cast<unsigned>(loword(wparam)), hiword(wparam)};
}
constexpr std::uintptr_t scroll_wparam(unsigned code, int position) {
    return make_wparam(static_cast<int>(code), position);
}

// WM_INITMENUPOPUP: the popup about to open and its position in the menu bar.
struct MenuPopupParams {
    Menu popup = Menu::none;
    int index = 0;
};
constexpr MenuPopupParams menu_popup_params(std::uintptr_t wparam, std::intptr_t lparam) {
    return {static_cast<Menu>(static_cast<std::uint32_t>(wparam)),
            loword(static_cast<std::uintptr_t>(lparam))};
}
// The wparam that carries a menu handle (WM_INITMENUPOPUP, WM_MDISETMENU).
constexpr std::uintptr_t menu_wparam(Menu m) {
    return static_cast<std::uintptr_t>(m);
}
// A menu handle carried in a word (WM_MDISETMENU's two menus, a WM_MDISETMENU result).
constexpr Menu word_menu(std::uintptr_t v) {
    return static_cast<Menu>(static_cast<std::uint32_t>(v));
}
// A window handle carried in wparam (WM_MDIACTIVATE sent to the MDI client: the child to
// activate).  For lparam and for results (WM_MDIGETACTIVE) use lparam_window.
constexpr Window word_window(std::uintptr_t v) {
    return static_cast<Window>(static_cast<std::uint32_t>(v));
}
constexpr std::uintptr_t window_wparam(Window w) {
    return static_cast<std::uintptr_t>(w);
}

// WM_MDIACTIVATE as a document window receives it: the child losing and the child
// gaining the activation (either may be Window::none).
struct MdiActivateParams {
    Window deactivated = Window::none, activated = Window::none;
};
constexpr MdiActivateParams mdi_activate_params(std::uintptr_t wparam, std::intptr_t lparam) {
    return {static_cast<Window>(static_cast<std::uint32_t>(wparam)),
            static_cast<Window>(static_cast<std::uint32_t>(lparam))};
}
// Whether the window receiving WM_MDIACTIVATE is the one being activated.
constexpr bool mdi_activating(Window self, std::uintptr_t wparam, std::intptr_t lparam) {
    return mdi_activate_params(wparam, lparam).activated == self;
}

// WM_CREATE's create parameter and WM_INITDIALOG's parameter: the pointer the creator
// passed (nullptr when it passed none).  T must be the type the creator passed.
template <class T>
T* creation_param(std::intptr_t lparam) {
    return reinterpret_cast<T*>(lparam);
}

// Two numbers carried in one word, as make_lparam(low, high) packs them (a window's own
// notification with two columns or positions, for example); each 0 .. 65535.
struct WordPair {
    int low = 0, high = 0;
};
constexpr WordPair word_pair(std::intptr_t lparam) {
    return {loword(static_cast<std::uintptr_t>(lparam)),
            hiword(static_cast<std::uintptr_t>(lparam))};
}

// WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP: the virtual key (VK_*) and whether the key is held
// down and repeating.  WM_CHAR and WM_SYSCHAR: the character code (char_param).
struct KeyParams {
    int key = 0;
    bool repeat = false;
};
constexpr KeyParams key_params(std::uintptr_t wparam, std::intptr_t lparam) {
    return {static_cast<int>(wparam & 0xFFFF), (lparam & 0x40000000) != 0};
}
constexpr int char_param(std::uintptr_t wparam) {
    return static_cast<int>(wparam & 0xFFFF);
}

// One message of the queue.
struct Msg {
    Window window = Window::none;
    unsigned message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    Point pt;                      // pointer position in screen coordinates when it was queued
    unsigned keys = 0;             // MK_SHIFT, MK_CONTROL and KEYS_ALT held when it was queued
    std::shared_ptr<void> native;  // the input event behind it, for the layer's own controls
};
inline constexpr unsigned KEYS_ALT = 0x100;

// ---- styles -------------------------------------------------------------------------------

inline constexpr unsigned WS_OVERLAPPED = 0x00000000;
inline constexpr unsigned WS_POPUP = 0x80000000;
inline constexpr unsigned WS_CHILD = 0x40000000;
inline constexpr unsigned WS_MINIMIZE = 0x20000000;
inline constexpr unsigned WS_VISIBLE = 0x10000000;
inline constexpr unsigned WS_DISABLED = 0x08000000;
inline constexpr unsigned WS_CLIPSIBLINGS = 0x04000000;
inline constexpr unsigned WS_CLIPCHILDREN = 0x02000000;
inline constexpr unsigned WS_MAXIMIZE = 0x01000000;
inline constexpr unsigned WS_CAPTION = 0x00C00000;
inline constexpr unsigned WS_BORDER = 0x00800000;
inline constexpr unsigned WS_DLGFRAME = 0x00400000;
inline constexpr unsigned WS_VSCROLL = 0x00200000;
inline constexpr unsigned WS_HSCROLL = 0x00100000;
inline constexpr unsigned WS_SYSMENU = 0x00080000;
inline constexpr unsigned WS_THICKFRAME = 0x00040000;
inline constexpr unsigned WS_GROUP = 0x00020000;
inline constexpr unsigned WS_TABSTOP = 0x00010000;
inline constexpr unsigned WS_MINIMIZEBOX = 0x00020000;
inline constexpr unsigned WS_MAXIMIZEBOX = 0x00010000;
inline constexpr unsigned WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Class styles.
inline constexpr unsigned CS_VREDRAW = 0x0001;  // repaint wholly when the height changes
inline constexpr unsigned CS_HREDRAW = 0x0002;  // repaint wholly when the width changes
inline constexpr unsigned CS_DBLCLKS = 0x0008;  // receives double-click messages

// Show commands.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
                     SW_SHOWNA = 8, SW_RESTORE = 9;

// System colors (get_sys_color, class backgrounds).
enum class SysColor {
    window,  // background of windows and list boxes
    window_text,
    button_face,
    button_text,
    window_frame,  // borders
    highlight,
    highlight_text,
    gray_text,
};

enum class Cursor {
    arrow,
    wait,
    cross,
    crosshair,
    ibeam,
    size_ns,
    size_we
};  // size_we: the block editor's edge drag

// ---- classes and windows ----------------------------------------------------------------
// Every window module registers its classes and creates its windows at set-up.

// What the background of a class is erased with.
struct ClassBackground {
    bool system = true;
    SysColor sys = SysColor::window;
    std::uint32_t rgb = 0xFFFFFF;  // 0xRRGGBB when not system
    // Used by: the frame window (ui/mwin), the layer's built-in classes (display.cpp).
    static ClassBackground of(SysColor c) { return {true, c, 0}; }
    // Used by: the layer's MDI client class; the white data panes and the editor's pane.
    static ClassBackground color(std::uint32_t rgb) { return {false, SysColor::window, rgb}; }
};

struct WindowClass {
    std::string name;
    unsigned style = 0;  // CS_*
    WindowProc proc = nullptr;
    std::string icon;  // icon resource name ("" none)
    Cursor cursor = Cursor::arrow;
    ClassBackground background;
};

// Registers a class (names match without regard to case); false when the name is taken
// by another class or the procedure is missing.  Used by every window module at set-up.
// Used by: the frame window (ui/mwin); the document windows, editor pane and progress bar.
bool register_class(const WindowClass& cls);
// Removes an application class; false when it is unknown or a window of it exists.
// Used by: the window modules' shutdown, releasing the classes they registered.
bool unregister_class(const std::string& name);

// Creates a window of the class.  parent none makes a top-level window; with WS_CHILD,
// id is the control id.  menu is the menu bar of a top-level window.  The procedure
// receives WM_CREATE (lparam: create_param) and then WM_SIZE and WM_MOVE; a WM_CREATE
// result of -1 refuses the window.  Returns Window::none when the class is unknown, the
// parent does not exist or creation was refused.  The window is shown at once when the
// style holds WS_VISIBLE.
// Used by: the frame window (ui/mwin), the layer's dialogs; the panes, list box, progress bar.
Window create_window(const std::string& class_name, const std::string& title, unsigned style, int x,
                     int y, int width, int height, Window parent, int id, Menu menu,
                     const void* create_param = nullptr);
// Sends WM_DESTROY to the window and then its children, and removes them; their handles
// then name no window.  false when the window does not exist.
// Used by: the frame (ui/mwin), start-up (ui/startup), the layer's dialogs; the progress bar.
bool destroy_window(Window w);
// Used by: the frame window (ui/mwin), the window utilities (ui/util), the layer's dialogs.
bool is_window(Window w);

// Calls the window's procedure with the message; 0 for a window that does not exist.
// Used by: the frame window (ui/mwin), start-up (ui/startup); the block list's list box.
long send_message(Window w, unsigned msg, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
// Queues the message; false when the window does not exist (Window::none is allowed: a
// message for the thread, handed back by get_message and not dispatched to a window).
// Used by: the layer's controls, menus and MDI client, which post their notifications.
bool post_message(Window w, unsigned msg, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
// Queues WM_QUIT with the exit code.  The frame window posts it when it is destroyed.
// Used by: the frame window (ui/mwin) when destroyed; the layer's modal dialog loop.
void post_quit_message(int code);
// The next message, waiting for one; false for WM_QUIT (msg then holds it).  The
// application's loop.
// Used by: the message loop (ui/startup); the layer's modal dialog loop (dialog.cpp).
bool get_message(Msg& msg);
// The first queued message for window (Window::none: any window) with a number in
// [first, last] (0, 0: any); removes it when remove.  Gathers pending input first and
// does not wait.  The progress window's pump and the printing abort loop.
// Used by: the progress bar window's message pump; printing's abort procedure.
bool peek_message(Msg& msg, Window window, unsigned first, unsigned last, bool remove);
// Posts WM_CHAR (or WM_SYSCHAR) for a key message that types a character; true when it did.
// Used by: the message loop (ui/startup), the modal dialog loop; the progress bar's pump.
bool translate_message(const Msg& msg);
// Hands the message to its window's procedure (WM_PAINT also validates what the procedure
// left invalid); the procedure's result, 0 for a thread message.
// Used by: the message loop (ui/startup), the modal dialog loop; the progress bar, printing.
long dispatch_message(const Msg& msg);
// The procedure that does what a window does by default: WM_CLOSE destroys the window,
// WM_PAINT validates, WM_ERASEBKGND erases with the class background, WM_SETTEXT and
// WM_GETTEXT handle the window text; everything else returns 0.
// Used by: the layer's dialogs and MDI client; the panes, the progress bar, the editor pane.
long def_window_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);

// ---- relations --------------------------------------------------------------------------
// Dialog procedures find their controls by id; controls report with their id.

// Used by: the layer's dialogs (dialog.cpp); the block editor's pane, to send its command.
Window get_parent(Window w);
// The child with the control id, Window::none when there is none.
// Used by: the layer's dialogs; the search dialog's and the block editor's control layout.
Window get_dlg_item(Window parent, int id);

// ---- geometry and state -----------------------------------------------------------------
// The frame's and the document windows' layouts, WIN_CENTER, start-up's show command and
// MAXIMIZE, the search dialog's hidden controls and its disabling during a search.

// Moves the window: for a child, in its parent's client coordinates; for a top-level
// window, on the screen.  Size changes send WM_SIZE (and invalidate what the class asks
// for), moves WM_MOVE.  repaint is accepted for the callers' sake: the screen is always
// brought up to date.
// Used by: the frame (ui/mwin), WIN_CENTER (ui/util), the MDI client; the windows' layouts.
bool move_window(Window w, int x, int y, int width, int height, bool repaint = true);
// The client rectangle (0, 0, width, height).
// Used by: the alignment and schematic panes (cursor confinement, the name-pane outline).
Rect get_client_rect(Window w);
// The window rectangle in screen coordinates.
// Used by: WIN_CENTER (ui/util); the block editor's layout of its check boxes.
Rect get_window_rect(Window w);
// Used by: the alignment, schematic and block editor panes, to confine the cursor.
Point client_to_screen(Window w, Point p);
// Used by: the block editor, to put its sequence pane where control 208 was.
Point screen_to_client(Window w, Point p);
// Used by: start-up (ui/startup), the layer's dialogs and MDI; the search and results dialogs.
bool show_window(Window w, int show_command);
// Used by: the message loop's test whether the search results dialog is open.
bool is_window_visible(Window w);
// Used by: the layer's MDI client (mdi.cpp), restoring a minimized document window.
bool is_iconic(Window w);
// Used by: the frame window (ui/mwin), recording BMAXIMIZE when it is destroyed.
bool is_zoomed(Window w);
// Enables or disables input to the window; returns whether it was disabled before.
// Used by: the layer's modal dialogs; the search dialog, printing, the file dialogs.
bool enable_window(Window w, bool enable);
// Used by: the layer's modal dialogs (dialog.cpp), which disable their owner.
bool is_window_enabled(Window w);
// Keyboard focus.
// Used by: the layer's dialogs (dialog.cpp); the search dialog's edit fields.
Window set_focus(Window w);
// Used by: the layer's set_focus (window.cpp).
Window get_focus();
// Used by: the frame window (ui/mwin), win_printf (ui/util); the progress bar's message.
bool set_window_text(Window w, const std::string& text);
// Used by: the layer's dialogs (get_dlg_item_text in dialog.cpp).
std::string get_window_text(Window w);

// ---- painting ---------------------------------------------------------------------------
// The title band and every pane's painting; SELECTIONCHANGED brings panes up to date; the
// panes' scrolling moves pixels and repaints the strip.

// Adds the rectangle (nullptr: the whole client area) to the invalid region; erase asks
// for the background to be erased before the next paint.
// Used by: the frame window (ui/mwin); the alignment and schematic panes, the block editor.
bool invalidate_rect(Window w, const Rect* rect, bool erase);
// Used by: the layer's dialogs (dialog.cpp).
bool validate_rect(Window w, const Rect* rect);
// Sends WM_PAINT at once when the window has an invalid region.
// Used by: the frame window (ui/mwin); the scrolling of the alignment and schematic panes.
bool update_window(Window w);
// Paints every window that has an invalid region, children after their parents.
// Used by: save_window_image (display.cpp).
void update_all_windows();
// The bounding box of the invalid region (empty when valid).
// Used by: the painting of the alignment and schematic data panes (the rows to paint).
Rect get_update_rect(Window w);
// Moves the client area's pixels by (dx, dy), within clip (nullptr: the whole client
// area), and invalidates (with erasing) the strip that was uncovered.
// Used by: the alignment and schematic windows' scrolling, the block editor's pane.
bool scroll_window(Window w, int dx, int dy, const Rect* clip = nullptr);

// ---- scroll bars of a window created with WS_HSCROLL / WS_VSCROLL -----------------------
// The data panes of the alignment and schematic windows.

// Used by: the alignment and schematic windows' scroll parameters, the block editor's pane.
bool set_scroll_range(Window w, int bar, int min, int max, bool redraw);
// Sets the position (clamped to the range); returns the previous one.
// Used by: the alignment and schematic windows' scrolling, the block editor's pane.
int set_scroll_pos(Window w, int bar, int pos, bool redraw);
// Used by: the windowing layer's tests (tests/ui/window_test) only.
int get_scroll_pos(Window w, int bar);

// ---- mouse and keyboard -----------------------------------------------------------------
// The panes' rubber rectangles, link lines and row drags (capture, confinement, Shift, Ctrl
// and Alt), the wait cursor of long operations and the cross-hair of linking.

// Sends every mouse message to w until released; returns the previous capture.
// Used by: the gestures of the alignment, schematic and block editor panes.
Window set_capture(Window w);
// Used by: the layer's windows (window.cpp); the alignment, schematic and editor gestures.
void release_capture();
// Used by: the layer's mouse routing (window.cpp).
Window get_capture();
// Confines the pointer positions reported to windows to the rectangle in screen
// coordinates (nullptr: no confinement).
// Used by: the gestures of the alignment, schematic and block editor panes.
void clip_cursor(const Rect* screen_rect);
// Sets the cursor shown over the application; returns the previous one.
// Used by: start-up's wait cursor (ui/startup); the link cross-hair, the editor's drag.
Cursor set_cursor(Cursor c);

// Virtual keys.
inline constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                     VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                     VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
                     VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
                     VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F4 = 0x73, VK_F6 = 0x75;
// Whether Shift (VK_SHIFT), Ctrl (VK_CONTROL) or Alt (VK_MENU) was held when the message
// being handled was queued (for a message sent from outside the loop: now).
// Used by: the alignment and schematic panes (Shift, Ctrl and Alt gestures).
bool key_down(int virtual_key);

// Sounds the default beep (through the alert path, so tests can count it).
// Used by: start-up (ui/startup), USR_SHOWERROR (ui/usr); the editor's and dialogs' warnings.
void message_beep();

}  // namespace kudra::platform
