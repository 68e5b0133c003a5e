// The Search for Blocks command and its dialog "BlockSearch": the rows with a selected
// range are searched with the method and parameters the user picks, under the progress
// window; the blocks found go to the results dialog (search/rsltdlg.h).
//
// The settings live in a plain struct with load, show, read and write functions between
// the struct, the dialog's controls and the profile (section "KUDRA" of KUDRA.INI), so that
// their defaults, clamps and reading rules are tested without a window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/window.h"
#include "search/findsim.h"
#include "search/results.h"

namespace kudra {

// Profile keys of the settings.
inline constexpr const char* kKeyMethod = "METHOD";
inline constexpr const char* kKeyThreshold = "THRESHOLD";
inline constexpr const char* kKeyExpression = "EXPRESSION";
inline constexpr const char* kKeyMinNum = "MINNUM";
inline constexpr const char* kKeyListSize = "LISTSIZE";

// The most characters of an expression the profile is read for; the dialog's field and the
// pattern search take kMaxPatternText (29) of them.
inline constexpr int kExpressionProfileMax = 47;
inline constexpr int kDefaultListSize = 50;

struct SearchSettings {
    int method = SEARCH_METHOD_SPO;    // SEARCH_METHOD_SPO or SEARCH_METHOD_PATTERN
    int threshold = 0;                 // pairwise score threshold, at least 1
    std::string expression;            // at most 29 characters
    int minnum = 1;                    // minimum sequences per block
    int list_size = kDefaultListSize;  // best results kept, 0..10000 (0: all)
};

// The settings as the dialog opens with n search rows: METHOD clamped to 1..2; THRESHOLD
// (default, and in place of a stored value below 1: twice the matrix's highest score);
// EXPRESSION read up to 47 characters and cut to the field's 29; MINNUM (default 1)
// clamped to 1..n; LISTSIZE (default 50) clamped to 0..10000.
SearchSettings search_settings_load(int n);
// Writes the five keys ("%d" for the numbers).
void search_settings_write(const SearchSettings& s);

// The texts of the dialog's fields and the method chosen.
struct SearchFields {
    int method = SEARCH_METHOD_SPO;
    std::string threshold, expression, minnum, list_size;
};
// What reading the fields gives: a field that does not hold a whole number keeps the
// previous value; the list size is clamped to 0..10000; the expression is cut to 29
// characters.  A threshold below 1 is refused (threshold_refused, the previous threshold
// kept) when the method uses it.
struct SearchRead {
    SearchSettings settings;
    bool threshold_refused = false;
};
SearchRead search_settings_read(const SearchFields& fields, const SearchSettings& previous);

// The whole number a field holds (blanks around it, an optional sign, digits within int);
// false when it holds none.
bool field_number(const std::string& text, int* value);

// Alignment > Search for Blocks (command 160): takes the search rows, runs "BlockSearch";
// when it ends with 1 (blocks found), shows the results dialog with entry 0 current.
// Returns the dialog's result (1 blocks found, 2 cancelled, -1 the dialog could not be made).
int CMD_SEARCH(platform::Window owner);
int SearchDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                  std::intptr_t lparam);

// The search dialog while it is open, Window::none otherwise.
platform::Window search_dialog();

// What the status line says after a search whose report is not complete (the
// strongest-first rule used for some sequences' candidate sets, a full results list that
// kept the best): the report's lines, the searched sequences named by their row numbers;
// empty for a complete search.
std::string search_status_text(const SearchReport& report, const SearchRows& rows);

}  // namespace kudra
