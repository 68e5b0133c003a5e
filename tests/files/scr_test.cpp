// Score files: the scores record with its two tables, the bounds every value is checked
// against, partial loads, the shipped score files and the start-up load.
#include "files/scrfile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/filekind.h"
#include "model/scr.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

using test::TempDir;

// A score file around the fields of its scores record (the text between the braces).
std::string score_file(const std::string& fields, int minor = 3) {
    return "KudraScoreFile ::= {\r\nversion { major 1, minor " + std::to_string(minor) +
           " },\r\nscores { " + fields + " }\r\n}\r\n";
}

// A score-table value for rows given as lists of numbers.
std::string table(const std::vector<std::vector<long>>& rows) {
    // Rows {1, 2} and {3, 4} give score-table { { 1, 2 }, { 3, 4 } }. Nothing is checked here, so
    // a test can pass values and shapes that the reader must reduce or refuse.
    std::string s = "score-table { ";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        s += r ? ", { " : "{ ";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c) s += ", ";
            s += std::to_string(rows[r][c]);
        }
        s += " }";
    }
    return s + " }";
}

// The alphabet, the matrix and the statistics are globals that can survive a later load, so they
// are cleared before and after each test. The profile is moved to the temporary directory because
// a successful read writes its path there.
class ScrTest : public test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        platform::set_profile_override(dir.file("KUDRA.INI"));
        scr_clear();
    }
    void TearDown() override {
        platform::set_profile_override("");
        scr_clear();
        CoreTest::TearDown();
    }
    // Writes text as a file and reads it through the file reader.
    int load(const std::string& text, const std::string& name = "t.scr") {
        std::string path = dir.file(name);
        test::write_file(path, text);
        return READKUDRAFILE(path.c_str(), 0);
    }
    std::string profile_value(const char* key) {
        return platform::read_profile_value(platform::kProfileName, "KUDRA", key)
            .value_or("<none>");
    }
    TempDir dir;
};

TEST_F(ScrTest, ValuesAreStoredAsTheirLowByte) {
    // Five letters allow five values in a row. Each is reduced to a signed byte: 200 - 256 = -56,
    // 128 becomes -128, -129 + 256 = 127 and 256 becomes 0. Letters count from 1, so the first
    // value lands in [1][1].
    ASSERT_EQ(load(score_file("symbol-set \"ABCDE\", " +
                              table({{200, 127, 128, -129, 256}, {-56, 0, 1, 2, 3}}))),
              1);
    EXPECT_EQ(NSCRMATRIX[1][1], -56);
    EXPECT_EQ(NSCRMATRIX[1][2], 127);
    EXPECT_EQ(NSCRMATRIX[1][3], -128);
    EXPECT_EQ(NSCRMATRIX[1][4], 127);
    EXPECT_EQ(NSCRMATRIX[1][5], 0);
    EXPECT_EQ(NSCRMATRIX[2][1], -56);
    EXPECT_EQ(NSYMBOLS, 5);
    // The range is that of the entries as stored, not of the numbers in the file.
    EXPECT_EQ(NHISCR, 127);
    EXPECT_EQ(NLOSCR, -128);
}

// Zero belongs to the range even when no entry reaches it: the highest entry of the first matrix
// is -1, yet NHISCR is 0, and the lowest of the second is 1, yet NLOSCR is 0.
TEST_F(ScrTest, RangeIsBoundedByZero) {
    ASSERT_EQ(load(score_file("symbol-set \"AB\", " + table({{-3, -1}, {-1, -2}}))), 1);
    EXPECT_EQ(NHISCR, 0);
    EXPECT_EQ(NLOSCR, -3);
    ASSERT_EQ(load(score_file("symbol-set \"AB\", " + table({{4, 1}, {1, 9}}))), 1);
    EXPECT_EQ(NLOSCR, 0);
    EXPECT_EQ(NHISCR, 9);
}

TEST_F(ScrTest, RowZeroEntryZeroAndEntriesNotGivenHoldZero) {
    // Stale values are planted directly in the matrix, so a 0 found after the load must have been
    // written by it. Row 2 of the file gives one value of three, which is why [2][2] has to become
    // 0.
    NSCRMATRIX[0][2] = 7;
    NSCRMATRIX[1][0] = 7;
    NSCRMATRIX[1][3] = 7;  // beyond the row's last value
    NSCRMATRIX[2][2] = 7;  // a row given only in part
    ASSERT_EQ(load(score_file("symbol-set \"ABC\", " + table({{1, 2, 3}, {4}}))), 1);
    EXPECT_EQ(NSCRMATRIX[0][2], 0);
    EXPECT_EQ(NSCRMATRIX[1][0], 0);
    EXPECT_EQ(NSCRMATRIX[1][3], 3);
    EXPECT_EQ(NSCRMATRIX[2][1], 4);
    EXPECT_EQ(NSCRMATRIX[2][2], 0);
    EXPECT_EQ(NSCRMATRIX[1][4], 0);  // the entry after the last letter
}

// A row missing from the file is left as it was, unlike the missing end of a row that is given,
// which is zeroed. The second load has no symbol-set and is measured against the AB of the first.
TEST_F(ScrTest, RowsTheFileDoesNotGiveKeepTheirValues) {
    ASSERT_EQ(load(score_file("symbol-set \"AB\", " + table({{1, 2}, {3, 4}}))), 1);
    ASSERT_EQ(load(score_file(table({{5, 6}}))), 1);
    EXPECT_EQ(NSCRMATRIX[1][1], 5);
    EXPECT_EQ(NSCRMATRIX[2][1], 3);
    EXPECT_EQ(NSCRMATRIX[2][2], 4);
    EXPECT_STREQ(CSYMBOL, "AB");
}

TEST_F(ScrTest, TitleKeepsItsFirst31Characters) {
    std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    ASSERT_EQ(load(score_file("title \"" + forty + "\"")), 1);
    // The 31 characters kept are the ten digits and the letters a to u.
    EXPECT_EQ(std::string(SZSCORE), forty.substr(0, 31));
    // A load without a title empties it.
    ASSERT_EQ(load(score_file("id 7")), 1);
    EXPECT_STREQ(SZSCORE, "");
}

// An entry holds a block size, λ and K. Sizes 1, 31 and -4 are skipped without failing the read,
// while the limits 2 and 30 themselves are stored.
TEST_F(ScrTest, StatisticsEntriesOutside2To30AreDropped) {
    ASSERT_EQ(load(score_file("stats-table { { 1, \"1.0\", \"9.0\" }, { 2, \"0.25\", \"0.5\" }, "
                              "{ 30, \"0.125\", \"0.75\" }, { 31, \"2.0\", \"3.0\" }, "
                              "{ -4, \"2.0\", \"3.0\" } }")),
              1);
    EXPECT_DOUBLE_EQ(LAMBDA[2], 0.25);
    EXPECT_DOUBLE_EQ(KAPPA[2], 0.5);
    EXPECT_DOUBLE_EQ(LAMBDA[30], 0.125);
    EXPECT_DOUBLE_EQ(KAPPA[30], 0.75);
    EXPECT_DOUBLE_EQ(LAMBDA[1], 0.0);
    EXPECT_DOUBLE_EQ(KAPPA[1], 0.0);
}

// Unlike the title, which a file without one empties, the statistics of an earlier load stay in
// force until a file gives new ones.
TEST_F(ScrTest, FileWithoutStatisticsKeepsTheParameters) {
    ASSERT_EQ(load(score_file("stats-table { { 5, \"0.3\", \"0.1\" } }")), 1);
    ASSERT_EQ(load(score_file("title \"next\", symbol-set \"A\", " + table({{2}}))), 1);
    EXPECT_DOUBLE_EQ(LAMBDA[5], 0.3);
    EXPECT_DOUBLE_EQ(KAPPA[5], 0.1);
}

// Field order matters, since a table is checked against the alphabet known at that moment. Here
// that is the ABC of the first load, so rows of three pass. AB then replaces the letters, while
// NSYMBOLS keeps the 3 the table was read with.
TEST_F(ScrTest, TableBeforeSymbolSetUsesThePreviousAlphabetLength) {
    ASSERT_EQ(load(score_file("symbol-set \"ABC\", " + table({{1, 1, 1}}))), 1);
    // Three values per row fit the previous alphabet, not the one that follows.
    ASSERT_EQ(load(score_file(table({{1, 2, 3}, {4, 5, 6}}) + ", symbol-set \"AB\"")), 1);
    EXPECT_EQ(NSYMBOLS, 3);
    EXPECT_STREQ(CSYMBOL, "AB");
    EXPECT_EQ(NSCRMATRIX[2][3], 6);
}

TEST_F(ScrTest, TableLargerThanTheAlphabetIsRefused) {
    // A marker in row 3: with an alphabet of two letters that row must not be written, so 42 has
    // to survive the refused load.
    NSCRMATRIX[3][1] = 42;
    // A third row for a two-letter alphabet.
    EXPECT_EQ(load(score_file("symbol-set \"AB\", " + table({{1, 2}, {3, 4}, {5, 6}}))), 0);
    EXPECT_EQ(NSCRMATRIX[3][1], 42);
    // A third value in a row.
    EXPECT_EQ(load(score_file("symbol-set \"AB\", " + table({{1, 2, 9}}))), 0);
    EXPECT_EQ(NSCRMATRIX[1][3], 0);
    EXPECT_EQ(NSCRMATRIX[1][2], 2);  // what was read before stays
}

TEST_F(ScrTest, AlphabetOfMoreThan31LettersIsRefused) {
    ASSERT_EQ(load(score_file("symbol-set \"ABC\"")), 1);
    // An alphabet of 32 letters is refused without touching CSYMBOL, so ABC is still there
    // afterwards; 31 is the longest that passes.
    std::string letters31(31, 'A'), letters32(32, 'A');
    EXPECT_EQ(load(score_file("symbol-set \"" + letters32 + "\"")), 0);
    EXPECT_STREQ(CSYMBOL, "ABC");
    ASSERT_EQ(load(score_file("symbol-set \"" + letters31 + "\"")), 1);
    EXPECT_EQ(std::string(CSYMBOL), letters31);
    // The largest table the matrix holds.
    std::vector<std::vector<long>> rows(31, std::vector<long>(31, -1));
    // rows counts from 0 and the matrix from 1, so this value ends up in [31][31]. The entry after
    // it, [31][32], must still hold 0.
    rows[30][30] = 11;
    ASSERT_EQ(load(score_file(table(rows))), 1);
    EXPECT_EQ(NSYMBOLS, 31);
    EXPECT_EQ(NSCRMATRIX[31][31], 11);
    EXPECT_EQ(NSCRMATRIX[31][32], 0);
}

TEST_F(ScrTest, SequenceType) {
    struct Case {
        const char* value;
        int ok;
        int type;
    } cases[] = {{"amino", 1, 2},   {"nucleic", 1, 1}, {"1", 1, 1},
                 {"protein", 1, 0}, {"3", 0, 0},       {"-1", 0, 0}};
    for (const Case& c : cases) {
        // Reset so that the type of the previous case cannot pass for this one's result. The
        // number 1 means the same as nucleic, while 3 and -1 fail the read; protein is read
        // without error and gives 0.
        NSEQTYPE = 0;
        EXPECT_EQ(load(score_file(std::string("seq-type ") + c.value)), c.ok) << c.value;
        EXPECT_EQ(NSEQTYPE, c.type) << c.value;
    }
}

TEST_F(ScrTest, StructuralErrorsFailTheRead) {
    // Each text breaks the expected form in its own way. The two files after the loop are written
    // out in full because score_file supplies the comma and the keyword they leave out.
    const char* bodies[] = {
        "title \"x\" symbol-set \"A\"",  // no comma between fields
        "notes \"reserved keyword\"",    // in the keyword table, not a field here
        "symbol-set \"AB\", score-table { { 1, 2 } { 3, 4 } }",
        "symbol-set \"AB\", score-table { 1, 2 }",
        "stats-table { { 2, \"0.5\" } }",  // an entry of two values
        "stats-table { { 2 \"0.5\" \"0.5\" } }",
        "symbol-set \"AB\", score-table { { 1, x2 } }",
    };
    for (const char* body : bodies) {
        EXPECT_EQ(load(score_file(body)), 0) << body;
    }
    // Without the comma after the version record, or without the keyword scores.
    EXPECT_EQ(load("KudraScoreFile ::= { version { major 1, minor 3 } scores { id 1 } }"), 0);
    EXPECT_EQ(load("KudraScoreFile ::= { version { major 1, minor 3 }, table { id 1 } }"), 0);
}

TEST_F(ScrTest, ReadingErrorIsShownWithItsLine) {
    EXPECT_EQ(load(score_file("symbol-set \"AB\",\r\nscore-table { { 1, x2 } }")), 0);
    const platform::AlertRequest* alert = alerts().last_alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text, "Bad integer format\nLine 4");
}

// Nothing is rolled back: the fields ahead of the unknown word bogus stay in force although the
// read returns 0.
TEST_F(ScrTest, ReadFailureKeepsWhatWasRead) {
    EXPECT_EQ(load(score_file("title \"Partial\", symbol-set \"AB\", bogus 1")), 0);
    EXPECT_STREQ(SZSCORE, "Partial");
    EXPECT_STREQ(CSYMBOL, "AB");
}

// A failed read leaves SCOREFILE naming the last file read successfully, which is the one
// SCR_SETUP tries first.
TEST_F(ScrTest, SuccessfulReadRecordsItsPathAsScoreFile) {
    ASSERT_EQ(load(score_file("id 1"), "good.scr"), 1);
    EXPECT_EQ(profile_value("SCOREFILE"), dir.file("good.scr"));
    EXPECT_EQ(load(score_file("bogus 1"), "bad.scr"), 0);
    EXPECT_EQ(profile_value("SCOREFILE"), dir.file("good.scr"));
}

// The shipped files, found as the program finds them.
class ShippedScoreFiles : public ScrTest {
  protected:
    // Gives a letter's matrix index, counted from 1: CSYMBOL of pam120.scr begins with ARN, so N
    // is 2 + 1 = 3. Load a file first and pass letters of its alphabet, because strchr returns a
    // null pointer for a letter it does not find.
    int code(char letter) { return static_cast<int>(std::strchr(CSYMBOL, letter) - CSYMBOL) + 1; }
    int score(char a, char b) { return NSCRMATRIX[code(a)][code(b)]; }
};

TEST_F(ShippedScoreFiles, Pam120) {
    std::string path = platform::find_data_file("pam120.scr");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(READKUDRAFILE(path.c_str(), 0), 1);
    EXPECT_STREQ(SZSCORE, "PAM 120");
    EXPECT_STREQ(CSYMBOL, "ARNDCQEGHILKMFPSTWYVBZX");
    EXPECT_EQ(NSYMBOLS, 23);
    EXPECT_EQ(NSEQTYPE, 2);
    EXPECT_EQ(NLOSCR, -8);
    EXPECT_EQ(NHISCR, 12);
    // Entries of the PAM 120 matrix (EMBOSS EPAM120).
    EXPECT_EQ(score('A', 'A'), 3);
    EXPECT_EQ(score('W', 'W'), 12);
    EXPECT_EQ(score('C', 'C'), 9);
    EXPECT_EQ(score('W', 'C'), -8);
    EXPECT_EQ(score('R', 'W'), 1);
    EXPECT_EQ(score('F', 'Y'), 4);
    EXPECT_EQ(score('B', 'D'), 4);
    EXPECT_EQ(score('Z', 'E'), 4);
    EXPECT_EQ(score('X', 'X'), -2);
    EXPECT_EQ(score('K', 'R'), 2);
    for (int r = 1; r <= NSYMBOLS; ++r)
        for (int c = 1; c <= NSYMBOLS; ++c) EXPECT_EQ(NSCRMATRIX[r][c], NSCRMATRIX[c][r]);
    EXPECT_TRUE(alerts().events.empty());
}

// The whole matrix against the source it was made from (tests/data/EPAM120, a copy of the
// file of Debian's emboss-data that tools/make_score_files.py reads).
TEST_F(ShippedScoreFiles, Pam120MatchesItsSource) {
    std::ifstream in(std::string(KUDRA_TEST_DATA_DIR) + "/EPAM120");
    ASSERT_TRUE(in) << "tests/data/EPAM120 is missing";
    std::string path = platform::find_data_file("pam120.scr");
    ASSERT_EQ(READKUDRAFILE(path.c_str(), 0), 1);
    std::vector<char> header;
    std::map<char, std::map<char, int>> source;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        // The first line that is neither empty nor a comment names the columns. Each later line is
        // a row letter and its values in that column order. Storing them by letter pair lets the
        // source order its letters differently from CSYMBOL.
        if (header.empty()) {
            for (std::string f; fields >> f;) header.push_back(f[0]);
            continue;
        }
        std::string row;
        fields >> row;
        for (char col : header) fields >> source[row[0]][col];
    }
    for (int r = 1; r <= NSYMBOLS; ++r)
        for (int c = 1; c <= NSYMBOLS; ++c)
            EXPECT_EQ(NSCRMATRIX[r][c], source[CSYMBOL[r - 1]][CSYMBOL[c - 1]])
                << CSYMBOL[r - 1] << CSYMBOL[c - 1];
}

TEST_F(ShippedScoreFiles, Dna) {
    std::string path = platform::find_data_file("dna.scr");
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(READKUDRAFILE(path.c_str(), 0), 1);
    EXPECT_STREQ(CSYMBOL, "ACGTU");
    EXPECT_EQ(NSEQTYPE, 1);
    EXPECT_EQ(score('A', 'A'), 5);
    EXPECT_EQ(score('A', 'C'), -4);
    EXPECT_EQ(score('G', 'T'), -4);
    // U is scored like T: 5 against T and against itself, -4 against A.
    EXPECT_EQ(score('U', 'T'), 5);
    EXPECT_EQ(score('T', 'U'), 5);
    EXPECT_EQ(score('U', 'U'), 5);
    EXPECT_EQ(score('U', 'A'), -4);
    EXPECT_EQ(NLOSCR, -4);
    EXPECT_EQ(NHISCR, 5);
}

TEST_F(ScrTest, SetupReadsTheProfilesScoreFile) {
    std::string path = dir.file("mine.scr");
    test::write_file(path,
                     score_file("title \"Mine\", symbol-set \"AB\", " + table({{1, 0}, {0, 1}})));
    ASSERT_TRUE(
        platform::write_profile_string(platform::kProfileName, "KUDRA", "SCOREFILE", path.c_str()));
    EXPECT_EQ(SCR_SETUP(0, 0), 1);
    EXPECT_STREQ(SZSCORE, "Mine");
}

TEST_F(ScrTest, SetupFallsBackToTheDefaultFile) {
    for (const char* named : {"", "/nonexistent/x.scr", "bad"}) {
        std::string value = named;
        // The word bad marks the case whose path is known only at run time, a file that exists but
        // fails to read. The nonexistent path covers a file that cannot be found.
        if (value == "bad") {
            value = dir.file("bad.scr");
            test::write_file(value, score_file("bogus 1"));
        }
        ASSERT_TRUE(platform::write_profile_string(platform::kProfileName, "KUDRA", "SCOREFILE",
                                                   value.c_str()));
        // Without this, the title left by the previous round could pass for the result of this
        // one.
        scr_clear();
        EXPECT_EQ(SCR_SETUP(0, 0), 1) << named;
        EXPECT_STREQ(SZSCORE, "PAM 120") << named;
        // The default file read becomes the profile's score file.
        EXPECT_EQ(profile_value("SCOREFILE"), platform::find_data_file("pam120.scr"));
    }
}

TEST_F(ScrTest, ReadingUnderAllocationFailures) {
    std::string text = score_file("title \"T\", symbol-set \"AB\", " + table({{1, 2}, {2, 1}}));
    int failures = test::for_each_allocation_failure(
        [&] { return load(text) == 1; },
        [&](bool ok, bool injected) {
            // A string whose final shrink fails is still read (the larger block holds it).
            if (ok) {
                EXPECT_STREQ(SZSCORE, "T");
            } else {
                EXPECT_TRUE(injected);
            }
            bool reported = false;
            // An injected failure has to show one of these two messages even when the load
            // succeeded, and a run without one must show neither. The alerts are cleared
            // afterwards because they would otherwise count for the next run.
            for (const auto& e : alerts().events) {
                reported = reported || e.request.text == "Ran out of memory" ||
                           e.request.text == "MemHndSetSize() failure";
            }
            EXPECT_EQ(reported, injected);
            alerts().clear();
        });
    EXPECT_GT(failures, 0);
}

// Both shipped files carry λ and K for every block size, as the statistics tool made them.
TEST_F(ShippedScoreFiles, StatisticsForEveryBlockSize) {
    struct Case {
        const char* file;
        double lambda2, kappa2, lambda30;
    } cases[] = {{"pam120.scr", 0.341586, 0.182720, 0.0248150},
                 {"dna.scr", 0.191529, 0.175529, 0.0180767}};
    for (const Case& c : cases) {
        // A file without statistics would leave the earlier values in place, so the arrays are
        // emptied first; otherwise dna.scr could pass some of the checks on values loaded from
        // pam120.scr.
        std::fill(std::begin(LAMBDA), std::end(LAMBDA), 0.0);
        std::fill(std::begin(KAPPA), std::end(KAPPA), 0.0);
        ASSERT_EQ(READKUDRAFILE(platform::find_data_file(c.file).c_str(), 0), 1) << c.file;
        EXPECT_NEAR(LAMBDA[2], c.lambda2, 1e-6) << c.file;
        EXPECT_NEAR(KAPPA[2], c.kappa2, 1e-6) << c.file;
        EXPECT_NEAR(LAMBDA[30], c.lambda30, 1e-6) << c.file;
        for (int m = 2; m <= 30; ++m) {
            EXPECT_GT(KAPPA[m], 0.0) << c.file << " m=" << m;
            // λ must fall strictly as the block size grows. Size 2 is left out because the reader
            // stores nothing for size 1 to compare it with.
            if (m > 2) {
                EXPECT_LT(LAMBDA[m], LAMBDA[m - 1]) << c.file << " m=" << m;
            }
        }
    }
}

}  // namespace
}  // namespace kudra
