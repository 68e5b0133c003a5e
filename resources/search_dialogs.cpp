// The dialog templates of searching: "BlockSearch", in which the user picks a method and
// its parameters, and "SearchResults", the modeless list of the blocks a search found.
// Positions and sizes are in dialog units; each table lists the controls in tab order.
#include "platform/qt/dialog.h"
#include "resources/resources.h"
#include "search/dlgids.h"

namespace kudra {

namespace {

using namespace platform;

constexpr unsigned kLabel = WS_VISIBLE | SS_LEFT;
constexpr unsigned kField = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr unsigned kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

DialogTemplate block_search() {
    DialogTemplate t;
    t.name = "BlockSearch";
    t.caption = "Search for Blocks";
    t.cx = 196;
    t.cy = 124;
    t.style = WS_SYSMENU;
    const unsigned radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
    t.controls = {
        {"button", "Method", IDC_SEARCH_METHODS, 6, 4, 184, 40, WS_VISIBLE | BS_GROUPBOX},
        {"button", "Segment pair overlap", IDC_SEARCH_SPO, 14, 16, 120, 12,
         radio | WS_GROUP | WS_TABSTOP},
        {"button", "Regular expression", IDC_SEARCH_PATTERN, 14, 29, 120, 12, radio},
        // The threshold and the expression share a line: the method shows one of them.
        {"static", "Pairwise score threshold:", IDC_SEARCH_THRESHOLD_LABEL, 8, 52, 112, 10,
         kLabel},
        {"edit", "", IDC_SEARCH_THRESHOLD, 124, 50, 60, 12, kField | WS_GROUP},
        {"static", "Expression:", IDC_SEARCH_EXPRESSION_LABEL, 8, 52, 50, 10, kLabel},
        {"edit", "", IDC_SEARCH_EXPRESSION, 60, 50, 124, 12, kField | WS_GROUP},
        {"static", "Minimum sequences per block:", IDC_SEARCH_MIN_LABEL, 8, 70, 112, 10, kLabel},
        {"edit", "", IDC_SEARCH_MIN, 124, 68, 60, 12, kField | WS_GROUP},
        {"static", "Size of results list:", IDC_SEARCH_LISTSIZE_LABEL, 8, 88, 112, 10, kLabel},
        {"edit", "", IDC_SEARCH_LISTSIZE, 124, 86, 60, 12, kField | WS_GROUP},
        {"button", "Begin", IDC_SEARCH_BEGIN, 40, 106, 50, 14,
         WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        {"button", "Cancel", IDC_SEARCH_CANCEL, 106, 106, 50, 14, kButton},
    };
    return t;
}

DialogTemplate search_results() {
    DialogTemplate t;
    t.name = "SearchResults";
    t.caption = "Search Results";
    t.cx = 196;
    t.cy = 150;
    t.style = WS_SYSMENU;
    t.controls = {
        {"static", kResultsHeader, IDC_RESULTS_HEADER, 6, 4, 124, 10, kLabel},
        {"listbox", "", IDC_RESULTS_LIST, 6, 15, 124, 130,
         WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP | LBS_NOTIFY |
             LBS_NOINTEGRALHEIGHT},
        {"button", "Keep", IDC_RESULTS_KEEP, 138, 15, 52, 14,
         WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        {"button", "View / Edit", IDC_RESULTS_VIEW, 138, 33, 52, 14, kButton},
        {"button", "Link", IDC_RESULTS_LINK, 138, 51, 52, 14, kButton},
        {"button", "Unlink", IDC_RESULTS_UNLINK, 138, 69, 52, 14, kButton},
        {"button", "Auto-keep", IDC_RESULTS_AUTOKEEP, 138, 89, 52, 12,
         WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX},
        {"button", "Done", IDC_RESULTS_DONE, 138, 131, 52, 14, kButton},
    };
    return t;
}

}  // namespace

void register_search_dialogs() {
    register_dialog_template(block_search());
    register_dialog_template(search_results());
}

}  // namespace kudra
