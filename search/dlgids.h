// Control ids of the search dialog "BlockSearch" and the results dialog "SearchResults",
// shared by their templates (resources/) and their procedures.
#pragma once

namespace kudra {

enum SearchDialogId : int {
    IDC_SEARCH_BEGIN = 1,
    IDC_SEARCH_CANCEL = 2,
    IDC_SEARCH_THRESHOLD = 301,        // "Pairwise score threshold:" (method 1)
    IDC_SEARCH_MIN = 302,              // "Minimum sequences per block:"
    IDC_SEARCH_THRESHOLD_LABEL = 303,
    IDC_SEARCH_EXPRESSION = 304,       // "Expression:" (method 2)
    IDC_SEARCH_EXPRESSION_LABEL = 305,
    IDC_SEARCH_MIN_LABEL = 306,
    IDC_SEARCH_LISTSIZE_LABEL = 307,
    IDC_SEARCH_SPO = 308,              // "Segment pair overlap"
    IDC_SEARCH_PATTERN = 309,          // "Regular expression"
    IDC_SEARCH_LISTSIZE = 310,         // "Size of results list:"
    IDC_SEARCH_METHODS = 311,          // the group box around the two methods
};

enum ResultsDialogId : int {
    IDC_RESULTS_LIST = 500,
    IDC_RESULTS_HEADER = 501,
    IDC_RESULTS_VIEW = 502,            // "View / Edit"
    IDC_RESULTS_LINK = 504,
    IDC_RESULTS_UNLINK = 505,
    IDC_RESULTS_AUTOKEEP = 506,
    IDC_RESULTS_KEEP = 507,
    IDC_RESULTS_DONE = 510,
};

// The line above the results list; each entry's line follows it column by column.
inline constexpr const char* kResultsHeader = " keep   m   len    MP-score";

}  // namespace kudra
