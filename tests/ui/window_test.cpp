// The windowing layer: messages sent and posted, painting through backing images,
// inversion and XOR drawing, window scrolling, destruction, input turned into messages,
// capture and confinement, scroll bars, controls, dialogs and the clipboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>
#include <string>
#include <vector>

#include "platform/qt/clipboard.h"
#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/gdi.h"
#include "platform/qt/layer_impl.h"
#include "tests/ui/gui_fixture.h"

namespace kudra::test {
namespace {

using namespace platform;

// Runs the layer against one window class whose procedure writes down each message it gets, then
// compares that log, the message queue and the painted pixels with what should have happened. The
// log is a global that the fixture resets before each test, and its paint colour and rectangle
// tell the procedure what to draw next. Input is made as Qt events sent to a window's client
// widget, and the test then takes the resulting messages from the queue itself. Many tests clear
// the log or paint what is pending first, since creating a window already sends messages.
struct Log {
    std::vector<std::pair<Window, unsigned>> messages;
    Rgb paint_color = rgb(255, 0, 0);
    Rect paint_rect{2, 2, 6, 6};
    bool shift = false;              // key_down(VK_SHIFT) while handling WM_USER + 5
    std::uintptr_t size_wparam = 0;  // the words of the last WM_SIZE
    std::intptr_t size_lparam = 0;
};
// A window procedure is a plain function with no access to the fixture, so both meet in this
// global.
Log g_log;

// The message is logged before it is handled, so the log keeps arrival order even if handling one
// message sends another. Painting is done entirely here and returns 0; the other messages still go
// to the default procedure after their values are noted.
long logging_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    g_log.messages.push_back({w, msg});
    if (msg == WM_SIZE) {
        g_log.size_wparam = wparam;
        g_log.size_lparam = lparam;
    }
    // The key state is read while the message is being handled, because it belongs to that
    // message.
    if (msg == WM_USER + 5) g_log.shift = key_down(VK_SHIFT);
    if (msg == WM_PAINT) {
        PaintContext dc(w);
        dc.fill_rect(g_log.paint_rect, create_solid_brush(g_log.paint_color));
        return 0;
    }
    return def_window_proc(w, msg, wparam, lparam);
}

class LayerTest : public GuiTest {
  protected:
    // The log is emptied before a window exists, so nothing from an earlier test is counted. The
    // class asks for double clicks, which the mouse test relies on, and erases to blue, the colour
    // the pixel tests expect wherever the red or green rectangle was not drawn.
    void SetUp() override {
        GuiTest::SetUp();
        g_log = Log{};
        WindowClass cls;
        cls.name = "test_log";
        cls.proc = logging_proc;
        cls.style = CS_DBLCLKS;
        cls.background = ClassBackground::color(rgb(0, 0, 255));
        ASSERT_TRUE(register_class(cls));
    }
    // A popup without a border has a client area as large as the window, here 120 by 80 by
    // default. Pumping lets the messages of the first showing arrive before the test begins
    // counting.
    Window top(int w = 120, int h = 80) {
        Window t = create_window("test_log", "Top", WS_POPUP | WS_VISIBLE, 10, 10, w, h,
                                 Window::none, 0, Menu::none);
        pump();
        return t;
    }
    // Windows of this class share one log, so the window has to match as well as the message.
    static bool saw(Window w, unsigned msg) {
        for (auto& [win, m] : g_log.messages)
            if (win == w && m == msg) return true;
        return false;
    }
    // Paints whatever is pending through the queue, as the application's loop does.
    static void paint_pending() {
        // The filter takes paint messages alone and leaves other queued messages for the test to
        // find.
        Msg m;
        while (peek_message(m, Window::none, WM_PAINT, WM_PAINT, true)) dispatch_message(m);
    }
    // The Qt widget behind a window's client area, to which the tests send their mouse and key
    // events.
    static QWidget* client(Window w) { return detail::record(w)->client; }
};

TEST_F(LayerTest, CreationSendsCreateThenSize) {
    Window w = top();
    ASSERT_TRUE(is_window(w));
    // Stops before the first entry is read if the log is too short. Creation must come first,
    // while the size message may stand anywhere after it.
    ASSERT_GE(g_log.messages.size(), 2u);
    EXPECT_EQ(g_log.messages[0].second, WM_CREATE);
    EXPECT_TRUE(saw(w, WM_SIZE));
    EXPECT_EQ(get_client_rect(w), (Rect{0, 0, 120, 80}));
    EXPECT_EQ(create_window("no_such_class", "", 0, 0, 0, 1, 1, Window::none, 0, Menu::none),
              Window::none);
}

TEST_F(LayerTest, FirstShowingTellsATopLevelWindowItsSize) {
    // Children made after creation are laid out by the size message of the first showing,
    // even when the size did not change.
    Window w =
        create_window("test_log", "Hidden", WS_POPUP, 10, 10, 100, 60, Window::none, 0, Menu::none);
    // Drops the messages of creation, so a size message found below can come from the showing
    // alone. The second clearing does the same for hiding and showing again, which must not report
    // the size a second time.
    g_log.messages.clear();
    show_window(w, SW_SHOWNORMAL);
    pump();
    EXPECT_TRUE(saw(w, WM_SIZE));
    g_log.messages.clear();
    show_window(w, SW_HIDE);
    show_window(w, SW_SHOWNORMAL);
    pump();
    EXPECT_FALSE(saw(w, WM_SIZE));
}

// Two messages are posted and one is sent, yet the log holds just the sent one: posting leaves the
// procedure uncalled until the test dispatches.
TEST_F(LayerTest, SentMessagesRunAtOncePostedOnesInOrder) {
    Window w = top();
    g_log.messages.clear();
    post_message(w, WM_USER + 1);
    post_message(w, WM_USER + 2);
    send_message(w, WM_USER + 3);
    ASSERT_EQ(g_log.messages.size(), 1u);
    EXPECT_EQ(g_log.messages[0].second, WM_USER + 3);
    Msg m;
    // A filtered peek takes only what it asks for.
    EXPECT_FALSE(peek_message(m, Window::none, WM_MOUSEFIRST, WM_MOUSELAST, true));
    // Message 2 is taken although message 1 was posted before it, because the filter names it
    // exactly. The wider range afterwards finds message 1 still waiting.
    ASSERT_TRUE(peek_message(m, w, WM_USER + 2, WM_USER + 2, true));
    dispatch_message(m);
    ASSERT_TRUE(peek_message(m, w, WM_USER, WM_USER + 10, true));
    EXPECT_EQ(m.message, WM_USER + 1u);
    // Sending to no window gives 0, and posting to a handle that does not exist reports failure.
    EXPECT_EQ(send_message(Window::none, WM_USER), 0);
    EXPECT_FALSE(post_message(static_cast<Window>(999999), WM_USER));
}

TEST_F(LayerTest, PaintDrawsIntoTheBackingImageClippedToTheInvalidRegion) {
    Window w = top();
    paint_pending();
    {
        WindowContext dc(w);
        // The first painting fills columns and rows 2 to 5 with red, so (3, 3) lies inside it and
        // (50, 50) shows the background.
        EXPECT_EQ(dc.pixel(3, 3), rgb(255, 0, 0));
        EXPECT_EQ(dc.pixel(50, 50), rgb(0, 0, 255));  // erased with the class background
    }
    // Only the invalid part is painted.
    g_log.paint_color = rgb(0, 255, 0);
    // The procedure now tries to paint the whole client area green, but just columns 0 to 3 are
    // invalid. So (3, 3) turns green, (5, 3) keeps its red from the first painting and (60, 3)
    // stays blue.
    g_log.paint_rect = {0, 0, 120, 80};
    Rect part{0, 0, 4, 80};
    invalidate_rect(w, &part, false);
    EXPECT_EQ(get_update_rect(w), part);
    update_window(w);
    EXPECT_TRUE(get_update_rect(w).empty());
    WindowContext dc(w);
    EXPECT_EQ(dc.pixel(3, 3), rgb(0, 255, 0));
    EXPECT_EQ(dc.pixel(5, 3), rgb(255, 0, 0));
    EXPECT_EQ(dc.pixel(60, 3), rgb(0, 0, 255));
}

TEST_F(LayerTest, ColumnFillsTakeOneColorPerPixelColumn) {
    Window w = top();
    paint_pending();
    WindowContext dc(w);
    dc.set_origin({10, 20});
    // Columns 6 and 7 share a colour, so drawing equal neighbours as one block must give the same
    // pixels as drawing them singly.
    const Rgb colors[4] = {rgb(1, 2, 3), rgb(200, 0, 0), rgb(200, 0, 0), rgb(0, 0, 90)};
    // Starts at x 5, y 2 and is 3 high, so it covers rows 2 to 4 and columns 5 to 8. Row 5 and
    // columns 4 and 9 are the first pixels outside.
    dc.fill_columns(5, 2, 3, colors, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dc.pixel(5 + i, 2), colors[i]);
        EXPECT_EQ(dc.pixel(5 + i, 4), colors[i]);
        EXPECT_EQ(dc.pixel(5 + i, 5), rgb(0, 0, 255)) << "below the fill";
    }
    EXPECT_EQ(dc.pixel(4, 3), rgb(0, 0, 255)) << "left of the fill";
    EXPECT_EQ(dc.pixel(9, 3), rgb(0, 0, 255)) << "right of the fill";
    // A height of zero or a count of zero draws nothing, even with colours supplied.
    dc.fill_columns(0, 0, 0, colors, 4);  // nothing
    dc.fill_columns(0, 0, 5, colors, 0);
    EXPECT_EQ(dc.pixel(0, 0), rgb(0, 0, 255));
}

// Inverting a pixel or combining it with the same colour by XOR is undone by doing it again. Drag
// outlines can be erased this way, without repainting what lies under them.
TEST_F(LayerTest, InvertingAndXorDrawingTwiceRestores) {
    Window w = top();
    paint_pending();
    auto snapshot = [w] {
        WindowContext dc(w);
        std::vector<Rgb> px;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) px.push_back(dc.pixel(x, y));
        return px;
    };
    std::vector<Rgb> before = snapshot();
    auto draw = [w] {
        WindowContext dc(w);
        dc.set_origin({5, 7});
        // The two rectangles overlap from 5 to 9 in both directions. Joined into one region, the
        // overlap is inverted once; inverted one after the other, it would return to its old
        // colour.
        dc.invert_region(
            region_union(create_rect_region({0, 0, 10, 10}), create_rect_region({5, 5, 30, 12})));
        dc.set_draw_mode(DrawMode::invert);
        // The gaps of the dotted pen must fall on the same pixels in both drawings, otherwise dots
        // would be left behind.
        dc.select_pen(create_pen(PenStyle::dot, 0, 0));
        dc.select_brush(stock_null_brush());
        dc.rectangle({20, 20, 60, 50});
        dc.move_to(1, 60);
        dc.line_to(90, 3);
        dc.set_draw_mode(DrawMode::xor_pen);
        dc.select_pen(create_pen(PenStyle::solid, 0, rgb(255, 255, 0)));
        dc.move_to(0, 30);
        dc.line_to(100, 30);
    };
    draw();
    {
        WindowContext dc(w);
        EXPECT_EQ(dc.pixel(6, 8), rgb(255, 255, 0));  // blue inverted
    }
    // Shows that the first drawing changed something, since the last comparison would also pass if
    // nothing were drawn at all.
    EXPECT_NE(snapshot(), before);
    draw();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(LayerTest, ScrollingMovesPixelsAndInvalidatesTheStrip) {
    Window w = top();
    paint_pending();
    // The red square at columns 2 to 5 moves to 12 to 15. Columns 0 to 9 have no new content yet,
    // so they keep their old pixels and become the invalid strip.
    scroll_window(w, 10, 0);
    {
        WindowContext dc(w);
        EXPECT_EQ(dc.pixel(13, 3), rgb(255, 0, 0));  // moved right by 10
        EXPECT_EQ(dc.pixel(3, 3), rgb(255, 0, 0));   // not yet repainted
    }
    EXPECT_EQ(get_update_rect(w), (Rect{0, 0, 10, 80}));
    // Green is painted over the whole client area but clipped to the strip: (3, 3) changes, while
    // (13, 3) keeps the red that was scrolled there.
    g_log.paint_rect = {0, 0, 120, 80};
    g_log.paint_color = rgb(0, 255, 0);
    update_window(w);
    WindowContext dc(w);
    EXPECT_EQ(dc.pixel(3, 3), rgb(0, 255, 0));
    EXPECT_EQ(dc.pixel(13, 3), rgb(255, 0, 0));
}

TEST_F(LayerTest, DestroyingTellsParentAndChildrenAndDropsTheirMessages) {
    Window w = top();
    Window child = create_window("test_log", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 30, 20, w,
                                 7, Menu::none);
    ASSERT_TRUE(is_window(child));
    EXPECT_EQ(get_dlg_item(w, 7), child);
    // A border one pixel wide on each side takes 2 from 30 and 2 from 20.
    EXPECT_EQ(get_client_rect(child), (Rect{0, 0, 28, 18}));  // inside the border
    // Left in the queue on purpose: once the child is destroyed, the peek at the end must not find
    // it.
    post_message(child, WM_USER);
    g_log.messages.clear();
    destroy_window(w);
    // Exactly two entries, the parent's before the child's, so a parent still handles its
    // destruction ahead of its children.
    ASSERT_EQ(g_log.messages.size(), 2u);
    EXPECT_EQ(g_log.messages[0], (std::pair<Window, unsigned>{w, WM_DESTROY}));
    EXPECT_EQ(g_log.messages[1], (std::pair<Window, unsigned>{child, WM_DESTROY}));
    EXPECT_FALSE(is_window(w));
    EXPECT_FALSE(is_window(child));
    Msg m;
    EXPECT_FALSE(peek_message(m, Window::none, WM_USER, WM_USER, true));
}

TEST_F(LayerTest, MouseInputIsQueuedWithCaptureAndConfinement) {
    Window w = top();
    Window other =
        create_window("test_log", "", WS_CHILD | WS_VISIBLE, 60, 40, 40, 30, w, 1, Menu::none);
    pump();
    QPoint local(8, 9);
    // Qt wants the position twice, in the widget and on the screen. The event goes straight to the
    // client widget, and the layer puts a message in the queue rather than calling the procedure.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local),
                      client(w)->mapToGlobal(QPointF(local)), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QCoreApplication::sendEvent(client(w), &press);
    Msg m;
    ASSERT_TRUE(peek_message(m, Window::none, WM_MOUSEFIRST, WM_MOUSELAST, true));
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    MouseParams mouse = mouse_params(m.wparam, m.lparam);
    EXPECT_EQ(mouse.point, (Point{8, 9}));
    EXPECT_TRUE(mouse.left_button() && mouse.shift());
    EXPECT_FALSE(mouse.control() || mouse.right_button());
    dispatch_message(m);
    // While w has the capture, the other window's input is w's, in w's coordinates,
    // clamped to the confinement.
    set_capture(w);
    // The confinement is given in screen coordinates, so the corner of the client area is
    // converted first.
    Point origin = client_to_screen(w, {0, 0});
    Rect clip{origin.x, origin.y, origin.x + 50, origin.y + 30};
    clip_cursor(&clip);
    // The child sits at (60, 40) in w, so this point is (95, 65) there. The confinement is 50 by
    // 30 and its right and bottom edges lie outside it, which leaves (49, 29) as the furthest
    // point.
    QPoint far(35, 25);  // (95, 65) in w
    QMouseEvent move(QEvent::MouseMove, QPointF(far), client(other)->mapToGlobal(QPointF(far)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client(other), &move);
    ASSERT_TRUE(peek_message(m, Window::none, WM_MOUSEMOVE, WM_MOUSEMOVE, true));
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(mouse_params(m.wparam, m.lparam).point, (Point{49, 29}));
    clip_cursor(nullptr);
    // Unconfined, a captured mouse left of and above the window reports negative points.
    QPoint outside(-7, -3);
    QMouseEvent away(QEvent::MouseMove, QPointF(outside), client(w)->mapToGlobal(QPointF(outside)),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(client(w), &away);
    ASSERT_TRUE(peek_message(m, Window::none, WM_MOUSEMOVE, WM_MOUSEMOVE, true));
    mouse = mouse_params(m.wparam, m.lparam);
    // Both halves of the packed position are read as signed numbers; read as unsigned, -7 would
    // come back as 65529.
    EXPECT_EQ(mouse.point, (Point{-7, -3}));
    EXPECT_TRUE(mouse.control() && mouse.left_button());
    release_capture();
    EXPECT_EQ(get_capture(), Window::none);
    // A double click reaches a class that asks for them as such.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(local),
                    client(w)->mapToGlobal(QPointF(local)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(client(w), &dbl);
    ASSERT_TRUE(peek_message(m, Window::none, WM_MOUSEFIRST, WM_MOUSELAST, true));
    EXPECT_EQ(m.message, WM_LBUTTONDBLCLK);
}

TEST_F(LayerTest, KeysAreQueuedAndTranslated) {
    Window w = top();
    // Qt delivers Ctrl+S with the key S and the text of control character 19. The key message
    // carries the letter, and translating it queues a character message with the 19.
    QKeyEvent ctrl_s(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    QCoreApplication::sendEvent(client(w), &ctrl_s);
    Msg m;
    ASSERT_TRUE(peek_message(m, Window::none, WM_KEYDOWN, WM_KEYDOWN, true));
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.wparam, static_cast<std::uintptr_t>('S'));
    EXPECT_TRUE(translate_message(m));
    dispatch_message(m);
    ASSERT_TRUE(peek_message(m, Window::none, WM_CHAR, WM_CHAR, true));
    EXPECT_EQ(m.wparam, 19u);
    // The key state is that of the message being handled.
    Msg shifted;
    shifted.window = w;
    shifted.message = WM_USER + 5;
    // The message is made by hand and carries its own modifier keys, so the state seen by the
    // procedure comes from the message and not from the keyboard. The second dispatch shows that
    // it does not linger.
    shifted.keys = MK_SHIFT;
    dispatch_message(shifted);
    EXPECT_TRUE(g_log.shift);
    shifted.keys = 0;
    dispatch_message(shifted);
    EXPECT_FALSE(g_log.shift);
}

TEST_F(LayerTest, SizeAndScrollMessagesUnpackToWhatHappened) {
    Window w = create_window("test_log", "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 100,
                             Window::none, 0, Menu::none);
    pump();
    // The range is not empty, so the vertical bar stays and takes its width from the client area:
    // 150 minus the bar, with the full height of 90.
    set_scroll_range(w, SB_VERT, 0, 50, false);
    int extent = get_system_metric(SystemMetric::vscroll_x);
    move_window(w, 0, 0, 150, 90);
    SizeParams size = size_params(g_log.size_wparam, g_log.size_lparam);
    EXPECT_EQ(size.kind, SIZE_RESTORED);
    EXPECT_EQ(size.width, 150 - extent);
    EXPECT_EQ(size.height, 90);
    // A click below the thumb asks for the next page, reporting the position in force.
    set_scroll_pos(w, SB_VERT, 20, true);
    QScrollBar* bar = detail::record(w)->bars[SB_VERT];
    ASSERT_NE(bar, nullptr);
    // Stands in for the click. The scroll message is queued, and its position is still 20 because
    // moving the thumb is left to the window that receives it.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Msg m;
    ASSERT_TRUE(peek_message(m, w, WM_VSCROLL, WM_VSCROLL, true));
    ScrollParams scroll = scroll_params(m.wparam, m.lparam);
    EXPECT_EQ(scroll.code, SB_PAGEDOWN);
    EXPECT_EQ(scroll.position, 20);
}

// The packers and unpackers agree at the edges of the 16-bit words.
TEST(MessageParams, RoundTripAtTheEdges) {
    struct Case {
        int x, y;
    };
    // Mouse positions are signed 16-bit words, so the pairs include both ends of that range, 32767
    // and -32768, and -1, whose bits are all set.
    for (Case c : {Case{0, 0}, Case{-1, -1}, Case{32767, -32768}, Case{-300, 8191}}) {
        MouseParams p = mouse_params(MK_RBUTTON | MK_CONTROL, make_lparam(c.x, c.y));
        EXPECT_EQ(p.point, (Point{c.x, c.y}));
        EXPECT_TRUE(p.right_button() && p.control());
        EXPECT_FALSE(p.left_button() || p.shift());
    }
    // Scroll positions use the same 16 bits without a sign: 65535 must not come back as -1.
    for (int position : {0, 1, 8191, 32767, 65535}) {
        ScrollParams s = scroll_params(scroll_wparam(SB_THUMBTRACK, position), 0);
        EXPECT_EQ(s.code, SB_THUMBTRACK);
        EXPECT_EQ(s.position, position);
    }
    SizeParams size = size_params(SIZE_MAXIMIZED, make_lparam(65535, 1));
    EXPECT_EQ(size.kind, SIZE_MAXIMIZED);
    EXPECT_EQ(size.width, 65535);  // sizes are not signed
    EXPECT_EQ(size.height, 1);
    // The same id 165 comes with and without the accelerator code, so it is the code that tells a
    // shortcut from a menu choice.
    CommandParams accel = command_params(command_wparam(165, CODE_ACCELERATOR), 0);
    EXPECT_EQ(accel.id, 165);
    EXPECT_TRUE(accel.from_accelerator());
    EXPECT_FALSE(command_params(command_wparam(165, 0), 0).from_accelerator());
    MenuPopupParams popup =
        menu_popup_params(menu_wparam(static_cast<Menu>(77)), make_lparam(4, 0));
    EXPECT_EQ(popup.popup, static_cast<Menu>(77));
    EXPECT_EQ(popup.index, 4);
    // Made-up handles will do, since they are packed and unpacked but no window is looked up.
    Window a = static_cast<Window>(5), b = static_cast<Window>(9);
    // The first word names the window that loses activation and the second the one that gains it,
    // so mdi_activating is true for b and false for a.
    MdiActivateParams act = mdi_activate_params(window_wparam(a), window_lparam(b));
    EXPECT_EQ(act.deactivated, a);
    EXPECT_EQ(act.activated, b);
    EXPECT_TRUE(mdi_activating(b, window_wparam(a), window_lparam(b)));
    EXPECT_FALSE(mdi_activating(a, window_wparam(a), window_lparam(b)));
    WordPair columns = word_pair(make_lparam(12, 8191));
    EXPECT_EQ(columns.low, 12);
    EXPECT_EQ(columns.high, 8191);
    int payload = 5;
    EXPECT_EQ(creation_param<int>(reinterpret_cast<std::intptr_t>(&payload)), &payload);
    // Bit 30 is set when the key was already down before this message, which is how a held key is
    // recognised.
    KeyParams key = key_params(VK_LEFT, 0x40000000);
    EXPECT_EQ(key.key, VK_LEFT);
    EXPECT_TRUE(key.repeat);
}

TEST_F(LayerTest, EmptyScrollRangeRemovesTheBar) {
    Window w = create_window("test_log", "", WS_POPUP | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0,
                             200, 100, Window::none, 0, Menu::none);
    pump();
    int extent = get_system_metric(SystemMetric::vscroll_x);
    // Both bars are there from the start because of the window style. The test takes the
    // horizontal bar to be as thick as the vertical one.
    EXPECT_EQ(get_client_rect(w), (Rect{0, 0, 200 - extent, 100 - extent}));
    // A range from 0 to 0 leaves nothing to scroll, so the bar goes and the client area gets its
    // height back. The range 0 to 1 further down brings the bar back.
    set_scroll_range(w, SB_HORZ, 0, 0, false);
    EXPECT_EQ(get_client_rect(w), (Rect{0, 0, 200 - extent, 100}));
    set_scroll_range(w, SB_HORZ, 0, 1, false);
    set_scroll_range(w, SB_VERT, 0, 50, false);
    // Returns the position before the call, which was 0, and not the clamped new one.
    EXPECT_EQ(set_scroll_pos(w, SB_VERT, 80, true), 0);
    EXPECT_EQ(get_scroll_pos(w, SB_VERT), 50);  // clamped to the range
    EXPECT_EQ(get_client_rect(w), (Rect{0, 0, 200 - extent, 100 - extent}));
}

// Carries what the procedure read from the controls out to the test, because dialog_box returns
// just the end code. It is 42 on success, -1 if a control held something else and 0 if the command
// never came.
int g_dialog_result_seen = 0;
// Fills the controls when the dialog opens, then reads them back when the OK command arrives, so
// values must survive the whole way through the controls. Returns 1 for messages it has handled
// and 0 for the rest.
int test_dialog_proc(Window dlg, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == WM_INITDIALOG) {
        set_dlg_item_text(dlg, 100, "42");
        check_dlg_button(dlg, 120, true);
        send_dlg_item_message(dlg, 110, LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>("one"));
        send_dlg_item_message(dlg, 110, LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>("two"));
        send_dlg_item_message(dlg, 110, LB_SETCURSEL, 1);
        // Posted and not sent: the command waits until initialisation has returned and the
        // dialog's own loop runs. Sent, it would end the dialog while it was still being set up.
        post_message(dlg, WM_COMMAND, make_wparam(IDOK, BN_CLICKED), 0);
        return 1;
    }
    if (msg == WM_COMMAND && loword(wparam) == IDOK) {
        bool ok = false;
        int value = get_dlg_item_int(dlg, 100, &ok, true);
        int sel = static_cast<int>(send_dlg_item_message(dlg, 110, LB_GETCURSEL));
        char text[16] = "";
        send_dlg_item_message(dlg, 110, LB_GETTEXT, static_cast<std::uintptr_t>(sel),
                              reinterpret_cast<std::intptr_t>(text));
        // The number counts only if it was readable, the box is checked and the selected line,
        // index 1, is "two".
        g_dialog_result_seen =
            ok && is_dlg_button_checked(dlg, 120) && std::string(text) == "two" ? value : -1;
        end_dialog(dlg, 7);
        return 1;
    }
    (void)lparam;
    return 0;
}

TEST_F(LayerTest, ModalDialogRunsUntilEnded) {
    DialogTemplate t;
    t.name = "TestDialog";
    t.caption = "Test";
    t.cx = 160;
    t.cy = 100;
    t.controls = {{"edit", "", 100, 10, 10, 60, 12, WS_VISIBLE | WS_TABSTOP},
                  {"listbox", "", 110, 10, 30, 60, 40, WS_VISIBLE | LBS_NOTIFY},
                  {"button", "Check", 120, 80, 10, 60, 12, WS_VISIBLE | BS_AUTOCHECKBOX},
                  {"button", "OK", IDOK, 80, 70, 40, 14, WS_VISIBLE | BS_DEFPUSHBUTTON}};
    register_dialog_template(t);
    Window owner = top();
    g_dialog_result_seen = 0;
    EXPECT_EQ(dialog_box("TestDialog", owner, test_dialog_proc), 7);
    EXPECT_EQ(g_dialog_result_seen, 42);
    // The owner is disabled while the dialog runs and must be usable again afterwards. A template
    // name that was not registered gives -1, which differs from the end code 7.
    EXPECT_TRUE(is_window_enabled(owner));
    EXPECT_EQ(dialog_box("NoSuchDialog", owner, test_dialog_proc), -1);
}

TEST_F(LayerTest, ControlsNotifyTheirParent) {
    Window w = top(300, 200);
    Window edit =
        create_window("edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, w, 100, Menu::none);
    Window box = create_window("button", "Check", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 0, 30, 100,
                               20, w, 101, Menu::none);
    g_log.messages.clear();
    // Setting the text from the program notifies the parent too, so an owner has to expect a
    // change message from its own call.
    set_window_text(edit, "abc");
    EXPECT_EQ(get_window_text(edit), "abc");
    Msg m;
    ASSERT_TRUE(peek_message(m, w, WM_COMMAND, WM_COMMAND, true));
    CommandParams cmd = command_params(m.wparam, m.lparam);
    EXPECT_EQ(cmd.id, 100);
    EXPECT_EQ(cmd.code, EN_CHANGE);
    EXPECT_EQ(cmd.control, edit);
    EXPECT_FALSE(cmd.from_accelerator());
    // A plain check box is checked only by its owner.
    static_cast<QAbstractButton*>(detail::record(box)->native.data())->click();
    ASSERT_TRUE(peek_message(m, w, WM_COMMAND, WM_COMMAND, true));
    cmd = command_params(m.wparam, m.lparam);
    EXPECT_EQ(cmd.code, BN_CLICKED);
    EXPECT_EQ(cmd.control, box);
    // The click is reported but the check mark stays off; it appears once the owner sends
    // BM_SETCHECK.
    EXPECT_EQ(send_message(box, BM_GETCHECK), 0);
    send_message(box, BM_SETCHECK, 1);
    EXPECT_EQ(send_message(box, BM_GETCHECK), 1);
}

TEST_F(LayerTest, ClipboardTextHasCrLfLineEnds) {
    // Holds the three kinds of line end: a lone LF, a CR LF pair and a lone CR. Each becomes one
    // CR LF, and the pair is not doubled.
    ASSERT_TRUE(set_clipboard_text(">a\nACD\r\nEF\rG"));
    EXPECT_TRUE(clipboard_has_text());
    EXPECT_EQ(get_clipboard_text(), std::optional<std::string>(">a\r\nACD\r\nEF\r\nG"));
}

// Text of one run: every character on the cell grid, exactly where one call per character
// would put it, in each style and with extra spacing; runs with blanks and characters
// outside ASCII too.
TEST_F(LayerTest, RunOfTextPutsEveryCharacterWhereSingleCharactersGo) {
    Window w = top(400, 60);
    paint_pending();
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        for (int extra : {0, 3}) {
            LogFont spec;
            spec.height = 14;
            spec.weight = weight;
            spec.face = "Courier";
            spec.pitch_family = FIXED_PITCH;
            Font font = create_font(spec);
            // The last run begins with a character of two bytes, so counting bytes in place of
            // characters would misplace what follows.
            const std::string runs[] = {"MWiAQ-gy", "A B  C", "\xce\xbb-x"};
            for (const std::string& text : runs) {
                SCOPED_TRACE(text + " weight " + std::to_string(weight) + " extra " +
                             std::to_string(extra));
                // Draws the run in one call or character by character, each time on a freshly
                // filled background so that nothing of the other drawing remains.
                auto draw = [&](bool whole) {
                    WindowContext dc(w);
                    // Transparent: an opaque box of one character would cover the edge of
                    // the one before it where a glyph reaches past its cell.
                    dc.fill_rect({0, 0, 400, 60}, create_solid_brush(rgb(200, 220, 240)));
                    dc.select_font(font);
                    dc.set_text_character_extra(extra);
                    dc.set_bk_mode(BkMode::transparent);
                    if (whole) {
                        dc.text_out(7, 5, text);
                        return;
                    }
                    int x = 7;
                    for (std::size_t i = 0; i < text.size();) {
                        // One character (a UTF-8 sequence counts as one).
                        std::size_t n = 1;
                        while (i + n < text.size() && (text[i + n] & 0xC0) == 0x80) ++n;
                        std::string one = text.substr(i, n);
                        dc.text_out(x, 5, one);
                        // The extent of one character includes the extra spacing, so x lands where
                        // the next character of the whole run would start.
                        x += dc.text_extent(one).x;
                        i += n;
                    }
                };
                auto pixels = [&] {
                    WindowContext dc(w);
                    std::vector<Rgb> px;
                    for (int y = 0; y < 30; ++y)
                        for (int x = 0; x < 200; ++x) px.push_back(dc.pixel(x, y));
                    return px;
                };
                draw(true);
                std::vector<Rgb> whole = pixels();
                draw(false);
                EXPECT_EQ(whole, pixels());
                // And the run's extent is the sum of its characters'.
                WindowContext dc(w);
                dc.select_font(font);
                dc.set_text_character_extra(extra);
                if (text[0] == 'M') {
                    // The run beginning with M has 8 characters in a fixed-pitch font, so each is
                    // as wide as M. The extra spacing is counted after the last one as well.
                    EXPECT_EQ(dc.text_extent(text).x, 8 * dc.text_extent("M").x);
                }
            }
        }
    }
}

// On a scaled screen (QT_SCALE_FACTOR=2, the test command's ui.scale2 run) the backing
// image holds the screen's pixels, and text is drawn at that resolution, not enlarged.
TEST_F(LayerTest, BackingImageHasTheScreensPixelRatio) {
    Window w = top(120, 80);
    paint_pending();
    const detail::WindowRecord* r = detail::record(w);
    const qreal dpr = client(w)->devicePixelRatioF();
    // The ratio is rounded up to a whole number and is at least 1: a screen scale of 1.25 gives an
    // image of ratio 2, 240 pixels wide for a client width of 120.
    EXPECT_EQ(r->image.devicePixelRatio(), std::max<qreal>(1.0, std::ceil(dpr)));
    EXPECT_EQ(r->image.width(), static_cast<int>(r->client_w * r->image.devicePixelRatio()));
    // The checks above hold on any screen; the ones below need at least two image pixels per
    // client pixel.
    if (dpr < 2) GTEST_SKIP() << "the screen is not scaled";
    {
        WindowContext dc(w);
        dc.fill_rect({0, 0, 120, 80}, stock_white_brush());
        LogFont spec;
        spec.height = 20;
        spec.face = "Helvetica";
        dc.select_font(create_font(spec));
        dc.set_bk_mode(BkMode::transparent);
        dc.text_out(4, 4, "Wavy sharp text");
    }
    // An image drawn at one pixel per client pixel and enlarged would repeat every pixel
    // in pairs; text drawn at the screen's resolution does not.
    const QImage& img = r->image;
    // Compares image pixels in pairs that start at an even column, which is where doubled pixels
    // would be equal. An enlarged image would give 0 here, so a count above 20 shows real detail.
    int differing = 0;
    for (int y = 8; y < 48; ++y)
        for (int x = 8; x < 236; x += 2)
            if (img.pixel(x, y) != img.pixel(x + 1, y)) ++differing;
    EXPECT_GT(differing, 20);
    // Scrolling moves whole client pixels.
    Rgb before = WindowContext(w).pixel(10, 10);
    scroll_window(w, 3, 0);
    EXPECT_EQ(WindowContext(w).pixel(13, 10), before);
}

// A modal dialog disables its owner; the dialog itself, and a dialog it opens in turn, must
// stay usable (the display system would otherwise disable the windows a window owns).
TEST_F(LayerTest, WindowsOwnedByADisabledWindowStayEnabled) {
    Window owner = top();
    Window dialog = create_window("test_log", "Dialog", WS_POPUP | WS_VISIBLE, 20, 20, 80, 60,
                                  owner, 0, Menu::none);
    enable_window(owner, false);
    // Looks at the Qt widget itself, since that is what decides whether the dialog still gets
    // input.
    EXPECT_TRUE(detail::record(dialog)->host->isEnabled());
    // Opened while the first owner is already disabled, so the state must not be inherited at
    // creation either.
    Window inner = create_window("test_log", "Inner", WS_POPUP | WS_VISIBLE, 30, 30, 60, 40, dialog,
                                 0, Menu::none);
    enable_window(dialog, false);
    EXPECT_FALSE(detail::record(owner)->host->isEnabled());
    EXPECT_FALSE(detail::record(dialog)->host->isEnabled());
    EXPECT_TRUE(detail::record(inner)->host->isEnabled());
    // Closing the inner dialog would enable the outer one like this. The first owner stays
    // disabled, because its own dialog is still open.
    enable_window(dialog, true);
    EXPECT_TRUE(detail::record(dialog)->host->isEnabled());
    EXPECT_TRUE(is_window_enabled(dialog));
    EXPECT_FALSE(is_window_enabled(owner));
}

// Lines added while redrawing is off are filled in at once later; nothing of that shows.
TEST_F(LayerTest, ListBoxLinesAddedWithRedrawingOff) {
    Window w = top(300, 200);
    Window box = create_window("listbox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 200, 100, w,
                               110, Menu::none);
    send_message(box, LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>("first"));
    // From here lines may be held back, yet each addition must still return the index that the
    // line will have.
    send_message(box, WM_SETREDRAW, 0);
    EXPECT_EQ(send_message(box, LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>("second")), 1);
    EXPECT_EQ(send_message(box, LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>("third")), 2);
    // Asked in the middle of the additions: the held lines count, and the next one still gets
    // index 3.
    EXPECT_EQ(send_message(box, LB_GETCOUNT), 3);
    EXPECT_EQ(send_message(box, LB_ADDSTRING, 0, reinterpret_cast<std::intptr_t>("fourth")), 3);
    send_message(box, WM_SETREDRAW, 1);
    EXPECT_EQ(send_message(box, LB_GETCOUNT), 4);
    char text[16] = "";
    send_message(box, LB_GETTEXT, 3, reinterpret_cast<std::intptr_t>(text));
    EXPECT_STREQ(text, "fourth");
    send_message(box, LB_GETTEXT, 1, reinterpret_cast<std::intptr_t>(text));
    EXPECT_STREQ(text, "second");
}

}  // namespace
}  // namespace kudra::test
