// FASTA import: records, names, titles, comments, line ends, limits and failures.
#include "files/fasta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/err.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "model/aln.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

// A memory source over one text, as the clipboard's source works.
std::string g_text;
std::size_t g_pos = 0;
int text_source() {
    if (g_pos >= g_text.size()) return 0;
    unsigned char c = static_cast<unsigned char>(g_text[g_pos++]);
    if (c == 0) g_pos = g_text.size();
    return c;
}
int parse(const std::string& text) {
    g_text = text;
    g_pos = 0;
    return PARSEFASTA(text_source);
}

std::string handle_text(MemHandle h) {
    MemLock<char> p(h);
    return p ? std::string(p.get()) : std::string("<none>");
}

class FastaTest : public test::ModelTest {
  protected:
    // Every sequence object, in id order.
    std::vector<ObjId> sequences() {
        std::vector<ObjId> ids;
        for (int id = 1; id < 200; ++id)
            if (obj_class_of(static_cast<ObjId>(id)) == seq_class())
                ids.push_back(static_cast<ObjId>(id));
        return ids;
    }
    std::string name(ObjId id) { return handle_text(OBJ_GETPROP(id, SEQ_PROP_NAME)); }
    std::string title(ObjId id) { return handle_text(OBJ_GETPROP(id, SEQ_PROP_TITLE)); }
    std::string text(ObjId id) { return handle_text(OBJ_GETPROP(id, SEQ_PROP_TEXT)); }
};

TEST_F(FastaTest, RecordsWithNamesTitlesAndResidueLines) {
    EXPECT_EQ(parse(">A1 first\r\nACDE\r\n>B2 second\r\nFGH\r\nIKL\r\n"), 2);
    auto ids = sequences();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(name(ids[0]), "A1");
    EXPECT_EQ(title(ids[0]), "first\r\n");
    EXPECT_EQ(text(ids[0]), "ACDE\r\n");
    EXPECT_EQ(name(ids[1]), "B2");
    EXPECT_EQ(title(ids[1]), "second\r\n");
    EXPECT_EQ(text(ids[1]), "FGH\r\nIKL\r\n");
    EXPECT_EQ(SEQ_LENGTH(ids[1]), 6);
    EXPECT_EQ(ALN_SEQUENCES(), 2);
    EXPECT_EQ(row_residues(1), "ACDE");
    EXPECT_TRUE(test::grid_ok());
}

TEST_F(FastaTest, HeaderShapes) {
    struct Case {
        const char* text;
        const char* name;
        const char* title;
        const char* residues;
    } cases[] = {
        // The name is the run of letters and digits; the character after it is dropped.
        {">sp|P12345|KIN1 protein kinase\r\nAC\r\n", "sp", "P12345|KIN1 protein kinase\r\n",
         "AC\r\n"},
        {">  spaced name\r\nAC\r\n", "spaced", "name\r\n", "AC\r\n"},
        {">noTitle\r\nAC\r\n", "noTitle", "<none>", "AC\r\n"},
        // A marker directly followed by a line break takes the next line's start as the name.
        {">\r\nACDEF GH\r\nKL\r\n", "ACDEF", "GH\r\n", "KL\r\n"},
        // Text without a header is one record without name or title.
        {"ACDE\r\nFG\r\n", "<none>", "<none>", "ACDE\r\nFG\r\n"},
        // Empty lines before the first header are skipped.
        {"\r\n\r\n>X t\r\nAC\r\n", "X", "t\r\n", "AC\r\n"},
        // A line of blanks is not empty: the blank starts an unnamed record.
        {"  \r\nAC\r\n", "<none>", "<none>", "  \r\nAC\r\n"},
    };
    for (const Case& c : cases) {
        ALN_RESET();
        EXPECT_EQ(parse(c.text), 1) << c.text;
        auto ids = sequences();
        ASSERT_EQ(ids.size(), 1u) << c.text;
        EXPECT_EQ(name(ids[0]), c.name) << c.text;
        EXPECT_EQ(title(ids[0]), c.title) << c.text;
        EXPECT_EQ(text(ids[0]), c.residues) << c.text;
    }
}

TEST_F(FastaTest, CommentLinesAndMarkersInsideResidues) {
    // A header followed by another header: the second is a comment of the first record.
    EXPECT_EQ(parse(">A one\r\n>B two\r\n;note\r\nACD\r\n"), 1);
    auto ids = sequences();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(name(ids[0]), "A");
    EXPECT_EQ(text(ids[0]), "ACD\r\n");

    // A ';' inside a residue line ends the record; the rest names the next one.
    ALN_RESET();
    EXPECT_EQ(parse(">A\r\nAC;B title\r\nDE\r\n"), 2);
    ids = sequences();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(text(ids[0]), "AC");
    EXPECT_EQ(name(ids[1]), "B");
    EXPECT_EQ(title(ids[1]), "title\r\n");
    EXPECT_EQ(text(ids[1]), "DE\r\n");
}

TEST_F(FastaTest, RecordsThatMakeNothingOrNoRow) {
    // A header at the end without residues makes nothing.
    EXPECT_EQ(parse(">A\r\nAC\r\n>B lonely\r\n"), 1);
    EXPECT_EQ(sequences().size(), 1u);
    // Only digits: the sequence is made and counted, but has no row.
    ALN_RESET();
    EXPECT_EQ(parse(">N\r\n123\r\n"), 1);
    EXPECT_EQ(sequences().size(), 1u);
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    // Nothing at all.
    ALN_RESET();
    EXPECT_EQ(parse(""), 0);
    EXPECT_EQ(parse("\r\n\r\n"), 0);
    EXPECT_EQ(parse(">only a header\r\n"), 0);
    EXPECT_TRUE(sequences().empty());
}

TEST_F(FastaTest, ThirtyOneRecordsAreAllMadeAndThirtyGetRows) {
    std::string text;
    for (int i = 0; i < 31; ++i) text += ">s" + std::to_string(i) + "\r\nACDEFG\r\n";
    EXPECT_EQ(parse(text), 31);
    EXPECT_EQ(sequences().size(), 31u);
    EXPECT_EQ(ALN_SEQUENCES(), 30);
    EXPECT_TRUE(test::grid_ok());
}

TEST_F(FastaTest, FileLineBreaksReachTheParserAsCrLf) {
    test::TempDir dir;
    struct Case {
        const char* bytes;
    } cases[] = {
        {">A t\nAC\nDE\n"}, {">A t\r\nAC\r\nDE\r\n"}, {">A t\rAC\rDE\r"}, {">A t\nAC\r\nDE\r"}};
    for (const Case& c : cases) {
        ALN_RESET();
        std::string path = dir.file("in.pep");
        test::write_file(path, c.bytes);
        EXPECT_EQ(READFASTAFILE(path.c_str()), 1);
        auto ids = sequences();
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(title(ids[0]), "t\r\n");
        // A lone CR would otherwise stay in the text, and a saved workspace would turn it
        // into a character that eats a residue when read back.
        EXPECT_EQ(text(ids[0]), "AC\r\nDE\r\n");
        EXPECT_EQ(SEQ_LENGTH(ids[0]), 4);
    }
}

TEST_F(FastaTest, UnreadableFileSetsTheOpenError) {
    NERRNO = 5;
    EXPECT_EQ(READFASTAFILE("/nonexistent/dir/x.pep"), 0);
    EXPECT_EQ(NERRNO, STR_CANNOT_OPEN);
    NERRNO = 0;
    test::TempDir dir;
    std::string path = dir.file("ok.pep");
    test::write_file(path, ">A\nAC\n");
    NERRNO = 5;
    EXPECT_EQ(READFASTAFILE(path.c_str()), 1);
    EXPECT_EQ(NERRNO, 0);
}

TEST_F(FastaTest, ZeroByteEndsTheFileText) {
    test::TempDir dir;
    std::string path = dir.file("z.pep");
    test::write_file(path, std::string(">A\nAC\0>B\nDE\n", 13));
    EXPECT_EQ(READFASTAFILE(path.c_str()), 1);
    EXPECT_EQ(sequences().size(), 1u);
}

TEST_F(FastaTest, TextsPastTheLimitAreNotCut) {
    std::string big(70000, 'A');
    EXPECT_EQ(parse(">long\r\n" + big + "\r\n>short\r\nCD\r\n"), 1);
    auto ids = sequences();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(name(ids[0]), "short");
    // A text just under the limit is kept whole.
    ALN_RESET();
    std::string fits(65000, 'C');
    EXPECT_EQ(parse(">ok\r\n" + fits), 1);
    EXPECT_EQ(text(sequences()[0]).size(), 65000u);
}

// Each record over a limit is named in the report with the limit it passed; the records
// around it are read.
TEST_F(FastaTest, RecordsOverALimitAreNamedAndTheRestIsRead) {
    const std::string wide(9000, 'A'), huge(65535, 'C');
    struct Case {
        std::string record;
        std::string notice;
        int made;  // sequences made from the three records
    } cases[] = {
        {">wide x\r\n" + wide + "\r\n", "Sequence 'wide' has more than 8191 residues", 3},
        {wide + "\r\n", "Sequence 1 has more than 8191 residues", 3},
        {">n\r\n" + huge + "\r\n", "Sequence 'n' is longer than 65535 characters", 2},
        {">t " + huge + "\r\nAC\r\n", "The title of sequence 't' is longer than 65535 characters",
         2},
        {">" + std::string(70000, 'N') + "\r\nAC\r\n",
         "The name of sequence 2 is longer than 65535 characters", 2},
    };
    for (const Case& c : cases) {
        ALN_RESET();
        // The unnamed record can only come first; the others stand between two.
        const bool unnamed = c.record[0] != '>';
        const std::string text = unnamed ? c.record + ">b\r\nDE\r\n>c\r\nFG\r\n"
                                         : ">a\r\nAC\r\n" + c.record + ">c\r\nFG\r\n";
        EXPECT_EQ(parse(text), c.made) << c.notice;
        const FastaReport& report = fasta_last_report();
        EXPECT_EQ(report.stop, FastaStop::none);
        EXPECT_EQ(report.records_read, 3) << c.notice;
        EXPECT_EQ(report.records_left, 0);
        ASSERT_EQ(report.notices.size(), 1u) << c.notice;
        EXPECT_EQ(report.notices[0], c.notice);
        EXPECT_EQ(fasta_report_text(), c.notice);
        // The short records have rows; a sequence wider than the grid is kept without one.
        EXPECT_EQ(ALN_SEQUENCES(), 2) << c.notice;
        EXPECT_EQ(static_cast<int>(sequences().size()), c.made);
        EXPECT_TRUE(test::grid_ok());
        EXPECT_EQ(alerts().alert_count(), 0) << c.notice;
    }
}

TEST_F(FastaTest, ManyRecordsOverALimitMakeOneBoundedReport) {
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += ">w" + std::to_string(i) + "\r\n" + std::string(8200, 'A') + "\r\n";
    EXPECT_EQ(parse(text), 130);
    const FastaReport& report = fasta_last_report();
    EXPECT_EQ(static_cast<int>(report.notices.size()), 100);
    EXPECT_EQ(report.notices_dropped, 30);
    EXPECT_EQ(report.notices[99], "Sequence 'w99' has more than 8191 residues");
    const std::string shown = fasta_report_text();
    EXPECT_NE(shown.find("30 more sequences were over a limit"), std::string::npos);
    EXPECT_EQ(alerts().alert_count(), 0);
}

std::string many_records(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += ">r" + std::to_string(i) + " t\r\nACDEFGHIK\r\n";
    return text;
}

// Once memory runs out the import stops at that record: one report (the memory layer's own
// is held back), the sequences made before it whole, the rest counted and not read.
TEST_F(FastaTest, RunningOutOfMemoryStopsTheImportWithOneReport) {
    for (long from : {1L, 2L, 7L, 40L, 200L}) {
        ALN_RESET();
        alerts().clear();
        const int handlers = err_handler_count();
        memtest::fail_nth(from, true);
        const int made = parse(many_records(50));
        memtest::fail_off();
        const FastaReport& report = fasta_last_report();
        EXPECT_EQ(report.stop, FastaStop::memory) << from;
        EXPECT_EQ(NERRNO, STR_NO_MEMORY);
        EXPECT_EQ(report.records_read, made) << from;
        EXPECT_EQ(report.records_read + report.records_left, 50) << from;
        EXPECT_LT(made, 50);
        const std::string expected = "Ran out of memory: the import stopped at record " +
                                     std::to_string(made + 1) + ". " + std::to_string(made) +
                                     " records were read, " + std::to_string(50 - made) +
                                     " were left unread.";
        EXPECT_EQ(fasta_report_text(), expected);
        EXPECT_EQ(static_cast<int>(sequences().size()), made);
        for (ObjId id : sequences()) EXPECT_EQ(text(id), "ACDEFGHIK\r\n");
        EXPECT_TRUE(test::grid_ok());
        // The memory layer's report shows only when the import could not even hold it
        // back (the first allocation is the holding handler's).
        EXPECT_EQ(alerts().alert_count(), from == 1 ? 1 : 0) << from;
        EXPECT_EQ(err_handler_count(), handlers);
        NERRNO = 0;
    }
}

TEST_F(FastaTest, RunningOutOfObjectIdsStopsTheImport) {
    // Fill the registry up to a few ids short of its 32,767.
    int filled = 0;
    while (OBJ_COUNT(0) < 32767 - 5 && OBJ_NEW(seq_class()) != 0) ++filled;
    ASSERT_EQ(OBJ_COUNT(0), 32767 - 5);
    NERRNO = 0;
    EXPECT_EQ(parse(many_records(12)), 5);
    const FastaReport& report = fasta_last_report();
    EXPECT_EQ(report.stop, FastaStop::object_ids);
    EXPECT_EQ(report.records_read, 5);
    EXPECT_EQ(report.records_left, 7);
    EXPECT_EQ(fasta_report_text(),
              "Ran out of object ids: the import stopped at record 6. 5 records were read, 7 "
              "were left unread.");
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_TRUE(test::grid_ok());
}

TEST_F(FastaTest, AllocationFailuresStopTheImportAndLeakNothing) {
    const std::string input =
        ">A1 first\r\nACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMN\r\n";
    int failures = test::for_each_allocation_failure(
        [&] {
            ALN_RESET();
            return parse(input) == 1;
        },
        [&](bool ok, bool injected) {
            if (!injected) {
                EXPECT_TRUE(ok);
            }
            EXPECT_TRUE(test::grid_ok());
            // A failed record leaves no sequence behind; a made one is whole.
            for (ObjId id : sequences()) EXPECT_EQ(text(id).size(), 74u);
            const FastaReport& report = fasta_last_report();
            if (!ok) {
                EXPECT_EQ(report.stop, FastaStop::memory);
                EXPECT_EQ(report.records_read, 0);
                EXPECT_EQ(report.records_left, 1);
            }
            // At most one report: the import's, or the memory layer's when the failure hit
            // before the import could hold the memory reports back.
            EXPECT_LE(alerts().alert_count(), 1);
            alerts().clear();
            NERRNO = 0;
        });
    EXPECT_GE(failures, 3);
}

}  // namespace
}  // namespace kudra
