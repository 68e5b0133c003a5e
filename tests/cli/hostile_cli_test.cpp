// kudra-cli under hostile use, run as a user runs it: FASTA files past the import's limits
// (more records than memory holds, texts and sequences too long), and saves onto symbolic
// links and onto files the user may not write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using HostileCliTest = test::CliFixture;

int lines_in(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// More records than the memory handles can hold: the import stops once, says how many
// records it read and left, and the command fails without printing the file's counts.
TEST_F(HostileCliTest, AFastaFileTooBigForMemoryStopsWithOneReport) {
    const int records = 100000;
    const std::string path = dir.file("big.pep");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < records; ++i) out << ">s" << i << " title\nACDEFGHIK\n";
    }
    CliRun r = cli("info " + path);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(lines_in(r.err), 1) << r.err.substr(0, 400);
    std::smatch m;
    const std::regex report(
        "Ran out of memory: the import stopped at record ([0-9]+)\\. ([0-9]+) records were "
        "read, ([0-9]+) were left unread\\.\n");
    ASSERT_TRUE(std::regex_match(r.err, m, report)) << r.err;
    const int stopped_at = std::stoi(m[1]), read = std::stoi(m[2]), left = std::stoi(m[3]);
    EXPECT_EQ(stopped_at, read + 1);
    EXPECT_EQ(read + left, records);
    EXPECT_GT(read, 1000);
    EXPECT_GT(left, 0);
}

// Each record over a limit is named with the limit it passed; the other records are read
// and the command succeeds.
TEST_F(HostileCliTest, OverLongRecordsAreNamedAndTheRestOfTheFileIsRead) {
    const std::string path = dir.file("long.pep");
    test::write_file(path, ">a first\nACDE\n>n long\n" + std::string(65535, 'A') + "\n>w wide\n" +
                               std::string(9000, 'C') + "\n>z last\nDEFG\n");
    CliRun r = cli("info " + path);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err,
              "Sequence 'n' is longer than 65535 characters\n"
              "Sequence 'w' has more than 8191 residues\n");
    // a, w and z are sequences; w, wider than the grid, has no row.
    EXPECT_NE(r.out.find("sequences: 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rows: 2\n"), std::string::npos) << r.out;
}

// A save onto a symbolic link writes the file the link names, in that file's directory,
// and keeps the link, whether its file exists yet or not.
TEST_F(HostileCliTest, SavesGoThroughSymbolicLinksDanglingOrNot) {
    fs::create_directory(dir.file("store"));
    test::write_file(dir.file("store/old.kdr"), "old contents");
    fs::create_symlink("store/old.kdr", dir.file("existing.kdr"));
    fs::create_symlink("store/new.kdr", dir.file("dangling.kdr"));
    for (const char* link : {"existing.kdr", "dangling.kdr"}) {
        CliRun r = cli("convert " + data("small.pep") + " -o " + dir.file(link));
        EXPECT_EQ(r.rc, 0) << link << "\n" << r.err;
        EXPECT_EQ(r.out, std::string("File ") + link + " Saved\n");
        EXPECT_TRUE(fs::is_symlink(dir.file(link))) << link;
    }
    for (const char* target : {"store/old.kdr", "store/new.kdr"}) {
        EXPECT_EQ(test::read_file(dir.file(target)).substr(0, 21), "KudraDataFile ::= {\r\n")
            << target;
        EXPECT_EQ(dump(dir.file(target)), dump(data("small.pep"))) << target;
    }
    // Nothing but the two files in the store: the temporary files were made and renamed there.
    int in_store = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.file("store"))) ++in_store;
    EXPECT_EQ(in_store, 2);
}

// A file of mode 444 in a writable directory is not replaced for an ordinary user.  The
// tests may run as root, who may write any file; the command then runs as the user
// "nobody" (through setpriv).  The same refusal is tested through the layer's permission
// check in the workspace tests.
TEST_F(HostileCliTest, AReadOnlyFileIsNotReplaced) {
    std::string as_user;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
        as_user = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(dir.path(), fs::perms::all);
    }
    const std::string path = dir.file("readonly.kdr");
    test::write_file(path, "old contents");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string err_path = dir.file("stderr.txt");
    const std::string cmd = as_user + KUDRA_CLI + " --profile " + dir.file("KUDRA.INI") +
                            " convert " + data("small.pep") + " -o " + path + " 2>" + err_path +
                            " >/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(test::read_file(err_path), "Error writing file '" + path + "'\n");
    EXPECT_EQ(test::read_file(path), "old contents");
}

}  // namespace
}  // namespace kudra
