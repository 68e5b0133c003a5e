// The dialog templates of the block editor ("EditBlock") and its significance options
// ("SignifOpts"), one table each, positions and sizes in dialog units.
//
// "EditBlock" is laid out for 30 members; the editor removes the check boxes it does not
// need, puts the sequence pane where control 208 is, and moves the read-outs and buttons
// up under the members it shows.  Neither dialog has a default push button, so that Enter
// is command 1 (the editor reads the threshold, the options redraw the formula).
#include "resources/resources.h"

#include <string>

#include "platform/qt/dialog.h"
#include "platform/qt/window.h"

namespace kudra {

namespace {

using namespace platform;

constexpr unsigned kText = WS_VISIBLE | SS_LEFT;
constexpr unsigned kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr unsigned kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr unsigned kCheck = WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX;
constexpr unsigned kRadio = WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON;

constexpr int kMembers = 30;
constexpr int kRowTop = 26, kRow = 10;
constexpr int kBelow = kRowTop + kMembers * kRow + 16;  // the header under 30 rows

DialogTemplate edit_block() {
    DialogTemplate t;
    t.name = "EditBlock";
    t.caption = "Block Editor";
    t.cx = 356;
    t.cy = kBelow + 62;
    t.style = WS_CAPTION | WS_SYSMENU;
    //            class     text                         id    x    y     cx   cy  style
    t.controls = {{"static", "Name:",                     -1,   6,   7,   24,  8,  kText},
                  {"edit",   "",                          200, 32,   5,  130, 12,  kEdit},
                  {"static", "Threshold:",                -1, 172,   7,   38,  8,  kText},
                  {"edit",   "",                          201, 212,  5,   30, 12,  kEdit},
                  {"button", "Significance options...",   218, 250,  4,  100, 14,  kButton},
                  {"static", "",                          208, 80,  22,  270, kMembers * kRow + 12, kText}};
    for (int i = 0; i < kMembers; ++i)
        t.controls.push_back({"button", "", 241 + i, 6, kRowTop + i * kRow, 72, kRow, kCheck});
    const int y = kBelow;
    const std::vector<ControlTemplate> rest = {
        {"static", "m    Length  MP-score  SP-score      significant?", 210, 80, y, 270, 8, kText},
        {"kudra_blackbar", "",   211,  6, y + 10, 344, 1, WS_VISIBLE},
        {"kudra_blackbar", "",   214,  6, y + 16,  12, 4, WS_VISIBLE},
        {"kudra_graybar",  "",   215,  6, y + 28,  12, 4, WS_VISIBLE},
        {"static", "current:",   216, 22, y + 14,  50, 8, kText},
        {"static", "original:",  217, 22, y + 26,  50, 8, kText},
        {"static", "", 220, 80, y + 14, 20, 8, kText}, {"static", "", 221, 80, y + 26, 20, 8, kText},
        {"static", "", 222, 100, y + 14, 30, 8, kText}, {"static", "", 223, 100, y + 26, 30, 8, kText},
        {"static", "", 224, 140, y + 14, 40, 8, kText}, {"static", "", 225, 140, y + 26, 40, 8, kText},
        {"static", "", 226, 180, y + 14, 50, 8, kText}, {"static", "", 227, 180, y + 26, 50, 8, kText},
        {"static", "", 228, 240, y + 14, 100, 8, kText}, {"static", "", 229, 240, y + 26, 100, 8, kText},
        {"button", "OK",     90, 116, y + 42, 50, 14, kButton},
        {"button", "Cancel", 91, 190, y + 42, 50, 14, kButton}};
    t.controls.insert(t.controls.end(), rest.begin(), rest.end());
    return t;
}

DialogTemplate signif_opts() {
    DialogTemplate t;
    t.name = "SignifOpts";
    t.caption = "Significance Options";
    t.cx = 252;
    t.cy = 196;
    t.style = WS_CAPTION | WS_SYSMENU;
    //            class     text                              id   x    y    cx   cy  style
    t.controls = {{"button", "Use effective sequence lengths", 801, 8,   8,  136, 12, kRadio | WS_GROUP},
                  {"button", "Use actual sequence lengths",    802, 8,  22,  136, 12, kRadio},
                  {"button", "Use the space actually searched", 803, 8, 36,  136, 12, kRadio},
                  {"button", "Use this value:",                804, 8,  50,  136, 12, kRadio},
                  {"static", "(00000000)",                     811, 150, 10,  90,  8, kText},
                  {"static", "(00000000)",                     812, 150, 24,  90,  8, kText},
                  {"static", "(00000000)",                     813, 150, 38,  90,  8, kText},
                  {"edit",   "",                               814, 150, 50,  80, 12, kEdit},
                  {"static", "",                                99, 8,  68,  236, 82, WS_VISIBLE | WS_BORDER},
                  {"button", "Show  yes / no / maybe",         820, 8, 156,  110, 12, kRadio | WS_GROUP},
                  {"button", "Show  p-value",                  821, 130, 156, 100, 12, kRadio},
                  {"button", "OK",                              90, 64, 176,  50, 14, kButton | WS_GROUP},
                  {"button", "Cancel",                          91, 138, 176, 50, 14, kButton}};
    return t;
}

}  // namespace

void register_block_dialogs() {
    register_dialog_template(edit_block());
    register_dialog_template(signif_opts());
}

}  // namespace kudra
