// The workspace file: the exact bytes written, reading back what was written, the files
// that are refused, and what a failed read leaves.
#include "files/workspace.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "files/asn1rd.h"
#include "files/asn1sym.h"
#include "files/asn1wt.h"
#include "files/filekind.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

using test::grid_ok;

// Text with every '\n' written as CR LF, as the files hold it.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The carriage return goes in front of every '\n', whatever stands before it: "a\nb"
        // becomes "a\r\nb", but text that already holds CR LF would come out as CR CR LF. Pass
        // only text with bare newlines, as the raw string literals here have.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A file in the reference layout: two sequences, a block with an excluded member and an
// alignment of two rows.  Only the two sequence texts differ from the layout's own
// example, so that each row holds exactly its sequence's residues.
const std::string kReference = crlf(R"(KudraDataFile ::= {

version { major 1, minor 3 },

sequences {
{ id 1, name "SEQA",
  title "Title of A~ ",
  seq-type amino,
  seq-len 4, seq-efflen 4,
  seq-data {
    storage internal,
    seq-text "MKVL~ " } },
{ id 2, name "SEQB",
  seq-type amino,
  seq-len 5, seq-efflen 5,
  seq-data {
    storage internal,
    seq-text "MKVIA~ " } }
},

blocks {
{ id 3,
  name "B1",
  num-seqs 2,
  block-seqs {
    {seq-id 1, offset 0},
    {seq-id 2, offset 3, exclude TRUE} },
  orig-pos 5, orig-len 4,
  curr-pos 5, curr-len 4,
  orig-score 57, cutoff 25,
  srch-N "1.00000000e+006",
  user-N "0.00000000e+000",
  signif-opts 0  }
},

worksheet {
  id 7, title "My alignment", seq-type amino,
  num-slots 30, num-cols 5, slot-list {
    { seq-id 1, slot-num 0, row-num 1,
    gap-seq "MKV-L",
    link-map {
    '00000000'H,'00000000'H,'00000000'H,'00000000'H,'00000000'H } },
    { seq-id 2, slot-num 1, row-num 2,
    gap-seq "MKVIA",
    link-map {
    '00000000'H,'00000000'H,'00000000'H,'00000000'H,'00000000'H } } }
  }

}
)");

// A small consistent workspace with a link in column 0, in the writer's layout.
const std::string kBase = crlf(R"(KudraDataFile ::= {

version { major 1, minor 3 },

sequences {
{ id 1, name "one",
  seq-type amino,
  seq-len 4, seq-efflen 4,
  seq-data {
    storage internal,
    seq-text "ACDE" } },
{ id 2, name "two",
  seq-type amino,
  seq-len 3, seq-efflen 3,
  seq-data {
    storage internal,
    seq-text "ACE" } }
},

blocks {
{ id 3,
  num-seqs 2,
  block-seqs {
    {seq-id 1, offset 0},
    {seq-id 2, offset 0} },
  orig-pos 0, orig-len 2,
  curr-pos 0, curr-len 2,
  orig-score 10, cutoff 25,
  srch-N "0.00000000e+000",
  user-N "0.00000000e+000",
  signif-opts 0  }
},

worksheet {
  id 4, title "", seq-type amino,
  num-slots 30, num-cols 4, slot-list {
    { seq-id 1, slot-num 0, row-num 1,
    gap-seq "ACDE",
    link-map {
    '00000002'H,'00000000'H,'00000000'H,'00000000'H } },
    { seq-id 2, slot-num 1, row-num 2,
    gap-seq "AC-E",
    link-map {
    '00000001'H,'00000000'H,'00000000'H,'00000000'H } } }
  }

}
)");

// The text with the one occurrence of `from` replaced by `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no " << from;
    // Guarded because replace at npos would throw std::out_of_range. When the text is missing, the
    // check above records the failure and the string goes back unchanged.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    // The search resumes behind the inserted text, so `to` may itself contain `from`, as when a
    // block is replaced by itself followed by more blocks. A second occurrence further on fails
    // the test, since the edit would then be ambiguous.
    EXPECT_EQ(text.find(from, at + to.size()), std::string::npos) << from << " twice";
    return text;
}

class WorkspaceTest : public test::ModelTest {
  protected:
    // The settings file, the sequence type and the alignment title are globals that outlive a
    // test, so they are set here after the base fixture has done its own setup. Each test then
    // starts from the same values, whatever ran before it.
    void SetUp() override {
        ModelTest::SetUp();
        platform::set_profile_override(dir.file("KUDRA.INI"));
        NSEQTYPE = 2;  // amino
        SZALNTITLE[0] = '\0';
    }
    void TearDown() override {
        // The override is dropped here because the temporary directory it points into is removed
        // when the fixture object is destroyed, which happens after TearDown.
        platform::set_profile_override("");
        SZALNTITLE[0] = '\0';
        ModelTest::TearDown();
    }

    // Reads bytes as a file through READFILE; its result.
    int read_text(const std::string& bytes) {
        const std::string path = dir.file("in.kdr");
        test::write_file(path, bytes);
        NERRNO = 0;
        return READFILE(path.c_str(), 0);
    }
    // Saves the workspace and returns the file's bytes ("" when the save failed).
    std::string save(const std::string& name = "out.kdr") {
        const std::string path = dir.file(name);
        if (!WRITEFILE(path.c_str())) return "";
        return test::read_file(path);
    }
    std::string stored(MemHandle h) {
        MemLock<const char> p(h);
        return p ? std::string(p.get(), strnlen(p.get(), mem_size(h))) : std::string("<none>");
    }
    std::string seq_prop(ObjId id, int property) { return stored(OBJ_GETPROP(id, property)); }

    test::TempDir dir;
};

// An empty workspace: one alignment object, no rows, no title, the grid sound.
::testing::AssertionResult workspace_is_empty() {
    // Exactly one object, and that object of the grid's own class, means that no sequence or block
    // survived. The rows, columns and title are checked separately because they live outside the
    // object count. The first mismatch is reported with its values.
    if (OBJ_COUNT(0) != 1 || aln_id() == 0 || obj_class_of(aln_id()) != aln_grid().cls)
        return ::testing::AssertionFailure() << OBJ_COUNT(0) << " objects, alignment " << aln_id();
    if (ALN_SEQUENCES() != 0 || ALN_COLUMNS() != 0)
        return ::testing::AssertionFailure()
               << ALN_SEQUENCES() << " rows, " << ALN_COLUMNS() << " columns";
    if (SZALNTITLE[0] != '\0') return ::testing::AssertionFailure() << "title " << SZALNTITLE;
    return grid_ok();
}

// ---- the bytes written -----------------------------------------------------------------

TEST_F(WorkspaceTest, AnEmptyWorkspaceSavesAsHeaderAndAnEmptyWorksheet) {
    // With no sequences and no blocks, both sections are left out entirely rather than written as
    // empty lists. The worksheet is still written, with id 1 for the alignment object and all 30
    // slots counted although none is listed.
    EXPECT_EQ(save(), crlf(R"(KudraDataFile ::= {

version { major 1, minor 3 },

worksheet {
  id 1, title "", seq-type amino,
  num-slots 30, num-cols 0, slot-list {
     }
  }

}
)"));
    EXPECT_EQ(read_text(save()), 1);
    EXPECT_TRUE(workspace_is_empty());
}

TEST_F(WorkspaceTest, TheReferenceLayoutReadsAndIsWrittenBackByteForByte) {
    ASSERT_EQ(read_text(kReference), 1) << NERRNO;
    EXPECT_EQ(last_file_kind(), FileKind::workspace);
    EXPECT_EQ(seq_prop(1, SEQ_PROP_NAME), "SEQA");
    // In the file the title ends in "~ ", which reads back as CR LF. The writer has to turn it
    // into the same two characters again for the byte comparison below to hold.
    EXPECT_EQ(seq_prop(1, SEQ_PROP_TITLE), "Title of A\r\n");
    EXPECT_EQ(seq_prop(1, SEQ_PROP_TEXT), "MKVL\r\n");
    EXPECT_EQ(OBJ_GETPROP(2, SEQ_PROP_TITLE), 0) << "a record without title has none";
    EXPECT_EQ(SEQ_LENGTH(2), 5);
    EXPECT_EQ(aln_id(), 7);
    EXPECT_STREQ(SZALNTITLE, "My alignment");
    EXPECT_EQ(ALN_COLUMNS(), 5);
    // The file gives the rows in capitals, but row_text shows a capital only for a linked cell.
    // All the link words here are zero, so "MKV-L" comes back as "mkv-l".
    EXPECT_EQ(row_text(1), "mkv-l");
    EXPECT_EQ(row_text(2), "mkvia");
    EXPECT_EQ(ALN_GETMODIFY(), 0);

    BlockRecord r;
    ASSERT_EQ(blk_get_record(3, &r), 1);
    EXPECT_EQ(r.num_seqs, 2);
    EXPECT_EQ(r.seq_id[1], 2);
    EXPECT_EQ(r.offset[1], 3);
    // Bit n of the mask stands for member n. Member 0 has no exclude field and member 1 has
    // exclude TRUE, so only bit 0 is set and the mask is 1.
    EXPECT_EQ(r.include_mask, 1u);
    EXPECT_EQ(r.orig_pos, 5);
    EXPECT_EQ(r.curr_len, 4);
    EXPECT_EQ(r.orig_score, 57);
    EXPECT_EQ(r.srch_n, 1e6);
    EXPECT_EQ(r.out_of_date, 1) << "the current score is recomputed when asked for";
    char name[16];
    BLK_GETNAME(3, name, 15);
    EXPECT_STREQ(name, "B1");
    EXPECT_TRUE(grid_ok());

    EXPECT_EQ(save(), kReference);
    // The ids were kept, so a new object gets the next one.
    EXPECT_EQ(OBJ_NEW(seq_class()), 8);
}

TEST_F(WorkspaceTest, TheLayoutsOwnValuesAreRefusedBecauseTheRowsLackResidues) {
    // As the layout stands, row 1 shows four residues of a 14-residue sequence.
    std::string literal = with(kReference, "seq-len 4, seq-efflen 4", "seq-len 14, seq-efflen 14");
    literal = with(literal, "seq-text \"MKVL~ \"", "seq-text \"MKVLAAGIVG~ LLAK~ \"");
    EXPECT_EQ(read_text(literal), 0);
    // Error 22 marks a file that could be parsed but whose contents contradict each other. A file
    // that cannot be parsed leaves NERRNO at 0, as the test of files that go wrong midway shows.
    EXPECT_EQ(NERRNO, 22);
    EXPECT_TRUE(workspace_is_empty());
}

TEST_F(WorkspaceTest, SaveReadSaveGivesTheSameBytes) {
    // Long names, titles and texts, line breaks in them, links, blocks with every field.
    const std::string long_name(300, 'N');
    const std::string long_title = "first line\r\nsecond " + std::string(9000, 't');
    // The digits are not residues but must come back unchanged in the stored text. Their 40000
    // characters also make the string far longer than a line of the file.
    const std::string long_text = "ACDEFGHIK\r\n" + std::string(40000, '9') + "LMNPQ\r\n";
    const ObjId a = new_sequence(long_text, long_name.c_str(), long_title.c_str());
    const ObjId b = new_sequence("ACDEFGHIKLMNPQ\r\n", "b");
    const ObjId c = new_sequence("WYACDE\r\n");
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(ALN_INSERT(c) && ALN_INSERT(a) && ALN_INSERT(b));
    ASSERT_EQ(ALN_DELETE(ALN_FINDSEQ(c)), 1);  // leaves slot 0 free and row number 1 free
    const ObjId d = new_sequence("KKK");
    ASSERT_TRUE(ALN_INSERT(d));
    // Sequence b has 14 residues, so 99 cannot be mistaken for a length that the reader worked out
    // by itself. Sequence a keeps its default and is later compared with its real length.
    SEQ_SETEFFLEN(b, 99);
    // The links go into column 2, the third one, where even the shortest sequence, "KKK", still
    // has a residue. A link needs a residue in each row it joins.
    link_cells(2, {ALN_FINDSEQ(a), ALN_FINDSEQ(b), ALN_FINDSEQ(d)});
    // Double quotes delimit strings in the file, so the writer replaces those inside the title by
    // single quotes. The title read back therefore differs from this one, while a second save
    // still gives the same bytes.
    std::strcpy(SZALNTITLE, "Linked \"family\"");

    const ObjId ids[] = {a, b};
    const int starts[] = {1, 3};
    const ObjId block = BLK_NEW(2, ids, starts, 4, 12345.5, 30);
    ASSERT_NE(block, 0);
    BLK_SETNAME(block, std::string(100, 'B').c_str());
    BLK_LINKED(block, 1);
    BLK_SETSIGOPTS(block, 0x103, 2.5e-3);
    BLK_TOGGLEMEMBER(block, 1, nullptr);
    BLK_SETBOUNDS(block, 4, 6);
    // A block that never gets a name, next to one with a name of 100 characters: both forms have
    // to survive the round trip.
    const ObjId unnamed = BLK_NEW(1, ids, starts, 2, 0.0, 25);
    ASSERT_NE(unnamed, 0);
    ASSERT_TRUE(grid_ok());

    const std::string first = save("first.kdr");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(save("again.kdr"), first) << "saving twice gives identical files";

    // The rows and the block record are copied now because the read below replaces the whole
    // workspace. They can be compared afterwards by the same ids, since the file keeps the ids.
    const std::vector<std::string> rows_before = {row_text(1), row_text(2), row_text(3)};
    BlockRecord before;
    ASSERT_EQ(blk_get_record(block, &before), 1);

    ASSERT_EQ(read_text(first), 1) << NERRNO;
    EXPECT_EQ(seq_prop(a, SEQ_PROP_NAME), long_name);
    EXPECT_EQ(seq_prop(a, SEQ_PROP_TITLE), long_title);
    EXPECT_EQ(seq_prop(a, SEQ_PROP_TEXT), long_text);
    EXPECT_EQ(seq_prop(c, SEQ_PROP_NAME), "<none>") << "a deleted sequence stays deleted";
    EXPECT_EQ(seq_prop(d, SEQ_PROP_NAME), "(no name)") << "an unnamed sequence is saved so";
    EXPECT_EQ(SEQ_GETEFFLEN(b), 99);
    EXPECT_EQ(SEQ_GETEFFLEN(a), SEQ_LENGTH(a));
    EXPECT_STREQ(SZALNTITLE, "Linked 'family'");
    EXPECT_EQ((std::vector<std::string>{row_text(1), row_text(2), row_text(3)}), rows_before);
    EXPECT_NE(link_word(ALN_FINDSEQ(a), 2), 0u);
    BlockRecord after;
    ASSERT_EQ(blk_get_record(block, &after), 1);
    // Reading marks a block's current score as out of date instead of restoring it. These two
    // fields are therefore made equal first, so that the comparison of the whole record covers
    // everything the file does carry.
    after.out_of_date = before.out_of_date;
    after.curr_score = before.curr_score;
    EXPECT_EQ(after, before);
    EXPECT_TRUE(grid_ok());

    EXPECT_EQ(save("second.kdr"), first);
}

TEST_F(WorkspaceTest, TextsWithTildesOrLoneCarriageReturnsStillReadBack) {
    // The notation reads '~' and the character after it as a line break: written as they
    // stand, the D and the G would be lost and the row would no longer hold its residues.
    const ObjId a = new_sequence("AC~DE\rGH\r\n~", "x~y", "a\r\nb~c~");
    ASSERT_NE(a, 0);
    ASSERT_EQ(ALN_INSERT(a), 1);
    std::strcpy(SZALNTITLE, "t~t");
    const std::string first = save();
    ASSERT_EQ(read_text(first), 1) << NERRNO;
    EXPECT_EQ(row_residues(1), "ACDEGH");
    EXPECT_EQ(seq_prop(a, SEQ_PROP_TEXT), "AC DE GH\r\n~") << "a last '~' stays";
    EXPECT_EQ(seq_prop(a, SEQ_PROP_NAME), "x y");
    EXPECT_EQ(seq_prop(a, SEQ_PROP_TITLE), "a\r\nb c~");
    EXPECT_STREQ(SZALNTITLE, "t t");
    // The replacements were made in the first save, so the texts read back hold nothing more to
    // replace and the second save settles on the same bytes.
    EXPECT_EQ(save(), first);
}

TEST_F(WorkspaceTest, SavingClearsTheModifiedFlagAndAFailedSaveKeepsItAndTheOldFile) {
    ASSERT_NE(add_row("ACDE", "one"), 0);
    ASSERT_EQ(ALN_GETMODIFY(), 1);
    const std::string path = dir.file("kept.kdr");
    test::write_file(path, "old contents");

    // Error 20 is expected where the target cannot be opened, be it in a missing directory or a
    // directory itself, and 23 where the system refuses the file under /proc. The flag is checked
    // after each case, so no failed attempt may count as a save.
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {dir.file("no/such/dir/x.kdr"), 20},
        {dir.path().string(), 20},                    // a directory
        {"/proc/self/kudra-workspace-test.kdr", 23},  // cannot be written
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WRITEFILE(c.path.c_str()), 0) << c.path;
        EXPECT_EQ(NERRNO, c.error) << c.path;
        EXPECT_EQ(ALN_GETMODIFY(), 1) << c.path;
    }
    EXPECT_EQ(test::read_file(path), "old contents");

    EXPECT_EQ(WRITEFILE(path.c_str()), 1);
    // NERRNO still held the code of the last failed case, since nothing here resets it. A
    // successful save has to clear it itself.
    EXPECT_EQ(NERRNO, 0);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    EXPECT_NE(test::read_file(path).find("seq-text \"ACDE\""), std::string::npos);
}

// A save through a symbolic link, dangling or not, writes the file the link names and
// keeps the link; a file the user may not write is refused with "Error writing file" and
// keeps its contents.  The permission check is the layer's, so that the refusal is tested
// also when the tests run as root, whom the system lets write anything.
std::string g_locked;
bool refuse_locked(const char* path) {
    // Returns true for a file that may be written. The check is handed only a path, so the locked
    // one is passed in through g_locked; comparing a std::string with a char pointer compares the
    // characters, not the addresses.
    return g_locked != path;
}

TEST_F(WorkspaceTest, SavesFollowLinksAndRefuseFilesTheUserMayNotWrite) {
    namespace fs = std::filesystem;
    ASSERT_NE(add_row("ACDE", "one"), 0);
    fs::create_directory(dir.file("elsewhere"));
    // The target is relative, so it is resolved against the directory that holds the link and not
    // against the current one. It does not exist yet, and the save has to create it.
    fs::create_symlink("elsewhere/new.kdr", dir.file("dangling.kdr"));
    ASSERT_EQ(WRITEFILE(dir.file("dangling.kdr").c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling.kdr")));
    EXPECT_NE(test::read_file(dir.file("elsewhere/new.kdr")).find("seq-text \"ACDE\""),
              std::string::npos);
    // Into a directory that does not exist: the file cannot be created.
    fs::create_symlink("missing/new.kdr", dir.file("nowhere.kdr"));
    EXPECT_EQ(WRITEFILE(dir.file("nowhere.kdr").c_str()), 0);
    EXPECT_EQ(NERRNO, STR_CANNOT_OPEN);

    const std::string locked = dir.file("locked.kdr");
    test::write_file(locked, "old contents");
    fs::create_symlink(locked, dir.file("to-locked.kdr"));
    g_locked = locked;
    // The successful save above cleared the flag. It is set again so that the loop can show that a
    // refused save leaves it alone.
    ALN_SETMODIFY(1);
    platform::WritableCheck old = platform::set_writable_check(refuse_locked);
    // The second path is a link to the first. Because refuse_locked compares with the locked
    // file's own name, the link is refused only if the check receives the resolved target rather
    // than the path as given.
    for (const std::string& path : {locked, dir.file("to-locked.kdr")}) {
        EXPECT_EQ(WRITEFILE(path.c_str()), 0) << path;
        EXPECT_EQ(NERRNO, STR_WRITE_ERROR) << path;
        EXPECT_EQ(ALN_GETMODIFY(), 1);
    }
    // The check is a global setting, so the previous one must go back in place before the test
    // ends, or later saves would still go through refuse_locked.
    platform::set_writable_check(old);
    EXPECT_EQ(test::read_file(locked), "old contents");
    EXPECT_TRUE(fs::is_symlink(dir.file("to-locked.kdr")));
    NERRNO = 0;
}

TEST_F(WorkspaceTest, TheWritersWriteOnlyWhatThereIs) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(ASNW_BEGIN(out, SYM_TABLE, kSymTableSize), 1);
    // Each section writer returns how many records it wrote, and 0 means that it left no trace in
    // the output, not even an empty section. The calls further down return 1 for one sequence and
    // 2 for two blocks.
    EXPECT_EQ(SEQ_WRITEASN1(), 0);
    EXPECT_EQ(BLK_WRITEASN1(), 0);
    EXPECT_EQ(ASNW_END(), 0) << "nothing written";
    ASSERT_NE(add_row("ACDE"), 0);
    const ObjId seq = ALN_SEQID(1);
    const int start = 0;
    ASSERT_NE(BLK_NEW(1, &seq, &start, 2, 0.0, 25), 0);
    ASSERT_NE(BLK_NEW(1, &seq, &start, 3, 0.0, 25), 0);
    // The first run was closed by ASNW_END, so the writer has to be begun again on the same stream
    // before the sections are written a second time.
    ASSERT_EQ(ASNW_BEGIN(out, SYM_TABLE, kSymTableSize), 1);
    EXPECT_EQ(SEQ_WRITEASN1(), 1);
    EXPECT_EQ(BLK_WRITEASN1(), 2);
    EXPECT_EQ(ALN_WRITEASN1(), 1);
    ASNW_END();
    std::fclose(out);
}

// ---- reading ---------------------------------------------------------------------------

TEST_F(WorkspaceTest, WithoutAWorksheetTheSequencesBecomeRowsInDescendingIdOrder) {
    // The text is cut in front of the blocks. The replacement then adds a third sequence and
    // closes both the list and the file, so what is read has neither blocks nor a worksheet.
    std::string file = kBase.substr(0, kBase.find("blocks {"));
    file = with(file, "seq-text \"ACE\" } }\r\n},",
                "seq-text \"ACE\" } },\r\n"
                "{ id 3, name \"three\",\r\n"
                "  seq-data { storage internal, "
                "seq-text \"WY\" } }\r\n}\r\n}\r\n");
    ASSERT_EQ(read_text(file), 1) << NERRNO;
    EXPECT_EQ(ALN_SEQID(1), 3);
    EXPECT_EQ(ALN_SEQID(2), 2);
    EXPECT_EQ(ALN_SEQID(3), 1);
    EXPECT_EQ(SEQ_GETEFFLEN(3), 2) << "no seq-efflen: the length";
    // Exactly one alignment object, under an id of its own.
    EXPECT_EQ(OBJ_COUNT(aln_grid().cls), 1);
    // The sequences take ids 1 to 3, so the alignment object made for them must get 4. Reusing an
    // id from the file would clash with a sequence.
    EXPECT_EQ(aln_id(), 4);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    EXPECT_TRUE(grid_ok());
}

TEST_F(WorkspaceTest, GapSeqCharactersAndMemberExclusion) {
    // The grid grows to five columns, but only row 1 gets a fifth character and a fifth link word.
    // Row 2 keeps four of each, which is allowed: the missing column reads as a gap without links,
    // hence "Ac-e-".
    std::string file = with(kBase, "num-cols 4,", "num-cols 5,");
    file = with(file, "gap-seq \"ACDE\"", "gap-seq \"acd*e\"");
    file = with(file, "gap-seq \"AC-E\"", "gap-seq \"AC-E\"");
    file = with(file, "'00000002'H,'00000000'H,'00000000'H,'00000000'H } }",
                "'00000002'H,'00000000'H,'00000000'H,'00000000'H,'00000000'H } }");
    // Four members cover the forms of exclude: FALSE, absent, TRUE and the number 1. Only the
    // first two count as included, so the mask is binary 0011, or 0x3. The third also has its
    // fields in another order and uses seq-id 0, which is accepted although an id that names no
    // sequence is refused.
    file = with(file, "{seq-id 1, offset 0},\r\n    {seq-id 2, offset 0}",
                "{seq-id 1, offset 0, exclude FALSE},\r\n    {seq-id 2, offset 0},\r\n"
                "    {offset 2, exclude TRUE, seq-id 0},\r\n    {seq-id 2, exclude 1}");
    ASSERT_EQ(read_text(file), 1) << NERRNO;
    EXPECT_EQ(row_text(1), "Acd-e") << "lower case reads as the letter, '*' as a gap";
    EXPECT_EQ(row_text(2), "Ac-e-");
    BlockRecord r;
    ASSERT_EQ(blk_get_record(3, &r), 1);
    EXPECT_EQ(r.num_seqs, 4);
    EXPECT_EQ(r.include_mask, 0x3u) << "exclude FALSE and no exclude are included";
    EXPECT_EQ(r.seq_id[2], 0) << "a member whose sequence was deleted";
    EXPECT_EQ(r.offset[2], 2);
}

TEST_F(WorkspaceTest, ABlockOfMoreThanThirtyMembersIsDroppedAndItsNeighboursKept) {
    std::string members;
    // Builds 31 members, one more than a block may hold. The separator goes in front of each but
    // the first, so the list has no trailing comma.
    for (int i = 0; i < 31; ++i) members += std::string(i ? ",\r\n" : "") + "{seq-id 1, offset 0}";
    // Cuts the block out of the base text from its opening brace to its closing one. The 16 is the
    // length of "signif-opts 0  }", so that the closing brace is included.
    const std::string block3 = kBase.substr(
        kBase.find("{ id 3,"), kBase.find("signif-opts 0  }") + 16 - kBase.find("{ id 3,"));
    // The limit is broken in two separate ways. This block announces 31 members but lists two,
    // while the next one announces two but lists 31, so the reader cannot rely on num-seqs alone.
    const std::string wide =
        with(with(block3, "{ id 3,", "{ id 5,"), "num-seqs 2,", "num-seqs 31,");
    const std::string listed =
        with(with(with(block3, "{ id 3,", "{ id 6,"), "num-seqs 2,", "num-seqs 2,"),
             "{seq-id 1, offset 0},\r\n    {seq-id 2, offset 0}", members);
    const std::string last = with(block3, "{ id 3,", "{ id 8,");
    const std::string file =
        with(kBase, block3, block3 + ",\r\n" + wide + ",\r\n" + listed + ",\r\n" + last);
    ASSERT_EQ(read_text(file), 1) << NERRNO;
    EXPECT_TRUE(blk_is_block(3));
    EXPECT_FALSE(blk_is_block(5)) << "num-seqs 31";
    EXPECT_FALSE(blk_is_block(6)) << "31 members listed";
    EXPECT_TRUE(blk_is_block(8));
    // Blocks 3 and 8 remain. Dropping a block must not end the list, or block 8, which comes after
    // both wide ones, would be lost.
    EXPECT_EQ(BLK_FILLLIST(0), 2);
}

TEST_F(WorkspaceTest, LongStringsOfOtherWritersReadAndTheTitleIsCut) {
    const std::string title(300, 'T');
    std::string file = with(kBase, "id 4, title \"\"", "id 4, title \"" + title + "\"");
    file = with(file, "name \"one\"", "name \"" + std::string(500, 'n') + "\"");
    ASSERT_EQ(read_text(file), 1) << NERRNO;
    // The title goes into a fixed array and keeps its first 95 characters, while a sequence name
    // is stored at its full length. A long title is shortened and does not cause the file to be
    // refused.
    EXPECT_EQ(std::string(SZALNTITLE), title.substr(0, 95));
    EXPECT_EQ(seq_prop(1, SEQ_PROP_NAME), std::string(500, 'n'));
}

TEST_F(WorkspaceTest, OtherFieldsAreAcceptedAndDropped) {
    std::string file = with(kBase, "seq-type amino,\r\n  seq-len 4",
                            "seq-type amino, time-create 5, time-modify 6,\r\n"
                            "  database-ref { database \"db\", release \"1\", release-date \"x\", "
                            "seq-accession \"A1\", seq-identifier \"I\" },\r\n  seq-len 4");
    file =
        with(file, "storage internal,\r\n    seq-text \"ACDE\"",
             "storage internal, anno-text \"note\", filename \"f.pep\",\r\n    seq-text \"ACDE\"");
    // In binary 511 has the lowest nine bits set, and 0x103 is what must be left of it: bits 0, 1
    // and 8. The title is the one extra field here that is not dropped, since it becomes the name
    // of a block that has none.
    file = with(file, "signif-opts 0  }",
                "signif-opts 511, curr-score 3, curr-pval \"0.5\", orig-pval \"0.5\", "
                "time-create 1, time-modify 2, title \"named\" }");
    file = with(file, "version { major 1, minor 3 },\r\n",
                "version { major 1, minor 3 },\r\nscore-file \"pam120.scr\", "
                "color-file \"def16.clr\",\r\n");
    file = with(file, "seq-type amino,\r\n  num-slots 30",
                "seq-type amino, time-create 1, time-modify 2,\r\n  num-slots 30");
    ASSERT_EQ(read_text(file), 1) << NERRNO;
    int options = 0;
    BLK_GETSIGOPTS(3, &options, nullptr, nullptr);
    EXPECT_EQ(options, 0x103);
    char name[8];
    BLK_GETNAME(3, name, 7);
    EXPECT_STREQ(name, "named");
    EXPECT_EQ(aln_grid().slot_count, 30);
}

TEST_F(WorkspaceTest, FilesThatBreakTheModelAreRefusedAndLeaveTheWorkspaceEmpty) {
    // A link word has one bit for each slot. In the base, row 1 in slot 0 holds 2, which is slot
    // 1, and row 2 in slot 1 holds 1, which is slot 0. So 6 adds the free slot 2, and 3 adds row
    // 1's own slot. The leading 1 makes this text occur once, as with() requires.
    const std::string row2_links = "'00000001'H,'00000000'H,'00000000'H,'00000000'H } }";
    // Each file is the base with one rule broken. Where one edit would break a second rule,
    // further edits repair that: a sequence used in two rows also gets the matching gap-seq
    // "ACDE", and the row without residues has its links cleared on both sides.
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"slot number past the last", with(kBase, "slot-num 1,", "slot-num 30,")},
        {"negative slot number", with(kBase, "slot-num 1,", "slot-num -1,")},
        {"slot used twice", with(kBase, "slot-num 1,", "slot-num 0,")},
        {"row number used twice", with(kBase, "row-num 2,", "row-num 1,")},
        {"row number past 30", with(kBase, "row-num 2,", "row-num 31,")},
        {"row number 0", with(kBase, "row-num 1,", "row-num 0,")},
        {"two sequences with one id", with(kBase, "{ id 2, name", "{ id 1, name")},
        {"a block with a sequence's id", with(kBase, "{ id 3,", "{ id 2,")},
        {"the alignment with a sequence's id", with(kBase, "  id 4, title", "  id 1, title")},
        {"an id of 0", with(kBase, "{ id 2, name", "{ id 0, name")},
        {"an id past 32767", with(kBase, "{ id 3,", "{ id 40000,")},
        {"a gap-seq with a residue too many", with(kBase, "gap-seq \"AC-E\"", "gap-seq \"ACDE\"")},
        {"a gap-seq missing a residue", with(kBase, "gap-seq \"AC-E\"", "gap-seq \"AC--\"")},
        {"a gap-seq with another residue", with(kBase, "gap-seq \"AC-E\"", "gap-seq \"AD-E\"")},
        {"a gap-seq longer than the grid", with(kBase, "gap-seq \"AC-E\"", "gap-seq \"AC-E-\"")},
        {"a link that is not mutual",
         with(kBase, row2_links, "'00000000'H,'00000000'H,'00000000'H,'00000000'H } }")},
        {"a link to a slot without a residue there",
         with(with(kBase, "'00000002'H,'00000000'H,'00000000'H",
                   "'00000002'H,'00000000'H,'00000002'H"),
              row2_links, "'00000001'H,'00000000'H,'00000001'H,'00000000'H } }")},
        {"a link to a free slot",
         with(kBase, "'00000002'H,'00000000'H,'00000000'H", "'00000006'H,'00000000'H,'00000000'H")},
        {"a link to itself",
         with(kBase, "'00000002'H,'00000000'H,'00000000'H", "'00000003'H,'00000000'H,'00000000'H")},
        {"a link-map longer than the grid",
         with(kBase, row2_links,
              "'00000001'H,'00000000'H,'00000000'H,'00000000'H,'00000000'H } }")},
        {"a member naming no sequence",
         with(kBase, "{seq-id 2, offset 0}", "{seq-id 9, offset 0}")},
        {"a member naming a block", with(kBase, "{seq-id 2, offset 0}", "{seq-id 3, offset 0}")},
        {"more columns than the grid allows", with(kBase, "num-cols 4,", "num-cols 8192,")},
        {"a negative column count", with(kBase, "num-cols 4,", "num-cols -1,")},
        {"a row naming no sequence",
         with(kBase, "{ seq-id 2, slot-num 1", "{ seq-id 5, slot-num 1")},
        {"a row naming a block", with(kBase, "{ seq-id 2, slot-num 1", "{ seq-id 3, slot-num 1")},
        {"a sequence in two rows",
         with(with(kBase, "{ seq-id 2, slot-num 1", "{ seq-id 1, slot-num 1"), "gap-seq \"AC-E\"",
              "gap-seq \"ACDE\"")},
        {"a row of a sequence without residues",
         with(with(with(with(kBase, "seq-text \"ACE\"", "seq-text \"\""), "gap-seq \"AC-E\"",
                        "gap-seq \"----\""),
                   row2_links, "'00000000'H,'00000000'H,'00000000'H,'00000000'H } }"),
              "'00000002'H,'00000000'H,'00000000'H", "'00000000'H,'00000000'H,'00000000'H")},
        {"two worksheets", with(kBase, "  }\r\n\r\n}\r\n",
                                "  },\r\nworksheet { id 5, num-cols 0, slot-list { } }\r\n}\r\n")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(read_text(c.file), 0) << c.what;
        EXPECT_EQ(NERRNO, 22) << c.what;
        EXPECT_TRUE(workspace_is_empty()) << c.what;
        EXPECT_EQ(alerts().alert_count(), 0) << c.what << ": a refusal shows no box of its own";
        // Cleared after every case so that the next count starts from zero and an alert is blamed
        // on the file that caused it.
        alerts().clear();
    }
    // The base itself reads.
    ASSERT_EQ(read_text(kBase), 1) << NERRNO;
    EXPECT_EQ(link_word(1, 0), 2u);
    EXPECT_EQ(save(), kBase);
}

TEST_F(WorkspaceTest, AFileThatEndsOrGoesWrongMidwayLeavesTheWorkspaceEmpty) {
    // "worksheet {" is 11 characters long, so 9 more are kept: the line break, two spaces and "id
    // 4,". The file thus ends inside the worksheet, after its sequences and blocks have been read,
    // and those must be discarded too.
    const std::string cut_after_blocks = kBase.substr(0, kBase.find("worksheet {") + 20);
    struct Case {
        const char* what;
        std::string file;
        // True for the misspelt keyword, the bad integer and the bad link word. The others must
        // fail without any alert, so the check below compares in both directions.
        bool token_error;  // the reader has shown a message of its own
    } cases[] = {
        {"cut in the worksheet", cut_after_blocks, false},
        {"an unknown field", with(kBase, "blocks {", "notes {"), false},
        {"a misspelt keyword", with(kBase, "seq-efflen 3", "seq-eflen 3"), true},
        {"no comma after the header", with(kBase, "minor 3 },", "minor 3 }"), false},
        {"storage other than internal",
         with(kBase, "storage internal,\r\n    seq-text \"ACE\"",
              "storage external,\r\n    seq-text \"ACE\""),
         false},
        {"a bad integer", with(kBase, "orig-score 10", "orig-score x10"), true},
        {"a bad link word", with(kBase, "'00000001'H", "'0000000G1'"), true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(read_text(c.file), 0) << c.what;
        // These failures leave NERRNO as read_text set it, which tells them apart from the files
        // refused with 22.
        EXPECT_EQ(NERRNO, 0) << c.what;
        EXPECT_TRUE(workspace_is_empty()) << c.what;
        EXPECT_EQ(alerts().alert_count() > 0, c.token_error) << c.what;
        alerts().clear();
    }
}

TEST_F(WorkspaceTest, AnEmptyMemberListReadsBack) {
    ASSERT_NE(add_row("ACDE"), 0);
    ASSERT_NE(BLK_NEW(0, nullptr, nullptr, 2, 0.0, 25), 0);
    const std::string bytes = save();
    // Confirms that the empty list is really in the file, as braces with nothing between them,
    // before the read shows that this form is accepted.
    ASSERT_NE(bytes.find("block-seqs {\r\n     },"), std::string::npos);
    ASSERT_EQ(read_text(bytes), 1) << NERRNO;
    EXPECT_EQ(BLK_FILLLIST(0), 1);
    EXPECT_EQ(save(), bytes);
}

TEST_F(WorkspaceTest, RunningOutOfMemoryWhileReadingLeavesTheWorkspaceEmpty) {
    // Cuts off the comma and the worksheet and closes the file again. Without a worksheet the
    // reader has to create the alignment and its rows itself, so this file takes it through
    // allocations that the base does not reach.
    const std::string without_worksheet =
        kBase.substr(0, kBase.find(",\r\n\r\nworksheet {")) + "\r\n}\r\n";
    for (const std::string& file : {kBase, without_worksheet}) {
        const std::string path = dir.file("in.kdr");
        test::write_file(path, file);
        // The first function is one complete read and the second judges its outcome. The read
        // clears the alerts and NERRNO each time, because it is repeated and every run must be
        // judged by itself.
        const int failures = test::for_each_allocation_failure(
            [&] {
                alerts().clear();
                NERRNO = 0;
                return READFILE(path.c_str(), 0) != 0;
            },
            [&](bool ok, bool injected) {
                // A read that reports success must be complete, with both rows, the block and a
                // single alignment object, even if an allocation was refused along the way.
                if (ok) {
                    EXPECT_EQ(ALN_SEQUENCES(), 2);
                    EXPECT_EQ(BLK_FILLLIST(0), 1);
                    EXPECT_EQ(OBJ_COUNT(aln_grid().cls), 1);
                    EXPECT_TRUE(grid_ok());
                    return;
                }
                // A read may fail only because an allocation was refused; any other failure is an
                // error in the reader. Such a run is reported as 17, not as the 22 of a file that
                // contradicts itself.
                EXPECT_TRUE(injected);
                EXPECT_EQ(NERRNO, 17);
                EXPECT_GT(alerts().alert_count(), 0) << "the memory report is shown";
                // The reset that empties the workspace may itself have been refused its object.
                EXPECT_EQ(ALN_SEQUENCES(), 0);
                EXPECT_EQ(OBJ_COUNT(seq_class()), 0);
                EXPECT_EQ(BLK_FILLLIST(0), 0);
                EXPECT_LE(OBJ_COUNT(0), 1);
                EXPECT_TRUE(grid_ok());
            });
        // Guards against a test that checks nothing: more than ten runs must really have failed.
        // The plain read after it shows that the repeated failures left nothing behind that stops
        // the same file from loading.
        EXPECT_GT(failures, 10);
        ASSERT_EQ(read_text(file), 1);
        EXPECT_EQ(ALN_SEQUENCES(), 2);
    }
}

}  // namespace
}  // namespace kudra
