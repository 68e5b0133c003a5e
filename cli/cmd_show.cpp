// The commands that show what a file holds: info (kind and counts) and dump (the alignment
// grid and the blocks).
#include "cli/commands.h"

#include <iostream>

#include "cli/model_json.h"
#include "cli/session.h"
#include "files/filekind.h"

namespace kudra::cli {

namespace {

struct ShowArgs {
    std::string file;
    bool json = false;
};

CommandRun define_show(CLI::App& sub, bool dump) {
    // CLI11 fills these fields while parsing, after this function has returned, and the returned
    // runner reads them later still. They therefore live on the heap, and the runner's captured
    // pointer keeps them alive.
    auto args = std::make_shared<ShowArgs>();
    sub.add_option("FILE", args->file,
                   "File to read (workspace, FASTA, aligned FASTA, Stockholm, Clustal, score or "
                   "color file)")
        ->required();
    sub.add_flag("--json", args->json, "Write JSON");
    return [args, dump](const GlobalOptions& options) {
        Session session;
        // Each return must have type int for the lambda's deduced return type, so the exit
        // constants are cast to match rc.
        if (!session.ready()) return int(kExitFailed);
        if (int rc = session.load_scores(options)) return rc;
        if (int rc = session.read_input(args->file)) return rc;
        if (args->json)
            std::cout << (dump ? dump_json() : info_json(last_file_kind())).dump() << '\n';
        else
            std::cout << (dump ? dump_text() : info_text(last_file_kind()));
        return int(kExitDone);
    };
}

}  // namespace

CommandRun define_info(CLI::App& sub) {
    return define_show(sub, false);
}
CommandRun define_dump(CLI::App& sub) {
    return define_show(sub, true);
}

}  // namespace kudra::cli
