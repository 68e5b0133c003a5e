// Windows and messages of the windowing layer over Qt Widgets.
//
// Organisation: the class table and the window records (ordered by handle, which is the
// creation order); the widgets that stand for a window and turn Qt's input into queued
// messages; creation and destruction; the queue with get_message / peek_message /
// dispatch_message; geometry and layout; invalidation and painting; scroll bars; capture,
// cursor and key state.
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/qt/layer_impl.h"
#include "platform/services/alert.h"
#include "platform/services/text.h"

namespace kudra::platform {

using detail::ClassRecord;
using detail::WindowRecord;

namespace {

// Lets window procedures run on top of Qt widgets by keeping a table of windows and a queue of
// messages. A window is a record found by its handle, with a host, an outer and a client widget.
// Qt's mouse, key, focus and close events become entries in g_queue, while size and activation
// changes call the procedure directly. get_message takes entries out and dispatch_message passes
// them to the procedure through send_message. Invalid regions gather in the record until
// next_paint turns them into WM_PAINT; the client widget merely copies the record's image to the
// screen. A procedure may destroy windows, so a record has to be looked up again after a message
// was sent.
std::map<std::string, std::unique_ptr<ClassRecord>> g_classes;
std::map<std::uint32_t, std::unique_ptr<WindowRecord>> g_windows;
std::uint32_t g_next_handle = 0;
std::deque<Msg> g_queue;
// Quitting is a flag beside the queue, not an entry in it, so that messages still queued are
// delivered before WM_QUIT.
bool g_quit_posted = false;
int g_quit_code = 0;
// Counts the window procedures now on the stack. Together with g_qt_handlers, the number of open
// QtHandlerScope objects, it tells flush_deferred_deletes whether widgets can be freed without
// pulling one from under running code.
int g_dispatch_depth = 0;
int g_qt_handlers = 0;
Window g_capture = Window::none;
// The confinement rectangle g_clip is in screen coordinates. It changes the positions reported in
// mouse messages (see mouse_point); the pointer itself is not held back.
bool g_clip_active = false;
Rect g_clip;
Cursor g_cursor = Cursor::arrow;
const Msg* g_current_msg = nullptr;  // the queued message being dispatched

// Windows of registered classes and dialogs draw into the record's image and get WM_PAINT. The
// other built-in classes have no such image, and their repainting is left to their Qt widget.
bool painted_class(const WindowRecord& r) {
    return r.cls->builtin == detail::Builtin::none || r.cls->builtin == detail::Builtin::dialog;
}

// MK_SHIFT, MK_CONTROL and KEYS_ALT of Qt's modifiers.
unsigned keys_of(Qt::KeyboardModifiers m) {
    unsigned k = 0;
    if (m & Qt::ShiftModifier) k |= MK_SHIFT;
    if (m & Qt::ControlModifier) k |= MK_CONTROL;
    if (m & Qt::AltModifier) k |= KEYS_ALT;
    return k;
}

// The keys held now.
unsigned current_keys() {
    return keys_of(QGuiApplication::queryKeyboardModifiers());
}

Point to_point(QPoint p) {
    return {p.x(), p.y()};
}

// The virtual key of a Qt key, 0 when it has none.
int virtual_key(int key) {
    // Letters, digits and function keys are consecutive in both numberings, so an offset is
    // enough: Qt::Key_C is Key_A + 2 and gives 'A' + 2 = 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own. It maps to plain VK_TAB here, and the Shift is
        // still seen in the message's keys.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        default:
            return 0;
    }
}

// The key events of the application's windows go through the queue, so that the loop can
// offer them to the accelerators and dialogs before they reach a window.  The layer's own
// controls get the original event back when their message is dispatched.
class KeyRouter : public QObject {
  public:
    bool forwarding = false;

  protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        // Set by forward_native_key while it returns an event to its widget. Without this test the
        // returned event would be queued again and go round for ever.
        if (forwarding) return false;
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        // Qt hands a key event to its window object before the focus widget, and an application
        // filter sees both. Taking it at the widget alone keeps one key press from being queued
        // twice.
        if (!obj->isWidgetType()) return false;
        // Menus keep their own keyboard handling.
        for (const QObject* o = obj; o; o = o->parent()) {
            if (qobject_cast<const QMenuBar*>(o) || qobject_cast<const QMenu*>(o)) return false;
        }
        // Keys for widgets outside the window table, such as those of Qt's own dialogs, are left
        // to Qt.
        WindowRecord* r = detail::record_of_widget(obj);
        if (!r) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        Msg m;
        m.window = r->handle;
        bool alt = ke->modifiers() & Qt::AltModifier;
        if (e->type() == QEvent::KeyPress)
            m.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        else
            m.message = WM_KEYUP;
        // A key without a virtual key is queued all the same with wparam 0. Its text travels in
        // the native event, from which translate_message can still make a character.
        m.wparam = static_cast<std::uintptr_t>(virtual_key(ke->key()));
        m.lparam = ke->isAutoRepeat() ? 0x40000000 : 0;
        m.keys = keys_of(ke->modifiers());
        m.pt = to_point(QCursor::pos());
        auto native = std::make_shared<detail::NativeKey>();
        // Qt owns the event and may free it once the filter returns, so the queued message carries
        // a copy with the same key, modifiers and text.
        native->event = std::make_unique<QKeyEvent>(ke->type(), ke->key(), ke->modifiers(),
                                                    ke->text(), ke->isAutoRepeat(), ke->count());
        // The widget that had the key gets the event back when the message is dispatched.
        native->target = obj;
        m.native = std::move(native);
        detail::enqueue(std::move(m));
        // True stops Qt's delivery: the widget sees the key later, if the window's procedure lets
        // it through to def_window_proc.
        return true;
    }
};

KeyRouter* g_key_router = nullptr;

void install_key_router() {
    // One filter serves the whole application, so calls after the first do nothing. Both ways of
    // creating a window call this, so neither depends on a separate set-up step.
    if (g_key_router || !qApp) return;
    g_key_router = new KeyRouter;
    g_key_router->setParent(qApp);
    qApp->installEventFilter(g_key_router);
}

// Whether the platform is a real windowing system (raising windows and grabbing the mouse
// mean nothing offscreen).
bool windowing_system() {
    QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

void send_size(WindowRecord& r) {
    // Only top-level and MDI windows can be minimised or maximised; a child window reports
    // SIZE_RESTORED whatever its frame is doing.
    unsigned kind = SIZE_RESTORED;
    if (r.host && (r.top_level || r.mdi_child)) {
        if (r.host->isMinimized())
            kind = SIZE_MINIMIZED;
        else if (r.host->isMaximized())
            kind = SIZE_MAXIMIZED;
    }
    send_message(r.handle, WM_SIZE, kind, make_lparam(r.client_w, r.client_h));
}

// Brings the image and the recorded client size up to the client widget's size.
void sync_client_size(WindowRecord& r) {
    if (!r.client || r.destroyed) return;
    int w = r.client->width(), h = r.client->height();
    // Several paths lead here for one change (resize events, layout_window, end_drawing).
    // Comparing with the recorded size makes the repeated calls harmless and sends WM_SIZE once
    // per change.
    if (w == r.client_w && h == r.client_h) {
        // The first showing of a top-level window tells it its size, as a change would.
        if (r.top_level && !r.shown_once && r.host && r.host->isVisible()) {
            r.shown_once = true;
            send_size(r);
        }
        return;
    }
    // A size change on a visible window sends WM_SIZE below, which also serves as the
    // first-showing notice, so the branch above must not send another.
    if (r.top_level && r.host && r.host->isVisible()) r.shown_once = true;
    // A painter is open on the image, which therefore cannot be replaced now. end_drawing repeats
    // the call when the last painter closes.
    if (r.painters > 0) {
        r.resize_pending = true;
        return;
    }
    // Before the first layout the recorded size is negative. It counts as 0 for the comparison of
    // areas, while first remembers that there was no size at all.
    int old_w = std::max(0, r.client_w), old_h = std::max(0, r.client_h);
    bool first = r.client_w < 0;
    if (painted_class(r)) {
        // At the screen's device pixel ratio, so that text stays sharp when the desktop is
        // scaled; a fractional ratio is taken up to the next whole one, so that scrolling
        // moves whole pixels and the screen scales the image down.
        qreal dpr = std::max<qreal>(1.0, std::ceil(r.client->devicePixelRatioF()));
        // For a client of 400 by 300 at a screen ratio of 1.25, dpr becomes 2 and the image holds
        // 800 by 600 pixels. A side is at least 1, because a QImage with a zero side would be null
        // and could not be painted on.
        QImage image(std::max(1, static_cast<int>(w * dpr)), std::max(1, static_cast<int>(h * dpr)),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        Rgb bg = detail::background_rgb(r);
        image.fill(QColor(rgb_red(bg), rgb_green(bg), rgb_blue(bg)));
        // What was already drawn is kept at the top left, so after a resize without the redraw
        // styles only the newly uncovered part needs painting. Both images carry their own ratio,
        // so this also works when the window moves to a screen with another scale.
        if (!r.image.isNull()) {
            QPainter p(&image);
            p.drawImage(QPointF(0, 0), r.image);
        }
        r.image = std::move(image);
        // With CS_HREDRAW a change of width, and with CS_VREDRAW a change of height, makes the
        // entire client area invalid, as does the first sizing.
        bool whole = first || ((r.cls->cls.style & CS_HREDRAW) && w != old_w) ||
                     ((r.cls->cls.style & CS_VREDRAW) && h != old_h);
        // Growing from 100 by 80 to 120 by 80 uncovers a strip of 20 by 80 at x = 100. Shrinking
        // uncovers nothing, so no WM_PAINT follows from it.
        QRegion uncovered = whole ? QRegion(0, 0, w, h)
                                  : QRegion(0, 0, w, h).subtracted(QRegion(0, 0, old_w, old_h));
        // Invalid parts that now lie outside the client are dropped; the rest stay invalid beside
        // the uncovered area.
        r.invalid = r.invalid.intersected(QRegion(0, 0, w, h)).united(uncovered);
        if (!uncovered.isEmpty()) r.erase = true;
    }
    // The new size is recorded before WM_SIZE goes out, so that get_client_rect already gives it
    // inside the handler and a nested call for the same size returns early.
    r.client_w = w;
    r.client_h = h;
    send_size(r);
}

Rect to_rect(const QRect& q) {
    // Rect's right and bottom lie one past the last pixel, whereas QRect::right() is the last
    // pixel itself. A QRect at 10 with width 5 gives right = 15 here, not 14.
    return {q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
}
QRect to_qrect(const Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// The pointer position for a mouse message of window r: clamped to the confinement, in
// r's client coordinates.
Point mouse_point(WindowRecord& r, QPoint global) {
    if (g_clip_active) {
        // The right and bottom edges are exclusive: with a confinement from 100 to 200, a pointer
        // at 250 is reported at 199. The inner max keeps the upper bound from falling below the
        // lower one for an empty rectangle, which std::clamp does not allow.
        global.setX(std::clamp(global.x(), g_clip.left, std::max(g_clip.left, g_clip.right - 1)));
        global.setY(std::clamp(global.y(), g_clip.top, std::max(g_clip.top, g_clip.bottom - 1)));
    }
    QPoint local = r.client ? r.client->mapFromGlobal(global) : global;
    return to_point(local);
}

void queue_mouse(detail::ClientWidget* source, unsigned message, QMouseEvent* e) {
    WindowRecord* target = nullptr;
    // The window holding the capture gets the message, with the position in its own client
    // coordinates, which may be negative or beyond its size. If that window is gone, the widget
    // under the pointer is the target again.
    if (g_capture != Window::none) target = detail::record(g_capture);
    if (!target) target = detail::record(source->handle);
    if (!target || target->destroyed) return;
    QPoint global = e->globalPosition().toPoint();
    Point p = mouse_point(*target, global);
    unsigned flags = 0;
    // Qt's buttons() gives the state after the event, so a press includes its own button and a
    // release does not.
    Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) flags |= MK_LBUTTON;
    if (b & Qt::RightButton) flags |= MK_RBUTTON;
    if (b & Qt::MiddleButton) flags |= MK_MBUTTON;
    unsigned keys = keys_of(e->modifiers());
    // wparam carries Shift and Control but not Alt. The complete set goes in m.keys, where
    // key_down looks.
    flags |= keys & (MK_SHIFT | MK_CONTROL);
    Msg m;
    m.window = target->handle;
    m.message = message;
    m.wparam = flags;
    m.lparam = make_lparam(p.x, p.y);
    m.pt = to_point(global);
    m.keys = keys;
    detail::enqueue(std::move(m));
}

// Buttons other than right and middle, side buttons included, are reported as the left one.
unsigned button_message(Qt::MouseButton b, unsigned left, unsigned right, unsigned middle) {
    if (b == Qt::RightButton) return right;
    if (b == Qt::MiddleButton) return middle;
    return left;
}

void destroy_record_widgets(WindowRecord& r) {
    if (r.client && g_capture == r.handle) r.client->releaseMouse();
    // The host is removed for windows with a frame of their own, and it takes outer, client and
    // bars with it as their Qt parent. deleteLater is needed because this can run inside an event
    // handler of the very widget that is going.
    if (r.mdi_child || r.top_level) {
        if (r.host) {
            r.host->hide();
            r.host->deleteLater();
        }
    } else if (r.outer) {
        r.outer->hide();
        r.outer->deleteLater();
    }
}

// Depth first: a window is listed before its own children and owned windows, so the caller can
// notify parents first and, walking backwards, remove children first.
void collect_children(Window w, std::vector<Window>& out) {
    for (auto& [id, rec] : g_windows) {
        if (rec->parent == w || rec->owner == w) {
            out.push_back(rec->handle);
            collect_children(rec->handle, out);
        }
    }
}

// A paint message for a visible window with an invalid region, parents before children.
bool next_paint(Msg& msg) {
    // The map is ordered by handle and so by creation, and a parent exists before its children. An
    // invalid window that is hidden keeps its region and is painted once it shows.
    for (auto& [id, rec] : g_windows) {
        WindowRecord& r = *rec;
        if (r.destroyed || r.invalid.isEmpty() || !r.client || !r.client->isVisible()) continue;
        msg = Msg{};
        msg.window = r.handle;
        msg.message = WM_PAINT;
        return true;
    }
    return false;
}

void flush_deferred_deletes() {
    // processEvents does not deliver deferred deletions by itself, so they are sent here. With a
    // handler or a procedure still on the stack nothing is done, and the deletions wait for a
    // later call.
    if (g_qt_handlers == 0 && g_dispatch_depth == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool take_queued(Msg& msg, Window window, unsigned first, unsigned last, bool remove) {
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        // A window filter also passes over messages that belong to no window.
        if (window != Window::none && it->window != window) continue;
        // first and last both 0 mean no filter on the message number. Messages passed over stay
        // queued in their order.
        if ((first || last) && (it->message < first || it->message > last)) continue;
        msg = *it;
        if (remove) g_queue.erase(it);
        return true;
    }
    return false;
}

}  // namespace

// ---- detail --------------------------------------------------------------------------------

namespace detail {

WindowRecord* record(Window w) {
    auto it = g_windows.find(static_cast<std::uint32_t>(w));
    // A record marked destroyed counts as absent though it is still in the map, which is what
    // silences a window while destroy_window takes its widgets apart.
    if (it == g_windows.end() || it->second->destroyed) return nullptr;
    return it->second.get();
}

WindowRecord* record_of_widget(const QObject* o) {
    // Climbs from a widget to the nearest ancestor tagged with a handle, so a widget nested inside
    // a control is found to belong to that control's window.
    for (; o; o = o->parent()) {
        QVariant v = o->property("kudra_window");
        if (v.isValid()) return record(static_cast<Window>(v.toUInt()));
    }
    return nullptr;
}

std::vector<WindowRecord*> all_records() {
    std::vector<WindowRecord*> out;
    for (auto& [id, rec] : g_windows)
        if (!rec->destroyed) out.push_back(rec.get());
    return out;
}

const ClassRecord* find_class(const std::string& name) {
    // Names are stored and looked up in lower case, so class names do not depend on case.
    auto it = g_classes.find(lower(name));
    return it == g_classes.end() ? nullptr : it->second.get();
}

void register_builtin(const std::string& name, Builtin kind, WindowProc proc, unsigned style,
                      ClassBackground background) {
    auto rec = std::make_unique<ClassRecord>();
    rec->cls.name = name;
    rec->cls.proc = proc;
    rec->cls.style = style;
    rec->cls.background = background;
    rec->builtin = kind;
    g_classes[lower(name)] = std::move(rec);
}

void enqueue(Msg msg) {
    g_queue.push_back(std::move(msg));
}

Rgb background_rgb(const WindowRecord& r) {
    const ClassBackground& b = r.cls->cls.background;
    // A system colour is looked up at each use rather than stored, so the background follows a
    // change of the system colours.
    return b.system ? get_sys_color(b.sys) : b.rgb;
}

QtHandlerScope::QtHandlerScope() {
    ++g_qt_handlers;
}
QtHandlerScope::~QtHandlerScope() {
    --g_qt_handlers;
}

// Divides the outer widget among border, client and scroll bars. With a border, a 16-pixel bar
// extent and a vertical bar, an outer of 300 by 200 leaves a client of 282 by 198, and the bar
// lies from x = 283 to 299, inside the border. The final sync can send WM_SIZE, so callers must
// not rely on the record afterwards.
void layout_window(WindowRecord& r) {
    if (!r.outer || !r.client || r.destroyed) return;
    int w = r.outer->width(), h = r.outer->height();
    int b = (!r.top_level && !r.mdi_child && (r.style & WS_BORDER)) ? 1 : 0;
    int sx = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool hbar = r.bars[SB_HORZ] && r.bar_shown[SB_HORZ];
    bool vbar = r.bars[SB_VERT] && r.bar_shown[SB_VERT];
    // A window smaller than its border and bars gets a client of size 0, not a negative one.
    int cw = std::max(0, w - 2 * b - (vbar ? sx : 0));
    int ch = std::max(0, h - 2 * b - (hbar ? sx : 0));
    r.client->setGeometry(b, b, cw, ch);
    if (r.bars[SB_HORZ]) {
        r.bars[SB_HORZ]->setGeometry(b, b + ch, cw, sx);
        r.bars[SB_HORZ]->setVisible(hbar);
    }
    if (r.bars[SB_VERT]) {
        r.bars[SB_VERT]->setGeometry(b + cw, b, sx, ch);
        r.bars[SB_VERT]->setVisible(vbar);
    }
    // The control's widget fills the client, and its position is relative to the client, hence 0,
    // 0.
    if (r.native) r.native->setGeometry(0, 0, cw, ch);
    sync_client_size(r);
}

// Lays out a window and then its child windows, top down, since a child's position depends on its
// parent's client. Owned top-level windows are left out because they are placed on their own.
void layout_tree(WindowRecord& r) {
    Window h = r.handle;
    if (r.host && r.host->layout()) {
        // Qt would otherwise put off its layout until the next event, and layout_window would
        // measure the outer widget's old size.
        r.host->layout()->invalidate();
        r.host->layout()->activate();
    }
    // Activating the layout can resize widgets, whose handlers send WM_SIZE, and the procedure may
    // have destroyed the window.
    if (!record(h)) return;
    layout_window(r);
    for (WindowRecord* c : all_records()) {
        if (c->parent == h && !c->top_level && record(h)) layout_tree(*c);
    }
}

void begin_drawing(WindowRecord& r) {
    // While the count is above 0 the image must stay the same object, and sync_client_size puts
    // resizes off. Each call needs its matching end_drawing.
    ++r.painters;
}

void end_drawing(WindowRecord& r, const QRegion& changed) {
    // Only the last of several nested painters carries out a resize that was put off.
    if (--r.painters == 0 && r.resize_pending) {
        r.resize_pending = false;
        sync_client_size(r);
    }
    // The drawing has so far changed only the image; this asks Qt to copy the changed part to the
    // screen.
    if (r.client && !changed.isEmpty()) r.client->update(changed);
}

QString qstr(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string ustr(const QString& s) {
    return s.toUtf8().toStdString();
}

// ---- widgets -----------------------------------------------------------------------------

TopHost::TopHost(Window w, QWidget* owner, bool dialog)
    : QMainWindow(owner, dialog ? Qt::Dialog : Qt::Window), handle(w) {
    setProperty("kudra_window", static_cast<unsigned>(w));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TopHost::closeEvent(QCloseEvent* e) {
    // Qt must not close the window by itself. WM_CLOSE lets the procedure decide, and
    // def_window_proc destroys the window if the procedure leaves the message to it.
    e->ignore();
    if (record(handle)) post_message(handle, WM_CLOSE);
}

void TopHost::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        if (WindowRecord* r = record(handle)) {
            // Marks that a Qt handler is running, so that a message loop started by the procedure
            // does not free this widget while the handler is still on the stack.
            QtHandlerScope scope;
            layout_tree(*r);
        }
    } else if (e->type() == QEvent::ActivationChange) {
        if (record(handle)) {
            QtHandlerScope scope;
            // Sent at once rather than queued, so the procedure hears of the activation before any
            // message that is waiting.
            send_message(handle, WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
        }
    }
}

MdiHost::MdiHost(Window w) : handle(w) {
    setProperty("kudra_window", static_cast<unsigned>(w));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void MdiHost::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (record(handle)) post_message(handle, WM_CLOSE);
}

OuterWidget::OuterWidget(Window w, QWidget* parent) : QWidget(parent), handle(w) {
    setProperty("kudra_window", static_cast<unsigned>(w));
}

void OuterWidget::paintEvent(QPaintEvent*) {
    WindowRecord* r = record(handle);
    if (!r) return;
    QPainter p(this);
    if (is_control(*r)) {
        paint_control_outer(*r, p, rect());
        return;
    }
    Rgb face = get_sys_color(SysColor::button_face);
    // The client and bars cover most of this widget; the fill shows where they do not, such as the
    // corner between two scroll bars.
    p.fillRect(rect(), QColor(rgb_red(face), rgb_green(face), rgb_blue(face)));
    if (!r->top_level && !r->mdi_child && (r->style & WS_BORDER)) {
        Rgb f = get_sys_color(SysColor::window_frame);
        p.setPen(QColor(rgb_red(f), rgb_green(f), rgb_blue(f)));
        // A one-pixel outline drawn by QPainter extends one pixel beyond the given width and
        // height, so both are reduced by 1 to stay inside the widget.
        p.drawRect(0, 0, width() - 1, height() - 1);
    }
}

void OuterWidget::resizeEvent(QResizeEvent*) {
    if (WindowRecord* r = record(handle)) {
        QtHandlerScope scope;
        layout_window(*r);
    }
}

ClientWidget::ClientWidget(Window w, QWidget* parent) : QWidget(parent), handle(w) {
    setProperty("kudra_window", static_cast<unsigned>(w));
    // Without tracking, Qt reports movement only while a button is held, and WM_MOUSEMOVE would be
    // missing the rest of the time.
    setMouseTracking(true);
    // The paint handler of a painted class covers the whole area from the image, so Qt need not
    // clear it first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

// Copies the image and does not call the window procedure. Exposing a window again therefore costs
// no WM_PAINT; that message comes from the invalid region alone.
void ClientWidget::paintEvent(QPaintEvent* e) {
    WindowRecord* r = record(handle);
    if (!r || !painted_class(*r)) return;
    QPainter p(this);
    const QRect area = e->rect();
    if (r->image.isNull()) {
        p.fillRect(area, Qt::white);
        return;
    }
    // The image may hold more pixels than the widget (a scaled screen).
    const qreal dpr = r->image.devicePixelRatio();
    // The source rectangle is in image pixels: at ratio 2, the widget area at (10, 10) of 50 by 20
    // is read from (20, 20) with 100 by 40.
    p.drawImage(QRectF(area), r->image,
                QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr));
}

void ClientWidget::resizeEvent(QResizeEvent*) {
    if (WindowRecord* r = record(handle)) {
        QtHandlerScope scope;
        sync_client_size(*r);
    }
}

void ClientWidget::mousePressEvent(QMouseEvent* e) {
    queue_mouse(this, button_message(e->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN),
                e);
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* e) {
    queue_mouse(this, button_message(e->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP), e);
}

void ClientWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    WindowRecord* r = record(handle);
    // Without CS_DBLCLKS the second press arrives as an ordinary button-down, so such a class sees
    // two plain clicks and loses none.
    bool dbl = r && (r->cls->cls.style & CS_DBLCLKS);
    if (dbl)
        queue_mouse(
            this, button_message(e->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK),
            e);
    else
        queue_mouse(this,
                    button_message(e->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN), e);
}

void ClientWidget::mouseMoveEvent(QMouseEvent* e) {
    queue_mouse(this, WM_MOUSEMOVE, e);
}

void ClientWidget::focusInEvent(QFocusEvent*) {
    // Posted rather than sent: the procedure runs from the message loop, not in the middle of Qt's
    // change of focus.
    if (record(handle)) post_message(handle, WM_SETFOCUS);
}

void ClientWidget::focusOutEvent(QFocusEvent*) {
    if (record(handle)) post_message(handle, WM_KILLFOCUS);
}

}  // namespace detail

// ---- classes -------------------------------------------------------------------------------

bool register_class(const WindowClass& cls) {
    // The procedure is required, since send_message calls it for each message, and the name is the
    // key under which create_window finds the class.
    if (!cls.proc || cls.name.empty()) return false;
    std::string key = lower(cls.name);
    auto it = g_classes.find(key);
    if (it != g_classes.end()) {
        // Registering the same class again (a second set-up) is allowed.
        if (it->second->builtin != detail::Builtin::none || it->second->cls.proc != cls.proc)
            return false;
        // The record is updated in place rather than replaced, because existing windows hold a
        // pointer to it. Those windows see the new style and background at once.
        it->second->cls = cls;
        return true;
    }
    auto rec = std::make_unique<ClassRecord>();
    rec->cls = cls;
    g_classes[key] = std::move(rec);
    return true;
}

bool unregister_class(const std::string& name) {
    auto it = g_classes.find(lower(name));
    if (it == g_classes.end() || it->second->builtin != detail::Builtin::none) return false;
    // A live window points at its class record, so erasing a class still in use would leave that
    // pointer dangling.
    for (auto& [id, rec] : g_windows)
        if (!rec->destroyed && rec->cls == it->second.get()) return false;
    g_classes.erase(it);
    return true;
}

// ---- creation and destruction --------------------------------------------------------------

namespace detail {

// Makes the record and the widgets; the caller sends the creation messages.
WindowRecord* make_record(const ClassRecord* cls, const std::string& title, unsigned style,
                          Window parent, int id, bool mdi_child) {
    auto rec = std::make_unique<WindowRecord>();
    WindowRecord& r = *rec;
    // Handles count upwards, which makes the map's order the creation order and keeps an old
    // handle from meaning the next window created.
    r.handle = static_cast<Window>(++g_next_handle);
    r.cls = cls;
    r.proc = cls->cls.proc;
    r.style = style;
    r.id = id;
    r.text = title;
    r.mdi_child = mdi_child;
    WindowRecord* p = record(parent);
    // The three branches differ in the host. An MDI child gets a frame that holds the outer
    // widget, a plain child uses the outer widget itself as host, and anything else gets a
    // top-level window with the outer widget in its centre.
    if (mdi_child) {
        r.parent = parent;
        auto* host = new MdiHost(r.handle);
        r.host = host;
        r.outer = new OuterWidget(r.handle, nullptr);
        host->setWidget(r.outer);
        host->setWindowTitle(qstr(title));
    } else if ((style & WS_CHILD) && p) {
        r.parent = parent;
        r.outer = new OuterWidget(r.handle, p->client);
        r.host = r.outer;
    } else {
        r.top_level = true;
        // For a top-level window the given parent is an owner. It is destroyed along with the
        // owner but is neither laid out nor positioned inside it.
        r.owner = p ? p->handle : Window::none;
        QWidget* owner_widget = p ? p->host.data() : nullptr;
        while (owner_widget && !owner_widget->isWindow()) owner_widget = owner_widget->window();
        auto* host = new TopHost(r.handle, owner_widget,
                                 cls->builtin == Builtin::dialog || (style & WS_POPUP));
        // A window owned by a disabled window (a dialog of a modal dialog's owner) is
        // enabled all the same unless its own style says otherwise.
        if (owner_widget && !(style & WS_DISABLED)) host->setEnabled(true);
        r.host = host;
        r.outer = new OuterWidget(r.handle, host);
        host->setCentralWidget(r.outer);
        host->setWindowTitle(qstr(title));
    }
    r.client = new ClientWidget(r.handle, r.outer);
    // Edit fields and list boxes scroll with their own Qt scroll bars.
    const bool own_bars = cls->builtin != Builtin::listbox && cls->builtin != Builtin::edit;
    if (own_bars && (style & WS_HSCROLL)) {
        r.bars[SB_HORZ] = new QScrollBar(Qt::Horizontal, r.outer);
        r.bar_shown[SB_HORZ] = true;
    }
    if (own_bars && (style & WS_VSCROLL)) {
        r.bars[SB_VERT] = new QScrollBar(Qt::Vertical, r.outer);
        r.bar_shown[SB_VERT] = true;
    }
    for (int bar = 0; bar < 2; ++bar) {
        QScrollBar* sb = r.bars[bar];
        if (!sb) continue;
        // A bar starts with an empty range and yet visible; the first set_scroll_range decides
        // whether it stays.
        sb->setRange(0, 0);
        sb->setPageStep(1);
        // The handlers below keep the handle, not the record, and look it up when they run, as the
        // window may be gone by then.
        Window h = r.handle;
        unsigned msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
        // Qt emits this signal after moving the slider position but before taking it over as the
        // value, so setting the position back here cancels Qt's own step. The window then answers
        // the message with set_scroll_pos if it wants to move.
        QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [h, bar, msg, sb](int action) {
            WindowRecord* w = record(h);
            if (!w) return;
            unsigned code = SB_ENDSCROLL;
            switch (action) {
                case QAbstractSlider::SliderSingleStepAdd:
                    code = SB_LINEDOWN;
                    break;
                case QAbstractSlider::SliderSingleStepSub:
                    code = SB_LINEUP;
                    break;
                case QAbstractSlider::SliderPageStepAdd:
                    code = SB_PAGEDOWN;
                    break;
                case QAbstractSlider::SliderPageStepSub:
                    code = SB_PAGEUP;
                    break;
                case QAbstractSlider::SliderToMinimum:
                    code = SB_TOP;
                    break;
                case QAbstractSlider::SliderToMaximum:
                    code = SB_BOTTOM;
                    break;
                case QAbstractSlider::SliderMove:
                    // While the thumb is dragged its position is left alone, so that it follows
                    // the pointer, and the position is passed along with the message.
                    post_message(h, msg, scroll_wparam(SB_THUMBTRACK, sb->sliderPosition()), 0);
                    return;
                default:
                    return;
            }
            // The bar moves only when the window sets its position.
            sb->setSliderPosition(w->scroll[bar].pos);
            post_message(h, msg, scroll_wparam(code, w->scroll[bar].pos), 0);
        });
        QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [h, bar, msg, sb]() {
            WindowRecord* w = record(h);
            if (!w) return;
            // The dragged position is read first, because setValue below puts the thumb back to
            // the recorded one. The window receives the new position in SB_THUMBPOSITION and has
            // to set it for the thumb to stay there.
            int pos = sb->sliderPosition();
            QSignalBlocker block(sb);
            sb->setValue(w->scroll[bar].pos);
            post_message(h, msg, scroll_wparam(SB_THUMBPOSITION, pos), 0);
            post_message(h, msg, scroll_wparam(SB_ENDSCROLL, 0), 0);
        });
    }
    // Moving the unique_ptr into the map does not move the record itself, so this pointer and the
    // reference r stay valid.
    WindowRecord* out = rec.get();
    g_windows[static_cast<std::uint32_t>(r.handle)] = std::move(rec);
    return out;
}

// Sends the creation messages; false when WM_CREATE refused the window (it is removed).
bool finish_creation(WindowRecord& r, const QRect& geometry, Menu menu, const void* create_param) {
    Window h = r.handle;
    // The control's widget exists before WM_CREATE, so the procedure can already use it while
    // handling that message.
    if (r.cls->builtin != Builtin::none) make_native(r, create_param);
    r.host->setGeometry(geometry);
    if (menu != Menu::none && r.top_level) install_menu_bar(r, menu);
    if ((r.top_level || r.mdi_child) && !r.cls->cls.icon.empty()) {
        QImage icon = icon_image(load_icon(r.cls->cls.icon));
        if (!icon.isNull()) r.host->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    // A child widget that was hidden explicitly is not shown by Qt together with its parent, so
    // the window stays out of sight until its WM_CREATE has been accepted.
    if (!(r.style & WS_VISIBLE) || !r.top_level) r.host->setVisible(false);
    // A result of -1 refuses the window. destroy_window then runs as for any other window, so the
    // procedure also gets WM_DESTROY and children it had already made are removed.
    if (send_message(h, WM_CREATE, 0, reinterpret_cast<std::intptr_t>(create_param)) == -1) {
        destroy_window(h);
        return false;
    }
    // The procedure may have destroyed the window while handling WM_CREATE without returning -1.
    WindowRecord* again = record(h);
    if (!again) return false;
    layout_tree(*again);
    if (!record(h)) return false;
    send_message(h, WM_MOVE, 0, make_lparam(geometry.x(), geometry.y()));
    if ((r.style & WS_VISIBLE) && record(h)) {
        if (r.mdi_child) {
            if (r.style & WS_MINIMIZE)
                r.host->showMinimized();
            else if (r.style & WS_MAXIMIZE)
                r.host->showMaximized();
            else
                r.host->show();
        } else {
            r.host->setVisible(true);
        }
        // Qt may give the widgets their final size only when they are shown, so the layout is done
        // again.
        if (WindowRecord* shown = record(h)) layout_tree(*shown);
    }
    return record(h) != nullptr;
}

}  // namespace detail

Window create_window(const std::string& class_name, const std::string& title, unsigned style, int x,
                     int y, int width, int height, Window parent, int id, Menu menu,
                     const void* create_param) {
    if (!qApp) return Window::none;
    install_key_router();
    const ClassRecord* cls = detail::find_class(class_name);
    if (!cls) return Window::none;
    // A parent handle that is stale is an error, whereas Window::none is allowed for windows that
    // are not children.
    if (parent != Window::none && !detail::record(parent)) return Window::none;
    if ((style & WS_CHILD) && parent == Window::none) return Window::none;
    WindowRecord* r = detail::make_record(cls, title, style, parent, id, false);
    Window h = r->handle;
    if (!detail::finish_creation(*r, QRect(x, y, std::max(0, width), std::max(0, height)), menu,
                                 create_param))
        return Window::none;
    // The handle was copied before creation because the record may not survive it.
    return h;
}

bool destroy_window(Window w) {
    WindowRecord* r = detail::record(w);
    if (!r) return false;
    // The handles are collected before any message goes out; a handler that destroys one of these
    // windows itself just makes the later steps skip it.
    std::vector<Window> order{w};
    collect_children(w, order);
    // WM_DESTROY goes out while the records and widgets still exist, parents before children, so a
    // handler can still read its child windows.
    for (Window h : order) {
        if (detail::record(h)) send_message(h, WM_DESTROY);
    }
    // Children first, so that no widget outlives the record it shows.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = g_windows.find(static_cast<std::uint32_t>(*it));
        // A WM_DESTROY handler may have removed this window already in a nested call.
        if (found == g_windows.end() || found->second->destroyed) continue;
        WindowRecord& c = *found->second;
        if (g_capture == c.handle) g_capture = Window::none;
        detail::mdi_window_gone(c);
        detail::menus_window_gone(c.handle);
        // Past WM_DESTROY the window hears nothing more, not even of its widgets hiding.
        c.destroyed = true;
        destroy_record_widgets(c);
    }
    // The records are erased only after the loop. Until then the destroyed flag hides them from
    // record(), so events caused by hiding the widgets find no window.
    for (Window h : order) g_windows.erase(static_cast<std::uint32_t>(h));
    // Messages already queued for the removed windows go too, while those addressed to no window
    // stay.
    std::erase_if(g_queue, [](const Msg& m) {
        return m.window != Window::none && !detail::record(m.window);
    });
    return true;
}

bool is_window(Window w) {
    return detail::record(w) != nullptr;
}

// ---- messages --------------------------------------------------------------------------------

long send_message(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->proc) return 0;
    // Shows flush_deferred_deletes that a procedure is running, so a loop started inside it, as
    // for a modal dialog, does not free widgets the procedure may still be using.
    ++g_dispatch_depth;
    long result = r->proc(w, msg, wparam, lparam);
    --g_dispatch_depth;
    return result;
}

bool post_message(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (w != Window::none && !detail::record(w)) return false;
    Msg m;
    m.window = w;
    m.message = msg;
    m.wparam = wparam;
    m.lparam = lparam;
    // The keys and the pointer position are recorded at posting time, so the handler sees the
    // state that belonged to the event even if the message waits.
    m.keys = qApp ? current_keys() : 0;
    if (qApp) m.pt = to_point(QCursor::pos());
    g_queue.push_back(std::move(m));
    return true;
}

void post_quit_message(int code) {
    // Posting twice before the loop notices ends one loop, with the later code.
    g_quit_posted = true;
    g_quit_code = code;
}

// The order sets the priority: queued messages, then quitting, then painting, then freeing
// widgets. Because painting comes after the queue, several invalidations are gathered into one
// WM_PAINT.
bool get_message(Msg& msg) {
    for (;;) {
        if (qApp) QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (take_queued(msg, Window::none, 0, 0, true)) return true;
        if (g_quit_posted) {
            // Cleared as it is reported, so one post_quit_message ends one loop and an outer loop
            // goes on.
            g_quit_posted = false;
            msg = Msg{};
            msg.message = WM_QUIT;
            msg.wparam = static_cast<std::uintptr_t>(g_quit_code);
            return false;
        }
        if (next_paint(msg)) return true;
        if (!qApp) {
            msg = Msg{};
            msg.message = WM_QUIT;
            return false;
        }
        flush_deferred_deletes();
        // Freeing widgets can cause new messages, for instance through a change of focus, and
        // waiting now would leave them lying until the next Qt event.
        if (!g_queue.empty()) continue;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool peek_message(Msg& msg, Window window, unsigned first, unsigned last, bool remove) {
    if (qApp) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (take_queued(msg, window, first, last, remove)) return true;
    bool any = first == 0 && last == 0;
    // Quitting belongs to no window, so it is reported only when the caller does not ask for one
    // window's messages.
    if (g_quit_posted && window == Window::none && (any || (first <= WM_QUIT && WM_QUIT <= last))) {
        msg = Msg{};
        msg.message = WM_QUIT;
        msg.wparam = static_cast<std::uintptr_t>(g_quit_code);
        if (remove) g_quit_posted = false;
        return true;
    }
    if (any || (first <= WM_PAINT && WM_PAINT <= last)) {
        // WM_PAINT stands for the invalid region and not for a queue entry, so remove has no
        // effect on it; it is offered until the region is empty.
        Msg paint;
        if (next_paint(paint) && (window == Window::none || paint.window == window)) {
            msg = paint;
            return true;
        }
    }
    return false;
}

bool translate_message(const Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    auto* nk = static_cast<detail::NativeKey*>(msg.native.get());
    QKeyEvent* ke = nk ? nk->event.get() : nullptr;
    int ch = 0;
    int vk = static_cast<int>(msg.wparam);
    // Control with a letter gives the control characters 1 to 26: Ctrl+C has vk 67, so 67 - 65 + 1
    // = 3. This is tested before the event's text so that the result does not depend on what Qt
    // puts there.
    if ((msg.keys & MK_CONTROL) && vk >= 'A' && vk <= 'Z') {
        ch = vk - 'A' + 1;
    } else if (ke && !ke->text().isEmpty()) {
        QChar c = ke->text().at(0);
        // A character message carries codes up to 255; a character beyond that yields no message.
        ch = c.unicode() < 256 ? c.unicode() : 0;
    } else if (!ke) {
        // A message posted by the program has no Qt event, so the character is worked out from the
        // virtual key. For 'A' that is 65 with Shift and 97 without.
        if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB || vk == VK_SPACE)
            ch = vk;
        else if (vk >= '0' && vk <= '9')
            ch = vk;
        else if (vk >= 'A' && vk <= 'Z')
            ch = (msg.keys & MK_SHIFT) ? vk : vk - 'A' + 'a';
    }
    if (ch == 0) return false;
    Msg c;
    c.window = msg.window;
    c.message = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wparam = static_cast<std::uintptr_t>(ch);
    c.keys = msg.keys;
    c.pt = msg.pt;
    // Placed at the front so that it comes before keys typed later: with A just taken out and B
    // waiting, A's WM_CHAR is read before B's WM_KEYDOWN.
    g_queue.push_front(std::move(c));
    return true;
}

long dispatch_message(const Msg& msg) {
    if (msg.window == Window::none) return 0;
    WindowRecord* r = detail::record(msg.window);
    if (!r) return 0;
    // Saved and restored because a procedure may run its own loop, which dispatches other messages
    // before this one is finished.
    const Msg* saved = g_current_msg;
    g_current_msg = &msg;
    long result = send_message(msg.window, msg.message, msg.wparam, msg.lparam);
    g_current_msg = saved;
    // The region is emptied whatever the procedure did with it. Otherwise a procedure that ignores
    // WM_PAINT would be offered the same message without end.
    if (msg.message == WM_PAINT) {
        if (WindowRecord* again = detail::record(msg.window)) {
            again->invalid = QRegion();
            again->erase = false;
        }
    }
    return result;
}

namespace detail {
// The original key event of a queued key message goes back to the widget that had the key.
void forward_native_key(const Msg& msg) {
    if (!msg.native || !g_key_router) return;
    auto* nk = static_cast<NativeKey*>(msg.native.get());
    QKeyEvent* ke = nk->event.get();
    QObject* target = nk->target;
    if (!target || !ke) return;
    // Lets the event pass through KeyRouter, which would otherwise take it for a new key press.
    g_key_router->forwarding = true;
    QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                   ke->count());
    // sendEvent delivers immediately, so the flag is set for exactly the length of this one call.
    QCoreApplication::sendEvent(target, &copy);
    g_key_router->forwarding = false;
}
const Msg* current_message() {
    return g_current_msg;
}
}  // namespace detail

long def_window_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = detail::record(w);
    if (!r) return 0;
    switch (msg) {
        case WM_CLOSE:
            destroy_window(w);
            return 0;
        case WM_PAINT: {
            // Creating the context and dropping it again is the whole of the default painting.
            PaintContext dc(w);
            return 0;
        }
        case WM_ERASEBKGND: {
            auto* dc = reinterpret_cast<DrawContext*>(wparam);
            if (!dc) return 0;
            Rgb bg = detail::background_rgb(*r);
            // The background covers the client from its own corner, so an origin shifted for
            // scrolling is set aside for the fill and put back afterwards.
            Point o = dc->set_origin({0, 0});
            dc->fill_rect({0, 0, r->client_w, r->client_h}, create_solid_brush(bg));
            dc->set_origin(o);
            return 1;
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lparam);
            r->text = text ? text : "";
            if (r->top_level || r->mdi_child) {
                if (r->host) r->host->setWindowTitle(detail::qstr(r->text));
            }
            return 1;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(lparam);
            std::size_t size = wparam;
            if (!buffer || size == 0) return 0;
            // The buffer size includes the closing zero: a size of 5 takes at most 4 bytes of the
            // text, and the result is the number of bytes without the zero.
            std::size_t n = std::min(size - 1, r->text.size());
            std::copy_n(r->text.data(), n, buffer);
            buffer[n] = '\0';
            return static_cast<long>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<long>(r->text.size());
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
            // The original event is at hand only when this is the queued message being dispatched.
            // A key message sent directly with send_message matches neither window nor number, or
            // has no event, and is ignored.
            if (const Msg* m = detail::current_message(); m && m->window == w && m->message == msg)
                detail::forward_native_key(*m);
            return 0;
        default:
            return 0;
    }
}

// ---- relations ---------------------------------------------------------------------------

Window get_parent(Window w) {
    WindowRecord* r = detail::record(w);
    if (!r) return Window::none;
    return r->top_level ? r->owner : r->parent;
}

Window get_dlg_item(Window parent, int id) {
    // Looks at direct children only. If several have the same id, the one created first is
    // returned.
    for (auto& [key, rec] : g_windows)
        if (!rec->destroyed && rec->parent == parent && !rec->top_level && rec->id == id)
            return rec->handle;
    return Window::none;
}

// ---- geometry and state ------------------------------------------------------------------

bool move_window(Window w, int x, int y, int width, int height, bool) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->host) return false;
    QRect old = r->host->geometry();
    QRect now(x, y, std::max(0, width), std::max(0, height));
    // A minimised or maximised MDI window is restored first, since the geometry set below is that
    // of a normal window.
    if (r->mdi_child && (r->host->isMinimized() || r->host->isMaximized())) r->host->showNormal();
    // A dialog the user cannot size keeps the size its procedure gives it.
    if (r->top_level && r->cls->builtin == detail::Builtin::dialog && !(r->style & WS_THICKFRAME))
        r->host->setFixedSize(now.size());
    r->host->setGeometry(now);
    // Laying out here, not waiting for Qt's resize event, means that the client size is up to date
    // and WM_SIZE has been sent when the call returns.
    detail::layout_tree(*r);
    if (detail::record(w) && old.topLeft() != now.topLeft())
        send_message(w, WM_MOVE, 0, make_lparam(x, y));
    return detail::record(w) != nullptr;
}

Rect get_client_rect(Window w) {
    WindowRecord* r = detail::record(w);
    // Before its first layout a window has a negative client size and is reported as an empty
    // rectangle.
    if (!r || r->client_w < 0) return {};
    return {0, 0, r->client_w, r->client_h};
}

Rect get_window_rect(Window w) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->host) return {};
    QRect g = r->host->geometry();
    // A top-level widget's geometry is already in screen coordinates; for the others it is
    // relative to the parent widget and has to be mapped.
    QPoint tl =
        r->host->isWindow() ? g.topLeft() : r->host->parentWidget()->mapToGlobal(g.topLeft());
    return {tl.x(), tl.y(), tl.x() + g.width(), tl.y() + g.height()};
}

Point client_to_screen(Window w, Point p) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->client) return p;
    return to_point(r->client->mapToGlobal(QPoint(p.x, p.y)));
}

Point screen_to_client(Window w, Point p) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->client) return p;
    return to_point(r->client->mapFromGlobal(QPoint(p.x, p.y)));
}

bool show_window(Window w, int cmd) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->host) return false;
    // The return value is the visibility before the call, not whether the call succeeded.
    bool was = r->host->isVisible();
    QWidget* h = r->host;
    if (r->top_level || r->mdi_child) {
        switch (cmd) {
            case SW_HIDE:
                h->hide();
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
                h->showMinimized();
                break;
            case SW_SHOWMAXIMIZED:
                h->showMaximized();
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                h->showNormal();
                break;
            default:
                h->show();
                break;
        }
        // The commands that show a window without activating it leave the active MDI window as it
        // is.
        if (r->mdi_child && cmd != SW_HIDE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_SHOWNA &&
            cmd != SW_SHOWNOACTIVATE) {
            if (auto* area = static_cast<QMdiSubWindow*>(h)->mdiArea())
                area->setActiveSubWindow(static_cast<QMdiSubWindow*>(h));
        }
        if (r->top_level && cmd != SW_HIDE && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
            cmd != SW_SHOWMINNOACTIVE && windowing_system()) {
            h->raise();
            h->activateWindow();
        }
    } else {
        h->setVisible(cmd != SW_HIDE);
    }
    // The style bit records what was asked for. is_window_visible asks the widget instead, so a
    // window shown inside a hidden parent has the bit and is still reported as not visible.
    if (cmd == SW_HIDE)
        r->style &= ~WS_VISIBLE;
    else
        r->style |= WS_VISIBLE;
    if (WindowRecord* again = detail::record(w)) detail::layout_tree(*again);
    return was;
}

bool is_window_visible(Window w) {
    WindowRecord* r = detail::record(w);
    return r && r->host && r->host->isVisible();
}

bool is_iconic(Window w) {
    WindowRecord* r = detail::record(w);
    return r && r->host && (r->top_level || r->mdi_child) && r->host->isMinimized();
}

bool is_zoomed(Window w) {
    WindowRecord* r = detail::record(w);
    return r && r->host && (r->top_level || r->mdi_child) && r->host->isMaximized();
}

bool enable_window(Window w, bool enable) {
    WindowRecord* r = detail::record(w);
    if (!r || !r->host) return false;
    bool was_disabled = (r->style & WS_DISABLED) != 0;
    if (enable)
        r->style &= ~WS_DISABLED;
    else
        r->style |= WS_DISABLED;
    r->host->setEnabled(enable);
    // The windows it owns (its dialogs) keep their own state: a modal dialog stays usable
    // while its owner is disabled.
    if (!enable && r->top_level)
        for (WindowRecord* o : detail::all_records())
            if (o->top_level && o->owner == w && o->host && !(o->style & WS_DISABLED))
                o->host->setEnabled(true);
    // WM_ENABLE is sent only on a real change. Disabling an enabled window has was_disabled false
    // and enable false, which are equal, so it is sent; disabling it a second time gives true and
    // false, and nothing goes out.
    if (was_disabled == enable) send_message(w, WM_ENABLE, enable ? 1 : 0, 0);
    return was_disabled;
}

bool is_window_enabled(Window w) {
    WindowRecord* r = detail::record(w);
    // Looks at the window's own style only; a disabled parent does not count.
    return r && !(r->style & WS_DISABLED);
}

Window set_focus(Window w) {
    Window old = get_focus();
    WindowRecord* r = detail::record(w);
    if (!r) return old;
    // A control's keyboard input belongs to its Qt widget; windows without one take the focus in
    // their client widget.
    QWidget* target = r->native ? r->native.data() : r->client.data();
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        if (auto* top = target->window()) top->activateWindow();
    }
    return old;
}

Window get_focus() {
    QWidget* f = QApplication::focusWidget();
    WindowRecord* r = f ? detail::record_of_widget(f) : nullptr;
    return r ? r->handle : Window::none;
}

bool set_window_text(Window w, const std::string& text) {
    if (!detail::record(w)) return false;
    // The text goes through the window's procedure, so a class can store or show it in its own
    // way. The pointer is good only during this call, and a handler has to copy the text.
    send_message(w, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
    return true;
}

std::string get_window_text(Window w) {
    WindowRecord* r = detail::record(w);
    if (!r) return {};
    long n = send_message(w, WM_GETTEXTLENGTH);
    if (n <= 0) return {};
    // One more byte than the reported length, for the zero that WM_GETTEXT writes. The string is
    // cut afterwards to the count actually copied.
    std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
    long got =
        send_message(w, WM_GETTEXT, buffer.size(), reinterpret_cast<std::intptr_t>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(std::max(0L, got)));
    return buffer;
}

// ---- painting ----------------------------------------------------------------------------

bool invalidate_rect(Window w, const Rect* rect, bool erase) {
    WindowRecord* r = detail::record(w);
    if (!r) return false;
    if (!painted_class(*r)) {
        if (r->native) r->native->update();
        return true;
    }
    // A client size that is still negative counts as 0, so the area is empty and nothing is
    // recorded; the first sizing makes the whole window invalid anyway.
    QRect area(0, 0, std::max(0, r->client_w), std::max(0, r->client_h));
    QRect q = rect ? to_qrect(*rect).intersected(area) : area;
    if (!q.isEmpty()) {
        // Only the region grows here. No procedure is called and no message queued, so many calls
        // in a row are cheap and end in a single WM_PAINT.
        r->invalid += q;
        if (erase) r->erase = true;
    }
    return true;
}

bool validate_rect(Window w, const Rect* rect) {
    WindowRecord* r = detail::record(w);
    if (!r) return false;
    if (rect)
        r->invalid -= to_qrect(*rect);
    else
        r->invalid = QRegion();
    // With nothing left to paint, a pending background erase has no purpose and is dropped with
    // the region.
    if (r->invalid.isEmpty()) r->erase = false;
    return true;
}

bool update_window(Window w) {
    WindowRecord* r = detail::record(w);
    if (!r) return false;
    // Paints now, ahead of the messages waiting in the queue. A hidden window is skipped and keeps
    // its invalid region for later.
    if (!r->invalid.isEmpty() && r->client && r->client->isVisible()) {
        Msg m;
        m.window = w;
        m.message = WM_PAINT;
        dispatch_message(m);
    }
    return true;
}

void update_all_windows() {
    // The limit ends the loop when windows keep invalidating one another while they paint; what is
    // still invalid then is left to the message loop.
    for (int guard = 0; guard < 1000; ++guard) {
        Msg m;
        if (!next_paint(m)) return;
        dispatch_message(m);
    }
}

Rect get_update_rect(Window w) {
    WindowRecord* r = detail::record(w);
    if (!r || r->invalid.isEmpty()) return {};
    return to_rect(r->invalid.boundingRect());
}

namespace {

// The image's ratio is a whole number (see sync_client_size), so the conversions to int lose
// nothing.
QRect scale_rect(const QRect& r, qreal dpr) {
    return {static_cast<int>(r.x() * dpr), static_cast<int>(r.y() * dpr),
            static_cast<int>(r.width() * dpr), static_cast<int>(r.height() * dpr)};
}

// Moves the pixels of the device rectangle c by (dx, dy) within c, in place: one memmove
// per line, the lines taken in the order that reads each before it is overwritten.
void move_pixels(QImage& image, const QRect& c, int dx, int dy) {
    QRect area = c.intersected(image.rect());
    QRect to = area.translated(dx, dy).intersected(area);
    if (to.isEmpty()) return;
    QRect from = to.translated(-dx, -dy);
    // With pixels smaller than a byte a line cannot be moved by whole bytes, so the part is copied
    // out and drawn back at its new place.
    if (image.depth() % 8 != 0) {
        QImage copy = image.copy(from);
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(to.topLeft(), copy);
        return;
    }
    const int bytes_per_pixel = image.depth() / 8;
    const std::size_t bytes = static_cast<std::size_t>(to.width()) * bytes_per_pixel;
    const int lines = to.height();
    for (int i = 0; i < lines; ++i) {
        int line = dy > 0 ? lines - 1 - i : i;
        uchar* dst = image.scanLine(to.top() + line) + to.left() * bytes_per_pixel;
        const uchar* src = image.constScanLine(from.top() + line) + from.left() * bytes_per_pixel;
        std::memmove(dst, src, bytes);
    }
}

}  // namespace

bool scroll_window(Window w, int dx, int dy, const Rect* clip) {
    WindowRecord* r = detail::record(w);
    // Controls have no image to move and are refused, as is a window that has not had its first
    // size.
    if (!r || r->image.isNull()) return false;
    QRect area(0, 0, r->client_w, r->client_h);
    QRect c = clip ? to_qrect(*clip).intersected(area) : area;
    if (c.isEmpty() || (dx == 0 && dy == 0)) return true;
    // The pixels move in device pixels: a whole number of them per client pixel.
    const qreal dpr = r->image.devicePixelRatio();
    QRect moved = c.translated(dx, dy).intersected(c);
    move_pixels(r->image, scale_rect(c, dpr), static_cast<int>(dx * dpr),
                static_cast<int>(dy * dpr));
    // What was invalid moves with the pixels.
    QRegion inside = r->invalid.intersected(c);
    r->invalid = r->invalid.subtracted(c).united(inside.translated(dx, dy).intersected(c));
    QRegion uncovered = QRegion(c).subtracted(QRegion(moved));
    if (!uncovered.isEmpty()) {
        r->invalid += uncovered;
        r->erase = true;
    }
    // Shows the moved pixels at once; the uncovered strip follows with the next WM_PAINT.
    if (r->client) r->client->update(c);
    return true;
}

// ---- scroll bars -------------------------------------------------------------------------

bool set_scroll_range(Window w, int bar, int min, int max, bool) {
    WindowRecord* r = detail::record(w);
    if (!r || bar < 0 || bar > 1 || !r->bars[bar]) return false;
    detail::ScrollState& s = r->scroll[bar];
    s.min = min;
    // A maximum below the minimum is taken as equal to it, giving an empty range. The position is
    // then brought into the new range, so pos lies between min and max after this.
    s.max = std::max(min, max);
    s.pos = std::clamp(s.pos, s.min, s.max);
    {
        // Changes made by the program must not come back as signals of the bar; those are meant
        // for what the user does.
        QSignalBlocker block(r->bars[bar]);
        r->bars[bar]->setRange(s.min, s.max);
        r->bars[bar]->setValue(s.pos);
    }
    // A bar whose range is empty is removed, which widens the client area.
    bool shown = s.max > s.min;
    if (shown != r->bar_shown[bar]) {
        r->bar_shown[bar] = shown;
        // The client changes size when the bar comes or goes, so the procedure may receive WM_SIZE
        // before this call returns.
        detail::layout_window(*r);
    }
    return true;
}

int set_scroll_pos(Window w, int bar, int pos, bool) {
    WindowRecord* r = detail::record(w);
    if (!r || bar < 0 || bar > 1 || !r->bars[bar]) return 0;
    detail::ScrollState& s = r->scroll[bar];
    int old = s.pos;
    // A position outside the range is moved to its nearest end; the return value is the position
    // before the call.
    s.pos = std::clamp(pos, s.min, s.max);
    QSignalBlocker block(r->bars[bar]);
    r->bars[bar]->setValue(s.pos);
    return old;
}

int get_scroll_pos(Window w, int bar) {
    WindowRecord* r = detail::record(w);
    if (!r || bar < 0 || bar > 1 || !r->bars[bar]) return 0;
    return r->scroll[bar].pos;
}

// ---- mouse and keyboard -------------------------------------------------------------------

Window set_capture(Window w) {
    Window old = g_capture;
    WindowRecord* r = detail::record(w);
    // A handle that names no window leaves the present capture in place.
    if (!r) return old;
    if (WindowRecord* o = detail::record(old); o && o->client) o->client->releaseMouse();
    g_capture = w;
    // The grab brings in events from outside the application's windows. Without it queue_mouse
    // still directs the events Qt delivers to the window in g_capture.
    if (r->client && r->client->isVisible() && windowing_system()) r->client->grabMouse();
    return old;
}

void release_capture() {
    if (WindowRecord* o = detail::record(g_capture); o && o->client) o->client->releaseMouse();
    g_capture = Window::none;
}

Window get_capture() {
    return detail::record(g_capture) ? g_capture : Window::none;
}

void clip_cursor(const Rect* screen_rect) {
    // A null rectangle ends the confinement.
    g_clip_active = screen_rect != nullptr;
    if (screen_rect) g_clip = *screen_rect;
}

Cursor set_cursor(Cursor c) {
    Cursor old = g_cursor;
    // Without an application the shape is only remembered, since Qt has no cursor to change yet.
    if (c == g_cursor || !qApp) {
        g_cursor = c;
        return old;
    }
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (c) {
        case Cursor::arrow:
            break;
        case Cursor::wait:
            shape = Qt::WaitCursor;
            break;
        case Cursor::cross:
        case Cursor::crosshair:
            shape = Qt::CrossCursor;
            break;
        case Cursor::ibeam:
            shape = Qt::IBeamCursor;
            break;
        case Cursor::size_ns:
            shape = Qt::SizeVerCursor;
            break;
        case Cursor::size_we:
            shape = Qt::SizeHorCursor;
            break;
    }
    // The stack of override cursors was emptied above, so there is at most one afterwards. The
    // arrow is shown by having none, which lets widgets with cursors of their own, such as text
    // fields, show them again.
    if (c != Cursor::arrow) QGuiApplication::setOverrideCursor(QCursor(shape));
    g_cursor = c;
    return old;
}

bool key_down(int vk) {
    // While a queued message is being dispatched, the keys are those stored in it, so a
    // Shift-click handled late still counts as one even if Shift has been released. Outside a
    // dispatch the current state is asked for.
    unsigned keys = g_current_msg ? g_current_msg->keys : (qApp ? current_keys() : 0);
    switch (vk) {
        case VK_SHIFT:
            return keys & MK_SHIFT;
        case VK_CONTROL:
            return keys & MK_CONTROL;
        case VK_MENU:
            return keys & KEYS_ALT;
        default:
            return false;
    }
}

void message_beep() {
    beep();
}

// ---- the end of a run ---------------------------------------------------------------------

namespace detail {
void destroy_all_windows() {
    // Handles are collected first because destroy_window changes the map that is being walked.
    // Owned windows go with their owners, so the list needs only the windows without one.
    std::vector<Window> tops;
    for (auto& [id, rec] : g_windows)
        if (!rec->destroyed && rec->top_level && rec->owner == Window::none)
            tops.push_back(rec->handle);
    for (Window w : tops) destroy_window(w);
    // Anything left (owned windows whose owner went first) goes too.
    std::vector<Window> rest;
    for (auto& [id, rec] : g_windows)
        if (!rec->destroyed) rest.push_back(rec->handle);
    // A window that went along with an earlier one in this list is no longer found, and the call
    // does nothing.
    for (Window w : rest) destroy_window(w);
    // WM_DESTROY handlers may have posted messages or asked to quit; clearing after the last
    // window keeps that out of a following run.
    g_queue.clear();
    g_quit_posted = false;
    g_capture = Window::none;
    g_clip_active = false;
    if (qApp) {
        set_cursor(Cursor::arrow);
        // No further message loop may come to free the widgets, so they are freed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
// Built-in classes stay registered. Windows must be destroyed before this, since their records
// point at the class records erased here.
void forget_classes() {
    std::erase_if(g_classes, [](const auto& kv) { return kv.second->builtin == Builtin::none; });
}
void remove_key_router() {
    if (g_key_router && qApp) qApp->removeEventFilter(g_key_router);
    delete g_key_router;
    g_key_router = nullptr;
}
// Builds only the record and the widgets. The caller still has to place the frame and run
// finish_creation, which sends WM_CREATE and may refuse the window.
WindowRecord* make_mdi_record(const ClassRecord* cls, const std::string& title, unsigned style,
                              Window client) {
    install_key_router();
    return make_record(cls, title, style, client, 0, true);
}
}  // namespace detail

}  // namespace kudra::platform
