// The workbench's resources: menus, the accelerator table, icons and the dialog templates,
// registered with the windowing layer at start-up.
#pragma once

namespace kudra {

// Registers every resource with the windowing layer; 0 when an icon cannot be decoded.
int register_resources();
// The search dialog "BlockSearch" and the results dialog "SearchResults".
void register_search_dialogs();

}  // namespace kudra
