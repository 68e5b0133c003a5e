// kudra-cli with the alignment formats: import checked through dump, export --format and
// the round trip, damaged files and the sequences left out, and what the field's own
// programs make of the files written (hmmbuild of the hmmer package, clustalo).
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace kudra {
namespace {

using test::CliRun;

class AlnFormatCliTest : public test::CliFixture {
  protected:
    std::string aln(const char* name) { return data("aln/") + name; }
    // The rows of `dump --json`: name, cells and link words of each.
    nlohmann::json rows(const std::string& file) { return dump(file)["rows"]; }
    // Runs a shell command; its exit status (-1 when it did not run).
    static int shell(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool have(const char* tool) { return shell(std::string("command -v ") + tool) == 0; }
    // The records of a FASTA file as name -> residues in upper case, gaps removed.
    static std::vector<std::pair<std::string, std::string>> fasta_records(const std::string& text) {
        std::vector<std::pair<std::string, std::string>> records;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind('>', 0) == 0) {
                records.emplace_back(line.substr(1, line.find(' ') - 1), "");
            } else if (!records.empty()) {
                for (char c : line)
                    if (std::isalpha(static_cast<unsigned char>(c)))
                        records.back().second += static_cast<char>(std::toupper(c));
            }
        }
        return records;
    }
};

TEST_F(AlnFormatCliTest, DumpShowsTheStockholmFileLaidOutAndLinked) {
    CliRun info = cli("info --json " + aln("kinase.sto"));
    ASSERT_EQ(info.rc, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["kind"], "stockholm");
    const nlohmann::json j = dump(aln("kinase.sto"));
    EXPECT_EQ(j["title"], "KIN_TOY");
    EXPECT_EQ(j["columns"], 18);
    ASSERT_EQ(j["rows"].size(), 3u);
    EXPECT_EQ(j["rows"][1]["name"], "kinB");
    EXPECT_EQ(j["rows"][1]["cells"], "MKVQLAG---DRS-PLGC");
    EXPECT_EQ(j["rows"][2]["cells"], "MR--IAGHTYDKSWP-AC");
    EXPECT_EQ(j["rows"][2]["links"],
              nlohmann::json::parse("[3, 3, 0, 0, 3, 3, 3, 0, 0, 0, 3, 3, 3, 1, 3, 0, 3, 3]"));
    EXPECT_EQ(cli("info --json " + aln("kinase.aln")).out.find("\"kind\":\"clustal\""), 1u);
    EXPECT_NE(cli("info --json " + aln("kinase.afa")).out.find("\"kind\":\"aligned-fasta\""),
              std::string::npos);
}

TEST_F(AlnFormatCliTest, ExportInEachFormatReadsBackAsTheSameRows) {
    // A workspace with a link made by the link command beside the file's own links: it
    // pushes the residues after it apart, and the gaps it opens are in linked columns.
    CliRun link = cli("link " + aln("kinase.sto") + " --range 1:6-7 --range 3:7-8 -o " +
                      dir.file("linked.kdr"));
    ASSERT_EQ(link.rc, 0) << link.err;
    const nlohmann::json before = rows(dir.file("linked.kdr"));
    for (const char* format : {"fasta", "stockholm", "clustal"}) {
        SCOPED_TRACE(format);
        const std::string out = dir.file(std::string("out.") + format);
        CliRun r = cli("export " + dir.file("linked.kdr") + " --format " + format + " -o " + out);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out.rfind("Exported to file out.", 0), 0u) << r.out;
        EXPECT_EQ(rows(out), before);
    }
    // Text stays the default.
    CliRun text = cli("export " + dir.file("linked.kdr") + " -o " + dir.file("out.txt"));
    ASSERT_EQ(text.rc, 0) << text.err;
    EXPECT_NE(text.out.find("as text"), std::string::npos);
    EXPECT_EQ(cli("export " + dir.file("linked.kdr") + " --format msf -o x").rc, 2);
}

TEST_F(AlnFormatCliTest, ADamagedFileIsUnreadableInputWithTheReadingErrorText) {
    test::write_file(dir.file("cut.sto"), "# STOCKHOLM 1.0\na AC-D\nb A-CD\n");
    CliRun r = cli("dump " + dir.file("cut.sto"));
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.err, "Error reading file '" + dir.file("cut.sto") + "'\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(AlnFormatCliTest, TheCommandSaysHowManySequencesWereLeftOut) {
    std::string text = "CLUSTAL\n\n";
    for (int i = 1; i <= 32; ++i) text += "s" + std::to_string(i) + " AC-DE\n";
    test::write_file(dir.file("many.aln"), text);
    CliRun r = cli("info --json " + dir.file("many.aln"));
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["rows"], 30);
    EXPECT_NE(r.err.find("2 of the 32 sequences were left out"), std::string::npos) << r.err;
}

// A family's full alignment is far larger than the rows: its first 30 records are read,
// the others only counted, where aligned FASTA, being FASTA, makes every record.
TEST_F(AlnFormatCliTest, AFullAlignmentOfAHundredThousandRecordsGivesItsFirstThirtyRows) {
    std::string text = "# STOCKHOLM 1.0\n";
    for (int i = 0; i < 100000; ++i) text += "s" + std::to_string(i) + " AC-DEfgh\n";
    text += "//\n";
    test::write_file(dir.file("full.sto"), text);
    CliRun r = cli("dump --json " + dir.file("full.sto"));
    ASSERT_EQ(r.rc, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["rows"].size(), 30u);
    EXPECT_EQ(j["rows"][29]["name"], "s29");
    EXPECT_EQ(j["rows"][29]["cells"], "ACDEFGH");
    EXPECT_EQ(r.err,
              "99970 of the 100000 sequences were left out of the alignment (it holds at most "
              "30 rows, and none without residues)\n");
}

// hmmbuild's summary line of one profile: "1  name  nseq  alen  mlen ...".
struct HmmSummary {
    int nseq = -1, alen = -1, mlen = -1;
};
HmmSummary hmm_summary(const std::string& log) {
    std::istringstream in(log);
    std::string line;
    HmmSummary s;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int idx = 0;
        std::string name;
        if (line.rfind('#', 0) == 0 || !(words >> idx >> name >> s.nseq >> s.alen >> s.mlen))
            continue;
        return s;
    }
    return HmmSummary{};
}

TEST_F(AlnFormatCliTest, HmmbuildReadsTheExportedStockholmAndAlignedFasta) {
    if (!have("hmmbuild")) GTEST_SKIP() << "hmmbuild (Debian package hmmer) is not installed";
    const nlohmann::json seed = dump(aln("seed30.sto"));
    ASSERT_EQ(seed["rows"].size(), 30u);
    const int columns = seed["columns"];
    int linked = 0;  // the columns that hold a link
    for (int c = 0; c < columns; ++c) {
        bool any = false;
        for (const auto& row : seed["rows"]) any = any || row["links"][c] != 0;
        linked += any;
    }
    EXPECT_GT(linked, 40);
    EXPECT_LT(linked, columns);
    for (const char* format : {"stockholm", "fasta"}) {
        SCOPED_TRACE(format);
        const std::string out = dir.file(std::string("seed.") + format);
        ASSERT_EQ(cli("export " + aln("seed30.sto") + " --format " + format + " -o " + out).rc, 0);
        const bool stockholm = std::string(format) == "stockholm";
        // --hand makes the match states of the reference line: the linked columns.
        const std::string log = dir.file("hmmbuild.log");
        ASSERT_EQ(shell(std::string("hmmbuild") + (stockholm ? " --hand" : "") + " --informat " +
                        (stockholm ? "stockholm" : "afa") + " -o " + log + " " +
                        dir.file("seed.hmm") + " " + out),
                  0)
            << test::read_file(log);
        const HmmSummary s = hmm_summary(test::read_file(log));
        EXPECT_EQ(s.nseq, 30);
        EXPECT_EQ(s.alen, columns);
        if (stockholm) {
            EXPECT_EQ(s.mlen, linked);
        }
    }
}

TEST_F(AlnFormatCliTest, ClustaloReadsTheExportedAlignedFastaAndClustal) {
    if (!have("clustalo")) GTEST_SKIP() << "clustalo is not installed";
    const std::string seed = aln("seed30.sto");
    const nlohmann::json seed_rows = rows(seed);
    for (const char* format : {"fasta", "clustal"}) {
        SCOPED_TRACE(format);
        const std::string out = dir.file(std::string("seed.") + format);
        ASSERT_EQ(cli("export " + seed + " --format " + format + " -o " + out).rc, 0);
        const std::string realigned = dir.file("realigned.fa");
        ASSERT_EQ(
            shell("clustalo --infile " + out +
                  " --dealign --output-order=input-order --threads 1 --force -o " + realigned),
            0);
        // The aligner read every sequence whole, under its name.
        const auto records = fasta_records(test::read_file(realigned));
        ASSERT_EQ(records.size(), 30u);
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::string residues = seed_rows[i]["cells"];
            std::erase(residues, '-');
            EXPECT_EQ(records[i].first, seed_rows[i]["name"]);
            EXPECT_EQ(records[i].second, residues);
        }
    }
}

}  // namespace
}  // namespace kudra
