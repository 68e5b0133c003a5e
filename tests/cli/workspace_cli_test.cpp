// kudra-cli's commands that change and write a workspace (link, unlink, compress, export,
// convert), run as a user runs them: the files they write, what a reopened file shows,
// their refusals and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

using test::CliRun;

// Two rows that link as the alignment commands' examples do, and a block over them.
const char* const kTwoRows =
    "KudraDataFile ::= {\r\n\r\nversion { major 1, minor 3 },\r\n\r\n"
    "sequences {\r\n"
    "{ id 1, name \"A\",\r\n  seq-data { storage internal, seq-text \"AVDEF\" } },\r\n"
    "{ id 2, name \"B\",\r\n  seq-data { storage internal, seq-text \"GHIKL\" } }\r\n},\r\n\r\n"
    "blocks {\r\n{ id 3, num-seqs 2,\r\n  block-seqs { {seq-id 1, offset 0}, {seq-id 2, offset 2} "
    "},\r\n"
    "  orig-pos 2, orig-len 1, curr-pos 2, curr-len 1 }\r\n},\r\n\r\n"
    "worksheet {\r\n  id 4, title \"Pair\", num-cols 5, slot-list {\r\n"
    "    { seq-id 1, slot-num 0, row-num 1, gap-seq \"AVDEF\" },\r\n"
    "    { seq-id 2, slot-num 1, row-num 2, gap-seq \"GHIKL\" } }\r\n  }\r\n\r\n}\r\n";

// Each test starts from a freshly written pair.kdr. State passes from one command to the next only
// through files: a command reads its input file and writes the result to the path after -o, so a
// test chains commands by handing one's output to the next as input.
class WorkspaceCliTest : public test::CliFixture {
  protected:
    void SetUp() override {
        pair = dir.file("pair.kdr");
        test::write_file(pair, kTwoRows);
    }
    std::string pair;
};

TEST_F(WorkspaceCliTest, LinkPutsTheSelectedResiduesInOneColumnAndTheFileKeepsIt) {
    const std::string out = dir.file("linked.kdr");
    // A range is ROW:START-END, with rows counted from 1, residues from 0 and END left out. So
    // 1:2-3 is the D of AVDEF and 2:0-1 is the G of GHIKL. To bring G under D, which stands in
    // column 2, the second row moves right by two, and the alignment grows from 5 to 2 + 5 = 7
    // columns, with the first row padded at its end.
    CliRun r = cli("link " + pair + " --range 1:2-3 --range 2:0-1 -o " + out + " --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["title"], "Pair");
    EXPECT_EQ(j["columns"], 7);
    EXPECT_EQ(j["rows"][0]["cells"], "AVDEF--");
    EXPECT_EQ(j["rows"][1]["cells"], "--GHIKL");
    // A link is recorded at both of its ends: column 2 is nonzero in both rows, and every other
    // cell is zero.
    EXPECT_EQ(j["rows"][0]["links"], nlohmann::json::parse("[0, 0, 2, 0, 0, 0, 0]"));
    EXPECT_EQ(j["rows"][1]["links"], nlohmann::json::parse("[0, 0, 1, 0, 0, 0, 0]"));
    // This comparison works because link --json prints the same JSON form that dump gives for a
    // workspace file.
    EXPECT_EQ(dump(out), j) << "the saved workspace reopens as it was written";
    EXPECT_EQ(cli("link " + pair + " --range 1:2-3 --range 2:0-1 -o " + out).out,
              "Selection Linked\n");
}

TEST_F(WorkspaceCliTest, LinkingABlockStampsItAndUnlinkingClearsTheStamp) {
    const std::string linked = dir.file("linked.kdr"), unlinked = dir.file("unlinked.kdr");
    // The block's start in a row is its position less that row's offset: 2 - 0 = 2 in the first
    // row and 2 - 2 = 0 in the second, each one residue long. That selects D and G, the same
    // residues that the test above names with two ranges.
    CliRun r = cli("link " + pair + " --block 3 -o " + linked + " --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["blocks"][0]["linked"], true);
    EXPECT_EQ(j["rows"][0]["cells"], "AVDEF--");
    EXPECT_EQ(j["rows"][1]["cells"], "--GHIKL") << "the block's ranges: D with G";
    EXPECT_EQ(j["rows"][0]["links"][2], 2);
    // The stamp must be in the saved file too, since the unlink below learns about the block only
    // from there.
    EXPECT_EQ(dump(linked)["blocks"][0]["linked"], true);

    // The result goes to a second file, so linked.kdr keeps its link and the last command of this
    // test can unlink the same block again.
    r = cli("unlink " + linked + " --block 3 -o " + unlinked + " --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["blocks"][0]["linked"], false);
    EXPECT_EQ(j["rows"][0]["links"][2], 0);
    EXPECT_EQ(j["rows"][0]["cells"], "AVDEF--") << "unlink moves nothing";
    EXPECT_EQ(cli("unlink " + linked + " --block 3 -o " + unlinked).out, "Selection Unlinked\n");
}

TEST_F(WorkspaceCliTest, CompressSqueezesOutTheGapsNoLinkNeeds) {
    const std::string linked = dir.file("linked.kdr"), packed = dir.file("packed.kdr");
    // Linking puts two gaps before the G. They are what the first compress has to leave alone and
    // the second has to remove.
    ASSERT_EQ(cli("link " + pair + " --range 1:2-3 --range 2:0-1 -o " + linked).rc, 0);
    CliRun r = cli("compress " + linked + " -o " + packed + " --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["rows"][1]["cells"], "--GHIKL") << "the link holds the G in column 2";
    // The range covers the whole of row 1 and names nothing in row 2, yet it must free the G as
    // well: the next compress moves row 2 left by two, from 7 columns back to 5. Input and output
    // are the same path here, so the command has to finish reading the file before it writes it.
    ASSERT_EQ(cli("unlink " + packed + " --range 1:0-5 -o " + packed).rc, 0);
    j = nlohmann::json::parse(cli("compress " + packed + " -o " + packed + " --json").out);
    EXPECT_EQ(j["columns"], 5);
    EXPECT_EQ(j["rows"][1]["cells"], "GHIKL");
    // Compressing an alignment that has no gaps left to remove still counts as success and gives
    // the same message.
    EXPECT_EQ(cli("compress " + packed + " -o " + packed).out, "Alignment Compressed\n");
}

TEST_F(WorkspaceCliTest, ExportWritesTheTextWithLinkedColumnsInUpperCase) {
    const std::string linked = dir.file("linked.kdr"), text = dir.file("pair.txt");
    // Two residues from each row: D and E with G and H, which puts the links in columns 2 and 3.
    // Only those four letters are upper case in the export below.
    ASSERT_EQ(cli("link " + pair + " --range 1:2-4 --range 2:0-2 -o " + linked).rc, 0);
    CliRun r = cli("export " + linked + " -o " + text + " --line-length 10");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "Exported to file pair.txt as text\n");
    // Names fill 15 characters, and the seven columns fit on one line of ten. The number at the
    // end is 5 although the row has seven cells, because gaps are not counted.
    EXPECT_EQ(test::read_file(text),
              "Pair\r\n\r\n"
              "A              avDEf--        5\r\n"
              "B              --GHikl        5\r\n"
              "\r\n\r\n");
    EXPECT_EQ(cli("export " + linked + " -o " + text).rc, 0) << "the default line length";
}

TEST_F(WorkspaceCliTest, ConvertWritesAFastaFileAsAWorkspace) {
    const std::string fasta = std::string(KUDRA_TEST_DATA_DIR) + "/small.pep";
    const std::string out = dir.file("small.kdr");
    CliRun r = cli("convert " + fasta + " -o " + out);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "File small.kdr Saved\n");
    // The first line has 19 characters, and the 21 compared here take in its CR and LF as well.
    EXPECT_EQ(test::read_file(out).substr(0, 21), "KudraDataFile ::= {\r\n");
    // A FASTA file opened directly and the workspace made from it must give equal dumps, so
    // converting changes nothing that dump shows.
    EXPECT_EQ(dump(out), dump(fasta));
    // Converting the workspace again gives the same bytes.
    ASSERT_EQ(cli("convert " + out + " -o " + dir.file("again.kdr")).rc, 0);
    EXPECT_EQ(test::read_file(dir.file("again.kdr")), test::read_file(out));
}

TEST_F(WorkspaceCliTest, RefusalsAndUsageErrors) {
    // V and H linked in column 1: bringing G (column 0) under F (column 4) would push the
    // V-H link, and with it F itself, to the right.
    const std::string linked = dir.file("linked.kdr");
    ASSERT_EQ(cli("link " + pair + " --range 1:1-2 --range 2:1-2 -o " + linked).rc, 0);
    // A workspace with an alignment but no rows or columns, which gives compress nothing to work
    // on.
    test::write_file(dir.file("empty.kdr"),
                     "KudraDataFile ::= {\r\n\r\nversion { major 1, minor 3 },\r\n\r\n"
                     "worksheet {\r\n  id 1, title \"\", seq-type amino,\r\n"
                     "  num-slots 30, num-cols 0, slot-list {\r\n     }\r\n  }\r\n\r\n}\r\n");
    // The exit codes fall into three groups: 2 for a command line that is wrong in itself, 1 for a
    // well-formed command that is refused or cannot write its output, and 3 for an input that
    // cannot be read. Each output has its own name, so a file left by one case cannot be mistaken
    // for another's. An empty absent skips the file check, for cases that name no output or one in
    // a directory that does not exist.
    struct Case {
        std::string args;
        int rc;
        std::string err;     // a line standard error must hold
        std::string absent;  // a file that must not have been written
    } cases[] = {
        {"link " + linked + " --range 1:4-5 --range 2:0-1 -o " + dir.file("x1.kdr"), 1,
         "Cannot link selection", "x1.kdr"},
        {"compress " + dir.file("empty.kdr") + " -o " + dir.file("x2.kdr"), 1,
         "Cannot compress selection", "x2.kdr"},
        {"link " + pair + " -o " + dir.file("x3.kdr"), 2, "--range or --block is required",
         "x3.kdr"},
        {"link " + pair + " --range 1:2 -o " + dir.file("x4.kdr"), 2, "ROW:START-END", "x4.kdr"},
        {"link " + pair + " --range 1:0-1 --block 3 -o " + dir.file("x5.kdr"), 2, "excludes",
         "x5.kdr"},
        {"link " + pair + " --range 5:0-1 -o " + dir.file("x6.kdr"), 1, "Row 5 holds no sequence",
         "x6.kdr"},
        {"link " + pair + " --block 9 -o " + dir.file("x7.kdr"), 1, "No block 9", "x7.kdr"},
        {"unlink " + pair + " --range 1:0-1", 2, "-o", ""},
        {"compress " + pair + " -o /nonexistent/dir/x.kdr", 1,
         "Unable to open file '/nonexistent/dir/x.kdr'", ""},
        {"export " + pair + " -o " + dir.file("x.txt") + " --line-length 0", 2, "line-length",
         "x.txt"},
        {"export " + pair + " -o /nonexistent/dir/x.txt", 1,
         "Unable to open file '/nonexistent/dir/x.txt'", ""},
        {"convert /nonexistent/in.pep -o " + dir.file("x8.kdr"), 3, "Unknown file format",
         "x8.kdr"},
    };
    for (const Case& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        // Errors go to standard error only, so a script reading standard output gets nothing from
        // a failed command.
        EXPECT_EQ(r.out, "") << c.args;
        if (!c.absent.empty()) {
            EXPECT_FALSE(exists(c.absent)) << c.args;
        }
    }
}

// A whole session: search a FASTA file, keep the best blocks, link them one by one,
// compress, save, reopen and export; the export shows exactly the linked residues in upper
// case.
TEST_F(WorkspaceCliTest, SearchKeepLinkCompressReopenAndExport) {
    const std::string family = std::string(KUDRA_SOURCE_DIR) + "/examples/family.pep";
    const std::string ws = dir.file("family.kdr"), text = dir.file("family.txt");
    CliRun r = cli("search " + family + " --keep 3 -o " + ws + " --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto found = nlohmann::json::parse(r.out);
    ASSERT_GE(found["blocks"].size(), 3u);
    // The results come best first, so the first three listed are the three that --keep 3 saved,
    // under the same ids. Each link reads and rewrites the same workspace, so the links build up,
    // and a later block has to fit in with those already linked.
    for (int i = 0; i < 3; ++i) {
        const std::string id = std::to_string(found["blocks"][i]["id"].get<int>());
        r = cli("link " + ws + " --block " + id + " -o " + ws);
        ASSERT_EQ(r.rc, 0) << "block " << id << ": " << r.err;
    }
    ASSERT_EQ(cli("compress " + ws + " -o " + ws).rc, 0);

    const nlohmann::json j = dump(ws);
    ASSERT_EQ(j["blocks"].size(), 3u);
    for (const auto& b : j["blocks"]) EXPECT_EQ(b["linked"], true);
    ASSERT_EQ(cli("export " + ws + " -o " + text).rc, 0);

    // Group g, row k: line 2 + g * (rows + 2) + k; its residues from character 15 on.
    std::vector<std::string> lines;
    std::string all = test::read_file(text), line;
    // Lines end in CR LF. The CR gathers in line like any other character, and the substr drops it
    // when the LF arrives.
    for (char c : all)
        if (c == '\n') {
            lines.push_back(line.substr(0, line.size() - 1));
            line.clear();
        } else {
            line += c;
        }
    const int n = j["columns"], rows = static_cast<int>(j["rows"].size());
    int linked = 0;
    for (int k = 0; k < rows; ++k) {
        const auto& row = j["rows"][k];
        const std::string cells = row["cells"];
        for (int c = 0; c < n; ++c) {
            const std::string& l = lines.at(2 + (c / 60) * (rows + 2) + k);
            const char shown = l.at(15 + c % 60);
            const bool is_linked = row["links"][c].get<std::uint32_t>() != 0;
            linked += is_linked;
            if (cells[c] == '-')
                EXPECT_EQ(shown, '-');
            else
                EXPECT_EQ(shown, is_linked ? cells[c] : std::tolower(cells[c])) << k << " " << c;
        }
    }
    // Without this bound of 180 linked cells, the loop above would also pass on an export with
    // hardly any links, all in lower case.
    EXPECT_GT(linked, 3 * 6 * 10) << "three blocks of six members and at least ten columns";
}

TEST_F(WorkspaceCliTest, AWorkspaceThatBreaksTheModelIsNotRead) {
    std::string bad = kTwoRows;
    // The new text is as long as the old, 15 characters, so the syntax stays valid. But the row
    // now spells GHIK while its sequence is GHIKL, so the alignment contradicts the sequence data.
    bad.replace(bad.find("gap-seq \"GHIKL\""), 15, "gap-seq \"GHIK-\"");
    test::write_file(dir.file("bad.kdr"), bad);
    CliRun r = cli("dump " + dir.file("bad.kdr"));
    EXPECT_EQ(r.rc, 3);
    EXPECT_NE(r.err.find("Error reading file '" + dir.file("bad.kdr") + "'"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace kudra
