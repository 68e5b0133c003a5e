// Aligned FASTA, Stockholm and Clustal: the exact text each writer makes of a small grid,
// the names made fit for a format, the files that cannot be written; the import of each
// dialect (rows laid out in the file's columns, the linked columns and the insertions),
// the round trip export -> import, damaged files, the rows left out past 30, running out
// of memory, and a 30-member family seed.
#include "files/alnfmt.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/family.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/filekind.h"
#include "platform/services/profile.h"

#include "core/err.h"
#include "core/strtab.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/seq.h"
#include "tests/files/literal_alnimport.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

class AlnFormatTest : public test::ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::set_profile_override(dir.file("KUDRA.INI"));
        SZALNTITLE[0] = '\0';
    }
    void TearDown() override {
        SZALNTITLE[0] = '\0';
        platform::set_profile_override("");
        ModelTest::TearDown();
    }
    static std::string data(const char* name) {
        return std::string(KUDRA_TEST_DATA_DIR) + "/aln/" + name;
    }
    std::string write(const std::string& bytes, const std::string& name = "in") {
        const std::string path = dir.file(name);
        test::write_file(path, bytes);
        return path;
    }
    // The grid as the dump shows it: per row its name, its cells (linked residues in upper
    // case, unlinked ones in lower case) and its link words.
    static std::string grid() {
        std::string out = "columns " + std::to_string(ALN_COLUMNS()) + "\n";
        for (int row = 1; row <= 30; ++row) {
            if (ALN_SEQID(row) == 0) continue;
            char name[32];
            SEQ_GETNAME(ALN_SEQID(row), name, 30);
            out += std::to_string(row) + " " + name + " " + row_text(row);
            for (int c = 0; c < ALN_COLUMNS(); ++c) out += " " + std::to_string(link_word(row, c));
            out += "\n";
        }
        return out;
    }
    // The file written in the format ("" when the export failed).
    std::string exported(AlnFormat format) {
        const std::string path = dir.file("out");
        if (!export_alignment(path.c_str(), format)) return "";
        return test::read_file(path);
    }
    // Rows "one" A-CDE, "two" AW-DE and "three" A----, A linked in column 0 and D in
    // column 3 between the first two rows, so that the third row has a gap in a linked
    // column ('-') and in columns without a link ('.').
    void small_grid() {
        ASSERT_EQ(add_row("ACDE", "one"), 1);
        ASSERT_EQ(add_row("AWDE", "two"), 2);
        ASSERT_EQ(add_row("A", "three"), 3);
        ASSERT_TRUE(aln_set_columns(5));
        SEQ_SETTITLE(ALN_SEQID(1), "first one\r\n");
        set_row_cells(1, "A-CDE");
        set_row_cells(2, "AW-DE");
        link_cells(0, {1, 2});
        link_cells(3, {1, 2});
        ASSERT_TRUE(test::grid_ok());
    }

    test::TempDir dir;
};

TEST_F(AlnFormatTest, EachFormatWritesCaseForLinksAndDotsForGapsOfUnlinkedColumns) {
    small_grid();
    std::strcpy(SZALNTITLE, "Kinase family");
    EXPECT_EQ(exported(AlnFormat::fasta),
              ">one first one\n"
              "A.cDe\n"
              ">two\n"
              "Aw.De\n"
              ">three\n"
              "a..-.\n");
    EXPECT_EQ(exported(AlnFormat::stockholm),
              "# STOCKHOLM 1.0\n"
              "#=GF ID Kinase family\n"
              "#=GS one DE first one\n"
              "one     A.cDe\n"
              "two     Aw.De\n"
              "three   a..-.\n"
              "#=GC RF x..x.\n"
              "//\n");
    EXPECT_EQ(exported(AlnFormat::clustal),
              "CLUSTAL multiple sequence alignment written by KUDRA\n"
              "\n"
              "\n"
              "one        A.cDe\n"
              "two        Aw.De\n"
              "three      a..-.\n"
              "           *    \n");
}

TEST_F(AlnFormatTest, LongRowsAreCutIntoLinesAndBlocksOfSixtyColumns) {
    const std::string residues(130, 'A');
    ASSERT_EQ(add_row(residues, "long"), 1);
    ASSERT_EQ(add_row("C", "short"), 2);
    const std::string fasta = exported(AlnFormat::fasta);
    const std::string line(60, 'a');
    EXPECT_EQ(fasta.substr(0, 6 + 3 * 0 + 61 * 2), ">long\n" + line + "\n" + line + "\n");
    EXPECT_EQ(fasta.substr(6 + 122), "aaaaaaaaaa\n>short\nc" + std::string(59, '.') + "\n" +
                                         std::string(60, '.') + "\n" + std::string(10, '.') + "\n");
    const std::string clustal = exported(AlnFormat::clustal);
    // Three blocks, each a blank line, the two rows and the conservation line.
    std::size_t blocks = 0;
    for (std::size_t at = clustal.find("\n\nlong"); at != std::string::npos;
         at = clustal.find("\n\nlong", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 3u);
    EXPECT_NE(clustal.find("\nlong       " + std::string(10, 'a') + "\nshort      " +
                           std::string(10, '.') + "\n"),
              std::string::npos);
}

TEST_F(AlnFormatTest, NamesBecomeSingleUniqueWordsWhereReadersKeyOnThem) {
    ASSERT_EQ(add_row("AC", "sp"), 1);
    ASSERT_EQ(add_row("AC", "sp"), 2);
    ASSERT_EQ(add_row("AC"), 3);
    ASSERT_EQ(add_row("AC", "sp2"), 4);
    SEQ_SETNAME(ALN_SEQID(1), "my seq");
    SEQ_SETNAME(ALN_SEQID(2), "my seq");
    ASSERT_EQ(add_row("AC", "x"), 5);
    SEQ_SETNAME(ALN_SEQID(5), "#=GC");
    const std::string sto = exported(AlnFormat::stockholm);
    EXPECT_NE(sto.find("\nmy_seq  ac\nmy_seq2 ac\nseq3    ac\nsp2     ac\n_#=GC   ac\n"),
              std::string::npos)
        << sto;
    // Aligned FASTA keys on nothing: names stay, and a row without one gets a word.
    const std::string fasta = exported(AlnFormat::fasta);
    EXPECT_EQ(fasta, ">my seq\nac\n>my seq\nac\n>seq3\nac\n>sp2\nac\n>#=GC\nac\n");
}

TEST_F(AlnFormatTest, AFileThatCannotBeWrittenIsAFailureWithTheFileCommandsText) {
    ASSERT_EQ(add_row("ACDE", "one"), 1);
    for (AlnFormat format : {AlnFormat::fasta, AlnFormat::stockholm, AlnFormat::clustal}) {
        SCOPED_TRACE(aln_format_name(format));
        EXPECT_EQ(export_alignment(dir.file("no/such/dir/out").c_str(), format), 0);
        EXPECT_EQ(NERRNO, STR_CANNOT_OPEN);
        EXPECT_EQ(export_alignment(dir.path().c_str(), format), 0);
        EXPECT_NE(NERRNO, 0);
        NERRNO = 0;
    }
}

TEST_F(AlnFormatTest, FormatNamesRoundTripAndOthersAreRefused) {
    for (AlnFormat format :
         {AlnFormat::text, AlnFormat::fasta, AlnFormat::stockholm, AlnFormat::clustal}) {
        AlnFormat back = AlnFormat::text;
        ASSERT_TRUE(aln_format_from_name(aln_format_name(format), &back));
        EXPECT_EQ(back, format);
    }
    AlnFormat untouched = AlnFormat::clustal;
    EXPECT_FALSE(aln_format_from_name("FASTA", &untouched));
    EXPECT_FALSE(aln_format_from_name("", &untouched));
    EXPECT_EQ(untouched, AlnFormat::clustal);
}

// The toy family of tests/data/aln: three rows, a column only one row fills (Q), an
// insertion (lower case and '.' in the Stockholm and aligned FASTA files, upper case in
// the Clustal file), a column of gaps only (dropped), partial columns linked between the
// rows that fill them.
constexpr const char* kToyLinkedInsertion =  // the insertion's H and T are plain columns
    "columns 18\n"
    "1 kinA MKV-LAGHT-DRSWPLAC 6 6 2 0 6 6 6 4 4 0 6 6 6 4 6 2 6 6\n"
    "2 kinB MKVqLAG---DRS-PLGC 5 5 1 0 5 5 5 0 0 0 5 5 5 0 5 1 5 5\n"
    "3 kinC MR--IAGHTyDKSWP-AC 3 3 0 0 3 3 3 1 1 0 3 3 3 1 3 0 3 3\n";
constexpr const char* kToyMarkedInsertion =
    "columns 18\n"
    "1 kinA MKV-LAGht-DRSWPLAC 6 6 2 0 6 6 6 0 0 0 6 6 6 4 6 2 6 6\n"
    "2 kinB MKVqLAG---DRS-PLGC 5 5 1 0 5 5 5 0 0 0 5 5 5 0 5 1 5 5\n"
    "3 kinC MR--IAGhtyDKSWP-AC 3 3 0 0 3 3 3 0 0 0 3 3 3 1 3 0 3 3\n";

TEST_F(AlnFormatTest, EachDialectOfTheToyFamilyIsLaidOutAndLinkedAsItsColumnsSay) {
    struct Case {
        const char* file;
        FileKind kind;
        const char* grid;
        const char* title;
    };
    for (const Case& c : {Case{"kinase.sto", FileKind::stockholm, kToyMarkedInsertion, "KIN_TOY"},
                          Case{"kinase.afa", FileKind::aligned_fasta, kToyMarkedInsertion, ""},
                          Case{"kinase.aln", FileKind::clustal, kToyLinkedInsertion, ""}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(READFILE(data(c.file).c_str(), 0), 3);
        EXPECT_EQ(last_file_kind(), c.kind);
        EXPECT_EQ(NERRNO, 0);
        EXPECT_EQ(grid(), c.grid);
        EXPECT_STREQ(SZALNTITLE, c.title);
        EXPECT_TRUE(test::grid_ok());
        EXPECT_EQ(alnfmt_report_text(), "");
    }
    // Line ends of another system read the same.
    for (const Case& c : {Case{"kinase.sto", FileKind::stockholm, kToyMarkedInsertion, "KIN_TOY"},
                          Case{"kinase.aln", FileKind::clustal, kToyLinkedInsertion, ""}}) {
        SCOPED_TRACE(std::string(c.file) + " with CR LF");
        std::string crlf;
        for (char ch : test::read_file(data(c.file)))
            crlf += ch == '\n' ? "\r\n" : std::string(1, ch);
        EXPECT_EQ(READFILE(write(crlf).c_str(), 0), 3);
        EXPECT_EQ(grid(), c.grid);
    }
    // Names and titles are made as FASTA import makes them.
    READFILE(data("kinase.sto").c_str(), 0);
    char title[80];
    SEQ_GETTITLE(ALN_SEQID(2), title, 70);
    EXPECT_STREQ(title, "3-20 kinase B (second line)\r\n");
}

TEST_F(AlnFormatTest, PlainFastaKeepsItsMeaningAndOnlyACommonWidthWithGapsIsAnAlignment) {
    struct Case {
        const char* text;
        bool aligned;
    };
    const Case cases[] = {
        {">a\r\nAC-D\r\n>b\r\nA-CD\r\n", true},
        {">a\nAC.D\n>b\nACCD\n", true},                       // one gap is enough
        {">a\r\nAC-D\r\n>b\r\nACD\r\n", false},               // widths differ: the gaps go
        {">a\r\nACDE\r\n>b\r\nACDE\r\n", false},              // no gap: nothing to say
        {">a x-y.z\r\nACDE\r\n>b\r\nACDE\r\n", false},        // a title's '-' is no gap
        {">a\r\nAC-D 4\r\n>b\r\nA-CD 4\r\n", true},           // digits and blanks are no columns
        {">a\r\n;note -.-\r\nAC-D\r\n>b\r\nA-CD\r\n", true},  // nor is a comment line
        {">a\r\nAC-D;b\r\nA-CD\r\n", true},                   // a ';' inside a row starts a record
        {">\r\na\r\nAC-D\r\n>b\r\nA-CD\r\n", true},           // the name on the line after '>'
        {">a\r\nAC-D\r\n>b\r\n", true},  // a header without residues is no record
        {">a\r\nAC-D\r\n>b\r\n\r\nA-CD\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write(c.text);
        EXPECT_EQ(is_aligned_fasta_file(path.c_str()), c.aligned);
        EXPECT_EQ(detect_file_kind(path.c_str()),
                  c.aligned ? FileKind::aligned_fasta : FileKind::fasta);
    }
    // Plain FASTA: the '-' is dropped and nothing is linked.
    ASSERT_EQ(READFILE(write(">a\r\nAC-D\r\n>b\r\nACD\r\n").c_str(), 0), 2);
    EXPECT_EQ(grid(), "columns 3\n1 a acd 0 0 0\n2 b acd 0 0 0\n");
    // Aligned: the columns of the file.
    ASSERT_EQ(READFILE(write(">a\r\nAC-D 4\r\n>b\r\nA-CD 4\r\n").c_str(), 0), 2);
    EXPECT_EQ(grid(), "columns 4\n1 a Ac-D 2 0 0 2\n2 b A-cD 1 0 0 1\n");
}

TEST_F(AlnFormatTest, LowerCaseMarksInsertionsUnlessTheWholeFileIsInLowerCaseWithDashes) {
    struct Case {
        const char* text;
        const char* grid;
    };
    const Case cases[] = {
        // An aligner's lower-case output: case says nothing, every column links.
        {">a\r\nac-d\r\n>b\r\na-cd\r\n", "columns 4\n1 a Ac-D 2 0 0 2\n2 b A-cD 1 0 0 1\n"},
        // An upper-case residue anywhere, or a '.', makes lower case an insertion.
        {">a\r\nac-D\r\n>b\r\na-cD\r\n", "columns 4\n1 a ac-D 0 0 0 2\n2 b a-cD 0 0 0 1\n"},
        {">a\r\nac.d\r\n>b\r\na-cd\r\n", "columns 4\n1 a ac-d 0 0 0 0\n2 b a-cd 0 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(READFILE(write(c.text).c_str(), 0), 2);
        EXPECT_EQ(grid(), c.grid);
    }
}

TEST_F(AlnFormatTest, ExportThenImportGivesTheSameGridInEveryFormat) {
    // A grid with two link groups, residues pushed apart by a link, an unlinked row and a
    // row that ends early.
    const auto make_grid = [&] {
        ASSERT_EQ(READFILE(data("kinase.sto").c_str(), 0), 3);
        ASSERT_EQ(add_row("WWMKVLAG", "extra"), 4);
        ASSERT_EQ(add_row("PPP", "short"), 5);
        ALN_SETRANGE(4, 2, 5);
        ALN_SETRANGE(1, 0, 3);
        ASSERT_EQ(ALN_LINK(), 1);
        ALN_SETRANGE(4, 0, 0);
        ALN_SETRANGE(1, 0, 0);
    };
    make_grid();
    ASSERT_FALSE(HasFatalFailure());
    const std::string before = grid();
    for (AlnFormat format : {AlnFormat::fasta, AlnFormat::stockholm, AlnFormat::clustal}) {
        SCOPED_TRACE(aln_format_name(format));
        const std::string path = dir.file(std::string("out") + aln_format_extension(format));
        ASSERT_EQ(export_alignment(path.c_str(), format), 1);
        ALN_RESET();
        ASSERT_EQ(READFILE(path.c_str(), 0), 5);
        EXPECT_EQ(grid(), before);
        // Back as it was, to export again from the same grid.
        ALN_RESET();
        make_grid();
        ASSERT_FALSE(HasFatalFailure());
    }
    // An alignment without any link comes back without any.
    ALN_RESET();
    ASSERT_EQ(add_row("ACDEF", "u1"), 1);
    ASSERT_EQ(add_row("ACD", "u2"), 2);
    const std::string unlinked = grid();
    for (AlnFormat format : {AlnFormat::fasta, AlnFormat::stockholm, AlnFormat::clustal}) {
        SCOPED_TRACE(aln_format_name(format));
        const std::string path = dir.file("unlinked");
        ASSERT_EQ(export_alignment(path.c_str(), format), 1);
        ALN_RESET();
        ASSERT_EQ(READFILE(path.c_str(), 0), 2);
        EXPECT_EQ(grid(), unlinked);
        ALN_RESET();
        add_row("ACDEF", "u1");
        add_row("ACD", "u2");
    }
}

TEST_F(AlnFormatTest, DamagedFilesAreRefusedAndLeaveAnEmptyWorkspace) {
    const std::string sto = "# STOCKHOLM 1.0\n";
    const std::string clu = "CLUSTAL\n\n";
    const std::string damaged[] = {
        sto + "a AC-D\nb A-CD\n",            // no "//"
        sto + "a AC-D\nb A-C\n//\n",         // rows of different widths
        sto + "a AC-D\nb A-CD\na A\n//\n",   // a row grown longer in a later block
        sto + "a AC-D extra\nb A-CD\n//\n",  // a third word
        sto + "a AC-D\nb A-C1\n//\n",        // a digit in a row
        sto + "a AC>D\nb A-CD\n//\n",        // a marker in a row
        sto + "a\n//\n",                     // a name without its row
        sto + "//\n",                        // no sequence
        sto + "#=GF ID x\n",                 // only markup
        "# STOCKHOLM 1.0" + std::string(70000, 'A') + "\n//\n",  // a line past every row
        sto + "a " + std::string(70000, 'A') + "\nb " + std::string(70000, 'A') + "\n//\n",
        clu + "a AC-D\nb A-C\n",       // rows of different widths
        clu + "a AC-D 4 5\nb A-CD\n",  // four words
        clu + "a AC-D x\nb A-CD\n",    // a count that is no number
        clu + "a AC?D\nb A-CD\n",      // a character that is no residue or gap
        clu,                           // no sequence
        "MUSCLE (3.8) multiple sequence alignment\n\n\n",
    };
    // Rows past the grid's width: every row fills other columns.
    std::string wide = sto;
    for (int r = 0; r < 2; ++r) {
        std::string row(9000, '-');
        for (int c = r; c < 9000; c += 2) row[static_cast<std::size_t>(c)] = 'A';
        wide += "r" + std::to_string(r) + " " + row + "\n";
    }
    wide += "//\n";
    std::vector<std::string> all(std::begin(damaged), std::end(damaged));
    all.push_back(wide);
    // The same as aligned FASTA, whose rows would fit the grid as plain sequences.
    std::string wide_fasta;
    for (int r = 0; r < 2; ++r) {
        std::string row(9000, '-');
        for (int c = r; c < 9000; c += 2) row[static_cast<std::size_t>(c)] = 'A';
        wide_fasta += ">r" + std::to_string(r) + "\r\n" + row + "\r\n";
    }
    all.push_back(wide_fasta);
    for (const std::string& text : all) {
        SCOPED_TRACE(text.substr(0, 60));
        ASSERT_EQ(READFILE(data("kinase.sto").c_str(), 0), 3);
        EXPECT_EQ(READFILE(write(text).c_str(), 0), 0);
        EXPECT_EQ(NERRNO, STR_READ_ERROR);
        EXPECT_EQ(ALN_SEQUENCES(), 0);
        EXPECT_EQ(OBJ_COUNT(seq_class()), 0);
        EXPECT_TRUE(test::grid_ok());
        NERRNO = 0;
    }
    // Merging a damaged file leaves the workspace as it was.
    ASSERT_EQ(READFILE(data("kinase.sto").c_str(), 0), 3);
    const std::string before = grid();
    EXPECT_EQ(READFILE(write(sto + "a AC-D\n").c_str(), 1), 0);
    EXPECT_EQ(grid(), before);
}

TEST_F(AlnFormatTest, MergingAddsRowsLinkedAmongThemselvesAndKeepsTheOldOnes) {
    ASSERT_EQ(READFILE(data("kinase.sto").c_str(), 0), 3);
    ALN_SETRANGE(2, 1, 4);
    const std::string before = grid();
    ASSERT_EQ(READFILE(write(">x\r\nAC-D\r\n>y\r\nA-CD\r\n").c_str(), 1), 2);
    EXPECT_EQ(grid(), before +
                          "4 x Ac-D-------------- 16 0 0 16 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                          "5 y A-cD-------------- 8 0 0 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    EXPECT_STREQ(SZALNTITLE, "KIN_TOY");  // a merge keeps the title
    int start = 0, end = 0;
    ALN_GETRANGE(2, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    EXPECT_TRUE(test::grid_ok());
}

// The import links all columns at once (aln_link_columns); on random files, some merged into
// rows already there, the grid must be the one that a link per run of columns gives.
TEST_F(AlnFormatTest, LinkingAllColumnsInOnePassGivesTheGridThatALinkPerRunGave) {
    std::mt19937 rng(18);
    int links = 0, merges = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        ALN_RESET();
        // Every third file is merged into the rows of another one.
        if (trial % 3 == 2) {
            const std::vector<std::string> old = test::literal::random_alignment(rng, 4, 30, 0.6);
            std::string afa;
            for (std::size_t i = 0; i < old.size(); ++i)
                afa += ">old" + std::to_string(i) + "\n" + old[i] + "\n";
            ASSERT_EQ(read_alignment_file(write(afa, "old").c_str(), AlnFormat::fasta, 0), 4);
            ++merges;
        }
        const int existing = ALN_SEQUENCES();
        const int count = 2 + static_cast<int>(rng() % (30 - existing - 1));
        const int width = 1 + static_cast<int>(rng() % 400);
        const std::vector<std::string> texts =
            test::literal::random_alignment(rng, count, width, 0.6, trial % 6 == 1);
        const AlnFormat format = trial % 2 == 0 ? AlnFormat::stockholm : AlnFormat::fasta;
        std::string file;
        if (format == AlnFormat::stockholm) {
            file = test::literal::stockholm_of(texts);
        } else {
            for (int i = 0; i < count; ++i)
                file += ">r" + std::to_string(i) + "\n" + texts[i] + "\n";
        }
        ASSERT_EQ(read_alignment_file(write(file).c_str(), format, existing > 0), count);
        ASSERT_EQ(ALN_SEQUENCES(), existing + count);
        ASSERT_TRUE(test::grid_ok());
        const std::string one_pass = grid();
        for (int row = 1; row <= 30; ++row)
            for (int c = 0; c < ALN_COLUMNS(); ++c) links += std::popcount(link_word(row, c));

        // The same rows unlinked again, then linked a run at a time.
        std::vector<int> rows;
        for (int row = existing + 1; row <= existing + count; ++row) {
            rows.push_back(row);
            ALN_SETRANGE(row, 0, SEQ_LENGTH(ALN_SEQID(row)));
        }
        ASSERT_EQ(ALN_UNLINK(), 1);
        for (int row : rows) ALN_SETRANGE(row, 0, 0);
        ASSERT_TRUE(test::literal::link_runs_one_at_a_time(rows, texts));
        EXPECT_EQ(grid(), one_pass);
    }
    EXPECT_GT(links, 10000) << "the files link many residues";
    EXPECT_EQ(merges, 20);
}

TEST_F(AlnFormatTest, PastThirtySequencesTheFirstThirtyBecomeRowsAndTheRestAreCounted) {
    std::string sto = "# STOCKHOLM 1.0\n", afa;
    for (int i = 1; i <= 35; ++i) {
        sto += "s" + std::to_string(i) + " AC-DE\n";
        afa += ">s" + std::to_string(i) + "\r\nAC-DE\r\n";
    }
    sto += "//\n";
    const char* said =
        "5 of the 35 sequences were left out of the alignment (it holds at most 30 rows, and "
        "none without residues)";
    EXPECT_EQ(READFILE(write(sto).c_str(), 0), 30);
    EXPECT_EQ(ALN_SEQUENCES(), 30);
    EXPECT_EQ(OBJ_COUNT(seq_class()), 30);
    EXPECT_EQ(alnfmt_report_text(), said);
    EXPECT_EQ(link_word(30, 0), (1u << 29) - 1);
    // Aligned FASTA is FASTA: every record is made a sequence, as FASTA import makes them.
    EXPECT_EQ(READFILE(write(afa).c_str(), 0), 35);
    EXPECT_EQ(ALN_SEQUENCES(), 30);
    EXPECT_EQ(OBJ_COUNT(seq_class()), 35);
    EXPECT_EQ(alnfmt_report_text(), said);
    EXPECT_TRUE(test::grid_ok());
}

TEST_F(AlnFormatTest, RunningOutOfMemoryFailsTheReadCleanlyAtEveryAllocation) {
    for (const char* file : {"kinase.sto", "kinase.afa", "kinase.aln"}) {
        SCOPED_TRACE(file);
        const std::string path = data(file);
        const int failures = test::for_each_allocation_failure(
            [&] {
                ALN_RESET();
                return READFILE(path.c_str(), 0) == 3;
            },
            [&](bool ok, bool injected) {
                EXPECT_TRUE(test::grid_ok());
                if (ok) {
                    EXPECT_EQ(ALN_SEQUENCES(), 3);
                } else {
                    EXPECT_TRUE(injected);
                    EXPECT_EQ(NERRNO, STR_NO_MEMORY);
                    EXPECT_EQ(ALN_SEQUENCES(), 0);
                }
                NERRNO = 0;
            });
        EXPECT_GT(failures, 10);
        EXPECT_EQ(grid(),
                  std::string(file) == "kinase.aln" ? kToyLinkedInsertion : kToyMarkedInsertion);
    }
}

// A seed of 30 family members as a profile database would keep it: the columns most
// members fill are match columns (residues in upper case, gaps '-'), the others insert
// columns (residues in lower case, gaps '.').
struct Seed {
    std::string text;
    std::vector<std::string> rows;                  // each member's expected cells, '-' for a gap
    std::vector<std::vector<std::uint32_t>> links;  // and link words
};

Seed family_seed() {
    std::vector<std::vector<int>> scores(20, std::vector<int>(20));
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b) scores[a][b] = test::test_score(a + 1, b + 1);
    const family::SubstitutionModel model =
        family::make_model(test::kTestAlphabet, scores, std::vector<double>(20, 0.05));
    family::FamilyOptions options;
    options.members = 30;
    options.length = 80;
    options.indel_rate = 0.2;
    options.seed = 18;
    const family::Family f = family::make_family(model, options);
    const int columns = f.columns();
    std::vector<bool> match(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        int filled = 0;
        for (const std::vector<int>& row : f.alignment) filled += row[c] >= 0 ? 1 : 0;
        match[c] = 2 * filled >= 30;
    }
    Seed seed;
    seed.text = "# STOCKHOLM 1.0\n#=GF ID family18\n";
    seed.rows.assign(30, "");
    seed.links.assign(30, {});
    for (int m = 0; m < 30; ++m) {
        std::string row;
        for (int c = 0; c < columns; ++c) {
            const int p = f.alignment[m][c];
            char ch = p >= 0 ? f.sequences[m][p] : (match[c] ? '-' : '.');
            if (p >= 0 && !match[c]) ch = static_cast<char>(ch - 'A' + 'a');
            row += ch;
            seed.rows[m] += p >= 0 ? ch : '-';
        }
        seed.text += "m" + std::to_string(m + 1) + "  " + row + "\n";
    }
    seed.text += "//\n";
    // Every column of the family holds a residue; a match column links its members.
    for (int c = 0; c < columns; ++c) {
        std::uint32_t members = 0;
        for (int m = 0; m < 30; ++m)
            if (f.alignment[m][c] >= 0) members |= 1u << m;
        if (!match[c] || std::popcount(members) < 2) members = 0;
        for (int m = 0; m < 30; ++m)
            seed.links[m].push_back(members & (1u << m) ? members & ~(1u << m) : 0);
    }
    return seed;
}

TEST_F(AlnFormatTest, AFamilySeedOfThirtyImportsWithItsMatchColumnsLinked) {
    const Seed seed = family_seed();
    ASSERT_EQ(READFILE(write(seed.text, "seed.sto").c_str(), 0), 30);
    ASSERT_EQ(ALN_SEQUENCES(), 30);
    EXPECT_STREQ(SZALNTITLE, "family18");
    ASSERT_EQ(ALN_COLUMNS(), static_cast<int>(seed.rows[0].size()));
    int linked_columns = 0;
    for (int m = 0; m < 30; ++m) {
        SCOPED_TRACE(m + 1);
        EXPECT_EQ(row_text(m + 1), seed.rows[m]);
        for (int c = 0; c < ALN_COLUMNS(); ++c) {
            EXPECT_EQ(link_word(m + 1, c), seed.links[m][c]) << c;
            if (m == 0) linked_columns += seed.links[m][c] != 0;
        }
    }
    EXPECT_GT(linked_columns, 40);
    EXPECT_TRUE(test::grid_ok());
    // And back: the Stockholm export reads in as the same grid.
    const std::string before = grid();
    ASSERT_EQ(export_alignment(dir.file("back.sto").c_str(), AlnFormat::stockholm), 1);
    ALN_RESET();
    ASSERT_EQ(READFILE(dir.file("back.sto").c_str(), 0), 30);
    EXPECT_EQ(grid(), before);
}

}  // namespace
}  // namespace kudra
