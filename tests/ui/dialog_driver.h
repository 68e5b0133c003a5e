// Drives a modal dialog from a test: the test hands a script to the driver and then opens
// the dialog; a message posted to the driver's hidden window runs the script inside the
// dialog's own message loop, where it can read and press the dialog's controls.
#pragma once

#include <functional>
#include <utility>

#include "platform/qt/window.h"

namespace kudra::test {

class DialogDriver {
  public:
    DialogDriver() {
        platform::WindowClass cls;
        cls.name = kClass;
        cls.proc = proc;
        platform::register_class(cls);
        window_ = platform::create_window(kClass, "", platform::WS_OVERLAPPED, 0, 0, 10, 10,
                                          platform::Window::none, 0, platform::Menu::none);
    }
    ~DialogDriver() {
        script() = nullptr;
        if (platform::is_window(window_)) platform::destroy_window(window_);
        platform::unregister_class(kClass);
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // The script runs once the next modal dialog's loop runs.
    void in_next_dialog(std::function<void()> s) {
        script() = std::move(s);
        platform::post_message(window_, kRun);
    }

  private:
    static constexpr const char* kClass = "test_dialog_driver";
    static constexpr unsigned kRun = platform::WM_USER + 77;
    static std::function<void()>& script() {
        static std::function<void()> s;
        return s;
    }
    static long proc(platform::Window w, unsigned msg, std::uintptr_t wparam,
                     std::intptr_t lparam) {
        if (msg == kRun && script()) {
            auto s = std::move(script());
            script() = nullptr;
            s();
            return 0;
        }
        return platform::def_window_proc(w, msg, wparam, lparam);
    }
    platform::Window window_ = platform::Window::none;
};

}  // namespace kudra::test
