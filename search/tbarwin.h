// The progress window of a long search: a small popup with the caption the search command
// gives it, a line that tells what the search is doing, a scale from 0% to 100% with the
// bar filled as far as the search has come, and a Cancel button.
//
// The bar's state and its rules (phases, steps, the filled width, the cancel flag) live in
// search/timebar; this module is the workbench's display of them: it makes and destroys
// the window, draws the bar and pumps the application's pending messages while the search
// runs, so that the other windows repaint, the progress window can be moved and its
// Cancel button works.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

// Child ids of the progress window.
inline constexpr int kTimeBarCancelId = 1;   // the "Cancel" button
inline constexpr int kTimeBarMessageId = 2;  // the message line

// Registers the class "TimeBar" (first instance only), computes the geometry from the
// display metrics (TBAR_SETUP) and installs the window as the progress bar's display.
// 1, or 0 when the class cannot be registered.
int tbar_window_setup(InstanceHandle instance, InstanceHandle previous);
// Takes the display away again and removes the class.
void tbar_window_shutdown();

long TimeBarWndProc(platform::Window window, unsigned msg, std::uintptr_t wparam,
                    std::intptr_t lparam);

// The progress window while a search runs, Window::none otherwise.
platform::Window tbar_window();

// For screenshots of a search in progress (kudra --search progress): the procedure runs
// once per progress window, when its bar is first drawn at least half full.  nullptr: none.
void tbar_window_set_half_hook(void (*hook)());

// The least time between two pumps of pending messages, in milliseconds.  A search asks
// to go on far more often than a user can see or click; pumping at most this often keeps
// the search fast and a Cancel click is still seen well within a tenth of a second.
inline constexpr int kTimeBarPumpIntervalMs = 15;
// The longest one pump dispatches pending messages before the search goes on.
inline constexpr int kTimeBarPumpBudgetMs = 10;

}  // namespace kudra
