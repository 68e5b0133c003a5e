// The search command: runs a block search over the selected ranges and shows the results
// list, as the workbench's Search for Blocks command does without its dialogs.
//
//     search FILE... [--method spo|pattern] [--threshold T] [--pattern P] [--min M]
//                    [--range R:S-E]... [--list-size N] [--trim] [--keep none|all|N]
//                    [-o OUT] [--json | --jsonl]
//
// The searched rows are those with a range (--range, repeatable; without one, every row
// over its whole sequence).  M defaults to the number of searched rows and is then clamped
// as the search command clamps it (at least 2 for the segment-pair-overlap search, at
// least 1 for the pattern search, at most the number of rows); T defaults to twice the
// matrix's highest score.  On a terminal the progress goes to standard error as a bar with
// the phase message; Ctrl-C cancels the search as the Cancel button does (" Search
// canceled", exit 1).  A search that could not list everything says so on standard error
// (the strongest-first rule used for a sequence's candidate sets, or a results list that
// reached 32 767 blocks and kept the best) and gives "complete": false in its JSON.
// --trim trims every result to its core (as the block editor's Trim does) before the list
// is shown, kept or saved, and orders the list by the trimmed blocks.
//
// Several files make a batch (search_batch): each file is read into a workspace of its own
// and searched with the same options, one after the other in this process; --jsonl writes
// one line of JSON for each, naming it.  One file without --jsonl is the plain search.
#include "cli/commands.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/model_json.h"
#include "cli/session.h"
#include "core/limits.h"
#include "core/list.h"
#include "core/strtab.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/seq.h"
#include "model/signif.h"
#include "search/findpat.h"
#include "search/findsim.h"
#include "search/results.h"
#include "search/timebar.h"

namespace kudra::cli {

namespace {

// Ctrl-C during a search: the handler only notes it; the progress display's pump turns it
// into the Cancel button's click on the application thread.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void on_interrupt(int) {
    g_interrupted = 1;
}

// Catches Ctrl-C for one scope and puts the previous handling back after.
class InterruptScope {
  public:
    InterruptScope() {
        g_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptScope() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

  private:
    struct sigaction previous_ {};
};

// The progress bar on a terminal's standard error: one line with the phase message and a
// bar of 32 cells (the bar's geometry with a character cell as its unit), redrawn when
// the message or the filled width changes.  Without a terminal it draws nothing but still
// turns Ctrl-C into a cancel.
class TerminalProgress final : public ProgressDisplay {
  public:
    explicit TerminalProgress(bool draw) : draw_(draw) {}

    TimeBarWindow create(std::uintptr_t, const char*) override {
        drawn_ = false;
        return 1;
    }
    void destroy(TimeBarWindow) override {
        if (draw_ && drawn_) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    void set_message(TimeBarWindow, const char* text) override {
        message_ = text;
        redraw();
    }
    void draw_bar(TimeBarWindow, int width) override {
        width_ = width;
        redraw();
    }
    void pump(TimeBarWindow) override {
        if (g_interrupted) tbar_cancel();
    }

  private:
    void redraw() {
        if (!draw_) return;
        const int full = std::max(tbar_geometry().bar_width, 1);
        const int cells = std::clamp(width_, 0, full);
        std::string bar(static_cast<std::size_t>(cells), '#');
        bar.append(static_cast<std::size_t>(full - cells), '.');
        std::fprintf(stderr, "\r\033[K%-34s [%s] %3d%%", message_.c_str(), bar.c_str(),
                     cells * 100 / full);
        std::fflush(stderr);
        drawn_ = true;
    }

    bool draw_;
    bool drawn_ = false;
    std::string message_;
    int width_ = 0;
};

struct SearchArgs {
    std::vector<std::string> files;
    std::string method = "spo";
    std::optional<int> threshold;
    std::optional<std::string> pattern;
    std::optional<int> min;
    std::vector<std::string> ranges;
    int list_size = 0;
    bool trim = false;
    std::string keep = "none";
    std::string out;
    bool json = false;
    bool jsonl = false;
};

// "R:S-E": row R, range [S, E).
bool parse_range(const std::string& text, int* row, int* start, int* end) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%d:%d-%d%n", row, start, end, &consumed) != 3) return false;
    return consumed == static_cast<int>(text.size());
}

// "none", "all" or a count: how many of the first results go to the block list (-1 all).
std::optional<int> parse_keep(const std::string& text) {
    if (text == "none") return 0;
    if (text == "all") return -1;
    int n = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%d%n", &n, &consumed) != 1 ||
        consumed != static_cast<int>(text.size()) || n < 0)
        return std::nullopt;
    return n;
}

int usage(const std::string& text) {
    std::cerr << text << '\n';
    return kExitUsage;
}

// The search space the searched rows give: the product of their lengths (the pattern
// search gives a single sequence's blocks 0).
double searched_space(const SearchRows& rows, bool pattern) {
    if (rows.n == 0 || (pattern && rows.n == 1)) return 0.0;
    double n = 1.0;
    for (int i = 0; i < rows.n; ++i) n *= rows.ends[i] - rows.starts[i];
    return n;
}

// What the options say, checked once before any file is read; the usage text when they
// cannot run.
std::string check_args(const SearchArgs& args) {
    const bool pattern = args.method == "pattern";
    if (!pattern && args.method != "spo") return "--method is spo or pattern";
    if (pattern && !args.pattern) return "--method pattern needs --pattern P";
    if (pattern && args.pattern->size() > static_cast<std::size_t>(limits::kMaxPatternText))
        return "a pattern has at most 29 characters";
    if (!parse_keep(args.keep)) return "--keep is none, all or a number of results";
    for (const std::string& text : args.ranges) {
        int row = 0, start = 0, end = 0;
        if (!parse_range(text, &row, &start, &end)) return "--range is ROW:START-END, not " + text;
    }
    if (args.files.size() > 1) {
        if (args.json) return "--json writes the results of one file; several files take --jsonl";
        if (!args.out.empty()) return "-o saves the workspace of one file, not of several";
    }
    return {};
}

// One file of a batch: its line of --jsonl, or its heading before its table.
struct BatchFile {
    const std::string* path;
    const MessageCapture* messages;
};

// The --jsonl line of a file: its name, its exit status, the text that ended it when the
// status is not 0, every line its search wrote on standard error, then the fields of
// --json when the search ran.  Bytes of the name that are not UTF-8 become U+FFFD, so
// every line is valid JSON whatever the file is called.
std::string batch_line(const BatchFile& file, int status, const nlohmann::ordered_json* found) {
    nlohmann::ordered_json line = {{"file", *file.path}, {"status", status}};
    const std::vector<std::string>& messages = file.messages->lines();
    if (status != kExitDone) line["error"] = messages.empty() ? "" : messages.back();
    line["messages"] = messages;
    if (found)
        for (const auto& [key, value] : found->items()) line[key] = value;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// What searching one file gave.
struct FileOutcome {
    int status = kExitDone;
    bool written = false;   // its results (or its line) went to standard output
    bool canceled = false;  // Ctrl-C ended its search: a batch stops there
    bool fatal = false;     // the score matrix could not be loaded: no file can be searched
};

// Reads path and searches it with the options, in a session of its own: every file starts
// from an empty workspace, so its results and ids are those a search of it alone gives.
// batch is null for a search of one file, whose output and messages are the command's
// own; in a batch the file's output is its --jsonl line or its table under a heading.
FileOutcome search_file(const SearchArgs& args, const GlobalOptions& options,
                        const std::string& path, const BatchFile* batch) {
    const bool pattern = args.method == "pattern";
    const int keep = *parse_keep(args.keep);
    FileOutcome outcome;
    const auto fail = [&](int status) {
        outcome.status = status;
        return outcome;
    };

    Session session;
    if (!session.ready()) return fail(kExitFailed);
    if (int rc = session.load_scores(options)) {
        outcome.fatal = true;
        return fail(rc);
    }
    if (int rc = session.read_input(path)) return fail(rc);

    // The searched ranges.
    if (args.ranges.empty()) {
        for (int row = 1; row <= limits::kMaxRows; ++row)
            if (ObjId seq = ALN_SEQID(row)) ALN_SETRANGE(row, 0, SEQ_LENGTH(seq));
    } else {
        for (const std::string& text : args.ranges) {
            int row = 0, start = 0, end = 0;
            parse_range(text, &row, &start, &end);
            if (ALN_SEQID(row) == 0) {
                const std::string problem = "row " + std::to_string(row) + " holds no sequence";
                if (!batch) return fail(usage(problem));
                say_error(problem);
                return fail(kExitUsage);
            }
            ALN_SETRANGE(row, start, end);
        }
    }
    const SearchRows rows = search_rows();

    if (!results_setup(args.list_size)) {
        say_error(string_message(STR_NO_MEMORY, path));
        return fail(kExitFailed);
    }
    TimeBarMetrics cells;
    cells.xchar = 1;
    cells.ychar = 1;
    TBAR_SETUP(0, 0, cells);
    TerminalProgress display(isatty(STDERR_FILENO) && !options.quiet);
    ProgressDisplay* previous = tbar_set_display(&display);

    int result = 0;
    SearchReport report;
    {
        InterruptScope interrupts;
        TBAR_CREATE(0, 0, "Searching");
        const int minnum = args.min.value_or(rows.n);
        if (pattern) {
            char text[limits::kMaxPatternText + 1] = {};
            std::strncpy(text, args.pattern->c_str(), sizeof text - 1);
            result = SEARCHREGEXP(results_list(), rows.n, rows.ids, rows.starts, rows.ends,
                                  pattern_min_members(minnum, rows.n), text);
        } else {
            result = SEARCHMSPJOIN(results_list(), rows.n, rows.ids, rows.starts, rows.ends,
                                   spo_min_members(minnum, rows.n),
                                   args.threshold.value_or(default_threshold()), &report);
        }
        TBAR_DESTROY();
    }
    tbar_set_display(previous);

    int count = 0;
    const int raw = result;
    result = results_finish(result, &count);
    if (raw == SEARCH_CANCELED)
        say_error(" Search canceled");
    else if (raw < 0)
        say_error(" Search aborted");
    else if (result == SEARCH_NOTHING)
        say_error("No blocks found");
    if (raw >= 0)
        for (const std::string& line : search_report_lines(report, rows.rows)) say_error(line);
    outcome.canceled = raw == SEARCH_CANCELED;
    const int status = raw == 2 || raw < 0 ? kExitFailed : kExitDone;

    if (args.trim && count > 0 && results_trim(results_list()) != 0) {
        say_error("Cannot trim the results");
        results_shutdown();
        return fail(kExitFailed);
    }

    // The first results the user keeps go to the block list when the results list is let go;
    // the others are disposed of then.
    const int kept = keep < 0 ? count : std::min(keep, count);
    for (int i = 1; i <= kept; ++i) results_keep(i, true);

    // A batch's output for this file, held until the file's status is known.
    std::optional<nlohmann::ordered_json> found;
    std::ostringstream table;
    if (args.json || args.jsonl) {
        nlohmann::ordered_json searched = nlohmann::ordered_json::array();
        for (int i = 0; i < rows.n; ++i)
            searched.push_back({{"row", rows.rows[i]},
                                {"seq_id", rows.ids[i]},
                                {"start", rows.starts[i]},
                                {"end", rows.ends[i]}});
        nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
        for (int i = 1; i <= count; ++i)
            blocks.push_back(block_json(result_block(results_entry(i))));
        nlohmann::ordered_json j = {{"result", result},
                                    {"complete", report.complete()},
                                    {"srch_N", searched_space(rows, pattern)},
                                    {"searched", searched},
                                    {"blocks", blocks}};
        if (batch)
            found = std::move(j);
        else
            std::cout << j.dump() << '\n';
    } else {
        std::ostream& out = batch ? table : std::cout;
        if (count > 0) {
            out << " keep   m   len    MP-score\n";
            for (int i = 1; i <= count; ++i) out << result_line(results_entry(i)) << '\n';
        }
    }

    results_shutdown();

    int final_status = status;
    if (status == kExitDone && !args.out.empty()) final_status = save_workspace(args.out);
    // A file of a batch is written once its status is known, the save's included.
    if (batch && (args.json || args.jsonl))
        std::cout << batch_line(*batch, final_status, &*found) << '\n';
    else if (batch)
        std::cout << "==> " << *batch->path << " <==\n" << table.str();
    outcome.written = true;
    return fail(final_status);
}

// Several files (or --jsonl): each is searched in turn, with the same options.  A file that
// cannot be read or searched does not stop the others; its --jsonl line carries its status
// and the error, and on standard error its messages come after its name.  The exit status
// is the highest status of any file (0 when every file was searched).  A search ended by
// Ctrl-C ends the batch there, as does a score matrix that cannot be loaded.
int search_batch(const SearchArgs& args, const GlobalOptions& options) {
    int worst = kExitDone;
    bool first = true;
    for (const std::string& path : args.files) {
        FileOutcome outcome;
        {
            MessageCapture messages(path + ": ");
            const BatchFile file{&path, &messages};
            if (!args.jsonl && !first) std::cout << '\n';
            outcome = search_file(args, options, path, &file);
            if (!outcome.written && args.jsonl && !outcome.fatal)
                std::cout << batch_line(file, outcome.status, nullptr) << '\n';
            else if (!outcome.written && !args.jsonl)
                std::cout << "==> " << path << " <==\n";
        }
        std::cout.flush();
        first = false;
        worst = std::max(worst, outcome.status);
        if (outcome.canceled || outcome.fatal) break;
    }
    return worst;
}

int run_search(const SearchArgs& args, const GlobalOptions& options) {
    if (const std::string problem = check_args(args); !problem.empty()) return usage(problem);
    if (args.files.size() == 1 && !args.jsonl)
        return search_file(args, options, args.files.front(), nullptr).status;
    return search_batch(args, options);
}

}  // namespace

CommandRun define_search(CLI::App& sub) {
    auto args = std::make_shared<SearchArgs>();
    sub.add_option("FILE", args->files,
                   "Files to read (workspace or FASTA files), each searched on its own")
        ->required();
    sub.add_option("--method", args->method, "Search method: spo (segment pair overlap) or pattern")
        ->check(CLI::IsMember({"spo", "pattern"}));
    sub.add_option("--threshold", args->threshold,
                   "Pairwise score threshold (default: twice the matrix's highest score)")
        ->type_name("T");
    sub.add_option("--pattern", args->pattern, "Pattern of the pattern search")->type_name("P");
    sub.add_option("--min", args->min, "Minimum sequences per block (default: the searched rows)")
        ->type_name("M");
    sub.add_option("--range", args->ranges, "Searched range of a row, ROW:START-END (repeatable)")
        ->type_name("R:S-E")
        ->allow_extra_args(false);  // one range an occurrence: the files may follow it
    sub.add_option("--list-size", args->list_size,
                   "Keep only the best N results (0, the default: all)")
        ->type_name("N")
        ->check(CLI::Range(0, kResultsListSizeMax));
    sub.add_flag("--trim", args->trim,
                 "Trim every result to its core before it is listed, kept or saved");
    sub.add_option("--keep", args->keep, "Results that go to the block list: none, all or N")
        ->type_name("none|all|N");
    sub.add_option("-o", args->out, "Workspace file to write after the search")->type_name("OUT");
    auto* json = sub.add_flag("--json", args->json, "Write JSON");
    sub.add_flag("--jsonl", args->jsonl,
                 "Write one JSON object a line for each file, with its name and status")
        ->excludes(json);
    return [args](const GlobalOptions& options) { return run_search(*args, options); };
}

}  // namespace kudra::cli
