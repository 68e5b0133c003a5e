// File kinds and the common header: recognising a file from its first bytes, what
// READFILE does around each kind (hooks, clearing, the profile's MINNUM), and the header
// every file of the notation begins with.
#include "files/filekind.h"

#include <string>
#include <vector>

#include "core/err.h"
#include "core/list.h"
#include "core/obj.h"
#include "files/asn1rd.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

using namespace std::string_literals;

// The part shared by the score files below. A test puts a header in front that stops after the
// version record; this adds the separating comma, a scores record over A and B (1 for equal
// letters, -1 for different ones) and the brace that closes the file.
const std::string kScoreBody =
    ",\r\nscores { title \"Tiny\", symbol-set \"AB\", score-table { { 1, -1 }, { -1, 1 } } "
    "}\r\n}\r\n";

// Installs hooks that do nothing but append a word to calls, so a test checks what READFILE did,
// and in what order, by comparing calls with a list.
class FileKindTest : public test::CoreTest {
  protected:
    // The error number, the score tables and the hooks outlive a test, so each test starts by
    // putting them into a known state. The profile is moved into the temporary directory because
    // reads record SCOREFILE and MINNUM there.
    void SetUp() override {
        CoreTest::SetUp();
        platform::set_profile_override(dir.file("KUDRA.INI"));
        scr_clear();
        NERRNO = 0;
        FileReadHooks hooks;
        hooks.select_row = [this](int row) { calls.push_back("select " + std::to_string(row)); };
        hooks.begin_wait = [this] { calls.push_back("wait"); };
        hooks.end_wait = [this] { calls.push_back("done"); };
        hooks.clear_workspace = [this] { calls.push_back("clear"); };
        hooks.rebuild_block_list = [this] { calls.push_back("blocks"); };
        hooks.show_score_title = [this](const char* t) { calls.push_back("title "s + t); };
        hooks.import_report = [this](const std::string& t) { calls.push_back("report " + t); };
        previous_hooks_ = set_file_read_hooks(std::move(hooks));
    }
    // The recording hooks capture this, so they must be gone before the fixture is destroyed; a
    // later read would otherwise call into a dead object.
    void TearDown() override {
        set_file_read_hooks(std::move(previous_hooks_));
        platform::set_profile_override("");
        scr_clear();
        NERRNO = 0;
        CoreTest::TearDown();
    }
    // Calls without a name rewrite the same file, so a path from an earlier call then holds the
    // newer bytes.
    std::string write(const std::string& bytes, const std::string& name = "f") {
        std::string path = dir.file(name);
        test::write_file(path, bytes);
        return path;
    }
    std::string profile_value(const char* key) {
        return platform::read_profile_value(platform::kProfileName, "KUDRA", key)
            .value_or("<none>");
    }

    test::TempDir dir;
    std::vector<std::string> calls;

  private:
    FileReadHooks previous_hooks_;
};

TEST_F(FileKindTest, KindFromTheFirstBytes) {
    // bytes is a std::string so that the first case can carry a zero byte and the text after it.
    // KUDRA counts when the file ends there or a zero byte follows, but not before an X. KudraDat
    // is enough for a workspace, while KudraCo is too short for a color file, and letter case
    // matters.
    struct Case {
        std::string bytes;
        FileKind kind;
    } cases[] = {
        {"KUDRA\0rest"s, FileKind::old_workspace},
        {"KUDRA", FileKind::old_workspace},
        {"KUDRAX", FileKind::unknown},
        {"KUDR", FileKind::unknown},
        {"KudraDataFile ::= {", FileKind::workspace},
        {"KudraDat", FileKind::workspace},
        {"KudraScoreFile ::= {", FileKind::score},
        {"KudraColorFile ::= {", FileKind::color},
        {"KudraCo", FileKind::unknown},
        {"kudraScoreFile", FileKind::unknown},
        {">A1 first\r\nACD\r\n", FileKind::fasta},
        {";comment\r\n", FileKind::fasta},
        {"\r\n\r\n>A1\r\nACD\r\n", FileKind::fasta},
        {"\n\n\n\n\r\n\r\n\n\n\n>A1\nACD\n", FileKind::fasta},  // past the first 8 bytes
        {"\r\n\r\n\r\n\r\n", FileKind::unknown},
        {"\n\n\n\n\n\n\n\n\n\n", FileKind::unknown},
        {" >A1\r\n", FileKind::unknown},  // a blank is not a line break
        {"ACDEFG\r\n", FileKind::unknown},
        {"", FileKind::unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detect_file_kind(write(c.bytes).c_str()), c.kind) << '"' << c.bytes << '"';
    }
    EXPECT_EQ(detect_file_kind(dir.file("missing").c_str()), FileKind::unknown);
    EXPECT_EQ(detect_file_kind(nullptr), FileKind::unknown);
}

// Such a file is turned away before the workspace is touched: neither clear nor blocks is
// recorded. The wait is still ended, so begin_wait and end_wait stay paired.
TEST_F(FileKindTest, RefusedKindsSetUnknownFormat) {
    for (const std::string& bytes : {"KUDRA\0old"s, "plain text"s, ""s}) {
        NERRNO = 0;
        EXPECT_EQ(READFILE(write(bytes).c_str(), 0), 0);
        EXPECT_EQ(NERRNO, 24);
        EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "wait", "done"}));
        calls.clear();
    }
    EXPECT_EQ(last_file_kind(), FileKind::unknown);
    NERRNO = 0;
    EXPECT_EQ(READFILE(dir.file("missing").c_str(), 0), 0);
    EXPECT_EQ(NERRNO, 24);
}

// The merge flag makes no difference here: in both rounds nothing is cleared, and the title is
// shown before the block list is rebuilt.
TEST_F(FileKindTest, ScoreFileLeavesTheWorkspaceAlone) {
    std::string path = write("KudraScoreFile ::= {\r\nversion { major 1, minor 3 }" + kScoreBody);
    for (int merge : {0, 1}) {
        calls.clear();
        EXPECT_EQ(READFILE(path.c_str(), merge), 1);
        EXPECT_EQ(last_file_kind(), FileKind::score);
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"select 0", "wait", "title Tiny", "blocks", "done"}));
    }
    EXPECT_EQ(profile_value("SCOREFILE"), path);
    EXPECT_EQ(profile_value("MINNUM"), "<none>");  // no sequences
}

// The second argument asks for merging, yet the clearing comes first all the same. The read
// returns 0 without setting NERRNO, and the block list is rebuilt even so.
TEST_F(FileKindTest, WorkspaceIsClearedEvenWhenMerging) {
    std::string path = write("KudraDataFile ::= {\r\nversion { major 1, minor 3 },\r\n}\r\n");
    EXPECT_EQ(READFILE(path.c_str(), 1), 0);  // no workspace body reader yet
    EXPECT_EQ(last_file_kind(), FileKind::workspace);
    EXPECT_EQ(NERRNO, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "wait", "clear", "blocks", "done"}));
    EXPECT_TRUE(alerts().events.empty());
}

// The kind is recognised, so the read is not refused with 24 although it returns 0. Unlike a
// workspace file, it clears nothing.
TEST_F(FileKindTest, ColorFileFailsWithoutMessage) {
    std::string path = write("KudraColorFile ::= {\r\nversion { major 1, minor 3 },\r\n}\r\n");
    EXPECT_EQ(READFILE(path.c_str(), 0), 0);
    EXPECT_EQ(last_file_kind(), FileKind::color);
    EXPECT_EQ(NERRNO, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "wait", "blocks", "done"}));
    EXPECT_TRUE(alerts().events.empty());
}

// The header of the notation, read through a score file.
TEST_F(FileKindTest, CommonHeader) {
    // Each header runs to the end of the version record. Between ::= and the brace, none, one or
    // two blanks pass, but a tab or a line break does not. Major comes before minor and both are
    // needed. A suffix is optional and must be a quoted string: the one of 32 characters passes,
    // the one of 33 fails.
    struct Case {
        const char* header;
        int ok;
    } cases[] = {
        {"KudraScoreFile ::= {\r\nversion { major 1, minor 3 }", 1},
        {"KudraScoreFile ::={ version { major 1, minor 3 }", 1},
        {"KudraScoreFile ::=  { version { major 1, minor 3 }", 1},
        {"KudraScoreFile ::=\r\n{ version { major 1, minor 3 }", 0},
        {"KudraScoreFile ::=\t{ version { major 1, minor 3 }", 0},
        {"KudraScoreFile := { version { major 1, minor 3 }", 0},
        {"KudraScoreFile { version { major 1, minor 3 }", 0},
        {"KudraScoreFile ::= { version { minor 3, major 1 }", 0},
        {"KudraScoreFile ::= { version { major 1 }", 0},
        {"KudraScoreFile ::= { version { major 1, minor 3, suffix \"beta\" }", 1},
        {"KudraScoreFile ::= { version { major 1, minor 3, suffix "
         "\"01234567890123456789012345678901\" }",
         1},
        {"KudraScoreFile ::= { version { major 1, minor 3, suffix "
         "\"012345678901234567890123456789012\" }",
         0},
        {"KudraScoreFile ::= { version { major 1, minor 3, title \"x\" }", 0},
        {"KudraScoreFile ::= { version { major 1, minor 3, suffix 7 }", 0},
        {"KudraScoreFile ::= { major 1, minor 3 }", 0},
        {"KudraScoreFile ::= { { major 1, minor 3 }", 0},
        {"scores ::= { version { major 1, minor 3 }", 0},
    };
    for (const Case& c : cases) {
        std::string path = write(c.header + kScoreBody);
        EXPECT_EQ(READKUDRAFILE(path.c_str(), 0), c.ok) << c.header;
    }
}

// NERRNO starts at a nonzero value so that a reset to 0 would show as well as a new error.
// READFILE sets 24 for a missing or empty file; READKUDRAFILE, called directly, leaves the number
// alone and runs no hook.
TEST_F(FileKindTest, HeaderMismatchKeepsTheErrorNumber) {
    NERRNO = 17;
    EXPECT_EQ(READKUDRAFILE(write("KudraScoreFile ::=\r\n{ }").c_str(), 0), 0);
    EXPECT_EQ(NERRNO, 17);
    EXPECT_EQ(READKUDRAFILE(dir.file("missing").c_str(), 0), 0);
    EXPECT_EQ(NERRNO, 17);
    EXPECT_EQ(READKUDRAFILE(write("").c_str(), 0), 0);
    EXPECT_EQ(NERRNO, 17);
    EXPECT_TRUE(calls.empty());
}

TEST_F(FileKindTest, UnknownTypeKeywordIsReported) {
    EXPECT_EQ(
        READKUDRAFILE(write("KudraOtherFile ::= { version { major 1, minor 3 } }").c_str(), 0), 0);
    ASSERT_NE(alerts().last_alert(), nullptr);
    EXPECT_EQ(alerts().last_alert()->text, "Unknown symbol\nLine 1");
}

TEST_F(FileKindTest, VersionDecidesTheStringAndRealForms) {
    // Unquoted reals and a string with a backslash-n are the older form.
    std::string body = ",\r\nscores { title \"a\\nb\", stats-table { { 2, 0.5, 0.25 } } }\r\n}\r\n";
    // Minor version 2 selects the older reading: backslash and n in the title become a carriage
    // return and a line feed, and 0.5 and 0.25 pass without quotes.
    std::string old_form = "KudraScoreFile ::= {\r\nversion { major 1, minor 2 }" + body;
    ASSERT_EQ(READKUDRAFILE(write(old_form).c_str(), 0), 1);
    EXPECT_EQ(ASN_VER_MAJ, 1);
    EXPECT_EQ(ASN_VER_MIN, 2);
    EXPECT_STREQ(SZSCORE, "a\r\nb");
    EXPECT_DOUBLE_EQ(LAMBDA[2], 0.5);
    EXPECT_DOUBLE_EQ(KAPPA[2], 0.25);
    // The same body read as version 1.3 wants quoted reals.
    std::string new_form = "KudraScoreFile ::= {\r\nversion { major 1, minor 3 }" + body;
    EXPECT_EQ(READKUDRAFILE(write(new_form).c_str(), 0), 0);
    ASSERT_NE(alerts().last_alert(), nullptr);
    EXPECT_EQ(alerts().last_alert()->text, "Bad string format\nLine 3");
    // The title was stored before the read failed at the statistics, and version 1.3 keeps
    // backslash and n as two characters.
    EXPECT_STREQ(SZSCORE, "a\\nb");
}

TEST_F(FileKindTest, KindNames) {
    EXPECT_STREQ(file_kind_name(FileKind::workspace), "workspace");
    EXPECT_STREQ(file_kind_name(FileKind::fasta), "fasta");
    EXPECT_STREQ(file_kind_name(FileKind::score), "score");
    EXPECT_STREQ(file_kind_name(FileKind::color), "color");
    EXPECT_STREQ(file_kind_name(FileKind::unknown), "unknown");
}

// READFILE with the model behind it: FASTA files, MINNUM and the default clearing.
class FileKindModelTest : public FileKindTest {
  protected:
    // The small matrix is loaded after core_setup so that A and B are the alphabet in force when
    // the FASTA files are read. Emptying calls last hides what this preparation recorded.
    void SetUp() override {
        FileKindTest::SetUp();
        ASSERT_EQ(core_setup(0, 0), 1);
        std::string scores =
            write("KudraScoreFile ::= {\r\nversion { major 1, minor 3 }" + kScoreBody, "ab.scr");
        ASSERT_EQ(READKUDRAFILE(scores.c_str(), 0), 1);
        ASSERT_EQ(ALN_RESET(), 1);
        calls.clear();
    }
    void TearDown() override {
        OBJ_DISPOSEALL();  // with messages, so that the sequences free their texts
        core_shutdown();
        FileKindTest::TearDown();
    }
};

TEST_F(FileKindModelTest, FastaAfterBlankLinesIsRead) {
    std::string path = write("\r\n\r\n>A1 first\r\nABBA\r\n>B2 second\r\nBAB\r\n", "x.kdr");
    EXPECT_EQ(READFILE(path.c_str(), 0), 2);
    EXPECT_EQ(last_file_kind(), FileKind::fasta);
    EXPECT_EQ(ALN_SEQUENCES(), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "wait", "clear", "blocks", "done"}));
    EXPECT_EQ(profile_value("MINNUM"), "2");
}

// The result counts the sequences of this read, 1, while ALN_SEQUENCES and MINNUM count those
// present afterwards, 1 + 1 = 2.
TEST_F(FileKindModelTest, MergingFastaKeepsTheWorkspace) {
    std::string path = write(">A1\r\nABBA\r\n");
    ASSERT_EQ(READFILE(path.c_str(), 0), 1);
    calls.clear();
    EXPECT_EQ(READFILE(path.c_str(), 1), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "wait", "blocks", "done"}));
    EXPECT_EQ(ALN_SEQUENCES(), 2);
    EXPECT_EQ(profile_value("MINNUM"), "2");
    // A later read that fails still records the sequences present.
    ASSERT_TRUE(platform::write_profile_string(platform::kProfileName, "KUDRA", "MINNUM", "9"));
    // MINNUM was set to a wrong 9 just before, so finding 2 shows that the refused read wrote it
    // again.
    EXPECT_EQ(READFILE(write("nothing").c_str(), 0), 0);
    EXPECT_EQ(profile_value("MINNUM"), "2");
}

// What the import could not take reaches the display once, after the block list.
TEST_F(FileKindModelTest, TheImportReportIsHandedOnOnce) {
    // The middle record has 9000 residues against a limit of 8191. It still counts towards the
    // result of 3.
    std::string path =
        write(">A1\r\nABBA\r\n>W\r\n" + std::string(9000, 'B') + "\r\n>B2\r\nBA\r\n");
    EXPECT_EQ(READFILE(path.c_str(), 0), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "wait", "clear", "blocks",
                                               "report Sequence 'W' has more than 8191 residues",
                                               "done"}));
}

// With no hooks set, READFILE does its own clearing, so the second read replaces the first file's
// sequence. The object count of 1 shows that the old sequence was disposed of and not just taken
// out of the alignment.
TEST_F(FileKindModelTest, DefaultClearingResetsTheAlignment) {
    FileReadHooks saved = set_file_read_hooks({});
    std::string path = write(">A1\r\nABBA\r\n");
    ASSERT_EQ(READFILE(path.c_str(), 0), 1);
    ASSERT_EQ(READFILE(path.c_str(), 0), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 1);
    EXPECT_EQ(OBJ_COUNT(seq_class()), 1);
    set_file_read_hooks(std::move(saved));
}

}  // namespace
}  // namespace kudra
