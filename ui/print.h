// Printing: the workspace on any printer the print service knows, or into a PDF file, in
// up to three sections (the schematic, the alignment text, the block list with each
// block's residues), page by page with the alignment's title above and a footer with the
// file, the date, the time and the page number below.
//
// Organisation: the print options (PRTOPTS) and their load, read and store functions; the
// printer choice (PRNDEFAULT); the page layout as pure functions (page metrics, the
// schematic's place, the plan of every item on every page); the Print, Printing and
// Printer Setup dialogs; CMD_PRINT and CMD_PRINTSETUP; printing to a PDF file without a
// person (kudra --print-pdf); joining the frame.
//
// The layout is in device units from the printer's own fonts: th is the text font's height
// plus its external leading e, lh = th + e the line height, cw the cell width the color
// map gives on the printer; a page holds N = H / lh - 6 lines and the title takes lines
// 0..2.  Every section starts on a new page (unless the page is still empty).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "platform/qt/printer.h"
#include "platform/qt/window.h"

namespace kudra {

// ---- the print options ------------------------------------------------------------------

inline constexpr const char* kPrintOptionsKey = "PRTOPTS";
inline constexpr const char* kPrintOptionsDefault = "1,1,1,60";
inline constexpr int kPrintOptionsMax = 59;  // characters of PRTOPTS read
inline constexpr int kPrintLineMin = 10, kPrintLineMax = 160;

struct PrintOptions {
    bool schematic = true;
    bool alignment = true;
    bool blocks = true;
    int line_length = 60;  // alignment columns per printed line, 10..160
    bool operator==(const PrintOptions&) const = default;
};
// The four comma-separated numbers; a field that holds no number keeps its default, a
// section flag is on when nonzero, the line length is clamped to 10..160.
PrintOptions print_options_parse(const std::string& text);
// "%d,%d,%d,%d".
std::string print_options_format(const PrintOptions& o);
// The profile's PRTOPTS (default "1,1,1,60"), and storing it there.
PrintOptions print_options_load();
void print_options_store(const PrintOptions& o);
// The line length typed into the dialog: a whole number becomes L clamped to 10..160; no
// number leaves L as it was.
int print_line_length_typed(int current, bool is_number, int typed);

// ---- the printer choice ------------------------------------------------------------------

// The system's default printer (the PDF printer when it names none): 1, with the three
// parts; the PDF printer's port is left empty.
int PRNDEFAULT(std::string* device, std::string* driver, std::string* port);
// The printer chosen for this run (empty until first needed) and choosing one.
const platform::PrinterChoice& print_printer();
void print_set_printer(const platform::PrinterChoice& choice);
// "%s on %s": device, then port.
std::string printer_caption(const platform::PrinterChoice& p);
// The file the PDF printer writes when none was chosen: the workspace's path with ".pdf"
// for its extension, or "untitled.pdf" in the current directory.
std::string print_default_pdf_path();

// ---- the page layout (pure) --------------------------------------------------------------

struct PageMetrics {
    int W = 0, H = 0;  // the printable area, device pixels
    int cw = 0;        // cell width
    int th = 0;        // text height: height + external leading of the text font
    int e = 0;         // external leading
    int lh = 0;        // line height, th + e
    int N = 0;         // lines per page, H / lh - 6
    int hh = 0;        // height of the heading font
};
PageMetrics page_metrics(int W, int H, int cw, int text_height, int external_leading,
                         int heading_height);

// Where the schematic section draws, from the line after its heading: the drawing's
// rectangle, the row pitch (3 lh, or less so that every row up to R, the ruler and its
// caption fit above the footer), the ruler's line and the caption's top.
struct SchematicPlace {
    int left = 0, top = 0, right = 0, bottom = 0;
    int pitch = 0;
    int ruler_y = 0;
    int caption_y = 0;
};
SchematicPlace schematic_place(const PageMetrics& m, int line, int last_row);

// What is printed: the last row holding a sequence, the alignment's columns, and for every
// block of the list its member count and length.
struct PrintBlockShape {
    int members = 0;
    int length = 0;
};
struct PrintContent {
    int last_row = 0;  // R
    int columns = 0;   // n
    std::vector<PrintBlockShape> blocks;
};

// One thing on one page: a section heading, the schematic, a group of the alignment
// (columns first .. first + count - 1), a block's name and scores, or a chunk of a block
// (block columns first .. first + count - 1, counted from the block's start).
struct PrintItem {
    enum class Kind { heading, schematic, group, block, chunk };
    Kind kind = Kind::heading;
    int page = 1;
    int line = 3;
    int section = 0;  // heading: 0 schematic, 1 alignment, 2 blocks
    int block = -1;   // block, chunk: the index into PrintContent::blocks
    int first = 0, count = 0;
    bool operator==(const PrintItem&) const = default;
};
struct PrintPlan {
    std::vector<PrintItem> items;
    int pages = 0;  // pages printed (0 when nothing is)
};
PrintPlan plan_print(const PageMetrics& m, const PrintOptions& o, const PrintContent& c);

// ---- commands ----------------------------------------------------------------------------

// File > Print: the Print dialog, then the print.  0 after a completed print; 1 when
// nothing was printed, printing failed or was cancelled.
int CMD_PRINT(platform::Window owner);
// File > Printer setup: the Printer Setup dialog.  1.
int CMD_PRINTSETUP(platform::Window owner);
int PrintOptDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                    std::intptr_t lparam);
int PrintDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                 std::intptr_t lparam);
int PrintSetupDlgProc(platform::Window dialog, unsigned msg, std::uintptr_t wparam,
                      std::intptr_t lparam);
int AbortProc(platform::PrinterContext& dc, int code);

// Prints the workspace with the options on the printer, under the Printing dialog, with
// owner disabled meanwhile (CMD_PRINT after its dialog).  0 after a completed print, 1
// otherwise.
int print_workspace(platform::Window owner, const platform::PrinterChoice& printer,
                    const PrintOptions& options);
// The Printing dialog while a print runs (Window::none otherwise).
platform::Window print_dialog_window();
// What the last print laid out: its page metrics, the device's resolution, where the
// printable area lies on the paper, and the pages sent (0 when it failed or was cancelled).
struct PrintReport {
    PageMetrics metrics;
    int resolution = 0;
    platform::Point offset;
    int pages = 0;
};
const PrintReport& print_last_report();

// kudra --print-pdf: chooses the PDF printer writing that file (made absolute), then
// prints the workspace with the stored options on it.  0 when the file was written.
int print_to_pdf(const std::string& path);
// The choice alone, as Printer Setup would make it.
void print_choose_pdf(const std::string& path);
// How many prints print_workspace has begun in this process.
int print_runs();
// For runs without a person (kudra --screenshot): called with the page's number each
// time a page has gone out while the Printing dialog stands; empty (the default) for none.
void print_set_page_hook(std::function<void(int page)> hook);

// Installs CMD_PRINT and CMD_PRINTSETUP as the frame's commands.
void print_join_frame();

}  // namespace kudra
