// The core as kudra-cli runs it: the data modules set up in start-up order, the score
// matrix loaded, an input file read through the system's file reader, and every failure
// turned into the tool's exit status with the system's own text on standard error.
#pragma once

#include <string>

namespace kudra::cli {

enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitUnreadable = 3,
};

// What the options before (or after) the command say.
struct GlobalOptions {
    std::string scores_file;   // --scores: the score file to load instead of the profile's
    std::string colors_file;   // --colors: the color map file to load instead of the profile's
    std::string profile_file;  // --profile: the file that stands for KUDRA.INI
    bool quiet = false;        // --quiet: no alerts on standard error
};

// Sets the modules up on construction and shuts them down on destruction.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when a module could not be set up ("Unable to initialize application" shown).
    bool ready() const { return ready_; }
    // Loads --scores (or the profile's / the default score file); kExitDone or
    // kExitUnreadable with the reason on standard error.
    int load_scores(const GlobalOptions& options);
    // Reads path with READFILE (open, not merge); kExitDone or kExitUnreadable with the
    // system's text on standard error.  For a FASTA file the import's report goes to
    // standard error too (records over a limit; where the import stopped), and an import
    // that ran out of memory or object ids is kExitFailed.
    int read_input(const std::string& path);

  private:
    bool ready_ = false;
};

// Saves the workspace to path with WRITEFILE (a temporary file beside it, renamed over it
// once complete).  kExitDone; kExitFailed with the system's text on standard error
// ("Unable to open file '%s'", "Error writing file '%s'", "Not enough memory to continue")
// when it cannot be written, the old file then being left as it was.
int save_workspace(const std::string& path);

// Writes a line of the system's own text on standard error (unless --quiet).
void say_error(const std::string& text);
// Formats a file command's string-table text (17, 19..24) with arg, the file name; ""
// for any other text.
std::string string_message(int id, const std::string& arg);

}  // namespace kudra::cli
