// Aligned FASTA, Stockholm and Clustal: the exact text each writer makes of a small grid,
// the names made fit for a format, and the files that cannot be written.
#include "files/alnfmt.h"

#include <cstring>
#include <string>

#include "core/err.h"
#include "core/strtab.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

class AlnFormatTest : public test::ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        SZALNTITLE[0] = '\0';
    }
    void TearDown() override {
        SZALNTITLE[0] = '\0';
        ModelTest::TearDown();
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
    const std::string sto = exported(AlnFormat::stockholm);
    EXPECT_NE(sto.find("\nmy_seq  ac\nmy_seq2 ac\nseq3    ac\nsp2     ac\n"), std::string::npos)
        << sto;
    // Aligned FASTA keys on nothing: names stay, and a row without one gets a word.
    const std::string fasta = exported(AlnFormat::fasta);
    EXPECT_EQ(fasta, ">my seq\nac\n>my seq\nac\n>seq3\nac\n>sp2\nac\n");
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

}  // namespace
}  // namespace kudra
