// kudra-cli's trims run as a user runs them: search --trim gives the blocks that search
// then trim gives, in the order of the trimmed blocks; trim of one block or of all, its
// lines and its refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

using test::CliRun;

class TrimCliTest : public test::CliFixture {
  protected:
    std::string family() const { return std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep"; }
    CliRun must(const std::string& args) {
        CliRun r = cli(args);
        EXPECT_EQ(r.rc, 0) << args << "\n" << r.err;
        return r;
    }
};

// On the bundled family with M = 4 the search finds blocks of six, five and four members;
// the trim shortens several and changes the order of two of four members.
TEST_F(TrimCliTest, SearchTrimGivesTheBlocksOfSearchThenTrimInTheTrimmedOrder) {
    const std::string opts = " --min 4 --keep all ";
    const std::string a = dir.file("a.kdr"), b = dir.file("b.kdr"), c = dir.file("c.kdr");
    const CliRun trimmed = must("search " + family() + opts + "--trim --json -o " + a);
    const CliRun plain = must("search " + family() + opts + "--json -o " + b);
    must("trim " + b + " -o " + c);
    ASSERT_EQ(trimmed.rc, 0);
    ASSERT_EQ(plain.rc, 0);

    // Saved: the same blocks, field for field.
    const nlohmann::json saved_a = dump(a)["blocks"], saved_c = dump(c)["blocks"];
    ASSERT_GT(saved_a.size(), 5u);
    EXPECT_EQ(saved_a, saved_c);
    int shortened = 0;
    for (const auto& block : saved_c) shortened += block["length"] < block["orig_length"];
    EXPECT_GE(shortened, 3) << "the trim must have cut some blocks for the comparison to tell";

    // Listed: the trimmed blocks, ranked by included members, then current SP-score.
    const nlohmann::json listed = nlohmann::json::parse(trimmed.out)["blocks"];
    ASSERT_EQ(listed.size(), saved_c.size());
    auto rank = [](const nlohmann::json& block) {
        return std::make_pair(block["m_included"].get<int>(), block["curr_score"].get<int>());
    };
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_GE(rank(listed[i - 1]), rank(listed[i])) << "position " << i + 1;
    // Every listed block is the saved, trimmed one.
    for (const auto& block : listed) {
        bool found = false;
        for (const auto& s : saved_c) found = found || s == block;
        EXPECT_TRUE(found) << block.dump();
    }
    // The untrimmed list had another order: the listing was re-ordered, not left as found.
    const nlohmann::json untrimmed = nlohmann::json::parse(plain.out)["blocks"];
    ASSERT_EQ(untrimmed.size(), listed.size());
    bool reordered = false;
    for (std::size_t i = 0; i < listed.size(); ++i)
        reordered = reordered || untrimmed[i]["id"] != listed[i]["id"];
    EXPECT_TRUE(reordered);

    // The text list shows the trimmed lengths.
    const CliRun text = must("search " + family() + " --trim");
    EXPECT_NE(text.out.find(" 6   27   48.7"), std::string::npos) << text.out;
}

TEST_F(TrimCliTest, TrimOneBlockOrAllAndRefusals) {
    const std::string b = dir.file("b.kdr"), one = dir.file("one.kdr"), all = dir.file("all.kdr");
    must("search " + family() + " --keep all -o " + b);
    const nlohmann::json before = dump(b)["blocks"];
    ASSERT_EQ(before.size(), 3u);
    const int first = before[0]["id"], second = before[1]["id"];

    const CliRun r = must("trim " + b + " --block " + std::to_string(first) + " -o " + one);
    EXPECT_EQ(r.out, "Block " + std::to_string(first) + " trimmed from 37 to 29 columns\n");
    const nlohmann::json after = dump(one)["blocks"];
    EXPECT_EQ(after[0]["length"], 29);
    EXPECT_EQ(after[0]["orig_length"], 37);
    EXPECT_EQ(after[0]["orig_score"], before[0]["orig_score"]);
    EXPECT_LT(after[0]["curr_score"], before[0]["curr_score"]);
    EXPECT_EQ(after[1], before[1]) << "only the block named is trimmed";

    // Trimming a trimmed workspace again changes nothing and says so.
    must("trim " + b + " -o " + all);
    const CliRun again = must("trim " + all + " --block " + std::to_string(second) + " -o " + all);
    EXPECT_EQ(again.out, "Block " + std::to_string(second) + " is its core already (27 columns)\n");

    // A threshold no pair reaches: no core, the bounds stay.
    const std::string fasta = dir.file("two.pep"), ws = dir.file("two.kdr");
    test::write_file(fasta, ">a\nWCHYMFKRDE\n>b\nWCHYMFKRDE\n");
    must("search " + fasta + " --threshold 40 --keep 1 -o " + ws);
    const nlohmann::json two = dump(ws)["blocks"];
    ASSERT_EQ(two.size(), 1u);
    // Saved with another cutoff, the block has no pair reaching it.
    std::string text = test::read_file(ws);
    const std::size_t at = text.find("cutoff 40,");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 9, "cutoff 999");  // the comma stays
    test::write_file(ws, text);
    const CliRun none = must("trim " + ws + " -o " + dir.file("none.kdr"));
    EXPECT_EQ(none.out, "Block " + std::to_string(two[0]["id"].get<int>()) +
                            " has no core; its bounds are kept\n");
    EXPECT_EQ(dump(dir.file("none.kdr"))["blocks"][0]["length"], 10);

    const CliRun missing = cli("trim " + b + " --block 999 -o " + dir.file("x.kdr"));
    EXPECT_EQ(missing.rc, 1);
    EXPECT_EQ(missing.err, "No block 999\n");
    EXPECT_FALSE(exists("x.kdr"));
    EXPECT_EQ(cli("trim " + b).rc, 2) << "-o is required";
    const CliRun empty = must("trim " + family() + " -o " + dir.file("empty.kdr"));
    EXPECT_EQ(empty.err, "No blocks to trim\n");
    EXPECT_TRUE(exists("empty.kdr"));
}

}  // namespace
}  // namespace kudra
