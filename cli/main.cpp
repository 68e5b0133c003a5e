// kudra-cli: the workbench's core without a display, for scripting and batch work.
//
//     kudra-cli [--scores FILE] [--colors FILE] [--profile FILE] [--quiet] COMMAND ARGS
//
// The global options are parsed here; each command is one function that declares its own
// arguments on its subcommand and returns what runs it, and is listed once in commands().
// The profile (KUDRA.INI) is read for the defaults and never written.
// Exit status: 0 done, 1 the operation was refused or failed, 2 usage, 3 the input could
// not be read.
#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "build_info.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"

namespace kudra::cli {

namespace {

// A command: its name, its line in the help, and the function that declares its arguments
// on the subcommand (storing them where the returned runner finds them).
struct Command {
    const char* name;
    const char* summary;
    CommandRun (*define)(CLI::App& sub);
};

// Every command of the tool.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"info", "Kind and counts of what a file holds", define_info},
        {"dump", "The alignment grid and the blocks of a file", define_dump},
        {"search", "Search the selected ranges for blocks", define_search},
        {"link", "Link the selected residues into common columns", define_link},
        {"unlink", "Remove the links of the selected residues", define_unlink},
        {"compress", "Squeeze out every gap that no link requires", define_compress},
        {"trim", "Trim blocks to the columns their members pair in", define_trim},
        {"export", "Write the alignment as text, aligned FASTA, Stockholm or Clustal",
         define_export},
        {"convert", "Read a file and write it as a workspace", define_convert},
    };
    return list;
}

int run(int argc, char** argv) {
    CLI::App app{"Workbench for multiple alignments built from blocks, without a display.",
                 "kudra-cli"};
    app.set_version_flag("--version", std::string("kudra-cli ") + KUDRA_VERSION,
                         "Print the version and exit");
    app.fallthrough();  // global options may also follow the command
    app.footer(
        "Exit status: 0 done, 1 the operation was refused or failed, 2 usage,\n"
        "3 the input could not be read.");

    GlobalOptions global;
    app.add_option("--scores", global.scores_file, "Score file to use")->type_name("FILE");
    app.add_option("--colors", global.colors_file, "Color map file to use")->type_name("FILE");
    app.add_option("--profile", global.profile_file, "Profile file to use instead of KUDRA.INI")
        ->type_name("FILE");
    app.add_flag("--quiet", global.quiet, "Write no alerts to standard error");

    std::map<const CLI::App*, CommandRun> runners;
    for (const Command& command : commands()) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        runners[sub] = command.define(*sub);
    }
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);  // help and version print and report success
        return code == 0 ? kExitDone : kExitUsage;
    }

    if (!global.profile_file.empty()) platform::set_profile_override(global.profile_file);
    // The profile gives the defaults; a script's run never changes the user's settings.
    platform::set_profile_read_only(true);
    platform::stderr_alert_sink().quiet = global.quiet;

    std::vector<CLI::App*> chosen = app.get_subcommands();
    if (chosen.empty()) {
        std::cerr << app.help();
        return kExitUsage;
    }
    return runners.at(chosen.front())(global);
}

}  // namespace

}  // namespace kudra::cli

int main(int argc, char** argv) {
    return kudra::cli::run(argc, argv);
}
