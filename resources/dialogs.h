// The application's dialog templates (resources/dialogs.cpp), registered with the windowing
// layer at start-up; the dialog procedures run them by name.
#pragma once

#include <vector>

#include "platform/qt/dialog.h"

namespace kudra {

// Every template, in the order of the dialogs' numbers (About first).
const std::vector<platform::DialogTemplate>& dialog_templates();
// Registers every template with the windowing layer (a later registration of a name
// replaces the earlier one).
void register_dialogs();

}  // namespace kudra
