// The frame window: creation, its message handler (layout, title band, closing, command
// routing, the popup rule), the status texts, the menu enabling rules, the notifications,
// zoom and the selection commands.
#include "ui/mwin.h"

#include <algorithm>
#include <map>

#include "core/limits.h"
#include "model/aln.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "resources/ids.h"
#include "ui/filecmds.h"
#include "ui/startup.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

// Runs the frame window and ties the model to the views. MWIN_SETUP loads the menus and creates
// the frame, whose WM_CREATE makes the MDI client, and then the status fields; from then on
// FrameWndProc lays out, paints and routes commands. Other modules join by storing function
// pointers in the tables below, and code here reaches them only through those, skipping what is
// not installed. Selection commands change the model first and then call a notification, which
// brings both views and the range text up to date.
Window HAPPWND = Window::none;
Window HCLIENTWND = Window::none;
Window HWNUM = Window::none;
Window HWMSG = Window::none;
Window HWTYP = Window::none;
Menu HMENU1 = Menu::none;
Menu HMENU2 = Menu::none;
Menu HMENU3 = Menu::none;
double FSCALE = 1.0;
int BMAXIMIZE = 0;

namespace {

// Set by layout at each size change and 0 until the first one. The title band is painted and
// invalidated from the stored width.
int g_client_w = 0, g_client_h = 0;
// Holds no null operations: mwin_set_command erases the entry instead, so a missing id and a
// removed one look the same.
std::map<int, FrameCommand> g_commands;
// Copies of the tables the views hand in. Each member may be null, before a view has joined or
// because it left the member out, so test it before calling.
AlignmentView g_alignment, g_schematic;
BlockListView g_block_list;
int (*g_color_option)() = nullptr;

constexpr double kZoomDelta = 0.2;
constexpr double kZoomOutLimit = 0.4;
constexpr int kRangeEnd = 32767;  // stands for the end of the sequence; the model clamps it
constexpr int kRangeNameMax = 23;

void call(void (*f)()) {
    if (f) f();
}

// Tells which popup is opening: a state of -1 means the popup has no item with this id.
bool contains(Menu popup, int id) {
    return get_menu_state(popup, id, MF_BYCOMMAND) != -1;
}

// Grays or enables an item by its rule; an item without an operation is always grayed.
void enable(Menu popup, int id, bool enabled) {
    if (!mwin_command(id)) enabled = false;
    enable_menu_item(popup, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// Rows among 1..30 (in order) whose selected range is not empty, counting to two at most.
int rows_with_ranges() {
    int k = 0;
    // Stops at two because the menu rules only ask for at least one or at least two such rows.
    for (int row = 1; row <= limits::kMaxRows && k < 2; ++row) {
        int first = 0, last = 0;
        // Ranges are half-open: 4 to 5 is one residue, 4 to 4 is empty and does not count.
        if (ALN_GETRANGE(row, &first, &last) && last > first) ++k;
    }
    return k;
}

// The ids that stay with the frame. An id not listed here goes to the active document window even
// if an operation is installed for it, so a new frame command needs a case here as well as
// mwin_set_command.
bool frame_handles(int id) {
    switch (id) {
        case IDM_NEW:
        case IDM_OPEN:
        case IDM_MERGE:
        case IDM_SAVE:
        case IDM_SAVEAS:
        case IDM_EXPORT:
        case IDM_SETTITLE:
        case IDM_PRINT:
        case IDM_PRINTSETUP:
        case IDM_EXIT:
        case IDM_ABOUT:
        case IDM_CASCADE:
        case IDM_TILE:
        case IDM_ARRANGE:
        case IDM_SHADE_NONE:
        case IDM_SHADE_PAIR:
        case IDM_SHADE_MEAN:
        case IDM_SHADE_LINKS:
        case IDM_SEARCH:
        case IDM_USERBLOCK:
        case IDM_LINK:
        case IDM_UNLINK:
        case IDM_COMPRESS:
            return true;
        default:
            return false;
    }
}

// Goes through WM_CLOSE so that the menu item asks CMD_EXIT just as closing the window does. The
// result is 1 even if the user keeps the program open.
int exit_command(Window owner) {
    send_message(owner, WM_CLOSE);
    return 1;
}

// Records the size before the early return, so the title band knows its width even while the
// status fields are still to be created.
void layout(int w, int h) {
    g_client_w = w;
    g_client_h = h;
    // The status fields are laid out only once they exist.
    if (!is_window(HWNUM)) return;
    int s = (5 * YCHAR) / 4;
    // The status line hangs one border below the client area, which hides its lower edge. With
    // YCHAR 16, YBORDER 1 and h 600, s is 20 and t is 581; the MDI client then runs from 18 to 581
    // and meets it exactly.
    int t = h - s + YBORDER;
    move_window(HCLIENTWND, 0, YCHAR + 2, w, t - YCHAR - 2, true);
    move_window(HWNUM, -XBORDER, t, 16 * XCHAR, s, true);
    // Fills the space between the outer fields. With XCHAR 8, XBORDER 1 and w 800 it starts at 127
    // and is 546 wide, ending at 673 where HWTYP begins. The max keeps a frame narrower than 32
    // characters from giving a negative width.
    move_window(HWMSG, 16 * XCHAR - XBORDER, t, std::max(0, w - 32 * XCHAR) + 2 * XBORDER, s, true);
    move_window(HWTYP, w - 16 * XCHAR + XBORDER, t, 16 * XCHAR, s, true);
    invalidate_rect(HWNUM, nullptr, true);
    invalidate_rect(HWTYP, nullptr, true);
    // A resize also wipes the message or range shown; the range comes back with the next
    // UPDATERANGE.
    set_window_text(HWMSG, "");
}

void paint_title(Window w) {
    PaintContext dc(w);
    dc.select_font(HTMSRN);
    dc.set_text_align(TA_CENTER | TA_TOP);
    dc.text_out(g_client_w / 2, 1, SZALNTITLE);
    // Draws the rule under the title in the last pixel row above the MDI client, which layout
    // places at YCHAR + 2.
    dc.move_to(0, YCHAR + 1);
    dc.line_to(g_client_w, YCHAR + 1);
}

void route_command(Window w, std::uintptr_t wparam, std::intptr_t lparam) {
    const int id = command_params(wparam, lparam).id;
    if (frame_handles(id)) {
        switch (id) {
            case IDM_CASCADE:
                send_message(HCLIENTWND, WM_MDICASCADE);
                def_frame_proc(w, HCLIENTWND, WM_COMMAND, wparam, lparam);
                return;
            case IDM_TILE:
                send_message(HCLIENTWND, WM_MDITILE);
                def_frame_proc(w, HCLIENTWND, WM_COMMAND, wparam, lparam);
                return;
            case IDM_ARRANGE:
                send_message(HCLIENTWND, WM_MDIICONARRANGE);
                def_frame_proc(w, HCLIENTWND, WM_COMMAND, wparam, lparam);
                return;
            default:
                // A frame command without an operation ends here; it is not offered to the
                // document window.
                if (FrameCommand cmd = mwin_command(id)) cmd(w);
                return;
        }
    }
    // Everything else (Edit, Sort, the window list) goes to the active document window,
    // then to default processing, which activates a window picked from the list.
    Window active = lparam_window(send_message(HCLIENTWND, WM_MDIGETACTIVE));
    if (is_window(active)) send_message(active, WM_COMMAND, wparam, lparam);
    def_frame_proc(w, HCLIENTWND, WM_COMMAND, wparam, lparam);
}

}  // namespace

// ---- set-up and the handler ---------------------------------------------------------------

int MWIN_SETUP(InstanceHandle, InstanceHandle previous) {
    // The menus come first: WM_CREATE, handled while the frame is being created, takes the Window
    // submenu out of HMENU1.
    HMENU1 = load_menu("KUDRA");
    HMENU2 = load_menu("DRWWND");
    HMENU3 = load_menu("BLKWND");
    if (HMENU1 == Menu::none || HMENU2 == Menu::none || HMENU3 == Menu::none) return 0;
    if (previous == 0) {
        WindowClass cls;
        cls.name = SZAPPNAME;
        cls.style = 0;
        cls.proc = FrameWndProc;
        cls.icon = SZAPPNAME;
        cls.cursor = Cursor::arrow;
        cls.background = ClassBackground::of(SysColor::window);
        if (!register_class(cls)) return 0;
    }
    // Exit is the one command whose operation this module installs itself; the others are
    // installed from outside.
    mwin_set_command(IDM_EXIT, exit_command);
    // A 1024 by 768 screen gives 800 by 600, a 640 by 480 screen 620 by 460.
    HAPPWND = create_window(SZAPPNAME, "", WS_OVERLAPPEDWINDOW, 10, 10, std::min(XSCREEN - 20, 800),
                            std::min(YSCREEN - 20, 600), Window::none, 0, HMENU1);
    if (HAPPWND == Window::none) return 0;
    // The three fields start with no size; layout places them at a WM_SIZE that arrives once they
    // exist.
    HWNUM = create_window(CLSSTATIC, "", WS_CHILD | WS_BORDER | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0,
                          HAPPWND, kNumFieldId, Menu::none);
    HWMSG = create_window(CLSSTATIC, "", WS_CHILD | WS_BORDER | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0,
                          HAPPWND, kMsgFieldId, Menu::none);
    HWTYP = create_window(CLSSTATIC, "", WS_CHILD | WS_BORDER | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0,
                          HAPPWND, kTypFieldId, Menu::none);
    if (HWNUM == Window::none || HWMSG == Window::none || HWTYP == Window::none) return 0;
    return 1;
}

long FrameWndProc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_CREATE: {
            // Set here because create_window has not yet returned to MWIN_SETUP, while code run
            // during creation may already need the handle.
            HAPPWND = w;
            ClientCreate cc;
            cc.window_menu = get_sub_menu(HMENU1, MENUPOS_WINDOW);
            cc.first_child_id = IDM_FIRSTCHILD;
            HCLIENTWND = create_window(CLSMDI, "", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0,
                                       0, w, kClientId, Menu::none, &cc);
            update_window(HCLIENTWND);
            return 0;
        }
        case WM_SIZE: {
            const SizeParams size = size_params(wparam, lparam);
            layout(size.width, size.height);
            // The title is centered on the width, so a new width moves it and the whole band must
            // be painted again.
            TITLECHANGED();
            return 0;
        }
        case WM_PAINT:
            paint_title(w);
            return 0;
        case WM_CLOSE:
            // CMD_EXIT may refuse by returning 0, and then the frame stays open.
            if (CMD_EXIT(w)) destroy_window(w);
            return 0;
        case WM_QUERYENDSESSION:
            return CMD_EXIT(w) ? 1 : 0;
        case WM_DESTROY:
            // Read now, while the window still exists to be asked.
            BMAXIMIZE = is_zoomed(w) ? 1 : 0;
            post_quit_message(0);
            return 0;
        case WM_COMPACTING:
            win_printf(HWMSG, " Running low on memory");
            return 0;
        case WM_COMMAND:
            route_command(w, wparam, lparam);
            return 0;
        case WM_INITMENUPOPUP: {
            // The frame's rules run before the document window's. In the other order, the graying
            // of the Edit items here would undo what the document had enabled.
            INITFRAMEMENU(menu_popup_params(wparam, lparam).popup);
            Window active = lparam_window(send_message(HCLIENTWND, WM_MDIGETACTIVE));
            if (is_window(active)) send_message(active, WM_INITMENUPOPUP, wparam, lparam);
            return 0;
        }
        default:
            // An MDI frame needs def_frame_proc with its client window, not the plain default
            // handler, for the messages it leaves alone.
            return def_frame_proc(w, HCLIENTWND, msg, wparam, lparam);
    }
}

// ---- status texts and caption ----------------------------------------------------------------

void UPDATECAPTION() {
    if (SZFILENAME.empty())
        set_window_text(HAPPWND, SZAPPNAME);
    else
        set_window_text(HAPPWND, std::string(SZAPPNAME) + " -- " + SZFILENAME);
}

void UPDATENUMBER() {
    int n = ALN_SEQUENCES();
    // One sequence ends in a blank in place of the 's'; 0 gives " 0 sequences".
    win_printf(HWNUM, " %d sequence%c", n, n == 1 ? ' ' : 's');
}

void UPDATERANGE() {
    char text[kWinPrintfMax + 1] = "";
    int row = ALN_GETSELECT();
    int first = 0, last = 0;
    if (row != 0 && ALN_GETRANGE(row, &first, &last) && last > first) {
        char name[kRangeNameMax + 1] = "";
        SEQ_GETNAME(ALN_SEQID(row), name, kRangeNameMax);
        // The model's range is 0-based with an exclusive end, the text 1-based and inclusive, so
        // only first is raised: 4 to 9 shows as "5 - 9", and 4 to 5 as "5".
        if (last == first + 1)
            std::snprintf(text, sizeof text, " %s:  %d", name, first + 1);
        else
            std::snprintf(text, sizeof text, " %s:  %d - %d", name, first + 1, last);
    }
    // Shown verbatim: the name is not a format.
    if (is_window(HWMSG)) set_window_text(HWMSG, text);
}

// ---- menu enabling ---------------------------------------------------------------------------

void INITFRAMEMENU(Menu popup) {
    int n = ALN_SEQUENCES();
    if (contains(popup, IDM_NEW)) {
        bool have = n > 0;
        for (int id : {IDM_NEW, IDM_MERGE, IDM_SAVE, IDM_SAVEAS, IDM_EXPORT, IDM_PRINT})
            enable(popup, id, have);
        for (int id : {IDM_OPEN, IDM_SETTITLE, IDM_PRINTSETUP, IDM_EXIT, IDM_ABOUT})
            enable(popup, id, true);
    } else if (contains(popup, IDM_CUT)) {
        // The active document window enables these by its own rule next.
        for (int id : {IDM_CUT, IDM_COPY, IDM_CLEAR, IDM_PASTE})
            enable_menu_item(popup, id, MF_BYCOMMAND | MF_GRAYED);
    } else if (contains(popup, IDM_SEARCH)) {
        // Search and Unlink can work from a single selected range, while a user block and a link
        // take at least two rows.
        int k = rows_with_ranges();
        enable(popup, IDM_COMPRESS, n > 0);
        enable(popup, IDM_SEARCH, k >= 1);
        enable(popup, IDM_UNLINK, k >= 1);
        enable(popup, IDM_USERBLOCK, k >= 2);
        enable(popup, IDM_LINK, k >= 2);
    } else if (contains(popup, IDM_SHADE_NONE)) {
        // Indexed by the shading option, so the order must match SHADE_NONE to SHADE_LINKS, 0 to
        // 3.
        const int items[4] = {IDM_SHADE_NONE, IDM_SHADE_PAIR, IDM_SHADE_MEAN, IDM_SHADE_LINKS};
        for (int id : items) {
            check_menu_item(popup, id, MF_BYCOMMAND | MF_UNCHECKED);
            enable(popup, id, true);
        }
        int option = frame_color_option();
        // Any value outside 1 to 3 marks the "none" item, so the array is never read out of
        // bounds.
        int marked = option >= SHADE_PAIR && option <= SHADE_LINKS ? items[option] : IDM_SHADE_NONE;
        check_menu_item(popup, marked, MF_BYCOMMAND | MF_CHECKED);
    }
}

// ---- notifications ---------------------------------------------------------------------------

void SELECTIONCHANGED() {
    call(g_schematic.update);
    call(g_alignment.update);
    call(g_alignment.invert_selection);
    call(g_alignment.change_selection);
    call(g_alignment.invert_selection);
    call(g_schematic.invert_selection);
    call(g_schematic.change_selection);
    call(g_schematic.invert_selection);
    UPDATERANGE();
}

void TITLECHANGED() {
    Rect band{0, 0, g_client_w, YCHAR + 1};
    invalidate_rect(HAPPWND, &band, true);
}

// Needs no inversion: set_scroll_params invalidates the panes, so they are painted whole, with the
// regions rebuilt just before.
void DRAWINGCHANGED() {
    call(g_alignment.change_selection);
    call(g_schematic.change_selection);
    call(g_alignment.set_scroll_params);
    call(g_schematic.set_scroll_params);
    UPDATERANGE();
}

void CMD_ZOOMIN() {
    // Changed before the views are called, so that they work with the new scale. There is no upper
    // limit here.
    FSCALE += kZoomDelta;
    call(g_schematic.change_selection);
    call(g_schematic.set_scroll_params);
    DRAWINGCHANGED();
}

void CMD_ZOOMOUT() {
    if (!(FSCALE > kZoomOutLimit)) return;
    FSCALE -= kZoomDelta;
    call(g_schematic.change_selection);
    call(g_schematic.set_scroll_params);
    DRAWINGCHANGED();
}

// ---- selection commands ----------------------------------------------------------------------

int CMD_SELECTROW(int row) {
    // A row without a sequence becomes 0, which clears the selection.
    if (ALN_SEQID(row) == 0) row = 0;
    int old_row = ALN_GETSELECT();
    int new_row = ALN_SETSELECT(row);
    if (g_alignment.select_row) g_alignment.select_row(old_row, new_row);
    if (g_schematic.select_row) g_schematic.select_row(old_row, new_row);
    // Pair-score shading is computed against the selected row.
    if (frame_color_option() == SHADE_PAIR && new_row != old_row) {
        call(g_alignment.refresh);
        call(g_schematic.refresh);
    }
    UPDATERANGE();
    return new_row;
}

void CMD_SELROWSEQ(int row) {
    // The block list lets go of its block first, as the selection is about to stop being that
    // block's ranges.
    frame_block_list_select(0);
    if (ALN_SEQID(row) != 0 && ALN_SETRANGE(row, 0, kRangeEnd)) SELECTIONCHANGED();
    UPDATERANGE();
}

void CMD_DESELROWSEQ(int row) {
    frame_block_list_select(0);
    // 0 to 0 is an empty range, which is how a row is deselected.
    if (ALN_SEQID(row) != 0 && ALN_SETRANGE(row, 0, 0)) SELECTIONCHANGED();
    UPDATERANGE();
}

void CMD_DESELALLSEQ() {
    frame_block_list_select(0);
    bool changed = false;
    for (int row = 1; row <= limits::kMaxRows; ++row)
        if (ALN_SEQID(row) != 0 && ALN_SETRANGE(row, 0, 0)) changed = true;
    // One notification after the loop serves all rows, instead of redrawing the highlight up to 30
    // times.
    if (changed) SELECTIONCHANGED();
    UPDATERANGE();
}

// ---- joining -----------------------------------------------------------------------------------

void mwin_set_command(int id, FrameCommand command) {
    if (command)
        g_commands[id] = command;
    else
        g_commands.erase(id);
}

FrameCommand mwin_command(int id) {
    auto it = g_commands.find(id);
    return it == g_commands.end() ? nullptr : it->second;
}

// Replaces the whole table, so members left null in the new one stop being called; a default
// AlignmentView detaches the view.
void mwin_set_alignment_view(const AlignmentView& view) {
    g_alignment = view;
}
void mwin_set_schematic_view(const AlignmentView& view) {
    g_schematic = view;
}
void mwin_set_block_list(const BlockListView& view) {
    g_block_list = view;
}

void frame_block_list_select(int line) {
    if (g_block_list.set_select) g_block_list.set_select(line);
}

void frame_block_list_reconstruct() {
    if (g_block_list.reconstruct) g_block_list.reconstruct();
}

ObjId frame_block_list_stamped_block() {
    // 0 stands for no block, which is also the answer while no block list has joined.
    return g_block_list.stamped_block ? g_block_list.stamped_block() : 0;
}

void frame_block_list_update(ObjId block) {
    if (g_block_list.update_block) g_block_list.update_block(block);
}

int frame_block_list_insert(ObjId block) {
    return g_block_list.insert ? g_block_list.insert(block) : 0;
}

void mwin_set_color_option(int (*get)()) {
    g_color_option = get;
}
int frame_color_option() {
    // Without an installed getter the answer is 0, SHADE_NONE, so the menu marks "none" and
    // CMD_SELECTROW skips its repaint.
    return g_color_option ? g_color_option() : 0;
}
void frame_refresh_views() {
    call(g_schematic.refresh);
    call(g_alignment.refresh);
}

int frame_client_width() {
    return g_client_w;
}
int frame_client_height() {
    return g_client_h;
}

}  // namespace kudra
