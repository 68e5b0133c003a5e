// The plain-text export: its exact lines, the grouping of columns, the residue counts at
// the line ends, and the files it cannot write.
#include "files/export.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/err.h"
#include "model/aln.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

class ExportTest : public test::ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        SZALNTITLE[0] = '\0';
    }
    void TearDown() override {
        SZALNTITLE[0] = '\0';
        ModelTest::TearDown();
    }
    // The export's bytes ("" when it failed).
    std::string exported(int line_length) {
        const std::string path = dir.file("out.txt");
        if (!export_text(path.c_str(), line_length)) return "";
        return test::read_file(path);
    }
    // The lines of a text with CR LF line ends (false when a line break is not CR LF).
    static bool split(const std::string& text, std::vector<std::string>& lines) {
        lines.clear();
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') continue;
            if (i == 0 || text[i - 1] != '\r') return false;
            lines.push_back(text.substr(start, i - 1 - start));
            start = i + 1;
        }
        return start == text.size();
    }

    test::TempDir dir;
};

TEST_F(ExportTest, LinesOfTwoGroupsWithLinkedColumnsInUpperCase) {
    ASSERT_EQ(add_row("ACDEFGHIK", "one"), 1);
    ASSERT_EQ(add_row("ACDEFGHIKLMNP", "two"), 2);
    link_cells(0, {1, 2});
    std::strcpy(SZALNTITLE, "Title");
    EXPECT_EQ(exported(10),
              "Title\r\n"
              "\r\n"
              "one            Acdefghik-     9\r\n"
              "two            Acdefghikl    10\r\n"
              "\r\n"
              "\r\n"
              "one            ---            9\r\n"
              "two            mnp           13\r\n"
              "\r\n"
              "\r\n");
}

TEST_F(ExportTest, TheNumberCountsTheResiduesUpToTheGroupsLastColumn) {
    // A group that ends one column past the grid: nine residues, not ten.
    ASSERT_EQ(add_row("ACDEFGHIK", "nine"), 1);
    EXPECT_EQ(exported(10), "\r\n\r\nnine           acdefghik      9\r\n\r\n\r\n");
    // Ending on a gap, on a residue and past the grid.
    ASSERT_EQ(add_row("ACDEFGHIKLM", "eleven"), 2);
    set_row_cells(1, "A-CDE-FGHIK");
    std::vector<std::string> lines;
    ASSERT_TRUE(split(exported(3), lines));
    // Groups of columns 0..2, 3..5, 6..8, 9..11; the rows' lines are 2, 3 / 6, 7 / ...
    EXPECT_EQ(lines[2], "nine           a-c     2");
    EXPECT_EQ(lines[6], "nine           de-     4");
    EXPECT_EQ(lines[14], "nine           ik      9");
    EXPECT_EQ(lines[15], "eleven         lm     11");
}

TEST_F(ExportTest, OneHundredThirtyColumnsInGroupsOfSixty) {
    std::string residues;
    for (int i = 0; i < 130; ++i) residues += "ACDEFGHIKL"[i % 10];
    ASSERT_EQ(add_row(residues, "long"), 1);
    ASSERT_EQ(add_row("KLMN", "abcdefghijklmnopqrst"), 2);  // a 20-character name
    set_row_cells(2, std::string(62, '-') + "KLMN");
    ASSERT_EQ(add_row("WY"), 3);  // no name
    std::strcpy(SZALNTITLE, "Family");

    std::vector<std::string> lines;
    ASSERT_TRUE(split(exported(60), lines));
    // Title, blank line, then three groups of three lines and two blank lines each.
    ASSERT_EQ(lines.size(), 2u + 3 * 5);
    EXPECT_EQ(lines[0], "Family");
    EXPECT_EQ(lines[1], "");
    for (int g = 0; g < 3; ++g) {
        const std::size_t first = 2 + 5 * static_cast<std::size_t>(g);
        for (std::size_t k = first; k < first + 3; ++k)
            EXPECT_EQ(lines[k].size(), 14u + 1 + 60 + 1 + 5) << "line " << k;
        EXPECT_EQ(lines[first + 3], "");
        EXPECT_EQ(lines[first + 4], "");
    }
    EXPECT_EQ(lines[2].substr(0, 15), "long           ");
    std::string unlinked = residues;
    for (char& c : unlinked) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(lines[2].substr(15, 60), unlinked.substr(0, 60));
    EXPECT_EQ(lines[2].substr(76), "   60");
    // The shortened name, and a row that starts past the first group.
    EXPECT_EQ(lines[3], "abcdefghijkl.. " + std::string(60, '-') + "     0");
    EXPECT_EQ(lines[8].substr(0, 15 + 6), "abcdefghijkl.. --klmn");
    EXPECT_EQ(lines[8].substr(76), "    4");
    EXPECT_EQ(lines[4].substr(0, 17), "(no name)      wy");
    // The last group covers columns 120..129, padded to sixty characters.
    EXPECT_EQ(lines[12].substr(15, 61), "acdefghikl" + std::string(50, ' ') + " ");
    EXPECT_EQ(lines[12].substr(76), "  130");
    EXPECT_EQ(lines[13].substr(15, 60), std::string(10, '-') + std::string(50, ' '));
}

TEST_F(ExportTest, OneColumnGroupsAndAnEmptyAlignment) {
    EXPECT_EQ(exported(60), "\r\n\r\n") << "the title and a blank line";
    ASSERT_EQ(add_row("AC", "x"), 1);
    EXPECT_EQ(exported(1),
              "\r\n\r\n"
              "x              a     1\r\n\r\n\r\n"
              "x              c     2\r\n\r\n\r\n");
}

TEST_F(ExportTest, FilesThatCannotBeWritten) {
    ASSERT_EQ(add_row("ACDE", "x"), 1);
    const std::string kept = dir.file("kept.txt");
    test::write_file(kept, "old");
    struct Case {
        std::string path;
        int line_length;
        int error;
    } cases[] = {
        {dir.file("missing/dir/x.txt"), 60, 20},
        {dir.path().string(), 60, 20},
        {"/proc/self/kudra-export-test.txt", 60, 23},
        {kept, 0, 0},
        {kept, 8192, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(export_text(c.path.c_str(), c.line_length), 0) << c.path;
        EXPECT_EQ(NERRNO, c.error) << c.path;
    }
    EXPECT_EQ(test::read_file(kept), "old");
    EXPECT_EQ(export_text(kept.c_str(), 60), 1);
    EXPECT_EQ(NERRNO, 0);
    EXPECT_NE(test::read_file(kept), "old");
}

}  // namespace
}  // namespace kudra
