// kudra-cli run as a user runs it: exit codes, texts on standard error, the JSON contract.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

using test::CliRun;
using CliTest = test::CliFixture;

TEST_F(CliTest, InfoOfAFastaFile) {
    CliRun r = cli("info --json " + data("small.pep"));
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    // Whole objects are compared: key order does not matter, but an added, missing or renamed key
    // fails the test.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"kind": "fasta", "sequences": 2, "rows": 2,
        "columns": 5, "blocks": 0, "score_title": "PAM 120"})"));
    CliRun text = cli("info " + data("small.pep"));
    EXPECT_NE(text.out.find("sequences: 2"), std::string::npos);
    // The workbench remembers the read in the profile (MINNUM); a script's run does not.
    EXPECT_FALSE(exists("KUDRA.INI"));
}

// Here the keys are checked one by one, so this test still passes if info reports further keys for
// color files.
TEST_F(CliTest, InfoOfAColorFileCountsWhatItHolds) {
    const std::string path = std::string(KUDRA_SOURCE_DATA) + "/def256.clr";
    CliRun r = cli("info --json " + path);
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["kind"], "color");
    EXPECT_EQ(j["colors"], 7);
    EXPECT_EQ(j["attributes"], 5);
    EXPECT_EQ(j["thresholds"], 4);
    EXPECT_EQ(j["sequences"], 0);
    CliRun text = cli("info " + path);
    EXPECT_NE(text.out.find("kind: color\n"), std::string::npos);
    // The line end belongs to the match: without it, a count such as 41 would pass for 4.
    EXPECT_NE(text.out.find("thresholds: 4\n"), std::string::npos);
    // A refused color file is unreadable input, and the profile is not written.
    test::write_file(dir.file("bad.clr"),
                     "KudraColorFile ::= {\r\nversion { major 1, minor 3 },\r\nmax-rgb 0\r\n}\r\n");
    EXPECT_EQ(cli("info " + dir.file("bad.clr")).rc, 3);
    EXPECT_FALSE(exists("KUDRA.INI"));
}

TEST_F(CliTest, NoCommandChangesAnExistingProfile) {
    // The user's settings, with keys the file reader would write and a comment and CR LF
    // line ends that any rewrite would show.
    const std::string profile =
        "; my settings\r\n[KUDRA]\r\nMINNUM=7\r\nSCOREFILE=/elsewhere/pam250.scr\r\n"
        "LISTSIZE=12\r\n[Other]\r\nx=1\r\n";
    // This must come before the first run, as cli() hands this very path to every command as its
    // profile.
    test::write_file(dir.file("KUDRA.INI"), profile);
    const std::string scores = "--scores " + std::string(KUDRA_SOURCE_DATA) + "/pam120.scr ";
    const std::string pep = data("small.pep");
    const std::string runs[] = {
        "info " + pep,
        scores + "info " + pep,
        "dump --json " + pep,
        "search " + pep + " --min 2 --threshold 5 --keep all -o " + dir.file("s.kdr"),
        scores + "convert " + pep + " -o " + dir.file("c.kdr"),
        "info " + dir.file("c.kdr"),
        "export " + dir.file("c.kdr") + " -o " + dir.file("c.txt"),
    };
    // The order of the runs matters: convert writes c.kdr, which the info and export runs after it
    // read.
    for (const std::string& args : runs) {
        CliRun r = cli(args);
        EXPECT_EQ(r.rc, 0) << args << ": " << r.err;
        // Comparing after each run, not once at the end, lets the message name the command that
        // changed the file.
        EXPECT_EQ(test::read_file(dir.file("KUDRA.INI")), profile) << args;
    }
}

TEST_F(CliTest, DumpShowsTheRowsAsTheGridHoldsThem) {
    CliRun r = cli("dump --json " + data("small.pep"));
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    // Row B has 4 residues in a grid of 5 columns, so its cells end in one '-' while its length
    // stays 4. Each row has one link per column, all 0 here as there are no blocks.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"title": "", "columns": 5,
        "rows": [
          {"row": 1, "slot": 0, "seq_id": 2, "name": "A", "length": 5, "cells": "AVDEF",
           "links": [0, 0, 0, 0, 0]},
          {"row": 2, "slot": 1, "seq_id": 3, "name": "B", "length": 4, "cells": "MKVL-",
           "links": [0, 0, 0, 0, 0]}],
        "blocks": []})"));
}

TEST_F(CliTest, ScoresOptionChangesTheAlphabet) {
    std::string dna = dir.file("x.dna");
    test::write_file(dna, ">n\nACGTNNacgu\n");
    CliRun r = cli("--scores " + std::string(KUDRA_SOURCE_DATA) + "/dna.scr dump --json " + dna);
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    // Of the ten letters ACGTNNacgu the two N are dropped and the last four become capitals, which
    // leaves eight; U stays U and is not turned into T.
    EXPECT_EQ(j["rows"][0]["cells"], "ACGTACGU") << "N is no letter of the nucleic alphabet";
}

TEST_F(CliTest, UnreadableInputs) {
    struct Case {
        std::string args;
        int rc;
        std::string err;  // a line standard error must hold
    } cases[] = {
        {"info /nonexistent/file.pep", 3, "Unknown file format"},
        {"info " + data("broken.scr"), 3, "Line"},
        {"--scores /nonexistent/x.scr info " + data("small.pep"), 3,
         "Error reading file '/nonexistent/x.scr'"},
        {"info", 2, ""},
        {"frobnicate", 2, ""},
        {"", 2, "Usage"},
    };
    // The checks are EXPECT, so one failing case does not hide the cases after it.
    for (const Case& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        // A failed command leaves standard output empty, so a script reading it never takes an
        // error text for a result.
        EXPECT_EQ(r.out, "") << c.args;
    }
    std::string garbage = dir.file("garbage.bin");
    // The length 8 is needed because the bytes include NULs, where a plain C string would end
    // after four. The literal is split because E is a hex digit and would otherwise be read as
    // part of the \x7f escape.
    test::write_file(garbage, std::string("\x7f"
                                          "ELF\0\0\x01\x02",
                                          8));
    CliRun r = cli("dump " + garbage);
    EXPECT_EQ(r.rc, 3);
    EXPECT_NE(r.err.find("Unknown file format"), std::string::npos);
}

// Only the text goes: the exit status is still the 3 that UnreadableInputs expects for this same
// file.
TEST_F(CliTest, QuietSilencesTheTexts) {
    CliRun r = cli("--quiet info /nonexistent/file.pep");
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, TheBundledExampleOpens) {
    CliRun r = cli("info --json " + std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["sequences"], 6);
    // Rows are checked apart from sequences because a sequence wider than the grid is counted but
    // gets no row; here all six have one.
    EXPECT_EQ(j["rows"], 6);
}

}  // namespace
}  // namespace kudra
