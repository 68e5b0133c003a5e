// The File and Edit commands on the workbench: the save-changes question in every starting
// state, Open, Merge and their refusals, Save As and Export with the file chooser, failed
// saves, and Cut, Copy, Paste and Clear through the system clipboard.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/strtab.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dialog.h"
#include "platform/qt/filedlg.h"
#include "platform/services/alert.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "resources/ids.h"
#include "tests/ui/gui_fixture.h"
#include "ui/editcmds.h"
#include "ui/filecmds.h"
#include "ui/filedlg.h"
#include "ui/mwin.h"

namespace kudra::test {
namespace {

using namespace platform;

// Runs the command-line program through the shell and returns what it printed. The argument text
// goes into the shell command as it stands. The exit status is not kept, so callers judge a run by
// the file it was told to write; when the pipe can't be opened the result is empty.
std::string run_cli(const std::string& args) {
    // The profile path is one not expected to exist, which keeps the run apart from the line
    // length and format that the export tests store under kProfileName.
    const std::string command = std::string(KUDRA_CLI) + " --profile /nonexistent/x.ini " + args;
    std::string out;
    // The deleter is pclose, which waits for the program to end. A file named with -o is therefore
    // complete by the time run_cli returns, and callers may read it at once.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    // The output is read to its end in pieces of up to 4096 bytes, so the program can't block on a
    // full pipe while pclose waits for it.
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Two FASTA records, the first with a title after its name and the second with a name alone.
// Merged or pasted into the six sequences of the example they make eight.
constexpr const char* kTwo = ">extra1 first added\nMKVLAAGIVALLLAAGC\n>extra2\nMKTLLVAGAVLLAS\n";

// Fixture that answers file dialogs from a script. Each dialog takes the next path from chosen, an
// empty list stands for Cancel, and requests keeps what each dialog was asked to show. A test sets
// chosen before the command and reads requests after it; tests of the real dialog take the hook
// out first.
class FileCmdsTest : public GuiTest {
  protected:
    // Builds the files that the tests start on. The order matters: the example is copied first,
    // then converted by the command-line program into the workspace, so both hold the same six
    // sequences.
    void SetUp() override {
        GuiTest::SetUp();
        // The hook captures this fixture, so it has to be gone before the fixture is; TearDown
        // removes it.
        set_file_dialog_hook(
            [this](const FileDialogRequest& request) -> std::optional<FileDialogResult> {
                // Recorded before the choice is looked at, so that a cancelled dialog counts too.
                // Tests use this to see what a dialog offers without opening or writing anything.
                requests.push_back(request);
                if (chosen.empty()) return std::nullopt;
                FileDialogResult r;
                r.path = chosen.front();
                // The path is used up. One command may show two dialogs, and with two paths queued
                // the first dialog gets the first and the second gets the next.
                chosen.erase(chosen.begin());
                // Unlike the path, the line length and the type are not used up: they hold for
                // every later dialog until the test sets them again.
                r.line_length_text = line_length;
                r.selected_type = chosen_type;
                return r;
            });
        example = dir.file("family.pep");
        // The commands under test work on this copy. The bundled file remains as the reference
        // that the copy is compared with, to show that no save went over it.
        write_file(example, read_file(example_path()));
        workspace = dir.file("family.kdr");
        // The workspace comes from the command-line program and not from the Save command, so a
        // failure in Save can't spoil the starting state of these tests.
        run_cli("convert " + example + " -o " + workspace);
        write_file(dir.file("two.pep"), kTwo);
    }
    // Takes back the settings that live outside the fixture. This also covers tests that changed
    // them and then left early through a failed assertion.
    void TearDown() override {
        set_file_dialog_hook(nullptr);
        set_writable_check(nullptr);
        set_clipboard_refusing(false);
        GuiTest::TearDown();
    }
    // Starts on the file, the workspace counted as not modified (a FASTA import is
    // modified work; the cases that ask about it set the flag themselves).
    void start_on(const std::string& path) {
        // A failed assertion here leaves this helper but not the test that called it, and the
        // modified flag then stays as the start left it.
        ASSERT_EQ(start(path), 1);
        ALN_SETMODIFY(0);
    }
    // A copy of a data file in the test's directory: a test never writes into the tree.
    std::string data_copy(const std::string& name) {
        // The copy keeps the name of the data file, since the tests compare that name with the one
        // in the status line.
        const std::string path = dir.file(name);
        write_file(path, read_file(platform::find_data_file(name)));
        return path;
    }
    static std::string caption() { return get_window_text(HAPPWND); }
    static std::string status() { return get_window_text(HWMSG); }
    // Gives an empty text when no alert has been shown, so that a comparison fails with a readable
    // message where a null pointer would end the run.
    std::string last_alert_text() {
        const AlertRequest* a = alerts().last_alert();
        return a ? a->text : "";
    }

    std::vector<std::string> chosen;  // the paths the dialogs give, in turn
    // The text as a user would type it, not a number, so that tests can also give entries that
    // don't parse, such as "x1".
    std::string line_length = "60";
    int chosen_type = 0;  // the type the dialogs give
    // Grows with each dialog, so a reference to an element holds only until the next dialog is
    // shown.
    std::vector<FileDialogRequest> requests;
    std::string example;  // a copy of the bundled example
    std::string workspace;
};

// ---- the save-changes question ------------------------------------------------------------

// fasta: started on a FASTA file, which names the workspace but is never written over.
enum class Start { fasta, unmodified, modified };
// One row of the question table: the starting state, the command, the answer given and what has to
// be true afterwards. For example, "new" on modified work answered Yes returns 1, writes the file
// and still has its six sequences, so cleared is false and saved is true.
struct QuestionCase {
    const char* command;  // "new", "open", "exit"
    Start start;
    // Serves twice: as the answer queued for the alert, and, when it is 0, as the statement that
    // no alert may appear.
    int answer;  // 0: no question expected
    // In the table this is 0 for the rows answered Cancel and 1 for all others, whether the work
    // was saved, dropped or unmodified.
    int result;
    bool cleared;  // the workspace was replaced or emptied
    bool saved;    // the workspace file (or the Save As file) was written
    const char* caption;
};

// The fixture already derives from the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class QuestionTest : public FileCmdsTest, public ::testing::WithParamInterface<QuestionCase> {};

// Runs one row: prepares the state, queues the answers and paths, gives the command, and then
// checks the result, the number of questions, the sequences, the file and the caption.
TEST_P(QuestionTest, TheCommandAsksAndActsByTheAnswer) {
    const QuestionCase c = GetParam();
    start_on(c.start == Start::fasta ? example : workspace);
    const std::string saved_as = dir.file("saved.KDR");
    // The workspace is in memory by now. With its file removed, finding the file again after the
    // command proves that the command wrote it.
    std::filesystem::remove(workspace);
    // start_on lowered the flag for all three states, so it is raised again here for the FASTA
    // start as well as for the modified workspace.
    if (c.start != Start::unmodified) ALN_SETMODIFY(1);
    if (c.answer) alerts().answers.push_back(c.answer);
    // Save As asks for a name first when untitled; Open then for the file to read.
    if (c.start == Start::fasta) chosen.push_back(saved_as);
    // Queued for each "open" row, though not each one reads it: after Yes or Cancel the table
    // expects the six old sequences, where reading two.pep would have left two.
    if (std::string(c.command) == "open") chosen.push_back(dir.file("two.pep"));
    // Drops the alerts recorded up to here, so that the count below belongs to the command alone.
    // The answer queued above has to outlast this call.
    alerts().clear();
    int result = 0;
    if (std::string(c.command) == "new") result = CMD_NEW(HAPPWND);
    if (std::string(c.command) == "open") result = CMD_OPEN(HAPPWND, 0);
    // The command reports by its result whether the program may end; it returns here, so the state
    // it leaves can still be checked.
    if (std::string(c.command) == "exit") result = CMD_EXIT(HAPPWND);
    EXPECT_EQ(result, c.result);
    const int questions = alerts().alert_count();
    EXPECT_EQ(questions, c.answer ? 1 : 0);
    if (c.answer) {
        EXPECT_NE(last_alert_text().find("Save changes to '"), std::string::npos);
    }
    // The start loads six sequences. New leaves none and opening two.pep leaves two, so a count
    // other than six shows that the old work is gone.
    const bool cleared = ALN_SEQUENCES() != 6;
    EXPECT_EQ(cleared, c.cleared) << ALN_SEQUENCES();
    // A workspace is saved under its own path, while work started on FASTA goes to the name given
    // in the Save As dialog. In rows that don't save, this file has to be absent.
    EXPECT_EQ(exists(c.start == Start::fasta ? saved_as : workspace), c.saved);
    EXPECT_EQ(caption(), c.caption);
    if (c.saved) {
        EXPECT_FALSE(ALN_GETMODIFY());
    }
    // Holds for every row, above all for the FASTA starts answered Yes, where the save has to go
    // to the new name and leave the source as it was.
    EXPECT_EQ(read_file(example), read_file(example_path()));
    // The workspace lives in globals and not in the fixture, so the flag is lowered before another
    // test begins.
    ALN_SETMODIFY(0);
}

// The rows answered Yes for "new" and "open" save and go no further: the six sequences and the
// name stay, and the command has to be given again to take effect. Answered No, "new" and "open"
// drop the work, while "exit" returns 1 and leaves it in place. An opened FASTA file does not name
// the workspace, hence the plain caption in the "open" rows that read two.pep.
INSTANTIATE_TEST_SUITE_P(
    States, QuestionTest,
    ::testing::Values(
        QuestionCase{"new", Start::unmodified, 0, 1, true, false, "KUDRA"},
        QuestionCase{"new", Start::modified, ANSWER_YES, 1, false, true, "KUDRA -- family.kdr"},
        QuestionCase{"new", Start::modified, ANSWER_NO, 1, true, false, "KUDRA"},
        QuestionCase{"new", Start::modified, ANSWER_CANCEL, 0, false, false, "KUDRA -- family.kdr"},
        QuestionCase{"new", Start::fasta, ANSWER_YES, 1, false, true, "KUDRA -- saved.KDR"},
        QuestionCase{"new", Start::fasta, ANSWER_NO, 1, true, false, "KUDRA"},
        QuestionCase{"new", Start::fasta, ANSWER_CANCEL, 0, false, false, "KUDRA -- family.pep"},
        QuestionCase{"open", Start::unmodified, 0, 1, true, false, "KUDRA"},
        QuestionCase{"open", Start::modified, ANSWER_YES, 1, false, true, "KUDRA -- family.kdr"},
        QuestionCase{"open", Start::modified, ANSWER_NO, 1, true, false, "KUDRA"},
        QuestionCase{"open", Start::modified, ANSWER_CANCEL, 0, false, false,
                     "KUDRA -- family.kdr"},
        QuestionCase{"exit", Start::unmodified, 0, 1, false, false, "KUDRA -- family.kdr"},
        QuestionCase{"exit", Start::modified, ANSWER_YES, 1, false, true, "KUDRA -- family.kdr"},
        QuestionCase{"exit", Start::modified, ANSWER_NO, 1, false, false, "KUDRA -- family.kdr"},
        QuestionCase{"exit", Start::modified, ANSWER_CANCEL, 0, false, false,
                     "KUDRA -- family.kdr"},
        QuestionCase{"exit", Start::fasta, ANSWER_YES, 1, false, true, "KUDRA -- saved.KDR"},
        QuestionCase{"exit", Start::fasta, ANSWER_CANCEL, 0, false, false, "KUDRA -- family.pep"}));

// A failed save has to hold back the exit, or the changes would be lost: the command returns 0 and
// the work still counts as modified.
TEST_F(FileCmdsTest, ExitAnsweredYesEndsOnlyWhenTheSaveSucceeds) {
    start_on(workspace);
    ALN_SETMODIFY(1);
    // The save goes to this path. Its directory doesn't exist, so the file can't be created.
    SZPATHNAME = dir.file("no-such-directory/family.kdr");
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(CMD_EXIT(HAPPWND), 0);
    EXPECT_TRUE(ALN_GETMODIFY());
    EXPECT_EQ(status(), " Unable to Save file");
    ALN_SETMODIFY(0);
}

// Follows one New answered Yes through to the second. The first saves and keeps the six sequences;
// the save lowers the flag, so the second has nothing to ask about and empties the workspace.
TEST_F(FileCmdsTest, NewAnsweredYesSavesThenASecondNewClearsWithoutAsking) {
    start_on(workspace);
    ALN_SETMODIFY(1);
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(CMD_NEW(HAPPWND), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 6);
    // Forgets the question of the first New, so that the count of 0 below speaks for the second
    // alone.
    alerts().clear();
    EXPECT_EQ(CMD_NEW(HAPPWND), 1);
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    EXPECT_EQ(SZFILENAME, "");
    EXPECT_EQ(get_window_text(HWNUM), " 0 sequences");
}

// ---- Open and Merge ------------------------------------------------------------------------

TEST_F(FileCmdsTest, OpenOfAWorkspaceNamesTheWorkspaceAndFastaLeavesTheNameAlone) {
    start_on(example);
    chosen = {workspace};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    EXPECT_EQ(SZFILENAME, "family.kdr");
    EXPECT_EQ(SZPATHNAME, workspace);
    EXPECT_EQ(caption(), "KUDRA -- family.kdr");
    EXPECT_EQ(status(), " File family.kdr Opened");
    // One dialog for the whole command: the flag was lowered by start_on, so no Save As dialog
    // came before it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "File Open");
    EXPECT_EQ(requests[0].accept_text, "&Open");
    // Merging FASTA adds the sequences and keeps the workspace's name.
    chosen = {dir.file("two.pep")};
    // The second argument selects Merge when it is 1 and Open when it is 0. Merge adds to what is
    // loaded: six sequences from the workspace and two from the file give eight.
    EXPECT_EQ(CMD_OPEN(HAPPWND, 1), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 8);
    EXPECT_EQ(caption(), "KUDRA -- family.kdr");
    EXPECT_EQ(get_window_text(HWNUM), " 8 sequences");
    EXPECT_EQ(requests[1].caption, "File Merge");
    EXPECT_EQ(requests[1].accept_text, "Merge");
    ALN_SETMODIFY(0);
}

// Tries a workspace, a score file and a color file in turn. Each has to be refused before anything
// is changed, so the count, the flag and the name are checked after each one.
TEST_F(FileCmdsTest, MergeRefusesAnyFileButFastaAndChangesNothing) {
    start_on(workspace);
    // With unsaved work a save question would show up as a second alert. The count of one below
    // thus proves that Merge did not ask.
    ALN_SETMODIFY(1);
    for (const std::string& path : {workspace, data_copy("pam120.scr"), data_copy("def16.clr")}) {
        SCOPED_TRACE(path);
        chosen = {path};
        alerts().clear();
        EXPECT_EQ(CMD_OPEN(HAPPWND, 1), 0);
        EXPECT_EQ(alerts().alert_count(), 1);  // the refusal, no save question
        EXPECT_NE(last_alert_text().find("not a FASTA"), std::string::npos);
        EXPECT_EQ(ALN_SEQUENCES(), 6);
        EXPECT_TRUE(ALN_GETMODIFY());
        EXPECT_EQ(SZFILENAME, "family.kdr");
        EXPECT_EQ(status(),
                  " Unable to Open file " + std::filesystem::path(path).filename().string());
    }
    ALN_SETMODIFY(0);
}

TEST_F(FileCmdsTest, AlignmentFilesOpenAndMergeAsSequencesAndADamagedOneIsRefused) {
    start_on(example);
    const std::string aln = std::string(KUDRA_TEST_DATA_DIR) + "/aln/";
    // Read straight from the test data, as nothing in this test writes to these files.
    chosen = {aln + "kinase.sto"};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    // The three sequences of this file replaced the six of the example. The Merge below adds three
    // more, which makes six again.
    EXPECT_EQ(ALN_SEQUENCES(), 3);
    EXPECT_STREQ(SZALNTITLE, "KIN_TOY");
    EXPECT_EQ(SZFILENAME, "");  // not a workspace: the workspace stays untitled
    EXPECT_EQ(status(), " File kinase.sto Opened");
    chosen = {aln + "kinase.aln"};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 1), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 6);
    EXPECT_EQ(get_window_text(HWNUM), " 6 sequences");
    // Opened and merged sequences count as modified work; with the flag lowered, the next Open
    // goes straight to its dialog without a save question.
    ALN_SETMODIFY(0);
    // A Stockholm file ends with a line of two slashes. This one has its header and two rows but
    // stops before that line, so it has to count as damaged.
    test::write_file(dir.file("cut.sto"), "# STOCKHOLM 1.0\na AC-D\nb A-CD\n");
    chosen = {dir.file("cut.sto")};
    alerts().clear();
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);
    EXPECT_EQ(last_alert_text(), "Error reading file 'cut.sto'");
    // The failed read does not bring back the six sequences loaded before: the workspace is left
    // empty.
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    EXPECT_EQ(status(), " Unable to Open file cut.sto");
}

// Loaded sequences are tied to the current residue symbols, so a score file with other symbols is
// refused until the workspace is empty. A refusal must leave the symbols, the title and its window
// as they were.
TEST_F(FileCmdsTest, AScoreFileOfOtherSymbolsIsRefusedWhileSequencesAreLoaded) {
    start_on(example);
    // Copied by its length before the command, so that there is a value from before the refusal to
    // compare with.
    const std::string symbols(CSYMBOL, static_cast<std::size_t>(NSYMBOLS));
    const std::string title = SZSCORE;
    chosen = {data_copy("dna.scr")};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);
    EXPECT_NE(last_alert_text().find("other residue symbols"), std::string::npos);
    EXPECT_EQ(std::string(CSYMBOL, static_cast<std::size_t>(NSYMBOLS)), symbols);
    EXPECT_EQ(std::string(SZSCORE), title);
    EXPECT_EQ(get_window_text(HWTYP), title);
    EXPECT_EQ(ALN_SEQUENCES(), 6);
    // The same symbols are read.
    chosen = {data_copy("pam120.scr")};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    // With no sequences any score file is read.
    ASSERT_EQ(CMD_NEW(HAPPWND), 1);
    chosen = {data_copy("dna.scr")};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    // The DNA scores have switched the sequence type as well. In the table of the open types
    // below, type 1 goes with the DNA and RNA entries and type 2 with the protein one.
    EXPECT_EQ(NSEQTYPE, 1);
}

// Covers two kinds of unreadable file: a workspace cut short and a text in no known format. Both
// end with the status line naming the file; the second also has its own alert.
TEST_F(FileCmdsTest, AFailedReadShowsTheMessageAndLeavesTheWorkspaceEmptyAndUntitled) {
    start_on(workspace);
    const std::string broken = dir.file("broken.kdr");
    std::string text = read_file(workspace);
    // Keeps the first half of the bytes, so that the file starts as a workspace does and then ends
    // too early.
    text.resize(text.size() / 2);
    write_file(broken, text);
    chosen = {broken};
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);
    EXPECT_EQ(status(), " Unable to Open file broken.kdr");
    // The workspace loaded at the start is gone too: a failed Open leaves neither the old
    // sequences nor the old name.
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    EXPECT_EQ(SZFILENAME, "");
    EXPECT_EQ(caption(), "KUDRA");
    // An unrecognised file: "Unknown file format".
    write_file(dir.file("notes.txt"), "hello\n");
    chosen = {dir.file("notes.txt")};
    alerts().clear();
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);
    EXPECT_EQ(last_alert_text(), "Unknown file format");
    EXPECT_EQ(status(), " Unable to Open file notes.txt");
}

// Calls the rule directly, without a dialog. The type used last is selected again if it is still
// offered; otherwise another offered type takes its place.
TEST_F(FileCmdsTest, TheOpenDialogsOfferTheTypesByTheirRules) {
    // The first four fields are the arguments: the type used last, Open or Merge, how many
    // sequences are loaded and their type. The last two are the types that must be offered and the
    // one selected.
    struct Case {
        int last;
        bool merge;
        int sequences, seq_type;
        std::vector<int> enabled;
        int selected;
    };
    // In the second row six protein sequences are loaded, so score files are not offered; the last
    // type was the score file, and the selection falls back to the workspace. In the third and
    // fourth rows a nucleic type gives way to protein and protein to DNA, as the sequence type
    // demands.
    const Case cases[] = {
        {TYPE_KDR, false, 0, 2, {TYPE_KDR, TYPE_PEP, TYPE_SCR, TYPE_CLR}, TYPE_KDR},
        {TYPE_SCR, false, 6, 2, {TYPE_KDR, TYPE_PEP, TYPE_CLR}, TYPE_KDR},
        {TYPE_DNA, false, 0, 2, {TYPE_KDR, TYPE_PEP, TYPE_SCR, TYPE_CLR}, TYPE_PEP},
        {TYPE_PEP, false, 0, 1, {TYPE_KDR, TYPE_DNA, TYPE_RNA, TYPE_SCR, TYPE_CLR}, TYPE_DNA},
        {TYPE_KDR, true, 6, 2, {TYPE_PEP}, TYPE_PEP},
        {TYPE_KDR, true, 6, 1, {TYPE_DNA, TYPE_RNA}, TYPE_DNA},
        {TYPE_CLR, false, 6, 0, {TYPE_KDR, TYPE_PEP, TYPE_DNA, TYPE_RNA, TYPE_CLR}, TYPE_CLR},
    };
    for (const Case& c : cases) {
        const OpenTypes t = open_dialog_types(c.last, c.merge, c.sequences, c.seq_type);
        std::vector<int> enabled;
        // Collects the offered types in rising order of their numbers, so the lists in the table
        // have to be written in that order.
        for (int k = 0; k < kOpenTypes; ++k)
            if (t.enabled[k]) enabled.push_back(k);
        EXPECT_EQ(enabled, c.enabled) << c.last << c.merge << c.seq_type;
        EXPECT_EQ(t.selected, c.selected) << c.last << c.merge << c.seq_type;
    }
}

// The alignment formats follow the dialog's own types in Open and Merge alike; Open
// offers the format picked last time first, Merge keeps its own choice.
TEST_F(FileCmdsTest, TheOpenAndMergeDialogsOfferTheAlignmentFormatsAfterTheirOwnTypes) {
    start_on(example);  // six protein sequences: no score files, no nucleic types
    const std::vector<std::string> alignment = {"Aligned FASTA FA", "Stockholm STO", "Clustal ALN"};
    // Reduces a request to its labels in the order shown, so that one comparison checks both which
    // types are there and where they stand.
    const auto labels = [](const FileDialogRequest& r) {
        std::vector<std::string> out;
        for (const FileType& t : r.types) out.push_back(t.label);
        return out;
    };
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);  // cancelled
    ASSERT_EQ(requests.size(), 1u);
    // The type numbers used below are places in this list: workspace 0, protein 1, color map 2,
    // the three alignment formats 3 to 5, and all files 6.
    std::vector<std::string> open = {"Workspace KDR", "Protein FASTA PEP", "Color map CLR"};
    open.insert(open.end(), alignment.begin(), alignment.end());
    open.push_back("All files");
    EXPECT_EQ(labels(requests[0]), open);
    EXPECT_EQ(requests[0].selected_type, 0);
    for (const auto& [type, pattern] : {std::pair{3, "*.afa"},
                                        {3, "*.fasta"},
                                        {4, "*.sto"},
                                        {4, "*.stk"},
                                        {4, "*.sth"},
                                        {5, "*.aln"},
                                        {5, "*.clustal"}}) {
        // Spaces around both the list and the pattern make the search match whole patterns, so
        // that "*.st" would not pass for "*.sto".
        const std::string patterns = " " + requests[0].types[type].patterns + " ";
        EXPECT_NE(patterns.find(std::string(" ") + pattern + " "), std::string::npos) << pattern;
    }
    EXPECT_EQ(CMD_OPEN(HAPPWND, 1), 0);
    // Merge offers a single type of its own, so its alignment formats stand at 1 to 3, where in
    // Open they stand at 3 to 5.
    std::vector<std::string> merge = {"Protein FASTA PEP"};
    merge.insert(merge.end(), alignment.begin(), alignment.end());
    merge.push_back("All files");
    EXPECT_EQ(labels(requests[1]), merge);
    EXPECT_EQ(requests[1].selected_type, 0);

    // A Stockholm file opened under its type: the next Open offers Stockholm first, Merge
    // its own, and a file opened under one of the six types takes the choice back.
    const std::string aln = std::string(KUDRA_TEST_DATA_DIR) + "/aln/";
    chosen = {aln + "kinase.sto"};
    // Place 4 is Stockholm. The value stays set, but the cancelled dialogs that follow return no
    // result and so don't pass it on.
    chosen_type = 4;
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    EXPECT_EQ(status(), " File kinase.sto Opened");
    ALN_SETMODIFY(0);
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);
    EXPECT_EQ(labels(requests.back()), open);
    // The file opened under Stockholm made that the first offer. The Merge below still starts at
    // 0, which shows that the two dialogs don't share this choice.
    EXPECT_EQ(requests.back().selected_type, 4);
    EXPECT_EQ(CMD_OPEN(HAPPWND, 1), 0);
    EXPECT_EQ(requests.back().selected_type, 0);
    chosen = {example};
    chosen_type = 1;
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    // The FASTA file just opened counts as modified work, and the next Open would ask about saving
    // it.
    ALN_SETMODIFY(0);
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 0);
    EXPECT_EQ(requests.back().selected_type, 1);
    chosen = {workspace};
    chosen_type = 0;
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);  // back to the start for the tests after
}

// The dialog itself: under the Stockholm type it lists the Stockholm files of the folder
// and nothing else, and the file picked there opens.
TEST_F(FileCmdsTest, TheOpenDialogListsTheFilesOfAnAlignmentFormatUnderItsType) {
    start_on(example);
    // Without the hook the command shows the real dialog, which the modal hook below then works.
    set_file_dialog_hook(nullptr);
    const std::string folder = dir.file("alignments");
    std::filesystem::create_directory(folder);
    const std::string aln = std::string(KUDRA_TEST_DATA_DIR) + "/aln/";
    // One file for each alignment format. Together with seed.sth and two.pep they make five files,
    // of which just two have a Stockholm ending.
    for (const char* name : {"kinase.sto", "kinase.aln", "kinase.afa"})
        write_file(folder + "/" + name, read_file(aln + name));
    write_file(folder + "/seed.sth", read_file(aln + "kinase.sto"));
    write_file(folder + "/two.pep", kTwo);
    QStringList offered, listed;
    QString filter;
    // Called while the dialog is up. It returns true as long as the dialog or one of its parts is
    // not found, and false once it has worked the dialog to its end. What it sees goes into the
    // locals above and is checked after the command.
    set_modal_hook([&](Window) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return true;
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        if (!types) return true;
        for (int i = 0; i < types->count(); ++i) offered << types->itemText(i);
        dialog->setDirectory(QString::fromStdString(folder));
        // Chosen by its place in the list, 4, because the text of the entry includes its patterns.
        // The text is read back and compared after the dialog has closed.
        dialog->selectNameFilter(types->itemText(4));
        filter = dialog->selectedNameFilter();
        // The folder is read in the background: wait until its files are in the model.
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model) return true;
        const QModelIndex at = model->index(QString::fromStdString(folder));
        // Events have to be processed here, since the model takes in the files it was sent through
        // the event loop. The wait ends at two entries, the number expected, or after 500 rounds
        // of about 20 ms at most, some ten seconds.
        for (int i = 0; i < 500 && model->rowCount(at) < 2; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        for (int r = 0; r < model->rowCount(at); ++r)
            listed << model->index(r, 0, at).data().toString();
        // As the user picks it (the name field has the focus by now: selectFile would not
        // write into it).
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return true;
        name->setText("seed.sth");
        // accept is protected in QFileDialog, so it is called by name through the meta-object. The
        // direct connection makes it run before the next line.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        // If the name was not accepted, the dialog would keep the command waiting; rejecting it
        // lets the test go on and fail at its checks.
        if (dialog->isVisible()) dialog->reject();
        return false;
    });
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    // The hook refers to locals of this test and must not outlive them.
    set_modal_hook(nullptr);
    // An assertion and not an expectation, as the checks below read entries up to number 6.
    ASSERT_EQ(offered.size(), 7);
    EXPECT_EQ(offered[0], "Workspace KDR (*.kdr *.KDR)");
    EXPECT_EQ(offered[4], "Stockholm STO (*.sto *.stk *.sth *.STO *.STK *.STH)");
    EXPECT_EQ(offered[6], "All files (*)");
    EXPECT_EQ(filter, offered[4]);
    // Sorted, so that the comparison does not depend on the order in which the model holds the
    // files.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"kinase.sto", "seed.sth"}));
    EXPECT_EQ(status(), " File seed.sth Opened");
    EXPECT_EQ(ALN_SEQUENCES(), 3);
    ALN_SETMODIFY(0);
    // Back to the six types' choice for the tests after.
    set_file_dialog_hook(
        [this](const FileDialogRequest& request) -> std::optional<FileDialogResult> {
            requests.push_back(request);
            return FileDialogResult{workspace, 0, ""};
        });
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
}

// ---- Save As, Export ------------------------------------------------------------------------

TEST_F(FileCmdsTest, TheDefaultExtensionGoesOnlyOnANameWithoutADot) {
    EXPECT_EQ(with_default_extension("/d/ALIGN", ".KDR"), "/d/ALIGN.KDR");
    EXPECT_EQ(with_default_extension("/d/ALIGN", ".TXT"), "/d/ALIGN.TXT");
    // A dot anywhere in the name counts as an extension, even one that is not a file type, so
    // ".KDR" is not added.
    EXPECT_EQ(with_default_extension("/d/align.v2", ".KDR"), "/d/align.v2");
    // This dot belongs to the directory. The name itself has none and gets the extension.
    EXPECT_EQ(with_default_extension("/d.x/ALIGN", ".KDR"), "/d.x/ALIGN.KDR");
}

// Goes through Save As twice on the same existing file, first answered No and then Yes. After No
// the file and the caption must be untouched; after Yes the new name is the workspace's own.
TEST_F(FileCmdsTest, SaveAsAsksBeforeReplacingAndTakesTheName) {
    start_on(example);
    const std::string target = dir.file("old.kdr");
    write_file(target, "old bytes");
    chosen = {target};
    alerts().answers.push_back(ANSWER_NO);
    EXPECT_EQ(CMD_SAVEAS(HAPPWND), 0);
    EXPECT_EQ(last_alert_text(), "Replace existing file 'old.kdr'?");
    EXPECT_EQ(read_file(target), "old bytes");
    EXPECT_EQ(caption(), "KUDRA -- family.pep");
    // The first dialog used up the path, so it is queued again.
    chosen = {target};
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(CMD_SAVEAS(HAPPWND), 1);
    EXPECT_EQ(caption(), "KUDRA -- old.kdr");
    EXPECT_EQ(status(), " File old.kdr Saved");
    EXPECT_EQ(SZPATHNAME, target);
    run_cli("convert " + example + " -o " + dir.file("cli.kdr"));
    // The replaced file has to equal, byte for byte, what the command-line program converts from
    // the same FASTA file.
    EXPECT_EQ(read_file(target), read_file(dir.file("cli.kdr")));
    // Save now writes there without a dialog.
    const std::size_t dialogs = requests.size();
    EXPECT_EQ(CMD_SAVE(HAPPWND), 1);
    EXPECT_EQ(requests.size(), dialogs);
}

TEST_F(FileCmdsTest, ExportWritesWhatTheCommandLineWritesAndKeepsOneLineLengthKey) {
    start_on(example);
    const std::string out = dir.file("family.txt");
    // 50 and 100 are taken; 5 is below the range and "x1" is no number. The length in force after
    // each export is thus 50, 50, 100 and 100: a bad entry keeps the previous one and the export
    // still goes ahead.
    for (const char* length : {"50", "5", "100", "x1"}) {
        SCOPED_TRACE(length);
        const int previous = NEXPLINELEN;
        const int expected = std::string(length) == "5" || std::string(length) == "x1"
                                 ? previous
                                 : std::stoi(length);
        line_length = length;
        chosen = {out};
        // With the file gone there is no question about replacing it, and what is read below was
        // written in this round.
        std::filesystem::remove(out);
        EXPECT_EQ(CMD_EXPORT(HAPPWND), 1);
        EXPECT_EQ(NEXPLINELEN, expected);
        // A length of 60 is expected to leave no key in the profile, so reading it gives the
        // default 0. Other lengths are read back as they are.
        EXPECT_EQ(read_profile_int(kProfileName, "KUDRA", "ELINELEN", 0),
                  expected == 60 ? 0 : expected);
        EXPECT_EQ(status(), " Exported to file family.txt as text");
        const std::string cli = dir.file("cli.txt");
        run_cli("export " + example + " --line-length " + std::to_string(expected) + " -o " + cli);
        EXPECT_EQ(read_file(out), read_file(cli));
        // The dialog was filled with the length that held before this export, not with the one it
        // then returned.
        EXPECT_EQ(requests.back().line_length_text, std::to_string(previous));
    }
    EXPECT_EQ(caption(), "KUDRA -- family.pep");
    // Together with the cases below this fixes the limits: 10 is the lowest length taken, 9 and
    // 101 fall outside, and an empty text or a negative number gives no value.
    EXPECT_EQ(export_line_length_parse("10"), 10);
    EXPECT_EQ(export_line_length_parse("9"), std::nullopt);
    EXPECT_EQ(export_line_length_parse("101"), std::nullopt);
    EXPECT_EQ(export_line_length_parse(""), std::nullopt);
    EXPECT_EQ(export_line_length_parse("-50"), std::nullopt);
}

// The dialog itself, on the display: a line length out of range keeps it open.
TEST_F(FileCmdsTest, TheExportDialogStaysOpenOnABadLineLengthAndAddsTheExtension) {
    start_on(example);
    set_file_dialog_hook(nullptr);
    const std::string stem = dir.file("ALIGN");
    bool stayed_open = false, found = false;
    // Accepts the dialog twice. The first time the length is 5, and the dialog has to be still
    // visible; the second time it is 50, which closes it and lets the export run.
    set_modal_hook([&](Window) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return true;
        auto* length = dialog->findChild<QLineEdit*>("line_length");
        if (!length) return true;
        found = true;
        dialog->selectFile(QString::fromStdString(stem));
        // Below the lowest length of 10, so this accept has to be refused.
        length->setText("5");
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        stayed_open = dialog->isVisible();
        length->setText("50");
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return false;
    });
    EXPECT_EQ(CMD_EXPORT(HAPPWND), 1);
    set_modal_hook(nullptr);
    EXPECT_TRUE(found);
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(NEXPLINELEN, 50);
    EXPECT_TRUE(exists(stem + ".TXT"));
    EXPECT_EQ(status(), " Exported to file ALIGN.TXT as text");
}

// Each format of the Export dialog writes what kudra-cli export writes in it; the format
// chosen is offered first the next time; "All files" goes by the name's extension.
TEST_F(FileCmdsTest, ExportWritesTheChosenFormatAndOffersItNextTime) {
    start_on(example);
    // The cases run in order and depend on each other. Each of the first three makes its format
    // the next offer; the three under "All files" write by extension but leave Clustal, number 3,
    // as the offer; the last goes back to text.
    struct Case {
        int type;
        const char* name;
        const char* format;  // kudra-cli's name of the format written
        const char* status;
        int offered_next;  // the type selected in the next dialog
    } cases[] = {
        {2, "out.sto", "stockholm", " Exported to file out.sto as Stockholm", 2},
        {1, "out.fa", "fasta", " Exported to file out.fa as aligned FASTA", 1},
        {3, "out.aln", "clustal", " Exported to file out.aln as Clustal", 3},
        {kExportTypes, "all.STO", "stockholm", " Exported to file all.STO as Stockholm", 3},
        {kExportTypes, "all.afa", "fasta", " Exported to file all.afa as aligned FASTA", 3},
        {kExportTypes, "all.seq", "text", " Exported to file all.seq as text", 3},
        {0, "out.txt", "text", " Exported to file out.txt as text", 0},
    };
    // The profile may be shared with other tests: no format chosen before, none left after.
    write_profile_string(kProfileName, "KUDRA", "EFORMAT", nullptr);
    // The destructor removes the key when the test ends in any way, also when an assertion returns
    // from it early.
    struct Forget {
        ~Forget() { write_profile_string(kProfileName, "KUDRA", "EFORMAT", nullptr); }
    } forget;
    const int length_before = NEXPLINELEN;
    line_length = "5";  // not checked where it does not apply, and then kept as it was
    chosen = {dir.file("first.txt")};
    ASSERT_EQ(CMD_EXPORT(HAPPWND), 1);
    // A reference into requests, which the next dialog may move in memory. It is used up to the
    // loop and not in it.
    const FileDialogRequest& first = requests.back();
    EXPECT_EQ(first.selected_type, 0) << "text is the default";
    EXPECT_EQ(first.types_label, "Format:");
    // The formats are numbered from 0 to kExportTypes - 1, and one more entry, "All files", stands
    // at kExportTypes itself.
    ASSERT_EQ(first.types.size(), static_cast<std::size_t>(kExportTypes) + 1);
    // The line length applies to text, and to "All files" because that may turn out to be text.
    for (int t = 0; t <= kExportTypes; ++t)
        EXPECT_EQ(first.types[t].line_length, t == 0 || t == kExportTypes) << t;
    EXPECT_EQ(first.types[2].extension, ".sto");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen_type = c.type;
        chosen = {dir.file(c.name)};
        ASSERT_EQ(CMD_EXPORT(HAPPWND), 1);
        EXPECT_EQ(status(), c.status);
        const std::string cli = dir.file("cli.out");
        // The program gets the length from before the test: the "5" given by the dialog must have
        // changed nothing, not even in the text exports.
        run_cli("export " + example + " --format " + c.format + " --line-length " +
                std::to_string(length_before) + " -o " + cli);
        EXPECT_EQ(read_file(dir.file(c.name)), read_file(cli));
        // With no path queued the next Export is cancelled. It writes nothing, but its request
        // shows which format is offered.
        chosen.clear();
        EXPECT_EQ(CMD_EXPORT(HAPPWND), 0);
        EXPECT_EQ(requests.back().selected_type, c.offered_next);
    }
    EXPECT_EQ(NEXPLINELEN, length_before);
    EXPECT_EQ(caption(), "KUDRA -- family.pep");
}

// The dialog itself: choosing Stockholm grays the line length, which OK then does not
// check, and gives the name Stockholm's extension.
TEST_F(FileCmdsTest, TheExportDialogsFormatChoiceGraysTheLineLengthAndSetsTheExtension) {
    start_on(example);
    set_file_dialog_hook(nullptr);
    struct Forget {
        ~Forget() { write_profile_string(kProfileName, "KUDRA", "EFORMAT", nullptr); }
    } forget;
    const int length_before = NEXPLINELEN;
    const std::string stem = dir.file("SEED");
    bool grayed = false, text_again_enabled = false, found = false, stayed_open = false;
    // Records what it sees in the flags above, which are checked after the command. A failed check
    // inside the hook would not end the test.
    set_modal_hook([&](Window) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return true;
        auto* length = dialog->findChild<QLineEdit*>("line_length");
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        if (!length || !types) return true;
        found = true;
        // Text is chosen first, so that the field is seen enabled before Stockholm disables it,
        // whichever format the dialog started with.
        types->setCurrentIndex(0);
        text_again_enabled = length->isEnabled();
        types->setCurrentIndex(2);
        grayed = !length->isEnabled();
        // A value that the text format refuses. setText also works on a disabled field, so the
        // accept below shows whether the length is still checked.
        length->setText("5");
        dialog->selectFile(QString::fromStdString(stem));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        stayed_open = dialog->isVisible();
        // Closes a dialog that refused the name, so that the command returns and the test can
        // report it.
        if (stayed_open) dialog->reject();
        return false;
    });
    EXPECT_EQ(CMD_EXPORT(HAPPWND), 1);
    set_modal_hook(nullptr);
    ASSERT_TRUE(found);
    EXPECT_FALSE(stayed_open) << "the grayed line length is not checked";
    EXPECT_TRUE(text_again_enabled);
    EXPECT_TRUE(grayed);
    EXPECT_EQ(NEXPLINELEN, length_before);
    ASSERT_TRUE(exists(stem + ".sto"));
    // The search is limited to position 0, so this holds just when the file begins with the
    // Stockholm header.
    EXPECT_EQ(read_file(stem + ".sto").rfind("# STOCKHOLM 1.0", 0), 0u);
    EXPECT_EQ(status(), " Exported to file SEED.sto as Stockholm");
}

// Tries two names in one dialog. The first matches no file and must leave the dialog open; the
// second matches once the default extension is added.
TEST_F(FileCmdsTest, TheOpenDialogTakesTheNameAsTypedOrWithTheDefaultExtension) {
    start_on(example);
    set_file_dialog_hook(nullptr);
    write_file(dir.file("DATA.KDR"), read_file(workspace));
    bool beeped_and_stayed = false;
    set_modal_hook([&](Window) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return true;
        // No file has this name, with or without the extension.
        dialog->selectFile(QString::fromStdString(dir.file("NOTHING")));
        const int beeps = alerts().beep_count();
        (void)beeps;
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        beeped_and_stayed = dialog->isVisible();
        // DATA itself doesn't exist, but DATA.KDR does, so accepting this name has to find the
        // file by its extension.
        dialog->selectFile(QString::fromStdString(dir.file("DATA")));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return false;
    });
    EXPECT_EQ(CMD_OPEN(HAPPWND, 0), 1);
    set_modal_hook(nullptr);
    EXPECT_TRUE(beeped_and_stayed);
    EXPECT_EQ(SZFILENAME, "DATA.KDR");
}

TEST_F(FileCmdsTest, SaveOfAWorkspaceStartedFromFastaAsksForANewNameAndKeepsTheFasta) {
    start_on(example);
    ASSERT_EQ(SZFILENAME, "family.pep");
    ALN_SETMODIFY(1);
    const std::string fasta = read_file(example);
    // Save has no workspace name to write to and turns to the dialog. No path is queued, so the
    // dialog counts as cancelled and nothing is saved.
    EXPECT_EQ(CMD_SAVE(HAPPWND), 0);  // the fixture's dialog is cancelled
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "File Save");
    EXPECT_EQ(read_file(example), fasta);
    // The workspace converted in SetUp already has this path, so the save first asks whether to
    // replace it.
    chosen = {dir.file("family.kdr")};
    alerts().answers.push_back(ANSWER_YES);  // replace the converted copy
    EXPECT_EQ(CMD_SAVE(HAPPWND), 1);
    EXPECT_EQ(read_file(example), fasta);
    EXPECT_EQ(caption(), "KUDRA -- family.kdr");
    EXPECT_FALSE(ALN_GETMODIFY());
}

// ---- failed saves ---------------------------------------------------------------------------

TEST_F(FileCmdsTest, ASaveOverAFileTheUserMayNotWriteKeepsItAndTheFlags) {
    start_on(workspace);
    const std::string before = read_file(workspace);
    ALN_SETMODIFY(1);
    // Says no for every path, so the test does not depend on file permissions, which would not
    // stop a user with full rights.
    set_writable_check([](const char*) { return false; });
    EXPECT_EQ(CMD_SAVE(HAPPWND), 0);
    EXPECT_EQ(last_alert_text(), "Error writing file 'family.kdr'");
    EXPECT_EQ(status(), " Unable to Save file");
    EXPECT_EQ(read_file(workspace), before);
    EXPECT_TRUE(ALN_GETMODIFY());
    EXPECT_EQ(caption(), "KUDRA -- family.kdr");
    // Save As onto it: the old name stays.
    chosen = {workspace};
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(CMD_SAVEAS(HAPPWND), 0);
    // Save As names the file in its message, where Save above does not.
    EXPECT_EQ(status(), " Unable to Save file 'family.kdr'");
    EXPECT_EQ(read_file(workspace), before);
    ALN_SETMODIFY(0);
}

TEST_F(FileCmdsTest, ASaveOntoAFullFilesystemKeepsTheOldFileByteForByte) {
    const std::string mnt = dir.file("small");
    std::filesystem::create_directory(mnt);
    // Mounting needs rights that many runs don't have; the test is then skipped. The limit of 64
    // KB makes the filesystem quick to fill.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Unmounts when the test returns, also after a failed assertion. Being a local, it goes before
    // the fixture and its directory.
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{mnt};
    const std::string path = mnt + "/family.kdr";
    // The workspace is put in place before the filesystem is filled, while there is still room for
    // it.
    write_file(path, read_file(workspace));
    // Fill the rest of the filesystem.
    {
        std::FILE* f = std::fopen((mnt + "/fill").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Written in blocks of 4096 bytes until one fails. The flush after each block sends it to
        // the filesystem, so that lack of room shows at once and not when the file is closed.
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
               std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    start_on(path);
    const std::string before = read_file(path);
    // Longer titles make the new file larger than the room left.
    std::snprintf(SZALNTITLE, sizeof SZALNTITLE, "%s", std::string(200, 'T').c_str());
    ALN_SETMODIFY(1);
    EXPECT_EQ(CMD_SAVE(HAPPWND), 0);
    EXPECT_EQ(last_alert_text(), "Error writing file 'family.kdr'");
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(ALN_GETMODIFY());
    // A failed save must not leave its partly written temporary file beside the old one.
    EXPECT_FALSE(exists(mnt + "/family.kdr.tmp"));
    ALN_SETMODIFY(0);
}

// ---- the clipboard --------------------------------------------------------------------------

std::string clipboard() {
    return QGuiApplication::clipboard()->text().toStdString();
}

// Copies row 2, checks the text on the clipboard, and pastes it back as a seventh sequence whose
// name, title and residues must all match the original.
TEST_F(FileCmdsTest, CopyThenPasteRoundTripsTheSequenceThroughTheClipboard) {
    start_on(example);
    ASSERT_EQ(CMD_SELECTROW(2), 2);
    // The id is kept from before the paste, for the comparison with the new sequence.
    const ObjId seq = ALN_SEQID(2);
    ASSERT_EQ(CMD_COPY(HAPPWND), 1);
    EXPECT_EQ(status(), " Sequence 'fam2' copied to the clipboard");
    const std::string text = clipboard();
    EXPECT_EQ(text.rfind(">fam2", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos) << "no empty line: " << text;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_EQ(text[i - 1], '\r') << "every line ends in CR LF";
        }
    ASSERT_EQ(CMD_PASTE(HAPPWND), 1);
    EXPECT_EQ(status(), " Pasted from the clipboard:  1 sequences");
    EXPECT_EQ(ALN_SEQUENCES(), 7);
    // Pasted sequences go after the six already there, so the new one is in row 7.
    const ObjId pasted = ALN_SEQID(7);
    char a[80], b[80];
    SEQ_GETNAME(seq, a, 60);
    SEQ_GETNAME(pasted, b, 60);
    EXPECT_STREQ(a, b);
    SEQ_GETTITLE(seq, a, 60);
    SEQ_GETTITLE(pasted, b, 60);
    EXPECT_STREQ(a, b);
    // An assertion, because the buffer for the pasted residues is sized by the length of the
    // original.
    ASSERT_EQ(SEQ_LENGTH(seq), SEQ_LENGTH(pasted));
    std::vector<std::uint8_t> x(static_cast<std::size_t>(SEQ_LENGTH(seq))), y(x.size());
    // Positions count from 1, so 1 to the length is the whole sequence.
    SEQ_GETDATA(seq, 1, SEQ_LENGTH(seq), x.data());
    SEQ_GETDATA(pasted, 1, SEQ_LENGTH(pasted), y.data());
    EXPECT_EQ(x, y);
    EXPECT_EQ(get_window_text(HWNUM), " 7 sequences");
    ALN_SETMODIFY(0);
}

TEST_F(FileCmdsTest, PasteReadsFastaFromElsewhereAndCountsOnlyThePlacedSequences) {
    start_on(example);
    QGuiApplication::clipboard()->setText(kTwo);
    EXPECT_EQ(CMD_PASTE(HAPPWND), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 8);
    EXPECT_EQ(status(), " Pasted from the clipboard:  2 sequences");
    // 30 more records into a grid of 30 rows: 22 placed, 8 not.
    std::string many;
    for (int k = 0; k < 30; ++k) many += ">more" + std::to_string(k) + "\nMKVLAAG\n";
    QGuiApplication::clipboard()->setText(QString::fromStdString(many));
    // The paste still counts as done when part of the records find no room; the status line tells
    // how many were left out.
    EXPECT_EQ(CMD_PASTE(HAPPWND), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 30);
    EXPECT_EQ(status(), " Pasted from the clipboard:  22 sequences, 8 not placed (no room)");
    ALN_SETMODIFY(0);
}

// A paste without a usable sequence has to return 0 and leave the alignment, the status line and
// the flag as they were.
TEST_F(FileCmdsTest, NonTextOnTheClipboardChangesNothing) {
    start_on(example);
    auto* data = new QMimeData;
    data->setData("image/png", QByteArray("\x89PNG", 4));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // Emptied first, so that any message from the paste would show in the check below.
    set_window_text(HWMSG, "");
    EXPECT_EQ(CMD_PASTE(HAPPWND), 0);
    EXPECT_EQ(ALN_SEQUENCES(), 6);
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(ALN_GETMODIFY());
    // Text that holds no sequence, likewise.
    QGuiApplication::clipboard()->setText("");
    EXPECT_EQ(CMD_PASTE(HAPPWND), 0);
    EXPECT_EQ(ALN_SEQUENCES(), 6);
}

// Takes one row through Copy and Cut with the clipboard refusing, then Cut answered No and Yes,
// and last Clear. Each step starts from what the one before left, so their order matters.
TEST_F(FileCmdsTest, CutAndClearAskAndCutRemovesNothingWhenTheCopyFailed) {
    start_on(example);
    ASSERT_EQ(CMD_SELECTROW(3), 3);
    // The id, not the row number, tells later whether this very sequence is still in row 3.
    const ObjId fam3 = ALN_SEQID(3);
    // The clipboard refuses: Copy says so, Cut neither asks nor removes.
    set_clipboard_refusing(true);
    alerts().clear();
    EXPECT_EQ(CMD_COPY(HAPPWND), 0);
    EXPECT_EQ(status(), " The clipboard did not take sequence 'fam3'");
    EXPECT_EQ(CMD_CUT(HAPPWND), 0);
    // Cut copies first and asks afterwards. With the copy refused there must be no question, since
    // removing the row would lose the sequence.
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_EQ(ALN_SEQID(3), fam3);
    set_clipboard_refusing(false);
    // Cut answered No: on the clipboard, still in place, no Cut message.
    QGuiApplication::clipboard()->setText("before");
    set_window_text(HWMSG, "");
    alerts().answers.push_back(ANSWER_NO);
    EXPECT_EQ(CMD_CUT(HAPPWND), 0);
    EXPECT_EQ(last_alert_text(),
              "Do you really want to remove\nsequence 'fam3' from the alignment?");
    EXPECT_EQ(clipboard().rfind(">fam3", 0), 0u);
    EXPECT_EQ(ALN_SEQID(3), fam3);
    EXPECT_EQ(status(), "");
    // Cut answered Yes.
    alerts().answers.push_back(ANSWER_YES);
    // The No above left row 3 selected, so this Cut acts on the same sequence without selecting it
    // again.
    EXPECT_EQ(CMD_CUT(HAPPWND), 1);
    EXPECT_EQ(status(), " Sequence 'fam3' cut to the clipboard");
    EXPECT_EQ(ALN_SEQUENCES(), 5);
    // No row is selected after the removal, which sets up the commands without a selection below.
    EXPECT_EQ(ALN_GETSELECT(), 0);
    EXPECT_EQ(get_window_text(HWNUM), " 5 sequences");
    // With no row selected all four do nothing.
    alerts().clear();
    for (auto cmd : {CMD_CUT, CMD_COPY, CMD_CLEAR}) EXPECT_EQ(cmd(HAPPWND), 0);
    EXPECT_EQ(alerts().alert_count(), 0);
    // Clear.
    ASSERT_EQ(CMD_SELECTROW(1), 1);
    // Clear asks as Cut does and so needs its own answer. It takes the count from five to four.
    alerts().answers.push_back(ANSWER_YES);
    EXPECT_EQ(CMD_CLEAR(HAPPWND), 1);
    EXPECT_EQ(status(), " Sequence 'fam1' cleared");
    EXPECT_EQ(ALN_SEQUENCES(), 4);
    ALN_SETMODIFY(0);
}

// Looks up each menu item and asks just for a command behind it; none of them is run.
TEST_F(FileCmdsTest, TheEditCommandsAreInstalledForTheirMenuItems) {
    start_on(example);
    for (int id : {IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR, IDM_NEW, IDM_OPEN, IDM_MERGE, IDM_SAVE,
                   IDM_SAVEAS, IDM_EXPORT})
        EXPECT_NE(mwin_command(id), nullptr) << id;
}

}  // namespace
}  // namespace kudra::test
