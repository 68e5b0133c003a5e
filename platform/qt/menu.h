// The windowing layer's menus and accelerator tables.
//
// Menus are loaded by resource name from templates that the application registers at
// start-up: a menu bar of popups, each a list of items (text, command id, separator).
// Items are found by command id anywhere below a menu, or by position.  Choosing an item
// posts WM_COMMAND (id, code 0) to the window that owns the menu bar; a popup about to open
// first sends WM_INITMENUPOPUP (wparam the popup, lparam its index in the bar) to that
// window, so that the enabling rules run before the popup shows.
//
// A popup may serve as an MDI client's window list: the client's document windows are
// listed at its end, under a separator, as "&1 title", "&2 title", ... with command ids
// from the client's first id on.
//
// Accelerator tables map keys to command ids.  translate_accelerator turns a matching key
// message into WM_COMMAND (id, CODE_ACCELERATOR) for the window; when the id is an item
// of the window's menu bar, the item's popup receives WM_INITMENUPOPUP first and a grayed
// item sends no command (the key is still taken).
#pragma once

#include <string>
#include <vector>

#include "platform/qt/window.h"

namespace kudra::platform {

struct MenuItemTemplate {
    std::string text;  // "" with id 0 is a separator; "\t" separates the shortcut text
    int id = 0;
};
struct PopupTemplate {
    std::string title;  // "&File": '&' marks the mnemonic
    std::vector<MenuItemTemplate> items;
};
struct MenuTemplate {
    std::string name;
    std::vector<PopupTemplate> popups;
};

// Accelerator entries: a virtual key with its shift state, or a typed character code.
inline constexpr unsigned ACC_VIRTKEY = 0x01, ACC_SHIFT = 0x04, ACC_CONTROL = 0x08, ACC_ALT = 0x10;
struct AcceleratorEntry {
    int key = 0;         // virtual key (ACC_VIRTKEY) or character code
    unsigned flags = 0;  // ACC_*
    int id = 0;
};
struct AcceleratorTemplate {
    std::string name;
    std::vector<AcceleratorEntry> entries;
};
enum class Accel : std::uint32_t { none = 0 };

// The frame loads "KUDRA", "DRWWND" and "BLKWND"; the document windows install theirs
// when active; the enabling rules and the Shade and Sort check marks change items; the
// message loop applies the accelerator table "KUDRA".
// Registers templates (a later one of the same name replaces the earlier one).
// Used by: the resources (resources/resources.cpp).
void register_menu_template(const MenuTemplate& t);
// Used by: the resources (resources/resources.cpp).
void register_accelerator_template(const AcceleratorTemplate& t);

// A new menu bar from the template (names match without regard to case); Menu::none when
// there is no such template.
// Used by: the frame window (ui/mwin), loading KUDRA, DRWWND and BLKWND.
Menu load_menu(const std::string& name);
// The popup at the position of a menu bar, Menu::none when there is none.
// Used by: the frame window (ui/mwin), the layer's menus; the document windows' activation.
Menu get_sub_menu(Menu m, int position);
// Used by: the frame window's tests (tests/ui/mwin_test) only.
int get_menu_item_count(Menu m);
// The command id of the item at the position (-1 for a popup or none, 0 a separator).
// Used by: the frame window's tests (tests/ui/mwin_test) only.
int get_menu_item_id(Menu m, int position);
// Used by: the frame window's tests (tests/ui/mwin_test) only.
std::string get_menu_item_text(Menu m, int id);

inline constexpr unsigned MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_ENABLED = 0x0000, MF_GRAYED = 0x0001;
inline constexpr unsigned MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008;
// Enables or grays the item (by command id below the menu, or by position); returns the
// previous state (MF_ENABLED or MF_GRAYED), -1 when there is no such item.
// Used by: the frame window's enabling rules (ui/mwin); the document windows' Edit rules.
int enable_menu_item(Menu m, int item, unsigned flags);
// Sets or clears the check mark; returns the previous state, -1 when there is no such item.
// Used by: the frame window's Shade marks (ui/mwin); the block list window's Sort marks.
int check_menu_item(Menu m, int item, unsigned flags);
// MF_GRAYED and MF_CHECKED of the item, -1 when there is no such item.
// Used by: the frame window (ui/mwin), telling which popup is about to open.
int get_menu_state(Menu m, int item, unsigned flags);

// Installs the menu bar of a top-level window (Menu::none removes it); false when the
// window is not top-level.  The previous menu stays alive for reuse.
// Used by: the layer's MDI client (WM_MDISETMENU in mdi.cpp).
bool set_menu(Window w, Menu m);
// Used by: the layer's menus and MDI client (menu.cpp, mdi.cpp).
Menu get_menu(Window w);
// Redraws the menu bar after its popups changed.
// Used by: the document windows' activation, after they install their menu.
void draw_menu_bar(Window w);
// Opens the popup of the window's menu bar as if the user had clicked its title: sends
// WM_INITMENUPOPUP and leaves the popup to the user.  For tests and keyboard access.
// Used by: the frame window's tests (tests/ui/mwin_test) only.
bool open_menu_popup(Window w, int position);
// Chooses the item with the id of the window's menu bar as the user would: WM_COMMAND is
// posted when the item is enabled.  false when there is no such enabled item.
// Used by: the start-up tests (tests/ui/startup_test) only.
bool choose_menu_item(Window w, int id);

// An item of a window's menu bar named as a user reads it: "Popup>Item", the popup's
// title and the item's text without the mnemonic marks '&', without the shortcut after a
// tab and without surrounding blanks, compared without regard to case ("Shade>By
// Pair-score", "File>Open...").  An entry of a window list goes by its window's title
// ("Window>Alignment").  The popup is made ready first as if it opened (WM_INITMENUPOPUP),
// so that the enabling rules and the window list are those of this moment.
struct MenuItemFound {
    int id = 0;  // 0: no such item
    bool enabled = false;
};
// Used by: start-up's --command (ui/startup).
MenuItemFound find_menu_item(Window w, const std::string& path);
// "Popup>Item" as find_menu_item compares it: each part as a user reads a menu text (no
// '&' marks, no shortcut after a tab, no blanks at either end, in lower case); a path
// without '>' is one part.  Used by: start-up's gestures (ui/startup).
std::string menu_path_key(const std::string& path);

// Used by: WINMAIN's message loop (ui/startup).
Accel load_accelerators(const std::string& name);
// true when msg (WM_KEYDOWN, WM_SYSKEYDOWN or WM_CHAR) matched an entry of the table and
// was turned into a command for w.
// Used by: WINMAIN's message loop (ui/startup), for the frame window.
bool translate_accelerator(Window w, Accel table, const Msg& msg);

}  // namespace kudra::platform
