// The commands of kudra-cli.  Each declares its arguments on its subcommand and returns the
// function that runs it; main.cpp lists them once.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>

#include "cli/session.h"

namespace kudra::cli {

// Runs a parsed command and returns the exit status.
using CommandRun = std::function<int(const GlobalOptions&)>;

CommandRun define_info(CLI::App& sub);
CommandRun define_dump(CLI::App& sub);
CommandRun define_search(CLI::App& sub);
CommandRun define_link(CLI::App& sub);
CommandRun define_unlink(CLI::App& sub);
CommandRun define_compress(CLI::App& sub);
CommandRun define_export(CLI::App& sub);
CommandRun define_convert(CLI::App& sub);
CommandRun define_trim(CLI::App& sub);

}  // namespace kudra::cli
