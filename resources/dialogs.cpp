// The application's dialog templates: one table per dialog, named as the dialog procedures
// load it ("BlockSearch", "EditBlock" ...), with every control's class, text, id, position
// and size in dialog units (a quarter of the dialog font's average character width across,
// an eighth of its height down) and its styles.  The ids are those of resources/dlgids.h.
//
// Conventions of the tables: a label precedes the field it names; edit fields and lists
// have a border; every control the user can reach with Tab has WS_TABSTOP, and every group
// of radio buttons starts with WS_GROUP (the control after a group starts a new one).
// A dialog whose procedure handles Enter as command 1 has no default push button.
#include "resources/dialogs.h"

#include "build_info.h"
#include "platform/qt/dialog.h"
#include "resources/dlgids.h"

namespace kudra {

namespace {

using platform::ControlTemplate;
using platform::DialogTemplate;
using namespace platform;  // the style constants

// Style words of the tables.
constexpr unsigned kVisible = WS_VISIBLE;
// Labels have no WS_TABSTOP, so Tab passes over them. The same style serves the read-outs, which
// start out as empty text or sample text and are addressed by their ids.
constexpr unsigned kLabel = WS_VISIBLE | SS_LEFT;
// Centres the text within the control's own rectangle, so a line is centred in the dialog only if
// its control has equal margins: in "PrintDlgBox" each line spans 8 to 262 of a width of 270.
constexpr unsigned kCentered = WS_VISIBLE | SS_CENTER;
// ES_AUTOHSCROLL lets the text scroll sideways, so that what can be entered is not limited to what
// fits the box; the narrowest fields are only 30 units wide.
constexpr unsigned kField = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// LBS_NOTIFY makes the list report selection changes and double clicks to the dialog procedure.
// Sorting is not part of this style, so lines stay in the order they were added; a table that
// wants them sorted adds LBS_SORT itself.
constexpr unsigned kList = WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
// A list whose lines the dialog draws itself, and a field of several lines.
constexpr unsigned kOwnerList =
    WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
// Without ES_AUTOHSCROLL a long line wraps at the right edge instead of scrolling sideways, and
// ES_AUTOVSCROLL lets the text grow beyond the visible lines.
constexpr unsigned kLines =
    WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL;
// A plain push button, which Enter does not press unless it has the focus. Tables that use command
// 1 for something else, or ignore it, give even their OK button this style.
constexpr unsigned kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The button Enter presses from elsewhere in the dialog. A table has at most one, since two
// defaults would leave it unclear which command Enter sends.
constexpr unsigned kDefault = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
// The box toggles its own mark when clicked, so the dialog procedure has only to set the initial
// state and read the final one.
constexpr unsigned kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// A frame with a caption, of class "button" but not reachable with Tab. It only draws around its
// neighbours: which radio buttons exclude one another is decided by WS_GROUP and the order of the
// rows, not by the frame.
constexpr unsigned kGroupBox = WS_VISIBLE | BS_GROUPBOX;
// Opens a radio group, which runs in table order up to the next control with WS_GROUP. Checking
// one automatic radio button clears the others in that range, so moving a row can change which
// buttons exclude each other.
constexpr unsigned kFirstRadio = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
// The further buttons of a group have neither WS_GROUP nor WS_TABSTOP: a second WS_GROUP would
// split the group into two that no longer exclude each other. The arrow keys move between them.
constexpr unsigned kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
// Radio buttons the dialog procedure keeps exclusive itself.
constexpr unsigned kFirstHandRadio = WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_RADIOBUTTON;
// BS_RADIOBUTTON does not change its mark when clicked. The dialog procedure has to check the
// chosen button and clear the other one on every click.
constexpr unsigned kHandRadio = WS_VISIBLE | BS_RADIOBUTTON;
// Without it the radio group would run on into the controls that follow, and the arrow keys could
// carry the focus out of the radio buttons.
constexpr unsigned kGroup = WS_GROUP;  // added to the first control after a radio group

// WS_VISIBLE is left out because running a dialog modally shows it once its procedure has set up
// the controls.
constexpr unsigned kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// The same bits as kModal. WS_VISIBLE is left out here too, so a modeless dialog stays hidden
// until it is shown explicitly, unless its table adds the bit as "PrintDlgBox" does.
constexpr unsigned kModeless = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // shown by its owner

// Each table: the template's name, caption, position and size, style; then one row per
// control: class, text, id, x, y, width, height (dialog units), styles.
// clang-format off
DialogTemplate about() {
    // With SS_ICON the first row's text is the name of an icon, not words to display.
    // KUDRA_VERSION must be a macro that expands to a string literal, because the version line is
    // made by joining adjacent literals at compile time.
    return {"About", "About KUDRA", 0, 0, 230, 92, kModal, {
        {"static", "KUDRA",                                      IDC_STATIC,         10,  10,  20,  20, kVisible | SS_ICON},
        {"static", "KUDRA",                                      IDC_STATIC,         40,  10, 180,  10, kLabel},
        {"static", "Version " KUDRA_VERSION,                     IDC_ABOUT_VERSION,  40,  22, 180,  10, kLabel},
        {"static", "Multiple alignments built from blocks",      IDC_STATIC,         40,  34, 180,  10, kLabel},
        {"static", "Free software under the GNU GPL, version 3", IDC_STATIC,         40,  46, 180,  10, kLabel},
        {"button", "OK",                                         IDOK,               90,  70,  50,  14, kDefault},
    }};
}

// The two methods are hand-kept radio buttons, so one handler can move the mark and swap the
// fields below at the same time: segment pair overlap goes with the threshold pair, regular
// expression with the expression pair.
DialogTemplate block_search() {
    // Both pairs are marked visible and overlap: the threshold field covers 148 to 188 across and
    // the expression field 62 to 212, both at height 54. The procedure therefore has to hide one
    // pair before the dialog is seen. The threshold label carries kGroup because it is the first
    // row after the radio buttons.
    return {"BlockSearch", "Search for Blocks", 0, 0, 220, 140, kModal, {
        {"button", "Method",                       IDC_STATIC,                    8,   6, 204,  40, kGroupBox},
        {"button", "Segment pair overlap",         IDC_SEARCH_METHOD_SPO,        16,  18, 150,  12, kFirstHandRadio},
        {"button", "Regular expression",           IDC_SEARCH_METHOD_REGEXP,     16,  30, 150,  12, kHandRadio},
        // The two methods' fields share one place; the procedure shows one pair.
        {"static", "Pairwise score threshold:",    IDC_SEARCH_THRESHOLD_LABEL,    8,  56, 136,  10, kLabel | kGroup},
        {"edit",   "",                             IDC_SEARCH_THRESHOLD,        148,  54,  40,  12, kField},
        {"static", "Expression:",                  IDC_SEARCH_EXPRESSION_LABEL,   8,  56,  50,  10, kLabel},
        {"edit",   "",                             IDC_SEARCH_EXPRESSION,        62,  54, 150,  12, kField},
        {"static", "Minimum sequences per block:", IDC_STATIC,                    8,  74, 136,  10, kLabel},
        {"edit",   "",                             IDC_SEARCH_MINNUM,           148,  72,  40,  12, kField},
        {"static", "Size of results list:",        IDC_STATIC,                    8,  92, 136,  10, kLabel},
        {"edit",   "",                             IDC_SEARCH_LISTSIZE,         148,  90,  40,  12, kField},
        {"button", "Begin",                        IDOK,                         50, 116,  50,  14, kDefault},
        {"button", "Cancel",                       IDCANCEL,                    120, 116,  50,  14, kButton},
    }};
}

// Keep is the default button, so Enter keeps without leaving the dialog. No button here uses IDOK
// or IDCANCEL; the procedure has to answer to the IDC_RESULTS ids, Done included.
DialogTemplate search_results() {
    // The header is a single text whose column names are spaced by blanks, so it lines up with the
    // list only while the lines written to the list use the same column widths and font. List and
    // Done button both end at 134 (16 + 118 and 120 + 14).
    return {"SearchResults", "Search Results", 0, 0, 230, 142, kModeless, {
        {"static",  " keep   m   len    MP-score", IDC_RESULTS_HEADER,     8,   6, 140,  10, kLabel},
        {"listbox", "",                            IDC_RESULTS_LIST,       8,  16, 140, 118, kList},
        {"button",  "View / Edit",                 IDC_RESULTS_VIEW,     156,  16,  66,  14, kButton},
        {"button",  "Keep",                        IDC_RESULTS_KEEP,     156,  34,  66,  14, kDefault},
        {"button",  "Link",                        IDC_RESULTS_LINK,     156,  52,  66,  14, kButton},
        {"button",  "Unlink",                      IDC_RESULTS_UNLINK,   156,  70,  66,  14, kButton},
        {"button",  "Auto-keep",                   IDC_RESULTS_AUTOKEEP, 156,  90,  66,  12, kCheck},
        {"button",  "Done",                        IDC_RESULTS_DONE,     156, 120,  66,  14, kButton},
    }};
}

// IDC_PRINT_PRINTER is a list box here but a static text in "PrintOpt" and "PrintDlgBox", so code
// that handles this id must know which dialog it is in: list messages fit only this one.
DialogTemplate print_setup() {
    return {"PrintSetup", "Printer Setup", 0, 0, 330, 92, kModal, {
        {"static",  "Printer:", IDC_STATIC,          8,   6, 100,  10, kLabel},
        {"listbox", "",         IDC_PRINT_PRINTER,   8,  16, 254,  68, kList},
        {"button",  "OK",       IDOK,              272,  16,  50,  14, kDefault},
        {"button",  "Cancel",   IDCANCEL,          272,  34,  50,  14, kButton},
        {"button",  "Setup...", IDC_PRINT_SETUP,   272,  60,  50,  14, kButton},
    }};
}

// The three check boxes are independent, so any combination can be left marked, none included; the
// template does not enforce a choice.
DialogTemplate print_options() {
    // "<printer>" is sample text, replaced through IDC_PRINT_PRINTER. The line length belongs to
    // the Alignment row, and its label follows the field because it reads as a unit. The buttons
    // are centred: 75 units are free on the left and 270 - 195 = 75 on the right.
    return {"PrintOpt", "Print", 0, 0, 270, 100, kModal, {
        // The printer as "device on port"; a PDF file's path may be long.
        {"static", "<printer>",       IDC_PRINT_PRINTER,     8,   8, 254,  10, kLabel},
        {"button", "Schematic",       IDC_PRINT_SCHEMATIC,  16,  24,  80,  12, kCheck},
        {"button", "Alignment",       IDC_PRINT_ALIGNMENT,  16,  38,  80,  12, kCheck},
        {"edit",   "",                IDC_PRINT_LINELEN,   100,  38,  30,  12, kField},
        {"static", "characters/line", IDC_STATIC,          134,  40,  78,  10, kLabel},
        {"button", "Blocks",          IDC_PRINT_BLOCKS,     16,  52,  80,  12, kCheck},
        {"button", "OK",              IDOK,                 75,  78,  50,  14, kDefault},
        {"button", "Cancel",          IDCANCEL,            145,  78,  50,  14, kButton},
    }};
}

// Cancel is both the default button and IDCANCEL, so Enter and Escape alike send the cancel
// command while a job is being sent.
DialogTemplate printing() {
    // WS_VISIBLE is added because this modeless dialog should appear as soon as it is created. The
    // two empty lines are filled in by id with the job and the printer, and together the four
    // lines read as one sentence.
    return {"PrintDlgBox", "Printing", 0, 0, 270, 86, kModeless | WS_VISIBLE, {
        {"static", "KUDRA is sending", IDC_STATIC,          8,   8, 254,  10, kCentered},
        {"static", "",                 IDC_PRINT_JOB,       8,  20, 254,  10, kCentered},
        {"static", "to",               IDC_STATIC,          8,  32, 254,  10, kCentered},
        {"static", "",                 IDC_PRINT_PRINTER,   8,  44, 254,  10, kCentered},
        {"button", "Cancel",           IDCANCEL,          110,  64,  50,  14, kDefault},
    }};
}

// The title field has the number 700, as the description in "GetInfo" does. That is no conflict,
// because a control id is looked up within one dialog only.
DialogTemplate set_title() {
    return {"SetTitle", "Set Title", 0, 0, 220, 64, kModal, {
        {"static", "Enter document title:", IDC_STATIC,       8,   8, 204,  10, kLabel},
        {"edit",   "",                      IDC_TITLE_TEXT,   8,  20, 204,  12, kField},
        {"button", "OK",                    IDOK,            50,  42,  50,  14, kDefault},
        {"button", "Cancel",                IDCANCEL,       120,  42,  50,  14, kButton},
    }};
}

// OK and Cancel have the ids 90 and 91 instead of IDOK and IDCANCEL, which keeps a click on OK
// distinct from the command 1 that Enter sends. The procedure must test for these two ids to close
// the dialog.
DialogTemplate get_info() {
    // The effective length's label has an id of its own, unlike its neighbours, so that the
    // procedure can address it together with the field. "amino acid sequence" is only the initial
    // text of IDC_INFO_TYPE. The residue list keeps its strings (LBS_HASSTRINGS) although the
    // dialog paints them, so the drawing code can ask the list for a line's text.
    return {"GetInfo", "Sequence Information", 0, 0, 260, 196, kModal, {
        {"static",  "Caption:",                       IDC_STATIC,                  8,   8,  60,  10, kLabel},
        {"edit",    "",                               IDC_INFO_NAME,              72,   6, 180,  12, kField},
        {"static",  "Description:",                   IDC_STATIC,                  8,  24,  60,  10, kLabel},
        {"edit",    "",                               IDC_INFO_DESCRIPTION,       72,  22, 180,  36, kLines},
        {"static",  "Actual length:",                 IDC_STATIC,                  8,  64,  76,  10, kLabel},
        {"static",  "",                               IDC_INFO_ACTUAL_LENGTH,     86,  64,  40,  10, kLabel},
        {"static",  "Effective length:",              IDC_INFO_EFFLEN_LABEL,       8,  80,  76,  10, kLabel},
        {"edit",    "",                               IDC_INFO_EFFECTIVE_LENGTH,  86,  78,  36,  12, kField},
        {"static",  "(for statistical significance)", IDC_STATIC,                126,  80, 126,  10, kLabel},
        {"static",  "amino acid sequence",            IDC_INFO_TYPE,               8,  96, 244,  10, kLabel},
        {"listbox", "",                               IDC_INFO_RESIDUES,           8, 108, 244,  64, kOwnerList},
        // Enter sends command 1, which the dialog does not take.
        {"button",  "OK",                             IDC_INFO_OK,                70, 176,  50,  14, kButton},
        {"button",  "Cancel",                         IDC_INFO_CANCEL,           140, 176,  50,  14, kButton},
    }};
}

// The name, directory and directory list have the same ids in all three file dialogs, so code
// written against these ids can serve each of them.
DialogTemplate file_save() {
    // LBS_SORT puts each added directory in its sorted place, so a line's index says nothing about
    // the order of adding; read the selected line's text instead. IDC_FILE_DIRECTORY is the text
    // line and IDC_FILE_DIRECTORIES the list.
    return {"FileSave", "File Save", 0, 0, 220, 128, kModal, {
        {"static",  "Filename:",    IDC_STATIC,             8,   8,  50,  10, kLabel},
        {"edit",    "",             IDC_FILE_NAME,         60,   6, 152,  12, kField},
        {"static",  "Directory:",   IDC_STATIC,             8,  22,  50,  10, kLabel},
        {"static",  "",             IDC_FILE_DIRECTORY,    60,  22, 152,  10, kLabel},
        {"static",  "Directories:", IDC_STATIC,             8,  36, 100,  10, kLabel},
        {"listbox", "",             IDC_FILE_DIRECTORIES,   8,  46, 110,  74, kList | LBS_SORT},
        {"button",  "OK",           IDOK,                 160,  46,  50,  14, kDefault},
        {"button",  "Cancel",       IDCANCEL,             160,  64,  50,  14, kButton},
    }};
}

// The layout of "FileSave" with a row for the line length put in: everything from the directory
// line down sits 16 units lower, so the list starts at 62 instead of 46.
DialogTemplate file_export() {
    // The dialog is only 14 units taller than "FileSave", so the list is 2 units shorter, 72
    // instead of 74. Both keep a margin of 8 below it: 62 + 72 + 8 = 142 here, 46 + 74 + 8 = 128
    // there.
    return {"FileExport", "File Export", 0, 0, 220, 142, kModal, {
        {"static",  "Text file name:", IDC_STATIC,             8,   8,  60,  10, kLabel},
        {"edit",    "",                IDC_FILE_NAME,         72,   6, 140,  12, kField},
        {"static",  "Line length:",    IDC_STATIC,             8,  24,  60,  10, kLabel},
        {"edit",    "",                IDC_FILE_LINELEN,      72,  22,  30,  12, kField},
        {"static",  "Directory:",      IDC_STATIC,             8,  38,  60,  10, kLabel},
        {"static",  "",                IDC_FILE_DIRECTORY,    72,  38, 140,  10, kLabel},
        {"static",  "Directories:",    IDC_STATIC,             8,  52, 100,  10, kLabel},
        {"listbox", "",                IDC_FILE_DIRECTORIES,   8,  62, 110,  72, kList | LBS_SORT},
        {"button",  "OK",              IDOK,                 160,  62,  50,  14, kDefault},
        {"button",  "Cancel",          IDCANCEL,             160,  80,  50,  14, kButton},
    }};
}

// The six file types are automatic radio buttons with consecutive ids, 120 to 125, in the order of
// the rows. A new type belongs between the first radio button and "&Open", whose kGroup closes the
// group.
DialogTemplate file_open() {
    // The type buttons are 12 units apart: six rows from 48 end at 120, inside a frame that ends
    // at 36 + 90 = 126, so a seventh needs a taller frame. The ampersand in "&Open" is not shown
    // as such; it makes O the button's access key.
    return {"FileOpen", "File Open", 0, 0, 250, 154, kModal, {
        {"static",  "Filename:",    IDC_STATIC,             8,   8,  50,  10, kLabel},
        {"edit",    "",             IDC_FILE_NAME,         60,   6, 182,  12, kField},
        {"static",  "Directory:",   IDC_STATIC,             8,  22,  50,  10, kLabel},
        {"static",  "",             IDC_FILE_DIRECTORY,    60,  22, 182,  10, kLabel},
        {"static",  "Files:",       IDC_STATIC,             8,  36,  80,  10, kLabel},
        {"listbox", "",             IDC_FILE_FILES,         8,  46,  84,  80, kList | LBS_SORT},
        {"static",  "Directories:", IDC_STATIC,            98,  36,  80,  10, kLabel},
        {"listbox", "",             IDC_FILE_DIRECTORIES,  98,  46,  84,  80, kList | LBS_SORT},
        {"button",  "File type:",   IDC_STATIC,           188,  36,  54,  90, kGroupBox},
        {"button",  "KDR",          IDC_FILE_TYPE_KDR,    196,  48,  42,  12, kFirstRadio},
        {"button",  "PEP",          IDC_FILE_TYPE_PEP,    196,  60,  42,  12, kRadio},
        {"button",  "DNA",          IDC_FILE_TYPE_DNA,    196,  72,  42,  12, kRadio},
        {"button",  "RNA",          IDC_FILE_TYPE_RNA,    196,  84,  42,  12, kRadio},
        {"button",  "SCR",          IDC_FILE_TYPE_SCR,    196,  96,  42,  12, kRadio},
        {"button",  "CLR",          IDC_FILE_TYPE_CLR,    196, 108,  42,  12, kRadio},
        {"button",  "&Open",        IDOK,                  65, 134,  50,  14, kDefault | kGroup},
        {"button",  "Cancel",       IDCANCEL,             135, 134,  50,  14, kButton},
    }};
}

// Sixteen check boxes carry the ids 241 to 256 without a gap, so a member's index and its control
// convert by adding or subtracting IDC_EDIT_MEMBER_FIRST: index 3 is id 244. The read-outs follow
// a similar rule, with even ids for the current row and the next odd id for the original one.
DialogTemplate edit_block() {
    // Member i starts at 26 + 10 * i, so the last one starts at 176 and ends at 186, exactly where
    // the pane's place ends (26 + 160). More members would need further ids, further rows and a
    // taller pane, with everything from the header at 194 moved down. The pane's place has no
    // WS_TABSTOP, so Tab does not stop there, and the line and the two bars are static controls
    // drawn as filled rectangles.
    return {"EditBlock", "Block Editor", 0, 0, 380, 262, kModal, {
        {"static", "Name:",                   IDC_STATIC,                   8,   8,  32,  10, kLabel},
        {"edit",   "",                        IDC_EDIT_NAME,               42,   6, 136,  12, kField},
        {"static", "Threshold:",              IDC_STATIC,                 186,   8,  44,  10, kLabel},
        {"edit",   "",                        IDC_EDIT_THRESHOLD,         232,   6,  30,  12, kField},
        {"button", "Significance options...", IDC_EDIT_SIGNIF_OPTIONS,    272,   5, 100,  14, kButton},
        // One check box per member, a row apart; the editor lays them out beside the
        // sequence pane's rows and removes those it does not need.
        {"button", "",                        IDC_EDIT_MEMBER_FIRST,        8,  26,  72,  10, kCheck | kGroup},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 1,    8,  36,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 2,    8,  46,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 3,    8,  56,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 4,    8,  66,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 5,    8,  76,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 6,    8,  86,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 7,    8,  96,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 8,    8, 106,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 9,    8, 116,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 10,   8, 126,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 11,   8, 136,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 12,   8, 146,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 13,   8, 156,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_FIRST + 14,   8, 166,  72,  10, kCheck},
        {"button", "",                        IDC_EDIT_MEMBER_LAST,         8, 176,  72,  10, kCheck},
        // The place of the sequence pane, which replaces it.
        {"edit",   "",                        IDC_EDIT_PANE,               84,  26, 288, 160, WS_VISIBLE | WS_BORDER},
        // The score read-outs: a header, a line, then the current and the original row.
        {"static", "m    Length  MP-score  SP-score      significant?",
                           IDC_EDIT_HEADER,          72, 194, 300,  10, kLabel},
        {"static", "",                        IDC_EDIT_SEPARATOR,           8, 205, 364,   1, kVisible | SS_BLACKRECT},
        {"static", "",                        IDC_EDIT_CURRENT_BAR,         8, 211,  14,   4, kVisible | SS_BLACKRECT},
        {"static", "current:",                IDC_EDIT_CURRENT_LABEL,      26, 209,  42,  10, kLabel},
        {"static", "",                        IDC_EDIT_CURRENT_M,          72, 209,  20,  10, kLabel},
        {"static", "",                        IDC_EDIT_CURRENT_LENGTH,     90, 209,  30,  10, kLabel},
        {"static", "",                        IDC_EDIT_CURRENT_MP,        122, 209,  40,  10, kLabel},
        {"static", "",                        IDC_EDIT_CURRENT_SP,        163, 209,  40,  10, kLabel},
        {"static", "",                        IDC_EDIT_CURRENT_SIGNIF,    213, 209, 100,  10, kLabel},
        // Beside the current bounds' row: narrows them to the columns every included
        // member pairs in.
        {"button", "Trim",                    IDC_EDIT_TRIM,              322, 207,  50,  14, kButton},
        {"static", "",                        IDC_EDIT_ORIGINAL_BAR,        8, 223,  14,   4, kVisible | SS_GRAYRECT},
        {"static", "original:",               IDC_EDIT_ORIGINAL_LABEL,     26, 221,  42,  10, kLabel},
        {"static", "",                        IDC_EDIT_ORIGINAL_M,          72, 221,  20,  10, kLabel},
        {"static", "",                        IDC_EDIT_ORIGINAL_LENGTH,     90, 221,  30,  10, kLabel},
        {"static", "",                        IDC_EDIT_ORIGINAL_MP,       122, 221,  40,  10, kLabel},
        {"static", "",                        IDC_EDIT_ORIGINAL_SP,       163, 221,  40,  10, kLabel},
        {"static", "",                        IDC_EDIT_ORIGINAL_SIGNIF,   213, 221, 100,  10, kLabel},
        // Enter sends command 1, which the editor takes for the threshold.
        {"button", "OK",                      IDC_EDIT_OK,                120, 242,  50,  14, kButton | kGroup},
        {"button", "Cancel",                  IDC_EDIT_CANCEL,            210, 242,  50,  14, kButton},
    }};
}

// Two separate radio groups: the choice of search space (801 to 804) and the form of the result
// (820 and 821). Each starts with kFirstRadio, so a choice in one leaves the other as it is.
DialogTemplate signif_opts() {
    // Each value stands on the row of its radio button, one unit lower to align the text: buttons
    // at 8, 22 and 36, values at 9, 23 and 37. The zeros are sample text, replaced by id. The
    // kGroup on the first value keeps the user's field out of the first group, and the one on OK
    // closes the second.
    return {"SignifOpts", "Significance Options", 0, 0, 260, 216, kModal, {
        {"button", "Use effective sequence lengths",  IDC_SIGNIF_EFFECTIVE,   8,   8, 150,  12, kFirstRadio},
        {"button", "Use actual sequence lengths",     IDC_SIGNIF_ACTUAL,      8,  22, 150,  12, kRadio},
        {"button", "Use the space actually searched", IDC_SIGNIF_SEARCHED,    8,  36, 150,  12, kRadio},
        {"button", "Use this value:",                 IDC_SIGNIF_VALUE,       8,  50, 150,  12, kRadio},
        {"static", "(00000000)",                      IDC_SIGNIF_EFFN,      164,   9,  88,  10, kLabel | kGroup},
        {"static", "(00000000)",                      IDC_SIGNIF_ACTN,      164,  23,  88,  10, kLabel},
        {"static", "(00000000)",                      IDC_SIGNIF_SRCHN,     164,  37,  88,  10, kLabel},
        {"edit",   "",                                IDC_SIGNIF_USER_N,    164,  49,  60,  12, kField},
        {"static", "",                                IDC_SIGNIF_FORMULA,     8,  68, 244,  84, kVisible | SS_BLACKFRAME},
        {"button", "Show  yes / no / maybe",          IDC_SIGNIF_VERDICT,     8, 158, 150,  12, kFirstRadio},
        {"button", "Show  p-value",                   IDC_SIGNIF_PVALUE,      8, 172, 150,  12, kRadio},
        // Enter sends command 1, which the dialog does not take.
        {"button", "OK",                              IDC_SIGNIF_OK,         70, 194,  50,  14, kButton | kGroup},
        {"button", "Cancel",                          IDC_SIGNIF_CANCEL,    140, 194,  50,  14, kButton},
    }};
}
// clang-format on

}  // namespace

// The vector is built on the first call and kept until the program ends, so the reference stays
// valid and repeated calls cost nothing. Building it inside the function also avoids depending on
// the initialisation order of other files.
const std::vector<DialogTemplate>& dialog_templates() {
    // A dialog's number in resources/dlgids.h is its position here plus one: "FileOpen", dialog
    // 11, is at index 10. A new table function has to be listed here, because registration reaches
    // only the templates in this vector.
    static const std::vector<DialogTemplate> all = {
        about(),     block_search(), search_results(), print_setup(), print_options(),
        printing(),  set_title(),    get_info(),       file_save(),   file_export(),
        file_open(), edit_block(),   signif_opts(),
    };
    return all;
}

// Must run before a dialog is run by name. register_block_dialogs uses the names "EditBlock" and
// "SignifOpts" too, and a later registration replaces an earlier one, so if both functions are
// called their order decides which tables are in effect.
void register_dialogs() {
    // The qualified name calls the windowing layer's function for one template at a time, in the
    // order of the vector. The names within it are all different, so no entry replaces another.
    for (const DialogTemplate& t : dialog_templates()) platform::register_dialog_template(t);
}

}  // namespace kudra
