// The File menu's commands.
//
//   name state   SZFILENAME, SZPATHNAME, NEXPLINELEN; clearing the workspace
//   questions    the save-changes question before the workspace is replaced
//   reading      Open and Merge, the checks before a file is read
//   writing      Save, Save As, Export; Exit
//   set-up       the commands for their menu items
#include "ui/filecmds.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "core/err.h"
#include "core/strtab.h"
#include "files/alnfmt.h"
#include "files/export.h"
#include "files/filekind.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "model/scr.h"
#include "platform/qt/dialog.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "search/rsltdlg.h"
#include "ui/filedlg.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/usr.h"
#include "ui/util.h"

namespace kudra {

std::string SZFILENAME;
std::string SZPATHNAME;
int NEXPLINELEN = 60;

namespace {

// The hourglass for the time of one write or read.
class WaitCursor {
  public:
    WaitCursor() : previous_(platform::set_cursor(platform::Cursor::wait)) {}
    ~WaitCursor() { platform::set_cursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    platform::Cursor previous_;
};

enum class SaveFirst { go_on, cancelled, saved };

// The save-changes question before the workspace is replaced: go on (not modified, or
// No), cancelled, or saved (Yes: the command ends with the save's result).
SaveFirst offer_save(platform::Window owner, int* save_result) {
    if (!ALN_GETMODIFY()) return SaveFirst::go_on;
    switch (USR_QUERYSAVE(owner)) {
        case platform::ANSWER_NO:
            return SaveFirst::go_on;
        case platform::ANSWER_YES:
            *save_result = CMD_SAVE(owner);
            return SaveFirst::saved;
        default:
            *save_result = 0;
            return SaveFirst::cancelled;
    }
}

void refused(platform::Window owner, const std::string& text, const std::string& name) {
    platform::message_beep();
    platform::message_box(owner, text, SZAPPNAME, platform::BOX_OK | platform::BOX_ICONEXCLAMATION);
    win_printf(HWMSG, " Unable to Open file %s", name.c_str());
}

// The score matrix in force, kept while a score file is tried over loaded sequences.
struct MatrixState {
    char symbols[kMaxSymbols + 1];
    std::int16_t nsymbols, lo, hi, seq_type;
    std::int8_t scores[kMatrixRows][kMatrixCols];
    double kappa[kMaxStatsM + 1], lambda[kMaxStatsM + 1];
    char title[kScoreTitleMax + 1];
    std::optional<std::string> profile_key;

    static MatrixState take() {
        MatrixState m{};
        std::memcpy(m.symbols, CSYMBOL, sizeof m.symbols);
        m.nsymbols = NSYMBOLS;
        m.lo = NLOSCR;
        m.hi = NHISCR;
        m.seq_type = NSEQTYPE;
        std::memcpy(m.scores, NSCRMATRIX, sizeof m.scores);
        std::memcpy(m.kappa, KAPPA, sizeof m.kappa);
        std::memcpy(m.lambda, LAMBDA, sizeof m.lambda);
        std::memcpy(m.title, SZSCORE, sizeof m.title);
        m.profile_key =
            platform::read_profile_value(platform::kProfileName, SZAPPNAME, "SCOREFILE");
        return m;
    }
    bool same_symbols() const {
        return nsymbols == NSYMBOLS &&
               std::memcmp(symbols, CSYMBOL, static_cast<std::size_t>(nsymbols)) == 0;
    }
    void put_back() const {
        std::memcpy(CSYMBOL, symbols, sizeof symbols);
        NSYMBOLS = nsymbols;
        NLOSCR = lo;
        NHISCR = hi;
        NSEQTYPE = seq_type;
        std::memcpy(NSCRMATRIX, scores, sizeof scores);
        std::memcpy(KAPPA, kappa, sizeof kappa);
        std::memcpy(LAMBDA, lambda, sizeof lambda);
        std::memcpy(SZSCORE, title, sizeof title);
        platform::write_profile_string(platform::kProfileName, SZAPPNAME, "SCOREFILE",
                                       profile_key ? profile_key->c_str() : nullptr);
        win_printf(HWTYP, "%s", SZSCORE);
    }
};

// Whether Save may write the workspace to its file: a new file, or a workspace file.  The
// workspace named after the FASTA (or other) file it was started with is saved as a new
// file, never written over the sequences the user brought.
bool saves_in_place(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    return detect_file_kind(path.c_str()) == FileKind::workspace;
}

void after_read(platform::Window owner) {
    (void)owner;
    TITLECHANGED();
    DRAWINGCHANGED();
    UPDATECAPTION();
    UPDATENUMBER();
}

}  // namespace

void CLEARWORKSPACE() {
    // The results name blocks of the workspace being cleared: the dialog closes and lets
    // its entries go before the blocks do, so that no entry outlives its block.
    results_dialog_forget();
    CMD_DESELALLSEQ();
    ALN_RESET();
    frame_block_list_reconstruct();
    SZALNTITLE[0] = '\0';
    SZFILENAME.clear();
    SZPATHNAME.clear();
    FSCALE = 1.0;
    TITLECHANGED();
    DRAWINGCHANGED();
}

int CMD_NEW(platform::Window owner) {
    int saved = 0;
    switch (offer_save(owner, &saved)) {
        case SaveFirst::cancelled:
            return 0;
        case SaveFirst::saved:
            return saved;
        case SaveFirst::go_on:
            break;
    }
    {
        WaitCursor wait;
        CLEARWORKSPACE();
    }
    UPDATECAPTION();
    UPDATENUMBER();
    return 1;
}

int CMD_OPEN(platform::Window owner, int merge) {
    if (!merge) {
        int saved = 0;
        switch (offer_save(owner, &saved)) {
            case SaveFirst::cancelled:
                return 0;
            case SaveFirst::saved:
                return saved;
            case SaveFirst::go_on:
                break;
        }
    }
    const std::optional<ChosenFile> file =
        merge ? USR_QUERYMERGEFILE(owner) : USR_QUERYOPENFILE(owner);
    if (!file) return 0;
    const FileKind kind = detect_file_kind(file->path.c_str());
    if (merge && !is_sequence_kind(kind)) {
        // A workspace would replace the sequences, a score or color file add none.
        refused(owner,
                "'" + file->name + "' is not a FASTA sequence file.\nOnly sequences can be merged.",
                file->name);
        return 0;
    }
    std::optional<MatrixState> matrix;
    if (kind == FileKind::score && ALN_SEQUENCES() > 0) matrix = MatrixState::take();
    const int read = READFILE(file->path.c_str(), merge);
    if (matrix && read && !matrix->same_symbols()) {
        matrix->put_back();
        refused(owner,
                "The score file '" + file->name +
                    "' has other residue symbols than the loaded sequences.\n"
                    "Start a new workspace to use it.",
                file->name);
        return 0;
    }
    if (!read) {
        const int error = NERRNO;
        // A failed workspace or FASTA read has cleared the workspace (and its name): the
        // views follow first, then the message (the range field is the message field).
        after_read(owner);
        USR_SHOWERROR(owner, error, file->name.c_str(), platform::BOX_ICONEXCLAMATION);
        win_printf(HWMSG, " Unable to Open file %s", file->name.c_str());
        return 0;
    }
    if (last_file_kind() == FileKind::workspace) {
        SZFILENAME = file->name;
        SZPATHNAME = file->path;
    }
    after_read(owner);
    win_printf(HWMSG, " File %s Opened", file->name.c_str());
    return 1;
}

int CMD_SAVE(platform::Window owner) {
    if (SZFILENAME.empty() || !saves_in_place(SZPATHNAME)) return CMD_SAVEAS(owner);
    int ok;
    {
        WaitCursor wait;
        ok = WRITEFILE(SZPATHNAME.c_str());
    }
    if (!ok) {
        USR_SHOWERROR(owner, NERRNO, SZFILENAME.c_str(), platform::BOX_ICONEXCLAMATION);
        win_printf(HWMSG, " Unable to Save file");
        return 0;
    }
    win_printf(HWMSG, " File Saved");
    return 1;
}

int CMD_SAVEAS(platform::Window owner) {
    const std::optional<ChosenFile> file = USR_QUERYSAVEFILE(owner);
    if (!file) return 0;
    int ok;
    {
        WaitCursor wait;
        ok = WRITEFILE(file->path.c_str());
    }
    if (!ok) {
        USR_SHOWERROR(owner, NERRNO, file->name.c_str(), platform::BOX_ICONEXCLAMATION);
        win_printf(HWMSG, " Unable to Save file '%s'", file->name.c_str());
        return 0;
    }
    SZFILENAME = file->name;
    SZPATHNAME = file->path;
    UPDATECAPTION();
    win_printf(HWMSG, " File %s Saved", file->name.c_str());
    return 1;
}

int CMD_EXPORT(platform::Window owner) {
    const std::optional<ExportTarget> file = USR_QUERYEXPORTFILE(owner);
    if (!file) return 0;
    int ok;
    {
        WaitCursor wait;
        ok = export_alignment(file->path.c_str(), file->format, NEXPLINELEN);
    }
    if (!ok) {
        USR_SHOWERROR(owner, NERRNO, file->name.c_str(), platform::BOX_ICONEXCLAMATION);
        win_printf(HWMSG, " Unable to Export file '%s'", file->name.c_str());
        return 0;
    }
    win_printf(HWMSG, " Exported to file %s as %s", file->name.c_str(),
               aln_format_caption(file->format));
    return 1;
}

int CMD_EXIT(platform::Window owner) {
    if (!ALN_GETMODIFY()) return 1;
    switch (USR_QUERYSAVE(owner)) {
        case platform::ANSWER_NO:
            return 1;
        case platform::ANSWER_YES:
            return CMD_SAVE(owner);
        default:
            return 0;
    }
}

void filecmds_setup() {
    NEXPLINELEN = export_settings_load().line_length;
    mwin_set_command(IDM_NEW, CMD_NEW);
    mwin_set_command(IDM_OPEN, [](platform::Window owner) { return CMD_OPEN(owner, 0); });
    mwin_set_command(IDM_MERGE, [](platform::Window owner) { return CMD_OPEN(owner, 1); });
    mwin_set_command(IDM_SAVE, CMD_SAVE);
    mwin_set_command(IDM_SAVEAS, CMD_SAVEAS);
    mwin_set_command(IDM_EXPORT, CMD_EXPORT);
}

}  // namespace kudra
