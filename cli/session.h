// The core as kudra-cli runs it: the data modules set up in start-up order, the score
// matrix loaded, an input file read through the system's file reader, and every failure
// turned into the tool's exit status with the system's own text on standard error.
#pragma once

#include <string>
#include <vector>

#include "platform/services/alert.h"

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

// Writes a line of the system's own text on standard error (unless --quiet), or hands it to
// the MessageCapture in force.
void say_error(const std::string& text);

// For one scope (one file of a batch): every line say_error writes and every alert the core
// shows goes to standard error after prefix (unless --quiet) and is kept, in order, for the
// caller to report with that file.  Alerts are answered with the default button, as on
// standard error.  Captures do not nest: at most one is in force.
class MessageCapture final : public platform::AlertSink {
  public:
    explicit MessageCapture(std::string prefix);
    ~MessageCapture() override;
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    int show(const platform::AlertRequest& request) override;
    void beep() override {}
    // Takes one line of text (say_error's route while the capture is in force).
    void add(const std::string& text);
    // The lines taken, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::string prefix_;
    std::vector<std::string> lines_;
    platform::AlertSink* previous_;
};
// Formats a file command's string-table text (17, 19..24) with arg, the file name; ""
// for any other text.
std::string string_message(int id, const std::string& arg);

}  // namespace kudra::cli
