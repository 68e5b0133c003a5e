// A fixture for tests of the workbench's windows on Qt's offscreen platform: a display for
// the whole test program, the resources registered, a profile of the test's own, and at
// the end every window destroyed and the modules shut down, so that CoreTest's checks pass.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "platform/qt/window.h"
#include "tests/support/test_support.h"

namespace kudra::test {

class GuiTest : public CoreTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the test's profile (KUDRA.INI) before start-up.
    void write_profile(const std::string& text);
    std::string profile_text() const;
    // Runs SETUPAPPLICATION with the command line and show command; its result.  TearDown
    // shuts down again.
    int start(const std::string& command_line = "", int show = platform::SW_SHOWNORMAL);
    // Shuts down now (as the end of the message loop does); TearDown then does nothing.
    void stop();
    // Lets the display system deliver what is pending.
    static void pump();
    // The window's rectangle in its parent's client coordinates.
    static platform::Rect rect_in_parent(platform::Window w);
    // The context of the test's timers (QTimer::singleShot(ms, timers(), ...)): deleted
    // first thing in TearDown, so that no timer a test started fires after it, into the
    // shutdown or a later test.
    QObject* timers();

    TempDir dir;
    std::string profile;
    bool started = false;

  private:
    std::unique_ptr<QObject> timers_;
};

// The top-level window with that caption (a dialog a command opened), Window::none when
// none stands.
platform::Window find_dialog(const std::string& caption);

// The bundled example: six sequences.
std::string example_path();

}  // namespace kudra::test
