// Control ids of the application's dialogs, one enumeration per dialog template, shared by
// the templates (resources/dialogs.cpp) and the dialog procedures.  The numbers are those
// the dialogs have always had; a label nobody addresses has IDC_STATIC.
#pragma once

namespace kudra {

inline constexpr int IDC_STATIC = -1;

// "About" (dialog 1).
enum AboutId : int { IDC_ABOUT_VERSION = 601 };

// "BlockSearch" (dialog 2).  Method 1 shows 303 and 301, method 2 shows 305 and 304.
enum BlockSearchId : int {
    IDC_SEARCH_THRESHOLD = 301,
    IDC_SEARCH_MINNUM = 302,
    IDC_SEARCH_THRESHOLD_LABEL = 303,
    IDC_SEARCH_EXPRESSION = 304,
    IDC_SEARCH_EXPRESSION_LABEL = 305,
    IDC_SEARCH_METHOD_SPO = 308,
    IDC_SEARCH_METHOD_REGEXP = 309,
    IDC_SEARCH_LISTSIZE = 310,
};

// "SearchResults" (dialog 3).
enum SearchResultsId : int {
    IDC_RESULTS_LIST = 500,
    IDC_RESULTS_HEADER = 501,
    IDC_RESULTS_VIEW = 502,
    IDC_RESULTS_LINK = 504,
    IDC_RESULTS_UNLINK = 505,
    IDC_RESULTS_AUTOKEEP = 506,
    IDC_RESULTS_KEEP = 507,
    IDC_RESULTS_DONE = 510,
};

// "PrintSetup" (dialog 4), "PrintOpt" (dialog 5) and "PrintDlgBox" (dialog 6).
enum PrintId : int {
    IDC_PRINT_SCHEMATIC = 421,
    IDC_PRINT_ALIGNMENT = 422,
    IDC_PRINT_LINELEN = 423,
    IDC_PRINT_BLOCKS = 424,
    IDC_PRINT_PRINTER = 450,  // the printer list of PrintSetup; the printer's name elsewhere
    IDC_PRINT_SETUP = 451,
    IDC_PRINT_JOB = 452,
};

// "SetTitle" (dialog 7) and "GetInfo" (dialog 8).
enum SmallDialogId : int {
    IDC_INFO_EFFLEN_LABEL = 110,
    IDC_INFO_TYPE = 404,
    IDC_TITLE_TEXT = 700,  // SetTitle's title; GetInfo's description
    IDC_INFO_DESCRIPTION = 700,
    IDC_INFO_NAME = 703,
    IDC_INFO_ACTUAL_LENGTH = 706,
    IDC_INFO_EFFECTIVE_LENGTH = 707,
    IDC_INFO_RESIDUES = 709,
    IDC_INFO_OK = 90,
    IDC_INFO_CANCEL = 91,
};

// "FileSave" (dialog 9), "FileExport" (dialog 10) and "FileOpen" (dialog 11).
enum FileDialogId : int {
    IDC_FILE_NAME = 100,
    IDC_FILE_DIRECTORY = 101,
    IDC_FILE_LINELEN = 105,
    IDC_FILE_FILES = 110,
    IDC_FILE_DIRECTORIES = 111,
    IDC_FILE_TYPE_KDR = 120,
    IDC_FILE_TYPE_PEP = 121,
    IDC_FILE_TYPE_DNA = 122,
    IDC_FILE_TYPE_RNA = 123,
    IDC_FILE_TYPE_SCR = 124,
    IDC_FILE_TYPE_CLR = 125,
};

// "EditBlock" (dialog 12).  Enter sends command 1 (there is no default push button).
enum EditBlockId : int {
    IDC_EDIT_OK = 90,
    IDC_EDIT_CANCEL = 91,
    IDC_EDIT_NAME = 200,
    IDC_EDIT_THRESHOLD = 201,
    IDC_EDIT_PANE = 208,  // the placeholder the sequence pane replaces
    IDC_EDIT_HEADER = 210,
    IDC_EDIT_SEPARATOR = 211,
    IDC_EDIT_CURRENT_BAR = 214,
    IDC_EDIT_ORIGINAL_BAR = 215,
    IDC_EDIT_CURRENT_LABEL = 216,
    IDC_EDIT_ORIGINAL_LABEL = 217,
    IDC_EDIT_SIGNIF_OPTIONS = 218,
    IDC_EDIT_TRIM = 219,        // "Trim": the current bounds to the block's core
    IDC_EDIT_CURRENT_M = 220,   // the current row: 220, 222, 224, 226, 228
    IDC_EDIT_ORIGINAL_M = 221,  // the original row: 221, 223, 225, 227, 229
    IDC_EDIT_CURRENT_LENGTH = 222,
    IDC_EDIT_ORIGINAL_LENGTH = 223,
    IDC_EDIT_CURRENT_MP = 224,
    IDC_EDIT_ORIGINAL_MP = 225,
    IDC_EDIT_CURRENT_SP = 226,
    IDC_EDIT_ORIGINAL_SP = 227,
    IDC_EDIT_CURRENT_SIGNIF = 228,
    IDC_EDIT_ORIGINAL_SIGNIF = 229,
    IDC_EDIT_MEMBER_FIRST = 241,  // one check box per member: 241 .. 256
    IDC_EDIT_MEMBER_LAST = 256,
};

// "SignifOpts" (dialog 13).
enum SignifOptsId : int {
    IDC_SIGNIF_OK = 90,
    IDC_SIGNIF_CANCEL = 91,
    IDC_SIGNIF_FORMULA = 99,  // the frame within which the formula is drawn
    IDC_SIGNIF_EFFECTIVE = 801,
    IDC_SIGNIF_ACTUAL = 802,
    IDC_SIGNIF_SEARCHED = 803,
    IDC_SIGNIF_VALUE = 804,
    IDC_SIGNIF_EFFN = 811,
    IDC_SIGNIF_ACTN = 812,
    IDC_SIGNIF_SRCHN = 813,
    IDC_SIGNIF_USER_N = 814,
    IDC_SIGNIF_VERDICT = 820,
    IDC_SIGNIF_PVALUE = 821,
};

}  // namespace kudra
