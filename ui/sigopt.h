// The significance options dialog ("SignifOpts"), opened from the block editor: how the
// search space N of the block's p-values is found (effective or actual sequence lengths,
// the space the search searched, or a value of the user's), whether significance is
// shown as a verdict or a p-value, and the p-value formula drawn with the block's numbers.
//
// The dialog works on the editor's working copy: OK stores the options and the user value
// into it, Cancel leaves it as it was.
#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"
#include "platform/qt/window.h"
#include "resources/dlgids.h"

namespace kudra {

// The dialog's settings.
struct SignifSettings {
    int method = 0;        // 0 effective, 1 actual, 2 searched, 3 the user's value
    bool pvalues = false;  // show p-values rather than verdicts
    double user_n = 0.0;   // the user's N
    double srch_n = 0.0;   // the space the search searched (0: not available)
    bool operator==(const SignifSettings&) const = default;
};
// From a block's options: methods 4..15 read as 0 (effective); a user value of 0 (never
// set) becomes EFFN[m_included].  A method 2 without a searched space reads as 0.
SignifSettings sigopt_load(int options, double srch_n, double user_n, int m_included);
// The options word to store: the method and SIGOPT_PVALUES.
int sigopt_options(const SignifSettings& s);
// A typed N ("%le"): true only for a finite number above 0.
bool sigopt_parse_n(const std::string& text, double* n);

// The numbers the formula shows.
struct FormulaNumbers {
    bool n_known = true;  // false while the user's value is not a number: N shows as "?"
    double n = 0.0, k = 0.0, lambda = 0.0, p = 0.0;
    int members = 0, included = 0;
    std::int32_t score = 0;
};
// For the method (the user's text is read for method 3), the block's m, m' and current
// SP-score: N, K = KAPPA[m'], lambda = LAMBDA[m'] and p = PVALUE(m', N, S).
FormulaNumbers sigopt_formula(const SignifSettings& s, const std::string& user_text, int members,
                              int included, std::int32_t score);

// Registers (and removes) the class of the formula's pane; the editor's set-up calls it.
bool sigopt_register();
void sigopt_unregister();
// Runs the dialog on the editor's working copy; 1 when it ended with OK.
int sigopt_run(platform::Window owner, ObjId copy, int members, int included, std::int32_t score);
int SignifOptDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                     std::intptr_t lparam);
// The open dialog, Window::none when none.
platform::Window sigopt_dialog();

}  // namespace kudra
