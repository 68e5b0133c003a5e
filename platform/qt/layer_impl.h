// Inside the windowing layer: the window records and the Qt widgets behind them.  Only the
// layer's own sources include this header.
//
// A window is three widgets deep at most:
//   host    the widget whose geometry is the window rectangle: a top-level TopHost (with
//           the menu bar), an MDI document's QMdiSubWindow, or, for a child, the outer
//           widget itself;
//   outer   draws a child's border and holds the scroll bars;
//   client  the client area: shows the backing image and turns input into messages; a
//           control's Qt widget (label, button, edit line, list, MDI area) fills it.
#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/gdi.h"
#include "platform/qt/menu.h"
#include "platform/qt/window.h"

namespace kudra::platform::detail {

// What a built-in class is.
enum class Builtin { none, static_text, button, edit, listbox, scrollbar, mdiclient, dialog };

struct ClassRecord {
    WindowClass cls;
    Builtin builtin = Builtin::none;
};

struct ScrollState {
    int min = 0, max = 0, pos = 0;
};

class OuterWidget;
class ClientWidget;

struct WindowRecord {
    Window handle = Window::none;
    const ClassRecord* cls = nullptr;
    WindowProc proc = nullptr;
    Window parent = Window::none;  // the parent of a child, the MDI client of a document
    Window owner = Window::none;   // the owner of a top-level window
    unsigned style = 0;
    int id = 0;
    std::string text;
    bool top_level = false;
    bool mdi_child = false;

    QPointer<QWidget> host;
    QPointer<OuterWidget> outer;
    QPointer<ClientWidget> client;
    QPointer<QWidget> native;      // the Qt widget of a built-in class
    QPointer<QScrollBar> bars[2];  // SB_HORZ, SB_VERT
    ScrollState scroll[2];
    bool bar_shown[2] = {false, false};

    QImage image;        // backing image of the client area
    QRegion invalid;     // what the next paint must draw
    bool erase = false;  // erase the background before the next paint
    int client_w = -1, client_h = -1;
    int painters = 0;  // contexts drawing on the image
    bool resize_pending = false;
    bool shown_once = false;  // a top-level window hears its size again when first shown
    bool redraw = true;       // WM_SETREDRAW of list boxes

    Menu menu = Menu::none;  // menu bar of a top-level window
    Font font;               // WM_SETFONT of controls

    // Dialogs.
    DialogProc dialog_proc = nullptr;
    bool dialog_done = false;
    int dialog_result = 0;
    int text_limit = 0;  // EM_LIMITTEXT

    // MDI client.
    Menu window_menu = Menu::none;
    int first_child_id = 0;
    std::vector<Window> mdi_children;  // creation order: the window list's order
    Window mdi_active = Window::none;  // the document window last told it is active

    bool destroyed = false;
};

// The key event behind a queued key message and the widget that had the key.
struct NativeKey {
    std::unique_ptr<QKeyEvent> event;
    QPointer<QObject> target;
};

WindowRecord* record(Window w);
// The record whose widgets include the widget (walking up its parents), or nullptr.
WindowRecord* record_of_widget(const QObject* widget);
// Every live record in creation order.
std::vector<WindowRecord*> all_records();
const ClassRecord* find_class(const std::string& name);
// Registers a built-in class with the layer's own procedure.
void register_builtin(const std::string& name, Builtin kind, WindowProc proc, unsigned style,
                      ClassBackground background);

// Queues a message (input made from a Qt event, a control's notification).
void enqueue(Msg msg);
// The window's QColor of a class background.
Rgb background_rgb(const WindowRecord& r);
// Lays the outer widget out (border, scroll bars, client) and brings the recorded client
// size up to date (WM_SIZE when it changed).
void layout_window(WindowRecord& r);
// layout_window for the window and every descendant.
void layout_tree(WindowRecord& r);
// Counts Qt event handlers of the layer on the stack (deferred deletion waits for 0).
struct QtHandlerScope {
    QtHandlerScope();
    ~QtHandlerScope();
};
// Called by contexts when they start and end drawing on a window's image.
void begin_drawing(WindowRecord& r);
void end_drawing(WindowRecord& r, const QRegion& changed);

// Runs the modal hook (set_modal_hook) for a dialog (Window::none: a message box) just
// shown; true when it is to be cancelled.
bool run_modal_hook(Window dialog);

// Creating windows: the record with its widgets, then the creation messages (false when
// WM_CREATE refused the window, which is then gone).
WindowRecord* make_record(const ClassRecord* cls, const std::string& title, unsigned style,
                          Window parent, int id, bool mdi_child);
WindowRecord* make_mdi_record(const ClassRecord* cls, const std::string& title, unsigned style,
                              Window client);
bool finish_creation(WindowRecord& r, const QRect& geometry, Menu menu, const void* create_param);
// The end of a run: every window, then the application classes and the key router.
void destroy_all_windows();
void forget_classes();
void remove_key_router();
// The queued message being dispatched (nullptr outside dispatch_message).
const Msg* current_message();
// Gives a queued key message's original event back to the widget that had the key.
void forward_native_key(const Msg& msg);

// Built-in procedures and the parts of other layer sources the window code calls.
long static_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long button_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long edit_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long listbox_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long scrollbar_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long mdiclient_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
long dialog_window_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
// Makes the Qt widget of a built-in class inside the client widget.
void make_native(WindowRecord& r, const void* create_param);
// Whether the window is a control: a built-in class other than the MDI client and dialogs.
bool is_control(const WindowRecord& r);
// Whether the control leaves its interior to what lies beneath (group boxes, static frames):
// it takes no mouse input and its widgets draw only its outline.
bool is_transparent_control(const WindowRecord& r);
// Paints a control's outer widget: the face color, or only the outline of a transparent
// control, or the filled rectangle of a static rectangle.
void paint_control_outer(const WindowRecord& r, QPainter& p, const QRect& area);
// The palette of every control: the system colors in every role a Qt style reads.
QPalette control_palette();
// A drawing context on an image of the layer's own (an owner-drawn list line); the image
// must outlive the context.
std::unique_ptr<DrawContext> make_image_context(QImage* image);
// Drawing on another paint device (a printer): begin opens a painter on it, whose page is
// width x height device pixels (false from device_drawing when the device refused); end
// closes the painter, which on a printer ends the document.
void begin_device_drawing(DrawContext::Impl& d, QPaintDevice* device, int width, int height);
bool device_drawing(const DrawContext::Impl& d);
void end_device_drawing(DrawContext::Impl& d);
// The menu bar of a top-level host (made on demand).
void install_menu_bar(WindowRecord& r, Menu m);
// Forgets a destroyed window in the menus and the MDI client.
void menus_window_gone(Window w);
void mdi_window_gone(WindowRecord& r);
// The window list of an MDI client whose list popup is about to open.
void refresh_window_list(Menu popup);
// A popup's QMenu and the window its commands go to.
QMenu* popup_qmenu(Menu popup);
Window popup_owner(Menu popup);
// The MDI area of a client window made by make_native.
void make_mdi_area(WindowRecord& r, const void* create_param);
void register_layer_classes();
void reset_menus();
// The Qt font of a layer font (the application font for the null font).
QFont qfont(const Font& f);
// The image of an icon.
QImage icon_image(const Icon& icon);
// Text of the layer (UTF-8) as Qt text and back.
QString qstr(const std::string& s);
std::string ustr(const QString& s);

// The top-level host: a main window with the menu bar; closing asks the procedure.
class TopHost : public QMainWindow {
  public:
    explicit TopHost(Window w, QWidget* owner, bool dialog);
    Window handle;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
};

// A document window's frame inside the MDI area.
class MdiHost : public QMdiSubWindow {
  public:
    explicit MdiHost(Window w);
    Window handle;

  protected:
    void closeEvent(QCloseEvent* e) override;
};

class OuterWidget : public QWidget {
  public:
    OuterWidget(Window w, QWidget* parent);
    Window handle;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

class ClientWidget : public QWidget {
  public:
    ClientWidget(Window w, QWidget* parent);
    Window handle;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

}  // namespace kudra::platform::detail
