/*
 * Brings the workbench up and down around a single test. SetUp prepares the display, the
 * resources, a profile in the test's temporary directory and the file dialog hook, all before any
 * window exists. start() then runs the program's own start-up and pumps events, and stop() undoes
 * it. TearDown goes the other way: timers, shutdown, windowing, then the profile override and the
 * hook, which are process-wide and would otherwise reach the next test.
 */
#include "tests/ui/gui_fixture.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdlib>

#include "platform/qt/display.h"
#include "platform/qt/filedlg.h"
#include "platform/qt/layer_impl.h"
#include "platform/services/profile.h"
#include "resources/resources.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra::test {

void GuiTest::SetUp() {
    CoreTest::SetUp();
    // Offscreen unless the run asks for another platform (the Xvfb run asks for xcb).
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(platform::ensure_display());
    ASSERT_TRUE(register_resources());
    profile = dir.file("KUDRA.INI");
    platform::set_profile_override(profile);
    // A file dialog nobody answers would wait for ever: unless a test answers it, every
    // file dialog is cancelled.
    platform::set_file_dialog_hook([](const platform::FileDialogRequest&) {
        return std::optional<platform::FileDialogResult>();
    });
}

void GuiTest::TearDown() {
    timers_.reset();
    stop();
    platform::reset_windowing();
    platform::set_profile_override("");
    platform::set_file_dialog_hook(nullptr);
    CoreTest::TearDown();
}

QObject* GuiTest::timers() {
    if (!timers_) timers_ = std::make_unique<QObject>();
    return timers_.get();
}

void GuiTest::write_profile(const std::string& text) {
    write_file(profile, text);
}

std::string GuiTest::profile_text() const {
    return read_file(profile);
}

int GuiTest::start(const std::string& command_line, int show) {
    // Set before the call, so that stop() also shuts down after a start-up that reports failure.
    started = true;
    int ok = SETUPAPPLICATION(1, 0, command_line.c_str(), show);
    pump();
    return ok;
}

void GuiTest::stop() {
    if (!started) return;
    started = false;
    // A test may have closed the frame itself, as IDM_EXIT does; the shutdown below runs either
    // way.
    if (platform::is_window(HAPPWND)) platform::destroy_window(HAPPWND);
    SHUTDOWNAPPLICATION();
}

void GuiTest::pump() {
    // Handling one event can post another, hence several passes. The fixed count keeps events that
    // repost themselves from looping for ever.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

platform::Rect GuiTest::rect_in_parent(platform::Window w) {
    platform::Rect r = platform::get_window_rect(w);
    // Only the corner is converted and the size carried over: a 20 x 10 child at screen (110, 60),
    // in a parent whose client area starts at (100, 50), gives {10, 10, 30, 20}.
    platform::Point tl = platform::screen_to_client(platform::get_parent(w), {r.left, r.top});
    return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
}

platform::Window find_dialog(const std::string& caption) {
    for (platform::detail::WindowRecord* r : platform::detail::all_records())
        if (r->top_level && r->text == caption && platform::is_window(r->handle)) return r->handle;
    return platform::Window::none;
}

std::string example_path() {
    return std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep";
}

}  // namespace kudra::test
