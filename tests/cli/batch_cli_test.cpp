// kudra-cli search over several files, as a family collection is searched: every file's
// results are those a search of it alone gives, a file that cannot be read or searched
// gets its own line with the error while the others run, the exit status says the worst,
// a directory of families gives one JSON line each (by one process or split by GNU
// parallel), and Ctrl-C ends the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

using test::CliRun;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A family of members related through one ancestor: each member is the ancestor with
// about one residue in six replaced, so every member shares long runs with the others.
std::string family_text(std::uint32_t seed, int members, int length) {
    const std::string letters = "ARNDCQEGHILKMFPSTWYV";
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> letter(0, 19), site(0, 5);
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += letters[letter(rng)];
    std::string text;
    for (int m = 0; m < members; ++m) {
        std::string member = ancestor;
        for (char& c : member)
            if (site(rng) == 0) c = letters[letter(rng)];
        text += ">f" + std::to_string(seed) + "_" + std::to_string(m) + "\n" + member + "\n";
    }
    return text;
}

class BatchCliTest : public test::CliFixture {
  protected:
    void SetUp() override {
        core = dir.file("core.pep");
        test::write_file(
            core, ">one\nGGWWCWWHWWYWWMWWF\n>two\nWWCWWHWWYWWMWWF\n>three\nPPPWWCWWHWWYWWMWWF\n");
        bad = dir.file("bad.pep");
        test::write_file(bad, "this is no sequence file\n");
        family = std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep";
    }
    std::string core, bad, family;
};

TEST_F(BatchCliTest, EachFileGetsTheResultsOfItsOwnSearchAndAnUnreadableOneItsError) {
    // The options go before the files here, and apply to every one of them.
    const std::string option_sets[] = {
        "",
        "--min 2 --list-size 3",
        "--min 2 --trim",
        "--method pattern --pattern W[HY]W",
        "--range 1:0-12 --range 2:0-15 --min 2",
    };
    for (const std::string& options : option_sets) {
        SCOPED_TRACE(options);
        CliRun batch = cli("search " + options + " --jsonl " + core + " " + bad + " " + family);
        EXPECT_EQ(batch.rc, 3) << "the unreadable file's status: " << batch.err;
        const auto lines = lines_of(batch.out);
        ASSERT_EQ(lines.size(), 3u) << batch.out;

        const auto unreadable = nlohmann::json::parse(lines[1]);
        EXPECT_EQ(unreadable,
                  nlohmann::json::parse(R"({"file": ")" + bad +
                                        R"(", "status": 3, "error": "Unknown file format",
                                      "messages": ["Unknown file format"]})"));
        EXPECT_NE(batch.err.find(bad + ": Unknown file format\n"), std::string::npos) << batch.err;

        const std::string searched[] = {core, family};
        for (int k = 0; k < 2; ++k) {
            const std::string& file = searched[k];
            CliRun alone = cli("search " + file + " " + options + " --json");
            ASSERT_EQ(alone.rc, 0) << alone.err;
            auto line = nlohmann::json::parse(lines[k == 0 ? 0 : 2]);
            EXPECT_EQ(line["file"], file);
            EXPECT_EQ(line["status"], 0);
            EXPECT_FALSE(line.contains("error"));
            EXPECT_EQ(line["messages"], nlohmann::json(lines_of(alone.err)))
                << "what the search alone says on standard error";
            line.erase("file");
            line.erase("status");
            line.erase("messages");
            EXPECT_EQ(line, nlohmann::json::parse(alone.out))
                << file << ": the same rows, ids and blocks as a search of the file alone";
        }

        // Without --jsonl, each file's table under its name, as the search alone shows it.
        CliRun tables = cli("search " + options + " " + core + " " + bad + " " + family);
        EXPECT_EQ(tables.rc, 3);
        EXPECT_EQ(tables.out, "==> " + core + " <==\n" + cli("search " + core + " " + options).out +
                                  "\n==> " + bad + " <==\n\n==> " + family + " <==\n" +
                                  cli("search " + family + " " + options).out);
        // Quiet: nothing on standard error, the lines still carry the messages.
        CliRun quiet = cli("--quiet search " + options + " --jsonl " + core + " " + bad);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out, lines[0] + "\n" + lines[1] + "\n");
    }
}

TEST_F(BatchCliTest, TheExitStatusIsTheWorstOfTheFiles) {
    const std::string small = data("small.pep");  // two rows, too short for any block
    struct Case {
        std::string args;
        int rc;
        std::vector<int> statuses;  // of the lines, in order
    } cases[] = {
        {core + " " + family, 0, {0, 0}},
        {core + " " + small, 0, {0, 0}},  // finding nothing is done
        {"--threshold 0 " + core + " " + family, 1, {1, 1}},
        {"--range 3:0-10 " + core + " " + small, 2, {0, 2}},  // small.pep has no row 3
        {bad + " " + core, 3, {3, 0}},
        {bad + " --range 3:0-10 " + small, 3, {3, 2}},
        {dir.file("missing.pep") + " " + core, 3, {3, 0}},
        {dir.path().string() + " " + core, 3, {3, 0}},  // a directory is no file
        {core, 0, {0}},                                 // one file takes --jsonl too
    };
    for (const Case& c : cases) {
        CliRun r = cli("search --jsonl " + c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << ": " << r.err;
        const auto lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), c.statuses.size()) << c.args << ": " << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto line = nlohmann::json::parse(lines[i]);
            EXPECT_EQ(line["status"], c.statuses[i]) << c.args << " line " << i;
            EXPECT_EQ(line.contains("error"), c.statuses[i] != 0) << c.args << " line " << i;
            if (c.statuses[i] != 0) {
                EXPECT_NE(line["error"], "") << c.args << " line " << i;
            }
        }
    }
    // What cannot run for any file is refused before the first is read.
    const std::string refused[] = {
        "--json " + core + " " + family,  // several objects are no JSON document
        "-o " + dir.file("out.kdr") + " " + core + " " + family,
        "--json --jsonl " + core,
        "--range 1:x --jsonl " + core + " " + family,
        "--keep some --jsonl " + core + " " + family,
    };
    for (const std::string& args : refused) {
        CliRun r = cli("search " + args);
        EXPECT_EQ(r.rc, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err, "") << args;
    }
    EXPECT_FALSE(exists("out.kdr"));
    // One file's line may come with its saved workspace (one job of GNU parallel a file);
    // the line says whether the save succeeded.
    CliRun saved = cli("search --jsonl --keep all -o " + dir.file("kept.kdr") + " " + core);
    ASSERT_EQ(saved.rc, 0) << saved.err;
    EXPECT_EQ(dump(dir.file("kept.kdr"))["blocks"].size(),
              nlohmann::json::parse(saved.out)["blocks"].size());
    CliRun unsaved = cli("search --jsonl -o " + dir.file("none/kept.kdr") + " " + core);
    EXPECT_EQ(unsaved.rc, 1);
    const auto unsaved_line = nlohmann::json::parse(unsaved.out);
    EXPECT_EQ(unsaved_line["status"], 1);
    EXPECT_EQ(unsaved_line["error"], "Unable to open file '" + dir.file("none/kept.kdr") + "'");
    // Without its score matrix no file can be searched: the batch ends at once.
    CliRun no_scores = cli("--scores " + dir.file("none.scr") + " search --jsonl " + core + " " +
                           family + " " + core);
    EXPECT_EQ(no_scores.rc, 3);
    EXPECT_EQ(no_scores.out, "");
    EXPECT_EQ(std::count(no_scores.err.begin(), no_scores.err.end(), '\n'), 1) << no_scores.err;
}

TEST_F(BatchCliTest, AFileNameThatIsNotUtf8StillGivesAValidLine) {
    const std::string name = dir.file("fam\xff\xfe.pep");
    test::write_file(name, test::read_file(core));
    CliRun r = cli("search --jsonl '" + name + "' " + core);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["file"], dir.file("fam\xef\xbf\xbd\xef\xbf\xbd.pep"))
        << "each byte that is not UTF-8 becomes U+FFFD";
    EXPECT_EQ(first["blocks"], nlohmann::json::parse(lines[1])["blocks"]);
}

TEST_F(BatchCliTest, ADirectoryOfFiftyFamiliesGivesFiftyLinesByOneProcessOrByParallel) {
    const std::string families = dir.file("families");
    std::filesystem::create_directory(families);
    std::set<std::string> made;
    for (int k = 0; k < 50; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/fam%02d.pep", k);
        made.insert(families + name);
        test::write_file(families + name, family_text(100 + k, 3 + k % 4, 60 + k));
    }
    CliRun r = cli("search --min 2 --jsonl " + families + "/*.pep");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 50u);
    std::set<std::string> named;
    for (const std::string& text : lines) {
        const auto line = nlohmann::json::parse(text);
        named.insert(line["file"].get<std::string>());
        EXPECT_EQ(line["status"], 0) << text;
        EXPECT_EQ(line["result"], 1) << line["file"] << ": its members share long runs";
        EXPECT_FALSE(line["blocks"].empty()) << line["file"];
        EXPECT_EQ(line["searched"].size(), 3u + (named.size() - 1) % 4) << line["file"];
    }
    EXPECT_EQ(named, made);

    // The same collection split over four jobs of at most 16 files by GNU parallel (the
    // command the README shows): the same lines, none cut into by another job's.
    if (std::system("parallel --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/deps.sh test installs it)";
    const std::string command = "ls " + families + "/*.pep | parallel --will-cite -j 4 -X -n 16 " +
                                KUDRA_CLI + " --profile " + dir.file("KUDRA.INI") +
                                " --quiet search --min 2 --jsonl > " + dir.file("split.jsonl");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto split = lines_of(test::read_file(dir.file("split.jsonl")));
    EXPECT_EQ(std::multiset<std::string>(split.begin(), split.end()),
              std::multiset<std::string>(lines.begin(), lines.end()));
}

// Every file's workspace is let go in full before the next is read: a collection larger
// than the memory layer's handle table (800 families of 30 sequences, over 90 000 handles
// in all) runs to the end, each file as the first.
TEST_F(BatchCliTest, ALongBatchGivesEveryFileWhatTheFirstGot) {
    const std::string thirty = dir.file("thirty.pep");
    test::write_file(thirty, family_text(7, 30, 20));
    std::string args;
    for (int k = 0; k < 800; ++k) args += " " + thirty;
    CliRun r = cli("--quiet search --jsonl" + args);
    EXPECT_EQ(r.rc, 0);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 800u);
    ASSERT_EQ(nlohmann::json::parse(lines[0])["status"], 0) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], lines[0]) << "file " << i + 1;
}

TEST_F(BatchCliTest, AnInterruptEndsTheBatch) {
    // Thirty sequences of 8000 residues: the pairwise comparisons alone take a while, and
    // the progress bar on the terminal says when they have begun.
    const std::string big = dir.file("thirty.pep");
    write_random_proteins(big, 30, 8000, 5);
    const std::string out = dir.file("out.jsonl");
    const test::InterruptedRun run =
        interrupt_when({"search", "--jsonl", big, core}, "performing pairwise comparisons...", out);
    ASSERT_TRUE(run.interrupted) << run.shown;
    ASSERT_TRUE(run.exited) << "the interrupt is handled, not fatal";
    EXPECT_EQ(run.rc, 1);
    const auto lines = lines_of(test::read_file(out));
    ASSERT_EQ(lines.size(), 1u) << "the second file is not searched";
    const auto canceled = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(canceled["file"], big);
    EXPECT_EQ(canceled["status"], 1);
    EXPECT_EQ(canceled["error"], " Search canceled");
    EXPECT_EQ(canceled["blocks"], nlohmann::json::array());
}

}  // namespace
}  // namespace kudra
