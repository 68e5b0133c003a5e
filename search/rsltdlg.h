// The search results dialog "SearchResults": the modeless list of the blocks the last
// search found, in the results list's order.  Moving through the list makes each block the
// alignment's selection; the user views or edits a block, links or unlinks it, and marks
// the blocks to keep.  Done hands the kept blocks to the block list and disposes of the
// others.
//
// The dialog is made hidden at set-up and lives until shutdown; the application's message
// loop gives it its keys while it is shown (the main loop's dialog step).
#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"
#include "platform/qt/window.h"

namespace kudra {

// The results dialog, made hidden at set-up; Window::none before RESULTS_SETUP and after
// RESULTS_SHUTDOWN.
extern platform::Window HRESULTS;

inline constexpr const char* kKeyAutoKeep = "AUTOKEEP";

// Makes the results list, reads AUTOKEEP and makes the hidden dialog, owned by the frame.
// 1, or 0 when the list or the dialog cannot be made.
int RESULTS_SETUP(InstanceHandle instance, InstanceHandle previous);
// Closes the dialog as Done does, destroys it, writes AUTOKEEP and lets the list go.
void RESULTS_SHUTDOWN();
int ResultsDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                   std::intptr_t lparam);

// AUTOKEEP's value: anything but exactly "OFF" is on.
bool auto_keep_from_profile(const std::string& value);

// After a search that found blocks: fills the list box, makes entry 0 current and shows
// the dialog with the focus in the list.
void results_dialog_show();
// Done: hides the dialog, empties the list box and lets the results go (kept blocks to the
// block list, the others disposed of).
void results_dialog_done();
// For a workspace being cleared: hides the dialog, empties the list box and forgets the
// entries (their blocks go with the workspace).
void results_dialog_forget();
// Enables or disables the dialog's input (disabled while a search or a print runs).
void results_dialog_enable(bool enable);

// The 0-based index of the current entry (0 when the list is empty).
int results_current();
// Whether Auto-keep is on.
bool results_auto_keep();

}  // namespace kudra
