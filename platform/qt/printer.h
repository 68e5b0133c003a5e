// The windowing layer's printers: the print queues of the system's print service (CUPS)
// and a printer that writes PDF files, always present, so that printing works on a
// machine without printers; a drawing context on a printer's pages; the page set-up.
//
// Organisation: the printer choice and the printer list; the printer context (document,
// pages, cancel and the abort procedure); the page set-up dialog.
//
// A printer is named as the classic printer profile names one: a device name, a driver and
// a port.  A print queue is (queue name, "CUPS", its location or "CUPS"); the PDF printer
// is ("PDF file", "PDF", the path of the file it writes).  The page layout chosen in the
// set-up dialog is kept for each device for the rest of the run.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/gdi.h"
#include "platform/qt/window.h"

namespace kudra::platform {

inline constexpr const char* PDF_PRINTER = "PDF file";
inline constexpr const char* PDF_DRIVER = "PDF";
inline constexpr const char* CUPS_DRIVER = "CUPS";

struct PrinterChoice {
    std::string device, driver, port;
    bool empty() const { return device.empty(); }
    bool is_pdf() const { return device == PDF_PRINTER; }
    bool operator==(const PrinterChoice&) const = default;
};

// Every queue of the print service, in its order, then the PDF printer (port empty: the
// caller chooses the file).
// Used by: the Printer Setup dialog's list (ui/print).
std::vector<PrinterChoice> printer_list();
// The print service's default queue; the PDF printer (port empty) when it names none.
// Used by: PRNDEFAULT (ui/print).
PrinterChoice default_printer();

class PrinterContext;
// Called while a document prints (at every page end, and whenever the printing code asks);
// nonzero to go on, 0 to cancel.  code is 0, or < 0 when the device reports a problem.
using AbortProc = int (*)(PrinterContext& dc, int code);

// Results of the document and page operations: > 0 done; SP_ERROR the device failed;
// SP_USERABORT cancelled through the abort procedure.
inline constexpr int SP_ERROR = -1, SP_USERABORT = -3;

// A drawing context on the pages of a printer, in device pixels with (0, 0) at the top
// left corner of the printable area.  The document starts with start_doc; each page is
// begun with start_page and ended with end_page; end_doc sends it out.  A document that
// is destroyed or aborted before end_doc is sent nowhere: the PDF printer writes a
// temporary file beside its target and renames it over the target only in end_doc, so an
// unfinished print never leaves a file that looks finished.
class PrinterContext final : public DrawContext {
  public:
    // Used by: CMD_PRINT (ui/print), the printing benchmark and tests.
    explicit PrinterContext(const PrinterChoice& printer);
    ~PrinterContext() override;

    // Whether the printer could be had (a queue that exists; a PDF printer with a path).
    bool ok() const;
    // The printable area in device pixels (the classic HORZRES and VERTRES, which
    // device_caps also gives) and the resolution in pixels per inch.
    int page_width() const;
    int page_height() const;
    int resolution() const;
    // Where the printable area's top left corner lies on the paper, in device pixels.
    Point page_offset() const;

    void set_abort_proc(AbortProc proc);
    // Asks the abort procedure (none: go on); false when it cancelled.  Cheap enough to
    // call often: it calls the procedure at most every few milliseconds.
    bool query_abort(int code = 0);
    bool aborted() const { return aborted_; }

    int start_doc(const std::string& name);
    // Begins drawing a page: the first page, or a new page after end_page.
    int start_page();
    // Ends the page (the classic new-frame escape): asks the abort procedure first.
    int end_page();
    int end_doc();
    // Drops the document: nothing is printed or written.
    void abort_doc();
    // Pages ended so far.
    int pages() const { return pages_; }

    struct Printer;

  private:
    std::unique_ptr<Printer> p_;
    AbortProc abort_proc_ = nullptr;
    bool started_ = false, page_open_ = false, aborted_ = false, done_ = false;
    int pages_ = 0;
    long long last_query_ms_ = 0;
};

// Qt's page set-up dialog for the printer (page size, orientation, margins), owned by the
// window; for the PDF printer the file to write is chosen first, into choice.port.  True
// when the user confirmed.
// Used by: the Printer Setup dialog's "Setup..." (ui/print).
bool printer_setup_dialog(Window owner, PrinterChoice& choice);
// Forgets the page layouts chosen in the set-up dialog (every printer back to its own).
// Used by: the tests of printing.
void printer_forget_page_layouts();

}  // namespace kudra::platform
