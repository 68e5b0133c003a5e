// Setting the core up and reading input for kudra-cli.
#include "cli/session.h"

#include <cassert>
#include <cstdio>
#include <iostream>
#include <utility>

#include "core/err.h"
#include "core/strtab.h"
#include "files/alnfmt.h"
#include "files/fasta.h"
#include "files/filekind.h"
#include "files/modules.h"
#include "files/scrfile.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/clrmap.h"
#include "model/seq.h"
#include "platform/services/alert.h"

namespace kudra::cli {

Session::Session() {
    ready_ = core_setup(0, 0) != 0;
    // Nothing here paints: the color map holds only what a color file read gives, so that
    // info counts that file's colors, attributes and thresholds.
    clr_install_map(ColorMap{});
    if (ready_)
        ALN_RESET();
    else
        say_error("Unable to initialize application");
}

Session::~Session() {
    // Shutdown releases every object through its class, so a batch of any number of files
    // never runs out of memory handles.
    core_shutdown();
}

int Session::load_scores(const GlobalOptions& options) {
    if (!options.scores_file.empty()) {
        if (READKUDRAFILE(options.scores_file.c_str(), 0)) return kExitDone;
        say_error(string_message(STR_READ_ERROR, options.scores_file));
        return kExitUnreadable;
    }
    if (SCR_SETUP(0, 0)) return kExitDone;
    say_error("No score file could be read (pam120.scr)");
    return kExitUnreadable;
}

int Session::read_input(const std::string& path) {
    NERRNO = 0;
    const int read = READFILE(path.c_str(), 0);
    if (is_sequence_kind(last_file_kind())) {
        // What the import could not take, said once: the records over a limit, the
        // sequences an alignment left out, and where it stopped when memory or object ids
        // ran out (then the command has failed).
        const bool fasta = last_file_kind() == FileKind::fasta;
        const std::string report = fasta ? fasta_report_text() : alnfmt_report_text();
        if (!report.empty()) say_error(report);
        if (fasta ? fasta_last_report().stop != FastaStop::none : alnfmt_import_stopped()) {
            NERRNO = 0;
            return kExitFailed;
        }
    }
    if (read) return kExitDone;
    int err = NERRNO;
    NERRNO = 0;
    // A reading error of the notation has shown its own "...\nLine %d" text; the file
    // commands then add nothing of their own, but a script wants to know which file failed.
    bool file_text =
        err == STR_NO_MEMORY || (err >= STR_NO_MEMORY_LOAD && err <= STR_UNKNOWN_FORMAT);
    say_error(string_message(file_text ? err : STR_READ_ERROR, path));
    return kExitUnreadable;
}

int save_workspace(const std::string& path) {
    if (WRITEFILE(path.c_str())) return kExitDone;
    const int err = NERRNO;
    NERRNO = 0;
    say_error(string_message(err != 0 ? err : STR_WRITE_ERROR, path));
    return kExitFailed;
}

namespace {
MessageCapture* active_capture = nullptr;
}  // namespace

void say_error(const std::string& text) {
    if (active_capture) {
        active_capture->add(text);
        return;
    }
    if (platform::stderr_alert_sink().quiet) return;
    std::cerr << text << '\n';
}

MessageCapture::MessageCapture(std::string prefix)
    : prefix_(std::move(prefix)), previous_(platform::set_alert_sink(this)) {
    assert(active_capture == nullptr);
    active_capture = this;
}

MessageCapture::~MessageCapture() {
    platform::set_alert_sink(previous_);
    active_capture = nullptr;
}

int MessageCapture::show(const platform::AlertRequest& request) {
    add(platform::StderrAlertSink::format(request));
    return platform::default_answer(request.style);
}

void MessageCapture::add(const std::string& text) {
    // A text of several lines is kept and shown line by line, each with the prefix.
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        lines_.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (!platform::stderr_alert_sink().quiet) std::cerr << prefix_ << lines_.back() << '\n';
        if (end == std::string::npos) break;
        begin = end + 1;
    }
}

std::string string_message(int id, const std::string& arg) {
    // Only the texts of the file commands take a file name (or nothing).
    if (id != STR_NO_MEMORY && (id < STR_NO_MEMORY_LOAD || id > STR_UNKNOWN_FORMAT)) return {};
    const char* format = string_text(id);
    if (!format) return {};
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, arg.c_str());
    return buf;
}

}  // namespace kudra::cli
