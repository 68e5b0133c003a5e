// The commands that change a workspace and write it: link, unlink and compress (the
// alignment commands), export (the text export or an alignment format) and convert (any readable
// file written as a workspace).
//
// Each reads FILE through the system's file reader, makes the selection the options give
// (--range ROW:START-END for a row's selected range, --block ID for a block's ranges, as
// choosing it in the block list does), runs the operation and saves the result to -o OUT.
// A refused operation writes nothing and exits with 1, the system's text on standard error.
#include "cli/commands.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/model_json.h"
#include "cli/session.h"
#include "core/err.h"
#include "core/limits.h"
#include "core/strtab.h"
#include "files/alnfmt.h"
#include "files/export.h"
#include "model/aln.h"
#include "model/blk.h"

namespace kudra::cli {

namespace {

constexpr int kDefaultLineLength = 60;

// Which alignment command a subcommand runs.
enum class Edit { link, unlink, compress };

struct EditArgs {
    std::string file;
    std::string out;
    std::vector<std::string> ranges;
    int block = 0;
    bool json = false;
};

struct RowRange {
    int row = 0;
    int start = 0;
    int end = 0;
};

// One whole number of text, the rest of which must be empty.
bool whole_number(std::string_view text, int& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// ROW:START-END, all three whole numbers.
bool parse_range(const std::string& text, RowRange& r) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::size_t dash = text.find('-', colon + 1);
    if (dash == std::string::npos) return false;
    const std::string_view s(text);
    return whole_number(s.substr(0, colon), r.row) &&
           whole_number(s.substr(colon + 1, dash - colon - 1), r.start) &&
           whole_number(s.substr(dash + 1), r.end);
}

// The file's name without its directory, as the status texts show it.
std::string base_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The status text of a command, without the status line's leading blank.
void say_done(const char* text) {
    std::cout << text << '\n';
}

// Makes the selection the options give; kExitDone or the exit status of the failure.
int make_selection(const EditArgs& args) {
    if (args.block != 0) {
        if (!blk_is_block(static_cast<ObjId>(args.block))) {
            say_error("No block " + std::to_string(args.block));
            return kExitFailed;
        }
        BLK_SETSELECTION(static_cast<ObjId>(args.block));
        return kExitDone;
    }
    for (const std::string& text : args.ranges) {
        RowRange r;
        parse_range(text, r);  // checked when the options were parsed
        if (ALN_SEQID(r.row) == 0) {
            say_error("Row " + std::to_string(r.row) + " holds no sequence");
            return kExitFailed;
        }
        ALN_SETRANGE(r.row, r.start, r.end);
    }
    return kExitDone;
}

// Runs the alignment command; kExitDone, or kExitFailed with its refusal shown.
int run_edit(Edit edit, const EditArgs& args) {
    const ObjId block = static_cast<ObjId>(args.block);
    switch (edit) {
        case Edit::link:
            if (!ALN_LINK()) {
                say_error("Cannot link selection");
                return kExitFailed;
            }
            if (block != 0) BLK_LINKED(block, 1);
            return kExitDone;
        case Edit::unlink:
            ALN_UNLINK();
            if (block != 0) BLK_LINKED(block, 0);
            return kExitDone;
        case Edit::compress:
            if (!ALN_COMPRESS()) {
                say_error("Cannot compress selection");
                return kExitFailed;
            }
            return kExitDone;
    }
    return kExitFailed;
}

const char* done_text(Edit edit) {
    switch (edit) {
        case Edit::link:
            return "Selection Linked";
        case Edit::unlink:
            return "Selection Unlinked";
        case Edit::compress:
            return "Alignment Compressed";
    }
    return "";
}

// A file to read, an OUT to write and --json, common to the three alignment commands.
CommandRun define_edit(CLI::App& sub, Edit edit) {
    auto args = std::make_shared<EditArgs>();
    sub.add_option("FILE", args->file, "File to read (workspace, FASTA or an alignment file)")
        ->required();
    sub.add_option("-o", args->out, "Workspace file to write")->required()->type_name("OUT");
    if (edit != Edit::compress) {
        auto* range = sub.add_option("--range", args->ranges,
                                     "Selected range of a row (repeatable); positions are "
                                     "0-based, the end exclusive")
                          ->type_name("ROW:START-END")
                          ->check([](const std::string& text) {
                              RowRange r;
                              return parse_range(text, r) ? std::string()
                                                          : "expected ROW:START-END, got " + text;
                          });
        auto* block =
            sub.add_option("--block", args->block, "Make the block's ranges the selection")
                ->type_name("ID");
        range->excludes(block);
    }
    sub.add_flag("--json", args->json, "Write the resulting grid and blocks as JSON");
    return [args, edit](const GlobalOptions& options) {
        if (edit != Edit::compress && args->ranges.empty() && args->block == 0) {
            std::cerr << "--range or --block is required\n";
            return int(kExitUsage);
        }
        Session session;
        if (!session.ready()) return int(kExitFailed);
        if (int rc = session.load_scores(options)) return rc;
        if (int rc = session.read_input(args->file)) return rc;
        if (edit != Edit::compress)
            if (int rc = make_selection(*args)) return rc;
        if (int rc = run_edit(edit, *args)) return rc;
        if (int rc = save_workspace(args->out)) return rc;
        if (args->json)
            std::cout << dump_json().dump() << '\n';
        else
            say_done(done_text(edit));
        return int(kExitDone);
    };
}

struct ExportArgs {
    std::string file;
    std::string out;
    int line_length = kDefaultLineLength;
    std::string format = "text";
};

struct ConvertArgs {
    std::string file;
    std::string out;
};

}  // namespace

CommandRun define_link(CLI::App& sub) {
    return define_edit(sub, Edit::link);
}
CommandRun define_unlink(CLI::App& sub) {
    return define_edit(sub, Edit::unlink);
}
CommandRun define_compress(CLI::App& sub) {
    return define_edit(sub, Edit::compress);
}

CommandRun define_export(CLI::App& sub) {
    auto args = std::make_shared<ExportArgs>();
    sub.add_option("FILE", args->file, "File to read (workspace, FASTA or an alignment file)")
        ->required();
    sub.add_option("-o", args->out, "File to write")->required()->type_name("OUT");
    sub.add_option("--format", args->format,
                   "text (default), fasta (aligned FASTA), stockholm or clustal")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "fasta", "stockholm", "clustal"}));
    sub.add_option("--line-length", args->line_length,
                   "Alignment columns per line of the text export (default 60)")
        ->type_name("L")
        ->check(CLI::Range(1, limits::kMaxColumns));
    return [args](const GlobalOptions& options) {
        Session session;
        if (!session.ready()) return int(kExitFailed);
        if (int rc = session.load_scores(options)) return rc;
        if (int rc = session.read_input(args->file)) return rc;
        AlnFormat format = AlnFormat::text;
        aln_format_from_name(args->format.c_str(), &format);
        if (!export_alignment(args->out.c_str(), format, args->line_length)) {
            const int err = NERRNO;
            NERRNO = 0;
            say_error(string_message(err != 0 ? err : STR_WRITE_ERROR, args->out));
            return int(kExitFailed);
        }
        std::cout << "Exported to file " << base_name(args->out) << " as "
                  << aln_format_caption(format) << "\n";
        return int(kExitDone);
    };
}

CommandRun define_convert(CLI::App& sub) {
    auto args = std::make_shared<ConvertArgs>();
    sub.add_option("FILE", args->file, "File to read (workspace, FASTA or an alignment file)")
        ->required();
    sub.add_option("-o", args->out, "Workspace file to write")->required()->type_name("OUT.kdr");
    return [args](const GlobalOptions& options) {
        Session session;
        if (!session.ready()) return int(kExitFailed);
        if (int rc = session.load_scores(options)) return rc;
        if (int rc = session.read_input(args->file)) return rc;
        if (int rc = save_workspace(args->out)) return rc;
        std::cout << "File " << base_name(args->out) << " Saved\n";
        return int(kExitDone);
    };
}

}  // namespace kudra::cli
