// The trim command: the blocks of a workspace trimmed to their cores, as the block
// editor's Trim button trims one, and the workspace written again.
//
//     trim FILE [--block ID] -o OUT [--json]
//
// Every block is trimmed (only block ID with --block): its current bounds are narrowed to
// the longest run of columns in which every included member's residue pairs, in a segment
// pair reaching the block's threshold, with at least half of the other included members.
// A block without such a run keeps its bounds; the original bounds never change.  One
// line per block says what happened (with --json, the grid and the blocks as dump --json
// shows them instead); a file without blocks says so on standard error and is written as
// it is.  A block whose members' residues cannot be reached fails the
// command (exit 1, nothing written).
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/model_json.h"
#include "cli/session.h"
#include "model/blk.h"
#include "model/blkcore.h"

namespace kudra::cli {

namespace {

struct TrimArgs {
    std::string file;
    std::string out;
    int block = 0;
    bool json = false;
};

// The line that tells what the trim did to the block.
std::string trim_line(ObjId block, TrimResult result, int before, int after) {
    const std::string name = "Block " + std::to_string(block);
    switch (result) {
        case TrimResult::trimmed:
            return name + " trimmed from " + std::to_string(before) + " to " +
                   std::to_string(after) + " columns";
        case TrimResult::unchanged:
            return name + " is its core already (" + std::to_string(after) + " columns)";
        case TrimResult::no_core:
            return name + " has no core; its bounds are kept";
        case TrimResult::failed:
            break;
    }
    return name + " cannot be trimmed";
}

int length_of(ObjId block) {
    int start = 0, end = 0;
    BLK_GETBOUNDS(block, &start, &end, nullptr, nullptr);
    return end - start;
}

int run_trim(const TrimArgs& args, const GlobalOptions& options) {
    Session session;
    if (!session.ready()) return kExitFailed;
    if (int rc = session.load_scores(options)) return rc;
    if (int rc = session.read_input(args.file)) return rc;
    std::vector<ObjId> blocks;
    if (args.block != 0) {
        if (!blk_is_block(static_cast<ObjId>(args.block))) {
            say_error("No block " + std::to_string(args.block));
            return kExitFailed;
        }
        blocks.push_back(static_cast<ObjId>(args.block));
    } else {
        blocks = block_ids();
    }
    if (blocks.empty()) say_error("No blocks to trim");
    std::vector<std::string> lines;
    for (ObjId block : blocks) {
        const int before = length_of(block);
        const TrimResult result = blk_trim(block);
        const std::string line = trim_line(block, result, before, length_of(block));
        if (result == TrimResult::failed) {
            say_error(line);
            return kExitFailed;
        }
        lines.push_back(line);
    }
    if (int rc = save_workspace(args.out)) return rc;
    if (args.json) {
        std::cout << dump_json().dump() << '\n';
    } else {
        for (const std::string& line : lines) std::cout << line << '\n';
    }
    return kExitDone;
}

}  // namespace

CommandRun define_trim(CLI::App& sub) {
    auto args = std::make_shared<TrimArgs>();
    sub.add_option("FILE", args->file, "Workspace file to read")->required();
    sub.add_option("-o", args->out, "Workspace file to write")->required()->type_name("OUT");
    sub.add_option("--block", args->block, "Trim only this block (default: every block)")
        ->type_name("ID");
    sub.add_flag("--json", args->json, "Write the resulting grid and blocks as JSON");
    return [args](const GlobalOptions& options) { return run_trim(*args, options); };
}

}  // namespace kudra::cli
