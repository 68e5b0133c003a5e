// The printers of the windowing layer over Qt PrintSupport.
//
// Organisation: the printer list; the page layouts kept per device; the printer context
// (a QPrinter drawn on through the common drawing context); the page set-up dialog.
#include "platform/qt/printer.h"

#include <QApplication>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cassert>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/qt/layer_impl.h"

namespace kudra::platform {

namespace {

// The resolution the PDF printer draws at (pixels per inch).
constexpr int kPdfResolution = 600;
// The abort procedure is asked at most this often by query_abort (milliseconds).
constexpr long long kQueryIntervalMs = 15;

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PrinterChoice queue_choice(const QPrinterInfo& info) {
    std::string location = detail::ustr(info.location());
    return {detail::ustr(info.printerName()), CUPS_DRIVER, location.empty() ? "CUPS" : location};
}

// The page layout chosen in the set-up dialog, per device, for the rest of the run.
std::map<std::string, QPageLayout>& layouts() {
    static std::map<std::string, QPageLayout> m;
    return m;
}

// Sets the printer up for the choice; false when the choice names nothing printable.
bool configure(QPrinter& printer, const PrinterChoice& choice) {
    if (choice.is_pdf()) {
        if (choice.port.empty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(kPdfResolution);
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(detail::qstr(choice.device));
        if (info.isNull()) return false;
        printer.setPrinterName(info.printerName());
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!printer.isValid()) return false;
    }
    auto it = layouts().find(choice.device);
    if (it != layouts().end()) printer.setPageLayout(it->second);
    return true;
}

}  // namespace

// ---- the printer list ----------------------------------------------------------------------

std::vector<PrinterChoice> printer_list() {
    std::vector<PrinterChoice> out;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        out.push_back(queue_choice(info));
    out.push_back({PDF_PRINTER, PDF_DRIVER, ""});
    return out;
}

PrinterChoice default_printer() {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) return queue_choice(info);
    return {PDF_PRINTER, PDF_DRIVER, ""};
}

// ---- the printer context -------------------------------------------------------------------

struct PrinterContext::Printer {
    QPrinter printer{QPrinter::HighResolution};
    bool valid = false;
    std::string target;     // the PDF printer's file
    std::string temporary;  // where it writes until the document is done
    int width = 0, height = 0;
    QPoint offset;
};

PrinterContext::PrinterContext(const PrinterChoice& choice) : p_(std::make_unique<Printer>()) {
    p_->valid = configure(p_->printer, choice);
    if (!p_->valid) return;
    if (choice.is_pdf()) {
        p_->target = choice.port;
        p_->temporary = choice.port + ".part";
        p_->printer.setOutputFileName(detail::qstr(p_->temporary));
    }
    QRect page = p_->printer.pageLayout().paintRectPixels(p_->printer.resolution());
    p_->width = page.width();
    p_->height = page.height();
    p_->offset = page.topLeft();
    p_->valid = p_->width > 0 && p_->height > 0;
}

PrinterContext::~PrinterContext() {
    if (started_ && !done_) abort_doc();
}

bool PrinterContext::ok() const {
    return p_->valid;
}
int PrinterContext::page_width() const {
    return p_->width;
}
int PrinterContext::page_height() const {
    return p_->height;
}
int PrinterContext::resolution() const {
    return p_->printer.resolution();
}
Point PrinterContext::page_offset() const {
    return {p_->offset.x(), p_->offset.y()};
}

void PrinterContext::set_abort_proc(AbortProc proc) {
    abort_proc_ = proc;
}

bool PrinterContext::query_abort(int code) {
    if (aborted_) return false;
    if (!abort_proc_) return true;
    long long t = now_ms();
    if (code == 0 && t - last_query_ms_ < kQueryIntervalMs) return true;
    last_query_ms_ = t;
    if (!abort_proc_(*this, code)) aborted_ = true;
    return !aborted_;
}

int PrinterContext::start_doc(const std::string& name) {
    if (!p_->valid || started_) return SP_ERROR;
    p_->printer.setDocName(detail::qstr(name));
    p_->printer.setCreator(detail::qstr(name));
    detail::begin_device_drawing(*impl_, &p_->printer, p_->width, p_->height);
    if (!detail::device_drawing(*impl_)) {
        detail::end_device_drawing(*impl_);
        if (!p_->temporary.empty()) std::remove(p_->temporary.c_str());
        return SP_ERROR;
    }
    started_ = true;
    page_open_ = true;  // the painter is on the first page
    return 1;
}

int PrinterContext::start_page() {
    if (!started_ || done_) return SP_ERROR;
    if (aborted_) return SP_USERABORT;
    if (page_open_) return 1;
    if (!p_->printer.newPage()) return SP_ERROR;
    // The painter's transformation is the origin's; keep it across the page.
    set_origin(set_origin({0, 0}));
    page_open_ = true;
    return 1;
}

int PrinterContext::end_page() {
    if (!started_ || done_) return SP_ERROR;
    // The classic driver asks the abort procedure while it spools the page: a Cancel
    // pressed during the page is seen here at the latest.
    if (!aborted_ && abort_proc_ && !abort_proc_(*this, 0)) aborted_ = true;
    last_query_ms_ = now_ms();
    if (aborted_) return SP_USERABORT;
    page_open_ = false;
    ++pages_;
    return 1;
}

int PrinterContext::end_doc() {
    if (!started_ || done_) return SP_ERROR;
    if (aborted_) {
        abort_doc();
        return SP_USERABORT;
    }
    done_ = true;
    detail::end_device_drawing(*impl_);
    if (p_->printer.printerState() == QPrinter::Error) {
        if (!p_->temporary.empty()) std::remove(p_->temporary.c_str());
        return SP_ERROR;
    }
    if (!p_->temporary.empty()) {
        std::error_code ec;
        std::filesystem::rename(p_->temporary, p_->target, ec);
        if (ec) {
            std::remove(p_->temporary.c_str());
            return SP_ERROR;
        }
    }
    return 1;
}

void PrinterContext::abort_doc() {
    if (!started_ || done_) return;
    done_ = true;
    aborted_ = true;
    p_->printer.abort();
    detail::end_device_drawing(*impl_);
    if (!p_->temporary.empty()) std::remove(p_->temporary.c_str());
}

// ---- page set-up -------------------------------------------------------------------------------

bool printer_setup_dialog(Window owner, PrinterChoice& choice) {
    detail::WindowRecord* r = detail::record(owner);
    QWidget* parent = r ? r->host.data() : nullptr;
    PrinterChoice chosen = choice;
    if (chosen.is_pdf()) {
        QString path = QFileDialog::getSaveFileName(parent, "Print to PDF file",
                                                    detail::qstr(chosen.port), "PDF files (*.pdf)");
        if (path.isEmpty()) return false;
        if (!path.endsWith(".pdf", Qt::CaseInsensitive)) path += ".pdf";
        chosen.port = detail::ustr(path);
    }
    QPrinter printer(QPrinter::HighResolution);
    PrinterChoice probe = chosen;
    if (probe.is_pdf() && probe.port.empty()) probe.port = "kudra.pdf";
    if (!configure(printer, probe)) return false;
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    layouts()[chosen.device] = printer.pageLayout();
    choice = chosen;
    return true;
}

void printer_forget_page_layouts() {
    layouts().clear();
}

}  // namespace kudra::platform
