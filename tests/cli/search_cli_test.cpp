// kudra-cli search run as a user runs it: the JSON contract, the searched ranges, the two
// methods, the results list bound, keeping results into a saved workspace, and the texts
// and exit codes of searches that find nothing, fail or cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

using test::CliRun;

// Three sequences that share one strong segment at different positions: nothing comes
// before it in the second, so no block can reach further left.
const char* const kCore = "WWCWWHWWYWWMWWF";

class SearchCliTest : public test::CliFixture {
  protected:
    void SetUp() override {
        three = dir.file("three.pep");
        test::write_file(three, std::string(">one\nGG") + kCore + "\n>two\n" + kCore +
                                    "\n>three\nPPP" + kCore + "\n");
    }
    nlohmann::json search(const std::string& args) {
        CliRun r = cli("search " + args + " --json");
        EXPECT_EQ(r.rc, 0) << r.err;
        return r.rc == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    std::string three;
};

TEST_F(SearchCliTest, JsonGivesTheSearchedRangesAndEveryFieldOfTheBlocks) {
    const auto j = search(three);
    EXPECT_EQ(j["result"], 1);
    EXPECT_EQ(j["complete"], true);
    EXPECT_GT(j["srch_N"].get<double>(), 0.0);
    EXPECT_EQ(j["searched"], nlohmann::json::parse(R"([
        {"row": 1, "seq_id": 2, "start": 0, "end": 17},
        {"row": 2, "seq_id": 3, "start": 0, "end": 15},
        {"row": 3, "seq_id": 4, "start": 0, "end": 18}])"))
        << "the sequences are objects 2 to 4 (the alignment is object 1) in rows 1 to 3";
    ASSERT_FALSE(j["blocks"].empty());
    const auto& best = j["blocks"][0];
    const std::set<std::string> fields = {"id",          "name",     "cutoff",     "length",
                                          "orig_length", "m",        "m_included", "orig_score",
                                          "curr_score",  "mp_score", "p_value",    "orig_p_value",
                                          "verdict",     "linked",   "members"};
    std::set<std::string> keys;
    for (auto it = best.begin(); it != best.end(); ++it) keys.insert(it.key());
    EXPECT_EQ(keys, fields);
    EXPECT_EQ(best["cutoff"], 24) << "twice PAM 120's highest score is the default threshold";
    EXPECT_EQ(best["m"], 3);
    EXPECT_EQ(best["m_included"], 3);
    EXPECT_EQ(best["length"], 15);
    EXPECT_EQ(best["verdict"], "yes");
    EXPECT_EQ(best["linked"], false);
    int starts[3] = {-1, -1, -1};
    for (const auto& member : best["members"]) {
        const int row = member["row"];
        ASSERT_TRUE(row >= 1 && row <= 3);
        EXPECT_EQ(member["seq_id"], row + 1);
        EXPECT_EQ(member["included"], true);
        starts[row - 1] = member["start"];
    }
    EXPECT_EQ(starts[0], 2);
    EXPECT_EQ(starts[1], 0);
    EXPECT_EQ(starts[2], 3);
}

TEST_F(SearchCliTest, BlocksComeInTheResultsListOrder) {
    const auto j = search(std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep --min 2");
    ASSERT_GT(j["blocks"].size(), 3u);
    for (std::size_t i = 1; i < j["blocks"].size(); ++i) {
        const auto &a = j["blocks"][i - 1], &b = j["blocks"][i];
        const int ma = a["m_included"], mb = b["m_included"];
        EXPECT_GE(ma, mb) << "more members first, at " << i;
        if (ma == mb) {
            EXPECT_GE(a["curr_score"].get<int>(), b["curr_score"].get<int>()) << i;
        }
    }
}

TEST_F(SearchCliTest, RangesChooseTheRowsAndBoundTheBlocks) {
    const auto j = search(three + " --range 1:4-17 --range 3:0-18");
    EXPECT_EQ(j["searched"], nlohmann::json::parse(R"([
        {"row": 1, "seq_id": 2, "start": 4, "end": 17},
        {"row": 3, "seq_id": 4, "start": 0, "end": 18}])"));
    ASSERT_FALSE(j["blocks"].empty());
    for (const auto& block : j["blocks"]) {
        EXPECT_EQ(block["m"], 2);
        for (const auto& member : block["members"])
            if (member["row"] == 1) {
                EXPECT_GE(member["start"].get<int>(), 4);
            }
    }
}

TEST_F(SearchCliTest, PatternSearchFindsTheMatches) {
    const auto j = search(three + " --method pattern --pattern W[HY]W");
    // WHW and WYW match in each sequence: every choice of one match per sequence is a block.
    ASSERT_EQ(j["blocks"].size(), 8u);
    std::set<std::string> choices;
    for (const auto& block : j["blocks"]) {
        EXPECT_EQ(block["m"], 3);
        EXPECT_EQ(block["length"], 3);
        std::string choice;
        for (const auto& member : block["members"])
            choice += std::to_string(member["start"].get<int>()) + ",";
        choices.insert(choice);
    }
    EXPECT_EQ(choices.size(), 8u);
    EXPECT_EQ(choices.count("6,4,7,"), 1u) << "WHW in all three";
    EXPECT_EQ(choices.count("9,7,10,"), 1u) << "WYW in all three";
}

TEST_F(SearchCliTest, TheListSizeBoundsTheResultsAndKeptResultsAreSaved) {
    const std::string family = std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep";
    const auto all = search(family + " --min 2");
    const auto bounded = search(family + " --min 2 --list-size 2");
    ASSERT_EQ(bounded["blocks"].size(), 2u);
    EXPECT_EQ(bounded["blocks"][0], all["blocks"][0]) << "the bound keeps the best";
    EXPECT_EQ(bounded["blocks"][1], all["blocks"][1]);

    const std::string ws = dir.file("kept.kdr");
    CliRun r = cli("search " + family + " --min 2 --keep 2 -o " + ws);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto saved = dump(ws);
    ASSERT_EQ(saved["blocks"].size(), 2u) << "only the kept results stay in the workspace";
    std::set<int> kept = {all["blocks"][0]["id"].get<int>(), all["blocks"][1]["id"].get<int>()};
    for (const auto& block : saved["blocks"]) EXPECT_EQ(kept.count(block["id"].get<int>()), 1u);
    EXPECT_EQ(saved["rows"].size(), 6u);
}

TEST_F(SearchCliTest, SearchesThatFindNothingFailOrCannotStart) {
    struct Case {
        std::string args;
        int rc;
        std::string err;
    } cases[] = {
        {data("small.pep"), 0, "No blocks found\n"},
        {three + " --threshold 0", 1, " Search aborted\n"},
        {three + " --method pattern --pattern [WH", 1, " Search aborted\n"},
        {three + " --method pattern", 2, ""},
        {three + " --range 9:0-5", 2, ""},
        {three + " --keep some", 2, ""},
        {dir.file("missing.pep"), 3, ""},
    };
    for (const Case& c : cases) {
        CliRun r = cli("search " + c.args + " --json");
        EXPECT_EQ(r.rc, c.rc) << c.args << ": " << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        }
        if (c.rc == 0) {
            EXPECT_EQ(nlohmann::json::parse(r.out)["blocks"].size(), 0u);
        }
    }
}

// Ctrl-C during a search cancels it as the Cancel button does.  Thirty copies of one
// random ancestor that holds a repeat, each copy with its own substitutions, give a search
// that runs for many seconds: every copy can join a set at either of the repeat's two
// diagonals, so the consistent sets number about 2^29.  The interrupt comes well after the
// search has started.
TEST_F(SearchCliTest, ASearchBeyondTheBudgetFinishesAndSaysItIsIncomplete) {
    // Thirty random DNA sequences at the nucleic matrix's default threshold: nearly every
    // diagonal holds a segment pair, and no search could list every maximal set.
    const std::string dna = dir.file("thirty.dna");
    {
        std::mt19937 rng(11);
        std::string text;
        for (int k = 0; k < 30; ++k) {
            text += ">d" + std::to_string(k) + "\n";
            for (int i = 0; i < 80; ++i) text += "ACGT"[rng() % 4];
            text += "\n";
        }
        test::write_file(dna, text);
    }
    const std::string scores = "--scores " + std::string(KUDRA_SOURCE_DATA) + "/dna.scr ";
    CliRun r = cli(scores + "search " + dna + " --min 2 --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_EQ(j["complete"], false);
    EXPECT_FALSE(j["blocks"].empty());
    EXPECT_NE(r.err.find("had more candidate sets than the search lists in full"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    // The same as a table, and quiet when asked to be.
    CliRun table = cli(scores + "search " + dna + " --min 2");
    EXPECT_EQ(table.rc, 0);
    EXPECT_EQ(table.err, r.err);
    EXPECT_NE(table.out.find(" keep   m   len    MP-score"), std::string::npos);
    EXPECT_EQ(cli("--quiet " + scores + "search " + dna + " --min 2").err, "");
}

TEST_F(SearchCliTest, AnInterruptCancelsTheSearch) {
    // Thirty sequences of 8000 residues: the pairwise comparisons alone take a while, and
    // the progress bar on the terminal says when they have begun.
    const std::string family = dir.file("thirty.pep");
    write_random_proteins(family, 30, 8000, 5);
    const test::InterruptedRun run =
        interrupt_when({"search", family}, "performing pairwise comparisons...");
    ASSERT_TRUE(run.interrupted) << run.shown;
    ASSERT_TRUE(run.exited) << "the interrupt is handled, not fatal";
    EXPECT_EQ(run.rc, 1);
    EXPECT_NE(run.shown.find(" Search canceled"), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find("No blocks found"), std::string::npos) << run.shown;
}

}  // namespace
}  // namespace kudra
