// The alignment grid: rows and slots, widths, moves, ranges, position and column mapping,
// formatted rows with their shading values, reset, the failure paths of the operations
// that allocate, and a randomized run of grid operations with the invariants checked
// after every step.
#include "model/aln.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/obj.h"
#include "model/aln_grid.h"
#include "model/scr.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

using test::grid_ok;

class AlnTest : public test::ModelTest {
  protected:
    // Rows 1..count as characters: the first letter of the row's sequence name, '.' for
    // an empty row.
    static std::string layout(int count) {
        std::string s;
        for (int r = 1; r <= count; ++r) {
            ObjId id = ALN_SEQID(r);
            char name[16] = ".";
            if (id) SEQ_GETNAME(id, name, 15);
            s += name[0];
        }
        return s;
    }
    // Rows named "1".."count", each holding the residues "ACDEF".
    static void add_named_rows(int count) {
        for (int i = 1; i <= count; ++i) ASSERT_NE(add_row("ACDEF", std::to_string(i).c_str()), 0);
    }
    void expect_memory_report() {
        ASSERT_GE(alerts().alert_count(), 1);
        const std::string& text = alerts().last_alert()->text;
        EXPECT_TRUE(text == "Ran out of memory" || text == "MemHndSetSize() failure") << text;
        alerts().clear();
    }
    struct Formatted {
        std::string chars;
        std::vector<int> values;
    };
    static Formatted format(int row, int first, int last, int option, char gap = '-') {
        char chars[64];
        std::int8_t values[64];
        std::memset(chars, 0, sizeof chars);
        Formatted f;
        if (!ALN_FORMATTEDSEQ(row, first, last, chars, values, option, gap)) return f;
        f.chars = chars;
        for (std::size_t i = 0; i < f.chars.size(); ++i) f.values.push_back(values[i]);
        return f;
    }
};

// ---- adding and removing rows ----------------------------------------------------------

TEST_F(AlnTest, RowsTakeTheFirstFreeSlotAndNumberAndTheGridWidens) {
    ASSERT_EQ(add_row("ACDEF"), 1);
    ASSERT_EQ(add_row("GHIKLMNP"), 2);
    ASSERT_EQ(add_row("QRS"), 3);
    EXPECT_EQ(ALN_SEQUENCES(), 3);
    EXPECT_EQ(ALN_COLUMNS(), 8);
    EXPECT_EQ(row_text(1), "acdef---");
    EXPECT_EQ(row_text(2), "ghiklmnp");
    EXPECT_EQ(row_text(3), "qrs-----");
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(aln_slot_of_row(r), r - 1);
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    int start = 9, end = 9;
    EXPECT_EQ(ALN_GETRANGE(3, &start, &end), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnTest, DeletedRowLeavesItsNumberAndSlotToTheNextRow) {
    add_named_rows(3);
    const ObjId second = ALN_SEQID(2);
    EXPECT_EQ(ALN_DELETE(2), 1);
    EXPECT_EQ(layout(3), "1.3");
    EXPECT_EQ(OBJ_COUNT(seq_class()), 2);  // the sequence was disposed of
    EXPECT_EQ(SEQ_LENGTH(second), 0);
    EXPECT_TRUE(grid_ok());
    ASSERT_EQ(add_row("KLM", "4"), 2);
    EXPECT_EQ(aln_slot_of_row(2), 1);
    EXPECT_EQ(layout(3), "143");
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnTest, DeletingTheLongestRowShrinksTheColumns) {
    add_row("ACDEF");
    add_row("ACDEFGHIKLMN");
    add_row("ACDEFGH");
    ASSERT_EQ(ALN_COLUMNS(), 12);
    ASSERT_EQ(ALN_DELETE(2), 1);
    EXPECT_EQ(ALN_COLUMNS(), 7);
    // Every remaining row is trimmed to the new width (one spare entry).
    for (int r : {1, 3}) {
        const AlnSlot& s = aln_grid().slots[aln_slot_of_row(r)];
        EXPECT_LE(mem_size(s.cells), 8u);
        EXPECT_LE(mem_size(s.links), 32u);
    }
    EXPECT_TRUE(grid_ok());
    ASSERT_EQ(ALN_DELETE(1), 1);
    ASSERT_EQ(ALN_DELETE(3), 1);
    EXPECT_EQ(ALN_COLUMNS(), 0);
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnTest, DeleteRefusesEmptyAndInvalidRows) {
    add_named_rows(2);
    for (int row : {0, -1, 3, 30, 31}) EXPECT_EQ(ALN_DELETE(row), 0) << row;
    EXPECT_EQ(ALN_SEQUENCES(), 2);
}

TEST_F(AlnTest, DeletingARowRemovesItsSlotFromEveryLinkWord) {
    add_named_rows(21);  // the last row lives in slot 20
    ASSERT_EQ(aln_slot_of_row(21), 20);
    link_cells(0, {1, 2, 21});
    link_cells(3, {21, 5});
    link_cells(4, {7, 8});
    link_cells(4, {21, 3});  // the last column too
    ASSERT_TRUE(grid_ok());
    ASSERT_EQ(ALN_DELETE(21), 1);
    EXPECT_EQ(link_word(1, 0), 1u << 1);
    EXPECT_EQ(link_word(2, 0), 1u << 0);
    EXPECT_EQ(link_word(5, 3), 0u);
    EXPECT_EQ(link_word(3, 4), 0u);
    EXPECT_EQ(link_word(7, 4), 1u << 7);  // links among other rows stay
    for (int r = 1; r <= 20; ++r)
        for (int c = 0; c < ALN_COLUMNS(); ++c) EXPECT_EQ(link_word(r, c) & (1u << 20), 0u);
    EXPECT_TRUE(grid_ok());
}

std::vector<ObjId> g_gone;
void record_gone(ObjId id) {
    g_gone.push_back(id);
}

TEST_F(AlnTest, DeleteDeselectsTheRowAndTellsTheBlocks) {
    g_gone.clear();
    seq_set_gone_proc(record_gone);
    add_named_rows(3);
    const ObjId third = ALN_SEQID(3);
    ASSERT_EQ(ALN_SETSELECT(3), 3);
    ASSERT_EQ(ALN_DELETE(3), 1);
    EXPECT_EQ(ALN_GETSELECT(), 0);
    EXPECT_EQ(g_gone, std::vector<ObjId>{third});
    ASSERT_EQ(ALN_SETSELECT(1), 1);
    ASSERT_EQ(ALN_DELETE(2), 1);
    EXPECT_EQ(ALN_GETSELECT(), 1);
}

TEST_F(AlnTest, InsertRefusesWhatTheGridCannotTake) {
    add_named_rows(2);
    const ObjId empty = new_sequence("123 xzb");  // no residue of the alphabet
    ASSERT_NE(empty, 0);
    EXPECT_EQ(ALN_INSERT(empty), 0);
    EXPECT_EQ(SEQ_LENGTH(empty), 0);
    EXPECT_EQ(obj_class_of(empty), seq_class());  // still registered
    EXPECT_EQ(ALN_INSERT(ALN_SEQID(1)), 0);       // already has a row
    EXPECT_EQ(ALN_INSERT(0), 0);
    EXPECT_EQ(ALN_INSERT(aln_id()), 0);  // not a sequence
    EXPECT_EQ(ALN_INSERT(1234), 0);
    EXPECT_EQ(ALN_SEQUENCES(), 2);
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnTest, ThirtyRowsFillTheGrid) {
    add_named_rows(limits::kMaxRows);
    const ObjId extra = new_sequence("ACD");
    EXPECT_EQ(ALN_INSERT(extra), 0);
    EXPECT_EQ(ALN_FINDSEQ(extra), 0);
    EXPECT_EQ(SEQ_LENGTH(extra), 3);
    EXPECT_EQ(ALN_SEQUENCES(), limits::kMaxRows);
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnTest, ASequenceTooLongForTheGridChangesNothing) {
    ASSERT_EQ(add_row("ACDEF"), 1);
    const AlnSlot before = aln_grid().slots[0];
    const std::uint32_t cells_size = mem_size(before.cells);
    const std::uint32_t links_size = mem_size(before.links);

    const ObjId too_long = new_sequence(std::string(limits::kMaxColumns + 1, 'A'));
    ASSERT_EQ(SEQ_LENGTH(too_long), limits::kMaxColumns + 1);
    EXPECT_EQ(ALN_INSERT(too_long), 0);
    EXPECT_EQ(ALN_COLUMNS(), 5);
    EXPECT_EQ(ALN_SEQUENCES(), 1);
    EXPECT_EQ(mem_size(aln_grid().slots[0].cells), cells_size);
    EXPECT_EQ(mem_size(aln_grid().slots[0].links), links_size);
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_TRUE(grid_ok());

    // Later inserts still work, up to the widest grid there can be.
    ASSERT_EQ(add_row("ACDEFGHIK"), 2);
    const ObjId widest = new_sequence(std::string(limits::kMaxColumns, 'C'));
    EXPECT_EQ(ALN_INSERT(widest), 1);
    EXPECT_EQ(ALN_COLUMNS(), limits::kMaxColumns);
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnTest, InsertSurvivesEveryAllocationFailure) {
    add_row("ACD");
    add_row("ACDEF");
    const ObjId id = new_sequence("ACDEFGHIKL");  // widens both rows
    int runs = test::for_each_allocation_failure(
        [&] { return ALN_INSERT(id) == 1; },
        [&](bool ok, bool injected) {
            EXPECT_TRUE(grid_ok());
            if (injected) {
                EXPECT_FALSE(ok);
                expect_memory_report();
                EXPECT_EQ(ALN_ERROR(), 17);
                EXPECT_EQ(ALN_SEQUENCES(), 2);
                EXPECT_EQ(ALN_FINDSEQ(id), 0);
                EXPECT_EQ(ALN_COLUMNS(), 5);
                EXPECT_EQ(SEQ_LENGTH(id), 10);  // the sequence stays registered
            } else {
                ASSERT_TRUE(ok);
                EXPECT_EQ(ALN_FINDSEQ(id), 3);
                EXPECT_EQ(ALN_COLUMNS(), 10);
                EXPECT_EQ(row_text(3), "acdefghikl");
            }
        });
    EXPECT_GE(runs, 4);  // two rows widened (cells and links each), the new row's two arrays
}

TEST_F(AlnTest, DeleteSucceedsWhenTheShrinksFail) {
    for (long n = 1;; ++n) {
        ASSERT_EQ(ALN_RESET(), 1);
        add_named_rows(2);
        ASSERT_NE(add_row("ACDEFGHIKLMNPQ", "3"), 0);
        alerts().clear();
        memtest::fail_nth(n);
        const int ok = ALN_DELETE(3);
        const bool injected = memtest::failure_injected();
        memtest::fail_off();
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(ALN_SEQUENCES(), 2);
        EXPECT_EQ(ALN_COLUMNS(), 5);
        EXPECT_EQ(layout(3), "12.");
        EXPECT_TRUE(grid_ok());
        if (!injected) break;
        ASSERT_LT(n, 100);
    }
}

// ---- moving rows -----------------------------------------------------------------------

struct MoveCase {
    int free_row;  // row deleted before the move, 0 for none
    int from, to;
    int result;
    const char* layout;  // rows 1..8 after the move
};

TEST_F(AlnTest, MoveShiftsTheRowsBetweenToFillTheGap) {
    const MoveCase cases[] = {
        {0, 5, 2, 1, "15234..."},
        {3, 5, 1, 1, "5124...."},  // the free row 3 absorbs the shift;
                                   // row 5 is freed
        {0, 2, 5, 1, "13452..."},  // moving down
        {3, 1, 5, 1, ".2451..."},
        {3, 4, 3, 1, "124.5..."},  // onto a free number: nothing else
                                   // moves
        {0, 1, 8, 1, ".2345..1"},
        {0, 3, 3, 1, "12345..."},  // onto its own number
        {3, 3, 1, 0, "12.45..."},  // from an empty row
        {0, 0, 1, 0, "12345..."},
        {0, 1, 0, 0, "12345..."},
        {0, 31, 1, 0, "12345..."},
        {0, 1, 31, 0, "12345..."},
    };
    for (const MoveCase& c : cases) {
        ASSERT_EQ(ALN_RESET(), 1);
        add_named_rows(5);
        if (c.free_row) {
            ASSERT_EQ(ALN_DELETE(c.free_row), 1);
        }
        int slots[6];
        for (int i = 1; i <= 5; ++i) slots[i] = aln_slot_of_row(i);
        std::string before = layout(8);
        ALN_SETMODIFY(0);
        EXPECT_EQ(ALN_MOVE(c.from, c.to), c.result) << c.from << "->" << c.to;
        EXPECT_EQ(layout(8), c.layout) << c.from << "->" << c.to;
        EXPECT_EQ(ALN_GETMODIFY(), layout(8) != before ? 1 : 0) << c.from << "->" << c.to;
        // Rows keep their slots: only the numbers change.
        for (int i = 1; i <= 5; ++i) {
            if (slots[i] < 0) continue;
            const int now = ALN_FINDSEQ(aln_grid().slots[slots[i]].seq_id);
            EXPECT_EQ(aln_slot_of_row(now), slots[i]);
        }
        EXPECT_TRUE(grid_ok()) << c.from << "->" << c.to;
    }
}

TEST_F(AlnTest, AMoveThatFreesTheSelectedRowNumberDeselects) {
    add_named_rows(5);
    ASSERT_EQ(ALN_DELETE(3), 1);
    ASSERT_EQ(ALN_SETSELECT(5), 5);
    ASSERT_EQ(ALN_MOVE(5, 1), 1);  // row 5 becomes free
    EXPECT_EQ(ALN_GETSELECT(), 0);
    ASSERT_EQ(ALN_SETSELECT(4), 4);
    ASSERT_EQ(ALN_MOVE(1, 3), 1);  // the selected number stays in use: unchanged
    EXPECT_EQ(ALN_GETSELECT(), 4);
    EXPECT_TRUE(grid_ok());
}

// ---- selection and ranges --------------------------------------------------------------

TEST_F(AlnTest, SelectedRowMustHoldASequence) {
    add_named_rows(3);
    ALN_DELETE(2);
    ALN_SETMODIFY(0);
    const int cases[][2] = {{1, 1}, {3, 3}, {2, 0}, {0, 0}, {-1, 0}, {31, 0}, {30, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ALN_SETSELECT(c[0]), c[1]) << c[0];
        EXPECT_EQ(ALN_GETSELECT(), c[1]) << c[0];
    }
    EXPECT_EQ(ALN_GETMODIFY(), 0);
}

struct RangeCase {
    int start, end;
    int changed;
    int stored_start, stored_end;
};

TEST_F(AlnTest, RangesAreClampedToTheSequence) {
    ASSERT_EQ(add_row(std::string(40, 'K')), 1);
    ALN_SETMODIFY(0);
    const RangeCase cases[] = {
        {4, 2, 1, 2, 2},      // start past end: empty at end
        {-3, 100, 1, 0, 40},  // clamped to the sequence
        {-3, 100, 0, 0, 40},  // the same range again: no change
        {0, 40, 0, 0, 40},   {10, 5, 1, 5, 5},    {-5, -2, 1, 0, 0},
        {0, 0, 0, 0, 0},     {39, 41, 1, 39, 40}, {50, 60, 1, 40, 40},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(ALN_SETRANGE(1, c.start, c.end), c.changed) << c.start << "," << c.end;
        int s = -1, e = -1;
        EXPECT_EQ(ALN_GETRANGE(1, &s, &e), 1);
        EXPECT_EQ(s, c.stored_start) << c.start << "," << c.end;
        EXPECT_EQ(e, c.stored_end) << c.start << "," << c.end;
        EXPECT_TRUE(grid_ok());
    }
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    for (int row : {0, 2, 31}) {
        EXPECT_EQ(ALN_SETRANGE(row, 1, 2), 0) << row;
        int s = 7, e = 7;
        EXPECT_EQ(ALN_GETRANGE(row, &s, &e), 0) << row;
        EXPECT_EQ(s, 0);
        EXPECT_EQ(e, 0);
    }
}

// ---- positions and columns -------------------------------------------------------------

TEST_F(AlnTest, PositionsAndColumnsMapThroughTheGaps) {
    add_row("ACDEFG");  // six columns
    ASSERT_EQ(add_row("KLM"), 2);
    set_row_cells(2, "K--LM");  // K, gap, gap, L, M, gap
    ASSERT_TRUE(grid_ok());
    const int n = ALN_COLUMNS();
    ASSERT_EQ(n, 6);
    const int col_from_pos[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, n}, {5, n}, {-1, 0}};
    for (const auto& c : col_from_pos) EXPECT_EQ(ALN_COLFROMPOS(2, c[0]), c[1]) << "pos " << c[0];
    const int pos_from_col[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2},
                                   {5, 3}, {6, 3}, {7, 3}, {-1, 0}};
    for (const auto& c : pos_from_col) EXPECT_EQ(ALN_POSFROMCOL(2, c[0]), c[1]) << "col " << c[0];
    EXPECT_EQ(ALN_COLFROMPOS(3, 0), 0);  // empty rows
    EXPECT_EQ(ALN_POSFROMCOL(3, 2), 0);
    EXPECT_EQ(ALN_COLFROMPOS(0, 1), 0);
    EXPECT_EQ(ALN_POSFROMCOL(31, 1), 0);
}

TEST_F(AlnTest, SeqDataCopiesTheRowsResiduesInOrder) {
    add_row("ACDEFGHIKLMNPQ");
    ASSERT_EQ(add_row("ACDEFGHIKL"), 2);
    set_row_cells(2, "A-CD--EFG-HIKL");
    ASSERT_TRUE(grid_ok());
    struct Case {
        int first, end;
        const char* expected;
    } cases[] = {{2, 5, "DEF"}, {-2, 3, "ACD"}, {8, 50, "KL"}, {5, 5, ""}, {0, 10, "ACDEFGHIKL"}};
    for (const Case& c : cases) {
        std::uint8_t buffer[16];
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(ALN_SEQDATA(2, c.first, c.end, buffer), 1);
        std::string got;
        for (int i = 0; i < 16 && buffer[i] != 0xEE; ++i) got += CSYMBOL[buffer[i] - 1];
        EXPECT_EQ(got, c.expected) << c.first << ".." << c.end;
    }
    std::uint8_t buffer[4];
    EXPECT_EQ(ALN_SEQDATA(3, 0, 2, buffer), 0);
    EXPECT_EQ(ALN_SEQDATA(2, 0, 2, nullptr), 0);
}

// ---- formatted rows --------------------------------------------------------------------

class FormattedTest : public AlnTest {
  protected:
    void SetUp() override {
        AlnTest::SetUp();
        ASSERT_EQ(add_row("ACDEF"), 1);
        ASSERT_EQ(add_row("ECDKLM"), 2);
        ASSERT_EQ(add_row("FCD"), 3);
        link_cells(0, {1, 2});
        link_cells(2, {1, 2, 3});
        ASSERT_TRUE(grid_ok());
    }
};

TEST_F(FormattedTest, LinkedResiduesShowInUpperCaseAndGapsAsTheGapCharacter) {
    EXPECT_EQ(row_text(1), "AcDef-");
    EXPECT_EQ(row_text(2), "EcDklm");
    EXPECT_EQ(row_text(3, '.'), "fcD...");
}

TEST_F(FormattedTest, ShadingValuesFollowTheOption) {
    const int lo = NLOSCR;
    ASSERT_EQ(lo, test::kTestLowScore);
    // Links: 0 unlinked, else 1 + the number of rows linked.
    EXPECT_EQ(format(1, 0, 5, ALN_SHADE_LINKS).values, (std::vector<int>{2, 0, 3, 0, 0, lo}));
    EXPECT_EQ(format(3, 0, 5, ALN_SHADE_LINKS).values, (std::vector<int>{0, 0, 3, lo, lo, lo}));
    // None, and an unknown option: 0 for residues.
    EXPECT_EQ(format(1, 0, 5, ALN_SHADE_NONE).values, (std::vector<int>{0, 0, 0, 0, 0, lo}));
    EXPECT_EQ(format(1, 0, 5, 7).values, (std::vector<int>{0, 0, 0, 0, 0, lo}));
    // Pair score without a selected row: the lowest score everywhere.
    EXPECT_EQ(format(1, 0, 5, ALN_SHADE_PAIR).values, (std::vector<int>(6, lo)));
    // Against row 3 (F C D - - -): A/F, C/C, D/D, then gaps in the selected row.
    ALN_SETSELECT(3);
    EXPECT_EQ(format(1, 0, 5, ALN_SHADE_PAIR).values,
              (std::vector<int>{test::test_score(1, 5), 5, 5, lo, lo, lo}));
    ASSERT_EQ(test::test_score(1, 5), -2);
    // Mean over every pair of rows with residues in the column, truncated toward zero:
    // column 0 holds A, E, F with pair scores -1, -2, -1, so -4 / 3 gives -1.
    ASSERT_EQ(test::test_score(1, 4) + test::test_score(1, 5) + test::test_score(4, 5), -4);
    EXPECT_EQ(format(1, 0, 5, ALN_SHADE_MEAN).values,
              (std::vector<int>{-1, 5, 5, test::test_score(4, 9), test::test_score(5, 10), lo}));
    // Column 5 has one residue only (row 2's M): the lowest score.
    EXPECT_EQ(format(2, 5, 5, ALN_SHADE_MEAN).values, (std::vector<int>{lo}));
}

TEST_F(FormattedTest, MeanScoresAreClampedToSignedBytes) {
    // Column 0 holds A, E and F; every pair of them scores -128, and so does the mean.
    for (auto [a, b] : {std::pair{1, 4}, std::pair{1, 5}, std::pair{4, 5}})
        NSCRMATRIX[a][b] = NSCRMATRIX[b][a] = -128;
    EXPECT_EQ(format(1, 0, 1, ALN_SHADE_MEAN).values, (std::vector<int>{-127, 5}));
}

// The mean over pairs, summed by code, equals the literal sum over every pair of rows.
TEST_F(AlnTest, MeanScoresEqualTheSumOverEveryPair) {
    std::mt19937 rng(7);
    std::string letters = test::kTestAlphabet;
    for (int r = 0; r < 30; ++r) {
        std::string text;
        int length = 20 + static_cast<int>(rng() % 20);
        // Few letters, so that codes repeat within a column.
        for (int i = 0; i < length; ++i) text += letters[rng() % (r % 2 ? 3 : 20)];
        ASSERT_NE(add_row(text), 0);
    }
    const int n = ALN_COLUMNS();
    std::vector<std::string> rows;
    for (int r = 1; r <= 30; ++r) rows.push_back(row_text(r));
    std::vector<std::int8_t> means(static_cast<std::size_t>(n));
    ASSERT_EQ(aln_column_means(0, n - 1, means.data()), 1);
    for (int c = 0; c < n; ++c) {
        std::vector<int> codes;
        for (const std::string& row : rows)
            if (row[static_cast<std::size_t>(c)] != '-')
                codes.push_back(static_cast<int>(letters.find(static_cast<char>(
                                    std::toupper(row[static_cast<std::size_t>(c)])))) +
                                1);
        int expected = NLOSCR;
        if (codes.size() >= 2) {
            int sum = 0, pairs = 0;
            for (std::size_t i = 0; i < codes.size(); ++i)
                for (std::size_t j = i + 1; j < codes.size(); ++j) {
                    sum += test::test_score(codes[i], codes[j]);
                    ++pairs;
                }
            expected = std::clamp(sum / pairs, -127, 127);
        }
        EXPECT_EQ(means[static_cast<std::size_t>(c)], expected) << "column " << c;
    }
}

// The column means computed once give every row what the per-row computation gives.
// The column means of many columns are computed block by block: across block boundaries
// and for ranges starting anywhere they equal each column's own mean score.
TEST_F(AlnTest, ColumnMeansOfLongRowsEqualEachColumnsOwnMean) {
    std::mt19937 rng(11);
    const std::string letters = test::kTestAlphabet;
    // Columns conserved to a degree of their own, so that neighbouring means differ.
    std::string base;
    std::vector<unsigned> conserved;
    for (int i = 0; i < 600; ++i) {
        base += letters[rng() % 20];
        conserved.push_back(rng() % 100);
    }
    for (int r = 0; r < 30; ++r) {
        std::string text;
        for (int i = 0; i < 600; ++i)
            text += rng() % 100 < conserved[static_cast<std::size_t>(i)]
                        ? base[static_cast<std::size_t>(i)]
                        : letters[rng() % 20];
        ASSERT_NE(add_row(text), 0);
    }
    ASSERT_EQ(ALN_COLUMNS(), 600);
    std::vector<char> chars(600);
    std::vector<std::int8_t> own(600), means(600);
    ASSERT_EQ(ALN_FORMATTEDSEQ(1, 0, 599, chars.data(), own.data(), ALN_SHADE_MEAN, '-'), 1);
    int changes = 0;
    for (std::size_t c = 1; c < own.size(); ++c) changes += own[c] != own[c - 1];
    ASSERT_GT(changes, 300) << "the means vary from column to column";
    for (auto [first, last] : {std::pair{0, 599}, std::pair{127, 128}, std::pair{1, 256},
                               std::pair{300, 599}, std::pair{599, 599}}) {
        ASSERT_EQ(aln_column_means(first, last, means.data()), 1);
        for (int c = first; c <= last; ++c)
            ASSERT_EQ(means[static_cast<std::size_t>(c - first)], own[static_cast<std::size_t>(c)])
                << "columns " << first << ".." << last << ", column " << c;
    }
}

// A matrix need not be symmetric: each pair of residues scores the mean of its two orders,
// so that the column's mean does not depend on the order of the rows.
TEST_F(AlnTest, ColumnMeanOfAnAsymmetricMatrixTakesBothOrdersOfEachPair) {
    ASSERT_NE(add_row("A"), 0);
    ASSERT_NE(add_row("C"), 0);
    ASSERT_NE(add_row("C"), 0);
    const int a = static_cast<int>(std::strchr(CSYMBOL, 'A') - CSYMBOL) + 1;
    const int c = static_cast<int>(std::strchr(CSYMBOL, 'C') - CSYMBOL) + 1;
    NSCRMATRIX[a][c] = 6;
    NSCRMATRIX[c][a] = 0;
    NSCRMATRIX[c][c] = 3;
    // (A, C) twice at (6 + 0) / 2, (C, C) once at 3: 3; in row order alone it would be 5.
    for (int order = 0; order < 2; ++order) {
        std::int8_t mean = 0;
        ASSERT_EQ(aln_column_means(0, 0, &mean), 1);
        EXPECT_EQ(mean, 3);
        char shown = 0;
        std::int8_t value = 0;
        ASSERT_EQ(ALN_FORMATTEDSEQ(1, 0, 0, &shown, &value, ALN_SHADE_MEAN, '-'), 1);
        EXPECT_EQ(value, 3);
        ASSERT_EQ(ALN_MOVE(1, 3), 1);  // the A row last
    }
}

TEST_F(FormattedTest, ColumnMeansComputedOnceGiveTheSameValues) {
    const int n = ALN_COLUMNS();
    for (auto [first, last] : {std::pair{0, n - 1}, std::pair{2, 4}, std::pair{-3, 99}}) {
        std::int8_t means[64];
        ASSERT_EQ(aln_column_means(first, last, means), 1);
        int from = std::max(0, std::min(first, n - 1));
        int to = std::max(from, std::min(last, n - 1));
        for (int row = 1; row <= 3; ++row) {
            char a[64], b[64];
            std::int8_t va[64], vb[64];
            ASSERT_EQ(ALN_FORMATTEDSEQ(row, first, last, a, va, ALN_SHADE_MEAN, '-'), 1);
            ASSERT_EQ(ALN_FORMATTEDSEQ(row, first, last, b, vb, ALN_SHADE_MEAN, '-', means), 1);
            for (int i = 0; i <= to - from; ++i) {
                EXPECT_EQ(a[i], b[i]);
                EXPECT_EQ(va[i], vb[i]) << "row " << row << " column " << from + i;
            }
        }
    }
    std::int8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(aln_column_means(3, 2, untouched), 0);
    EXPECT_EQ(aln_column_means(-2, -1, untouched), 0);
    EXPECT_EQ(aln_column_means(0, 1, nullptr), 0);
    EXPECT_EQ(untouched[0], 9);
}

TEST_F(FormattedTest, ACellShownAsTheGapCharacterCountsAsAGap) {
    // Row 1's unlinked E shows as 'e', the gap character given.
    EXPECT_EQ(format(1, 3, 3, ALN_SHADE_LINKS, 'e').values, (std::vector<int>{NLOSCR}));
    EXPECT_EQ(format(1, 4, 4, ALN_SHADE_LINKS, 'e').values, (std::vector<int>{0}));
}

TEST_F(FormattedTest, ColumnsAreClampedAndBadArgumentsTouchNothing) {
    EXPECT_EQ(format(1, -5, 100, ALN_SHADE_NONE).chars, "AcDef-");
    EXPECT_EQ(format(1, 4, 4, ALN_SHADE_NONE).chars, "f");
    // Column 0 alone shows, so a one-column alignment can be displayed at all.
    EXPECT_EQ(format(1, 0, 0, ALN_SHADE_NONE).chars, "A");
    EXPECT_EQ(format(1, 7, 9, ALN_SHADE_NONE).chars, "-");  // first clamped to n - 1
    EXPECT_EQ(format(2, 2, 3, ALN_SHADE_NONE).chars, "Dk");
    char chars[8];
    std::int8_t values[8];
    struct Bad {
        int row, first, last;
        bool null_chars, null_values;
    } bad[] = {{1, 3, 2, false, false}, {1, -3, -1, false, false}, {1, 0, 3, true, false},
               {1, 0, 3, false, true},  {4, 0, 3, false, false},   {0, 0, 3, false, false},
               {31, 0, 3, false, false}};
    for (const Bad& b : bad) {
        std::memset(chars, '#', sizeof chars);
        std::memset(values, 0x55, sizeof values);
        EXPECT_EQ(ALN_FORMATTEDSEQ(b.row, b.first, b.last, b.null_chars ? nullptr : chars,
                                   b.null_values ? nullptr : values, ALN_SHADE_NONE, '-'),
                  0)
            << b.row << " " << b.first << ".." << b.last;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(chars[i], '#');
            EXPECT_EQ(values[i], 0x55);
        }
    }
}

// ---- reset -----------------------------------------------------------------------------

TEST_F(AlnTest, ResetEmptiesTheWorkspaceAndRestartsTheIds) {
    add_named_rows(4);
    ALN_SETSELECT(2);
    ALN_SETRANGE(3, 1, 3);
    ASSERT_EQ(ALN_RESET(), 1);
    EXPECT_EQ(aln_id(), 1);
    EXPECT_EQ(OBJ_COUNT(0), 1);
    EXPECT_EQ(ALN_SEQUENCES(), 0);
    EXPECT_EQ(ALN_COLUMNS(), 0);
    EXPECT_EQ(ALN_GETSELECT(), 0);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    for (int r = 1; r <= limits::kMaxRows; ++r) EXPECT_EQ(ALN_SEQID(r), 0);
    EXPECT_TRUE(grid_ok());
    const ObjId id = new_sequence("ACD");
    EXPECT_EQ(id, 2);
    EXPECT_EQ(ALN_INSERT(id), 1);
    EXPECT_EQ(ALN_FINDSEQ(id), 1);
}

TEST_F(AlnTest, ResetWithoutMemoryForTheAlignmentObjectLeavesAnEmptyWorkspace) {
    add_named_rows(2);
    test::for_each_allocation_failure([&] { return ALN_RESET() == 1; },
                                      [&](bool ok, bool injected) {
                                          if (injected) expect_memory_report();
                                          EXPECT_EQ(aln_id() != 0, ok);
                                          EXPECT_EQ(ALN_SEQUENCES(), 0);
                                          EXPECT_EQ(OBJ_COUNT(seq_class()), 0);
                                          EXPECT_TRUE(grid_ok());
                                      });
    EXPECT_EQ(aln_id(), 1);
}

TEST_F(AlnTest, ModifiedFlagFollowsChangesOfRows) {
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    add_named_rows(3);
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    ALN_SETMODIFY(0);
    ALN_SETRANGE(1, 0, 2);
    ALN_SETSELECT(1);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    ALN_MOVE(3, 1);
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    ALN_SETMODIFY(0);
    ALN_DELETE(2);
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    ALN_SETMODIFY(0);
    EXPECT_EQ(ALN_INSERT(new_sequence("")), 0);  // a refused insert changes nothing
    EXPECT_EQ(ALN_GETMODIFY(), 0);
}

// What is drawn from the grid is kept while its change count stays: every operation that
// changes cells, links, rows or columns must move it, and reading or selecting must not.
TEST_F(AlnTest, ChangeCountMovesWithEveryChangeOfTheGridAndOnlyThen) {
    add_named_rows(3);
    ASSERT_NE(add_row("ACDEFGHIK", "long"), 0);
    struct Step {
        const char* what;
        bool changes;
        bool (*run)();
    };
    const Step steps[] = {
        {"formatted row", false,
         [] {
             char c[16];
             std::int8_t v[16];
             return ALN_FORMATTEDSEQ(1, 0, 8, c, v, ALN_SHADE_MEAN, '-') == 1;
         }},
        {"column means", false,
         [] {
             std::int8_t m[16];
             return aln_column_means(0, 8, m) == 1;
         }},
        {"positions and residues", false,
         [] {
             std::uint8_t codes[16];
             return ALN_COLFROMPOS(4, 3) == 3 && ALN_POSFROMCOL(4, 3) == 3 &&
                    ALN_SEQDATA(4, 0, 9, codes) == 1;
         }},
        {"invariant check", false, [] { return aln_check_invariants(nullptr); }},
        {"selected range", false, [] { return ALN_SETRANGE(1, 1, 3) == 1; }},
        {"selected row", false, [] { return ALN_SETSELECT(2) == 2; }},
        {"modified flag", false,
         [] {
             ALN_SETMODIFY(0);
             return true;
         }},
        {"link", true,
         [] {
             ALN_SETRANGE(4, 4, 6);
             return ALN_LINK() == 1;
         }},
        {"unlink", true, [] { return ALN_UNLINK() == 1; }},
        {"compress", true, [] { return ALN_COMPRESS() == 1; }},
        {"move", true, [] { return ALN_MOVE(1, 3) == 1; }},
        {"insert", true, [] { return add_row("MNPQRSTVWY", "more") != 0; }},
        {"delete", true, [] { return ALN_DELETE(2) == 1; }},
        {"reset", true, [] { return ALN_RESET() == 1; }},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = aln_change_count();
        ASSERT_TRUE(step.run()) << step.what;
        if (step.changes)
            EXPECT_NE(aln_change_count(), before) << step.what;
        else
            EXPECT_EQ(aln_change_count(), before) << step.what;
    }
    // A reader that fills the slots directly moves it when it rebuilds the row index.
    const std::uint64_t before = aln_change_count();
    aln_rebuild_index();
    EXPECT_NE(aln_change_count(), before);
}

// ---- the invariant check itself -------------------------------------------------------

struct Corruption {
    const char* expected;  // a word of the report
    void (*apply)();
};

void set_cell(int row, int c, std::uint8_t code) {
    MemLock<std::uint8_t> p(aln_grid().slots[aln_slot_of_row(row)].cells);
    p[c] = code;
}
void set_link(int row, int c, std::uint32_t word) {
    MemLock<std::uint32_t> p(aln_grid().slots[aln_slot_of_row(row)].links);
    p[c] = word;
}

TEST_F(AlnTest, InvariantCheckFindsEveryKindOfDamage) {
    const Corruption cases[] = {
        {"residues", [] { set_cell(1, 1, 9); }},  // wrong residue
        {"residues", [] { set_cell(1, 4, 0); }},  // a residue lost
        {"past column",
         [] {
             aln_set_columns(5);
             set_cell(3, 5, 1);
         }},                                       // a residue past n
        {"gap", [] { set_link(3, 4, 1u << 0); }},  // row 3 has a gap at 4
        {"symmetric", [] { set_link(1, 0, 1u << 1); }},
        {"itself", [] { set_link(1, 0, 1u << 0); }},
        {"bit 30", [] { set_link(1, 0, 1u << 30); }},
        {"no residue", [] { set_link(1, 0, 1u << 7); }},  // a free slot
        {"groups",
         [] {  // 1-2 and 2-3, not 1-3
             set_link(1, 0, 1u << 1);
             set_link(2, 0, (1u << 0) | (1u << 2));
             set_link(3, 0, 1u << 1);
         }},
        {"selected", [] { aln_grid().selected = 5; }},
        {"row count", [] { aln_grid().rows = 2; }},
        {"free slot", [] { aln_grid().slots[9].row = 4; }},
        {"shown twice", [] { aln_grid().slots[1].row = 1; }},
        {"range", [] { aln_grid().slots[0].range_end = 6; }},
        {"fewer than", [] { aln_grid().columns = 7; }},
        {"locked", [] { mem_lock(aln_grid().slots[2].cells); }},
        {"no sequence",
         [] {
             aln_grid().slots[2].seq_id = aln_id();
             aln_rebuild_index();
         }},
        {"slots 0 and 1",
         [] {
             aln_grid().slots[1].seq_id = aln_grid().slots[0].seq_id;
             aln_rebuild_index();
         }},
    };
    for (const Corruption& c : cases) {
        ASSERT_EQ(ALN_RESET(), 1);
        ASSERT_EQ(add_row("ACDEF"), 1);
        ASSERT_EQ(add_row("ACDEF"), 2);
        ASSERT_EQ(add_row("ACDE"), 3);
        ASSERT_TRUE(grid_ok());
        c.apply();
        std::string why;
        EXPECT_FALSE(aln_check_invariants(&why)) << c.expected;
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.expected << ": " << why;
        EXPECT_FALSE(aln_check_invariants(nullptr));
        // Undo what would disturb the reset.
        AlnGrid& g = aln_grid();
        while (mem_lock_count(g.slots[2].cells) > 0) mem_unlock(g.slots[2].cells);
        g.slots[9] = AlnSlot{};
    }
}

// ---- randomized operations -------------------------------------------------------------

// Random inserts, deletes, moves, ranges, selections and hand-made links; after every
// step the grid's invariants hold and the grid agrees with a plain model of rows.
TEST_F(AlnTest, RandomOperationsKeepTheInvariants) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        ASSERT_EQ(ALN_RESET(), 1);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::map<int, std::string> rows;  // row number -> residues
        std::map<int, std::pair<int, int>> ranges;
        int selected = 0;
        for (int step = 0; step < 400; ++step) {
            const int op = pick(0, 9);
            if (op <= 2) {
                std::string text;
                const int length = pick(0, 4) == 0 ? 0 : pick(1, 40);
                for (int i = 0; i < length; ++i) text += test::kTestAlphabet[pick(0, 19)];
                const ObjId id = new_sequence(text);
                ASSERT_NE(id, 0);
                const int ok = ALN_INSERT(id);
                EXPECT_EQ(ok, length > 0 && rows.size() < limits::kMaxRows ? 1 : 0);
                if (ok) {
                    int r = 1;
                    while (rows.count(r)) ++r;
                    EXPECT_EQ(ALN_FINDSEQ(id), r);
                    rows[r] = text;
                    ranges[r] = {0, 0};
                }
            } else if (op <= 4) {
                const int r = pick(0, 31);
                EXPECT_EQ(ALN_DELETE(r), rows.count(r) ? 1 : 0);
                rows.erase(r);
                ranges.erase(r);
                if (selected == r) selected = 0;
            } else if (op <= 6) {
                const int from = pick(0, 31), to = pick(0, 31);
                const bool valid =
                    from >= 1 && from <= 30 && to >= 1 && to <= 30 && rows.count(from);
                EXPECT_EQ(ALN_MOVE(from, to), valid ? 1 : 0);
                if (valid) {
                    // The plain rule: walk from `to` toward `from` to the first free number or
                    // to `from`; the rows on the way shift one place toward it.
                    const int step_dir = from > to ? 1 : -1;
                    int d = to;
                    while (d != from && rows.count(d)) d += step_dir;
                    std::map<int, std::string> moved;
                    std::map<int, std::pair<int, int>> moved_ranges;
                    for (auto& [r, text] : rows) {
                        int nr = r;
                        if (r == from)
                            nr = to;
                        else if ((step_dir > 0 && r >= to && r < d) ||
                                 (step_dir < 0 && r <= to && r > d))
                            nr = r + step_dir;
                        moved[nr] = text;
                        moved_ranges[nr] = ranges[r];
                    }
                    rows = moved;
                    ranges = moved_ranges;
                    if (!rows.count(selected)) selected = 0;
                }
            } else if (op == 7) {
                const int r = pick(0, 31), s = pick(-5, 45), e = pick(-5, 45);
                const int changed = ALN_SETRANGE(r, s, e);
                if (rows.count(r)) {
                    const int length = static_cast<int>(rows[r].size());
                    int ce = std::max(std::min(e, length), 0);
                    int cs = std::max(std::min(s, ce), 0);
                    EXPECT_EQ(changed, std::make_pair(cs, ce) != ranges[r] ? 1 : 0);
                    ranges[r] = {cs, ce};
                } else {
                    EXPECT_EQ(changed, 0);
                }
            } else if (op == 8) {
                const int r = pick(0, 31);
                selected = rows.count(r) ? r : 0;
                EXPECT_EQ(ALN_SETSELECT(r), selected);
            } else {
                // Link the residues of a few unlinked rows in one column.
                const int n = ALN_COLUMNS();
                if (n == 0) continue;
                const int c = pick(0, n - 1);
                std::vector<int> group;
                for (auto& [r, text] : rows)
                    if (static_cast<int>(text.size()) > c && link_word(r, c) == 0 && pick(0, 1))
                        group.push_back(r);
                if (group.size() >= 2) {
                    std::uint32_t mask = 0;
                    for (int r : group) mask |= 1u << aln_slot_of_row(r);
                    for (int r : group) {
                        MemLock<std::uint32_t> links(aln_grid().slots[aln_slot_of_row(r)].links);
                        links[c] = mask & ~(1u << aln_slot_of_row(r));
                    }
                }
            }
            ASSERT_TRUE(grid_ok()) << "seed " << seed << " step " << step << " op " << op;
            ASSERT_EQ(ALN_SEQUENCES(), static_cast<int>(rows.size()));
            std::size_t widest = 0;
            for (auto& [r, text] : rows) widest = std::max(widest, text.size());
            ASSERT_EQ(ALN_COLUMNS(), static_cast<int>(widest))
                << "seed " << seed << " step " << step;
            ASSERT_EQ(ALN_GETSELECT(), selected);
            for (int r = 1; r <= limits::kMaxRows; ++r) {
                ASSERT_EQ(ALN_SEQID(r) != 0, rows.count(r) == 1) << "row " << r;
                if (!rows.count(r)) continue;
                ASSERT_EQ(row_residues(r), rows[r]) << "row " << r;
                int s = -1, e = -1;
                ALN_GETRANGE(r, &s, &e);
                ASSERT_EQ(std::make_pair(s, e), ranges[r]) << "row " << r;
            }
        }
    }
}

}  // namespace
}  // namespace kudra

namespace kudra {
namespace {

// In builds with assertions every operation that changes the grid checks the grid's
// invariants when it returns: an operation that leaves (or finds and keeps) a link on a
// gap stops the program with its name.  Builds without assertions check nothing.
using AlnInvariantDeathTest = AlnTest;

TEST_F(AlnInvariantDeathTest, AnOperationThatLeavesTheGridBrokenStopsTheProgram) {
    ASSERT_NE(add_row("ACD"), 0);
    ASSERT_NE(add_row("AC"), 0);
    ASSERT_TRUE(grid_ok());
    // A link from row 1's third residue to row 2, which has a gap in that column.
    {
        AlnGrid& grid = aln_grid();
        MemLock<std::uint32_t> links(grid.slots[aln_slot_of_row(1)].links);
        links[2] = std::uint32_t{1} << aln_slot_of_row(2);
    }
#ifndef NDEBUG
    EXPECT_DEATH(ALN_SETSELECT(1), "ALN_SETSELECT left the alignment grid broken: .*links");
#else
    EXPECT_EQ(ALN_SETSELECT(1), 1);
#endif
    // Mend the grid so that the fixture's checks pass.
    MemLock<std::uint32_t> links(aln_grid().slots[aln_slot_of_row(1)].links);
    links[2] = 0;
}

}  // namespace
}  // namespace kudra
