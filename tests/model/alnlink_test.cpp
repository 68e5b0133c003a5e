// Linking, unlinking and compressing: the worked examples and edge cases of the three
// operations, links that would cross, widening up to the column limit, the failure paths
// of the operations that allocate, and a randomized run of every grid operation with the
// invariants and the properties of each operation checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/limits.h"
#include "core/mem.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

using test::grid_ok;

// Link words hold one bit per slot, so the slot has to lie in 0..31. The constant is unsigned and
// 32 bits wide so that bit 31 shifts without overflow.
std::uint32_t bit(int slot) {
    return std::uint32_t{1} << slot;
}

// Everything the three operations may change, for comparing a grid before and after.
struct GridImage {
    // The default equality compares each field, so an unchanged image also means that the width,
    // the modified flag and the selections stayed as they were.
    int columns = 0;
    int modified = 0;
    std::vector<std::string> cells;                 // by slot, n cells
    std::vector<std::vector<std::uint32_t>> links;  // by slot, n words
    std::vector<std::pair<int, int>> ranges;        // by slot
    bool operator==(const GridImage&) const = default;
};

// Copies the whole grid into ordinary containers, so the result stays valid while later operations
// move, widen or shrink the rows' memory. All per-slot vectors have kMaxRows entries whether or
// not a slot is in use.
GridImage image() {
    GridImage g;
    const AlnGrid& grid = aln_grid();
    g.columns = grid.columns;
    g.modified = grid.modified;
    g.cells.resize(limits::kMaxRows);
    g.links.resize(limits::kMaxRows);
    g.ranges.resize(limits::kMaxRows);
    for (int s = 0; s < limits::kMaxRows; ++s) {
        const AlnSlot& slot = grid.slots[s];
        // An unused slot keeps an empty cell string. The helpers below take cells.empty() to mean
        // "no row here", so they skip such a slot before indexing its cells or links.
        if (slot.seq_id == 0) continue;
        // The locks last for one pass of the loop, which is long enough because the assign calls
        // copy the data out. Cells may be 0 for a gap, so the string is built with an explicit
        // length and not as a C string.
        MemLock<const std::uint8_t> cells(slot.cells);
        MemLock<const std::uint32_t> links(slot.links);
        g.cells[s].assign(reinterpret_cast<const char*>(cells.get()), grid.columns);
        g.links[s].assign(links.get(), links.get() + grid.columns);
        g.ranges[s] = {slot.range_start, slot.range_end};
    }
    return g;
}

// A link between two residues named by slot and residue position (slot a < slot b).
using ResidueLink = std::tuple<int, int, int, int>;

// The columns of every residue of a slot in the grid image, in order.
std::vector<int> residue_columns(const GridImage& g, int s) {
    // The index into the result is the residue position and the value is the column: for the cells
    // of "A--K" it returns {0, 3}, so entry 1 says that K sits in column 3.
    std::vector<int> cols;
    for (int c = 0; c < g.columns; ++c)
        if (g.cells[s][c] != 0) cols.push_back(c);
    return cols;
}

// Names each link by residue positions and not by columns, so sets taken before and after an
// operation can be compared even when residues moved. In "avDef--" over "--Ghikl" in slots 0 and
// 1, the only link is {0, 2, 1, 0}: residue 2 of slot 0 with residue 0 of slot 1.
std::set<ResidueLink> residue_links(const GridImage& g) {
    std::set<ResidueLink> links;
    for (int s = 0; s < limits::kMaxRows; ++s) {
        if (g.cells[s].empty()) continue;
        int p = 0;
        for (int c = 0; c < g.columns; ++c) {
            if (g.cells[s][c] == 0) continue;
            // Starting above s enters each pair once, with the lower slot first. This reads only
            // the lower slot's word, so it relies on links being recorded on both sides.
            for (int t = s + 1; t < limits::kMaxRows; ++t)
                if (g.links[s][c] & bit(t)) {
                    // The partner's position is the number of residues its row holds before column
                    // c. A link bit set over a gap would give the position of the next residue, so
                    // the grid has to be consistent here.
                    int q = 0;
                    for (int x = 0; x < c; ++x) q += g.cells[t][x] != 0;
                    links.insert({s, p, t, q});
                }
            ++p;
        }
    }
    return links;
}

// Whether the residue at position p of slot s lies in the slot's selected range.
bool selected_residue(const GridImage& g, int s, int p) {
    // Ranges are half open and count residues, not columns: {2, 3} selects just the third residue,
    // and {0, 0} selects nothing.
    return p >= g.ranges[s].first && p < g.ranges[s].second;
}

// Adds to the model fixture the means to write an alignment as text. In the expected texts of
// these tests a capital is a linked residue, a small letter an unlinked one and '-' a gap.
class AlnLinkTest : public test::ModelTest {
  protected:
    // Lays out rows by hand: each text holds the row's residues and '-' for gaps; the grid
    // gets the width of the longest text.
    static void lay_out(std::initializer_list<std::string> texts) {
        // Rows are added first, then the grid is widened, then the cells are placed, because a row
        // must exist and its columns must be there before gaps can be written into it. The helper
        // returns void, as the ASSERT macros require.
        int width = 0;
        for (const std::string& text : texts) {
            std::string residues;
            for (char ch : text)
                if (ch != '-') residues += ch;
            // Only the residues are added; the gaps come from set_row_cells further down. The
            // length check after this catches a letter that did not make it into the sequence,
            // which would otherwise shift the positions a test counts on.
            const int row = add_row(residues);
            ASSERT_NE(row, 0) << text;
            ASSERT_EQ(SEQ_LENGTH(ALN_SEQID(row)), static_cast<int>(residues.size()))
                << text << " holds a letter outside the test alphabet";
            width = std::max(width, static_cast<int>(text.size()));
        }
        // Gaps can make a text wider than the grid that the residues alone gave: "AC-D--" has
        // three residues but needs six columns.
        if (width > ALN_COLUMNS()) {
            ASSERT_TRUE(aln_set_columns(width));
        }
        // Numbering restarts at 1, so the texts must be the only rows in the grid. Tests that lay
        // out more than once call ALN_RESET() before each layout.
        int row = 1;
        for (const std::string& text : texts) set_row_cells(row++, text);
        ASSERT_TRUE(grid_ok());
    }
    // Tests speak of rows, which are counted from 1 in display order, while link words are indexed
    // by slot. Going through aln_slot_of_row keeps the expectations independent of which slot a
    // row got.
    static std::uint32_t slot_bit(int row) { return bit(aln_slot_of_row(row)); }
    // Accepts either wording because the report depends on which allocation failed. Clearing the
    // alerts at the end lets the next attempt be judged by its own report.
    void expect_memory_report() {
        ASSERT_GE(alerts().alert_count(), 1);
        const std::string& text = alerts().last_alert()->text;
        EXPECT_TRUE(text == "Ran out of memory" || text == "MemHndSetSize() failure") << text;
        alerts().clear();
    }
};

// ---- linking ---------------------------------------------------------------------------

TEST_F(AlnLinkTest, LinkPushesTheOtherRowRightAndLinksThePair) {
    // D sits in column 2 and G in column 0, so the pair meets in column 2. The second row moves
    // right by two, its five residues end in column 6, and the grid grows from 5 to 7 columns.
    lay_out({"AVDEF", "GHIKL"});
    ALN_SETRANGE(1, 2, 3);  // the D
    ALN_SETRANGE(2, 0, 1);  // the G
    ALN_SETMODIFY(0);
    ASSERT_EQ(ALN_LINK(), 1);
    EXPECT_TRUE(grid_ok());
    EXPECT_EQ(ALN_COLUMNS(), 7);
    EXPECT_EQ(row_text(1), "avDef--");
    EXPECT_EQ(row_text(2), "--Ghikl");
    EXPECT_EQ(link_word(1, 2), slot_bit(2));
    EXPECT_EQ(link_word(2, 2), slot_bit(1));
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    int start = 0, end = 0;  // ranges are residue positions and stay
    ALN_GETRANGE(2, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
}

// The model's interface gives the same link words as the grid holds, and 0 past the grid.
TEST_F(AlnLinkTest, LinkWordsThroughTheInterface) {
    lay_out({"AVDEF", "GHIKL"});
    ALN_SETRANGE(1, 2, 3);
    ALN_SETRANGE(2, 0, 1);
    ASSERT_EQ(ALN_LINK(), 1);
    EXPECT_EQ(aln_row_slot(1), aln_slot_of_row(1));
    EXPECT_EQ(aln_row_slot(3), -1);
    std::uint32_t words[9];
    // Nine words are asked of a grid with seven columns. The filler makes sure that the zeros
    // expected at indexes 7 and 8 were written by the call and were not there beforehand.
    std::fill(std::begin(words), std::end(words), 0xDEADu);
    ASSERT_EQ(aln_link_words(2, 0, 9, words), 1);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(words[c], c < 7 ? link_word(2, c) : 0u) << c;
    EXPECT_EQ(words[2], slot_bit(1));
    EXPECT_EQ(aln_link_words(3, 0, 1, words), 0);   // an empty row
    EXPECT_EQ(aln_link_words(1, -1, 1, words), 0);  // before the grid
    EXPECT_EQ(aln_link_words(1, 0, 1, nullptr), 0);
}

// Columns and residue positions count from 0, rows from 1. The links are set up by hand before the
// operation, the ranges are half open, and an empty expected list means that ALN_LINK() must
// return 0.
struct LinkCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::vector<int>> links;   // {column, row, row, ...}
    std::vector<std::vector<int>> ranges;  // {row, start, end}
    std::vector<std::string> expected;     // as row_text shows them; empty: refused
};

TEST_F(AlnLinkTest, LinkCases) {
    // Selected residues pair up by their order within each range. In the first case C, D, E meet
    // G, H: C joins G in column 1, D joins H in column 2, and E has no partner. In the last case A
    // precedes K, K is tied to M, M precedes Y and Y is tied to C, so A and C can share no column
    // and the link is refused.
    const LinkCase cases[] = {
        {"a shorter selection drops out; the rest continues unlinked",
         {"ACDEF", "GHIKL"},
         {},
         {{1, 1, 4}, {2, 0, 2}},
         {"aCDef-", "-GHikl"}},
        {"an already linked residue fixes the target; its partner joins the group",
         {"ACDEF", "G--HI", "---WY"},
         {{3, 2, 3}},
         {{1, 0, 2}, {2, 0, 2}},
         {"A--Cdef", "G--Hi--", "---Wy--"}},
        {"making room at a linked residue moves its partner up to the next free columns",
         {"AVDEF", "GHIKL", "QR--S"},
         {{1, 2, 3}},
         {{1, 2, 3}, {2, 0, 1}},
         {"avDef--", "--GHikl", "q--Rs--"}},
        {"an unlinked residue with gaps before it moves left to the target",
         {"AC---D", "GHK---"},
         {},
         {{1, 0, 3}, {2, 0, 3}},
         {"ACD", "GHK"}},
        {"old links between selected rows are broken and remade in the new columns",
         {"ACDE-", "-GHIK"},
         {{1, 1, 2}},
         {{1, 0, 2}, {2, 0, 2}},
         {"-ACde", "-GHik"}},
        {"an unselected row keeps its link to the last selected row of a group",
         {"ACD", "GHI", "KLM"},
         {{1, 1, 2, 3}},
         {{1, 0, 2}, {2, 1, 2}},
         {"-Acd", "gHi-", "kLm-"}},
        {"a selected residue linked to an unselected row alone keeps it",
         {"ACD", "GHI"},
         {{1, 1, 2}},
         {{1, 1, 2}},
         {"aCd", "gHi"}},
        {"a push that moves a later selected residue of another row is no crossing",
         {"AK--", "-CD-", "-MY-"},
         {{1, 1, 3}, {2, 2, 3}},
         {{1, 0, 1}, {2, 0, 2}},
         {"-AK-", "-C-D", "--MY"}},
        {"crossing: making room for one row would move the placed residue of another",
         {"-A", "D-", "EF"},
         {{0, 2, 3}, {1, 1, 3}},
         {{1, 0, 1}, {2, 0, 1}},
         {}},
        {"crossing: the residue to be placed is pushed away before its turn",
         {"AK--", "--CD", "-MY-"},
         {{1, 1, 3}, {2, 2, 3}},
         {{1, 0, 2}, {2, 0, 2}},
         {}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ALN_RESET(), 1);
        // lay_out takes an initializer list, whose length is fixed where it is written, so a
        // vector of rows has to be spelled out for each size. The default branch fails a case of a
        // size that is not handled.
        switch (c.rows.size()) {
            case 2:
                lay_out({c.rows[0], c.rows[1]});
                break;
            case 3:
                lay_out({c.rows[0], c.rows[1], c.rows[2]});
                break;
            default:
                FAIL();
        }
        for (const auto& l : c.links) {
            // The entry is a column followed by two or three rows. As with lay_out, each number of
            // rows needs its own braced list.
            if (l.size() == 3) link_cells(l[0], {l[1], l[2]});
            if (l.size() == 4) link_cells(l[0], {l[1], l[2], l[3]});
        }
        for (const auto& r : c.ranges) ALN_SETRANGE(r[0], r[1], r[2]);
        ASSERT_TRUE(grid_ok());
        // The flag is cleared after the setup, so a 1 seen later comes from the link itself. The
        // image is taken after this, so for a refused link the comparison also requires the flag
        // to stay 0.
        ALN_SETMODIFY(0);
        const GridImage before = image();
        const int ok = ALN_LINK();
        EXPECT_TRUE(grid_ok());
        if (c.expected.empty()) {
            EXPECT_EQ(ok, 0);
            EXPECT_TRUE(image() == before) << "a refused link changed the grid";
        } else {
            EXPECT_EQ(ok, 1);
            for (std::size_t r = 0; r < c.expected.size(); ++r)
                EXPECT_EQ(row_text(static_cast<int>(r) + 1), c.expected[r]) << "row " << r + 1;
            EXPECT_EQ(ALN_GETMODIFY(), 1);
        }
        // Holds for refused cases too: a crossing is told by the return value alone, without an
        // alert.
        EXPECT_EQ(alerts().alert_count(), 0);
    }
}

// row_text shows that a residue is linked but not to which rows, so a group with a missing partner
// could look right there. This test reads the words themselves.
TEST_F(AlnLinkTest, LinkedGroupsAfterLinkAreExact) {
    // The third case above once more, with its link words: column 0 pairs rows 1 and 2,
    // column 3 links all three rows.
    lay_out({"ACDEF", "G--HI", "---WY"});
    // H and W are linked before the operation. Since H may not leave W, C moves from column 1 to
    // column 3 and its link covers both, although row 3 has no selection.
    link_cells(3, {2, 3});
    ALN_SETRANGE(1, 0, 2);
    ALN_SETRANGE(2, 0, 2);
    ASSERT_EQ(ALN_LINK(), 1);
    EXPECT_EQ(link_word(1, 0), slot_bit(2));
    EXPECT_EQ(link_word(2, 0), slot_bit(1));
    EXPECT_EQ(link_word(3, 0), 0u);
    EXPECT_EQ(link_word(1, 3), slot_bit(2) | slot_bit(3));
    EXPECT_EQ(link_word(2, 3), slot_bit(1) | slot_bit(3));
    EXPECT_EQ(link_word(3, 3), slot_bit(1) | slot_bit(2));
}

// Columns 4 and 5 are gaps in both rows and go away. The gap inside row 1 stays, because linking
// trims the end and does not pack, and the flag is set even though no link was asked for.
TEST_F(AlnLinkTest, LinkWithoutSelectionOnlyTrims) {
    lay_out({"AC-D--", "GHIK--"});
    link_cells(1, {1, 2});
    ALN_SETMODIFY(0);
    ASSERT_EQ(ALN_LINK(), 1);
    EXPECT_EQ(ALN_COLUMNS(), 4);
    EXPECT_EQ(row_text(1), "aC-d");
    EXPECT_EQ(row_text(2), "gHik");
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    EXPECT_TRUE(grid_ok());
}

TEST_F(AlnLinkTest, LinkWidensAsFarAsTheColumnLimitAndNoFurther) {
    const int max = limits::kMaxColumns;
    // A selected residue in the last column the grid can have, and a short row whose
    // selected residue is pushed there: its last residue lands in the last column.
    ASSERT_EQ(add_row(std::string(max, 'A')), 1);
    ASSERT_EQ(add_row("CDEFGHIKLM"), 2);
    // Pairs the last residue of the full-width row with M, position 9 of ten. M goes from column 9
    // to max - 1, and as nothing follows it the row just fits.
    ALN_SETRANGE(1, max - 1, max);
    ALN_SETRANGE(2, 9, 10);
    ASSERT_EQ(ALN_LINK(), 1);
    EXPECT_EQ(ALN_COLUMNS(), max);
    EXPECT_EQ(ALN_COLFROMPOS(2, 9), max - 1);
    EXPECT_EQ(link_word(2, max - 1), slot_bit(1));
    EXPECT_TRUE(grid_ok());

    // One residue further would need a column past the limit: refused, nothing changes.
    ASSERT_EQ(ALN_RESET(), 1);
    ASSERT_EQ(add_row(std::string(max, 'A')), 1);
    ASSERT_EQ(add_row("CDEFGHIKLM"), 2);
    ALN_SETRANGE(1, max - 1, max);
    // Now L at position 8 would have to go to column max - 1, which leaves M only column max, one
    // past the last valid index.
    ALN_SETRANGE(2, 8, 9);
    ALN_SETMODIFY(0);
    const GridImage before = image();
    EXPECT_EQ(ALN_LINK(), 0);
    EXPECT_TRUE(image() == before);
    EXPECT_EQ(alerts().alert_count(), 0);
    EXPECT_TRUE(grid_ok());
}

// Repeats the link with a different allocation failing each time until one attempt goes through.
// Each attempt must either complete or leave no trace.
TEST_F(AlnLinkTest, LinkSurvivesEveryAllocationFailure) {
    lay_out({"AVDEF", "GHIKL", "MN"});
    link_cells(1, {2, 3});
    ALN_SETRANGE(1, 2, 3);
    ALN_SETRANGE(2, 0, 1);
    ALN_SETMODIFY(0);
    // One image serves all attempts: since a failed link has to restore the grid, the next attempt
    // starts from the same state.
    const GridImage before = image();
    const int runs = test::for_each_allocation_failure(
        [] { return ALN_LINK() == 1; },
        [&](bool ok, bool injected) {
            EXPECT_TRUE(grid_ok());
            if (!ok) {
                // This selection can be linked without a crossing, so an injected failure is the
                // only acceptable reason for a 0.
                EXPECT_TRUE(injected);
                expect_memory_report();
                EXPECT_TRUE(image() == before) << "a failed link changed the grid";
            } else {
                EXPECT_EQ(row_text(1), "avDef--");
                EXPECT_EQ(row_text(2), "--GHikl");
                // Row 3 is not selected but its N is linked to H. When row 2 moves right by two, H
                // goes from column 1 to 3 and takes N along, while M stays in column 0.
                EXPECT_EQ(row_text(3), "m--N---");
                EXPECT_EQ(ALN_GETMODIFY(), 1);
            }
        });
    EXPECT_GE(runs, 2);  // widening the rows' cells and link words
}

// ---- unlinking -------------------------------------------------------------------------

TEST_F(AlnLinkTest, LinkColumnsRecordsGroupsInPlaceOrRefusesWithoutAChange) {
    // Rebuilds the same grid for each call under test. E and P are linked in column 3, row 2 has a
    // gap in column 2, and the cleared flag makes any recorded change visible in the image.
    const auto start = [&] {
        ASSERT_EQ(ALN_RESET(), 1);
        lay_out({"ACDE", "GH-K", "LMNP"});
        link_cells(3, {1, 3});
        ALN_SETMODIFY(0);
    };
    start();
    // Taken once, after the first layout, and used for all later ones, as is the image below. Both
    // depend on the rows getting the same slots again after each reset.
    const std::uint32_t s1 = slot_bit(1), s2 = slot_bit(2), s3 = slot_bit(3);
    const GridImage before = image();
    // Column 0 all three, column 1 two, column 2 a single slot (nothing), column 3 none.
    const std::uint32_t groups[] = {s1 | s2 | s3, s1 | s3, s2 | 0u, 0u};
    ASSERT_EQ(aln_link_columns(0, 4, groups), 1);
    EXPECT_TRUE(grid_ok());
    const GridImage after = image();
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.ranges, before.ranges);
    EXPECT_EQ(after.columns, 4);
    EXPECT_EQ(after.modified, 1);
    EXPECT_EQ(link_word(1, 0), s2 | s3);
    EXPECT_EQ(link_word(2, 0), s1 | s3);
    EXPECT_EQ(link_word(3, 0), s1 | s2);
    EXPECT_EQ(link_word(1, 1), s3);
    EXPECT_EQ(link_word(2, 1), 0u);
    EXPECT_EQ(link_word(3, 1), s1);
    EXPECT_EQ(link_word(1, 2), 0u);
    EXPECT_EQ(link_word(3, 2), 0u);
    EXPECT_EQ(link_word(1, 3), s3);  // the link already there stays as it was
    EXPECT_EQ(link_word(3, 3), s1);
    EXPECT_EQ(link_word(2, 3), 0u);

    // Sets of one slot only: nothing is linked and the flag stays clear.
    start();
    // These go to columns 1, 2 and 3. The call reports success, but the full image, modified flag
    // included, has to equal the one taken before.
    const std::uint32_t singles[] = {s1, s2, 0u};
    EXPECT_EQ(aln_link_columns(1, 3, singles), 1);
    EXPECT_EQ(image(), before);

    const std::uint32_t unused = bit(limits::kMaxRows - 1);
    struct Refusal {
        const char* why;
        int first, count;
        std::vector<std::uint32_t> groups;
    };
    // Each entry breaks one rule on the four-column grid. The range 3, 2 would reach column 4, and
    // a first column of 5 is refused even with a count of 0. In the last entry columns 0 and 1 are
    // valid and only column 2 names row 2's gap, so links for the earlier columns must not remain.
    const Refusal refusals[] = {
        {"a negative first column", -1, 1, {s1 | s2}},
        {"a negative count", 0, -1, {s1 | s2}},
        {"columns past n", 3, 2, {0u, s1 | s3}},
        {"a first column past n", 5, 0, {}},
        {"a slot without a row", 0, 1, {s1 | unused}},
        {"a gap in a named row", 2, 1, {s1 | s2}},
        {"a residue linked already", 3, 1, {s1 | s2}},
        {"a residue linked already, in a group with its partner", 3, 1, {s1 | s2 | s3}},
        {"a good column, then a bad one", 0, 3, {s1 | s2, s1 | s3, s2 | s3}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        start();
        // data() of an empty vector may be null, and a null pointer is refused for its own reason.
        // Passing a real word makes the column range the only thing wrong in that entry.
        const std::uint32_t none = 0;
        EXPECT_EQ(aln_link_columns(r.first, r.count, r.groups.empty() ? &none : r.groups.data()),
                  0);
        EXPECT_EQ(image(), before);
        EXPECT_TRUE(grid_ok());
    }
    start();
    EXPECT_EQ(aln_link_columns(0, 1, nullptr), 0);
    EXPECT_EQ(image(), before);
}

TEST_F(AlnLinkTest, UnlinkEmptiesTheSelectedLinksAndMovesNothing) {
    lay_out({"ACDE", "GHIK", "LMNP"});
    link_cells(0, {1, 2, 3});
    link_cells(1, {1, 2});
    link_cells(2, {2, 3});
    link_cells(3, {1, 2, 3});
    // Selects A and C of row 1. Only links that touch these two residues may go, so the three-row
    // group in column 0 shrinks to rows 2 and 3, while the pair in column 1 disappears altogether.
    ALN_SETRANGE(1, 0, 2);  // row 1's links in columns 0 and 1
    ALN_SETMODIFY(0);
    const GridImage before = image();
    ASSERT_EQ(ALN_UNLINK(), 1);
    EXPECT_TRUE(grid_ok());
    const GridImage after = image();
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.columns, 4);
    EXPECT_EQ(link_word(1, 0), 0u);
    EXPECT_EQ(link_word(2, 0), slot_bit(3));  // rows 2 and 3 stay linked to each other
    EXPECT_EQ(link_word(3, 0), slot_bit(2));
    EXPECT_EQ(link_word(1, 1), 0u);
    EXPECT_EQ(link_word(2, 1), 0u);
    EXPECT_EQ(link_word(2, 2), slot_bit(3));  // outside the selection: untouched
    EXPECT_EQ(link_word(1, 3), slot_bit(2) | slot_bit(3));
    // D is shown small although it was not selected: column 2 links rows 2 and 3 only, so row 1
    // never had a link there.
    EXPECT_EQ(row_text(1), "acdE");
    EXPECT_EQ(ALN_GETMODIFY(), 1);
}

TEST_F(AlnLinkTest, UnlinkWithoutSelectionChangesNoLink) {
    lay_out({"AC", "GH"});
    link_cells(1, {1, 2});
    ALN_SETMODIFY(0);
    // Kept non-const because the flag is the one expected difference. It is set to 1 in the saved
    // image below, and then everything else must match.
    GridImage before = image();
    ASSERT_EQ(ALN_UNLINK(), 1);
    EXPECT_EQ(ALN_GETMODIFY(), 1);
    before.modified = 1;
    EXPECT_TRUE(image() == before);
}

// ---- compressing -----------------------------------------------------------------------

TEST_F(AlnLinkTest, CompressCases) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<int> link_column;  // rows 1 and 2 linked in these columns
        std::vector<std::string> expected;
    };
    // Residues go to the first column free in their own row, a linked group to the first column
    // free in all its rows. In "A---K-C" over "WMY-N--", A goes to 0 and W, M, Y to 0..2, so K and
    // N meet in column 3 and C follows in 4.
    const Case cases[] = {
        {"a linked pair lands where neither member has passed",
         {"A--K", "-W-Y"},
         {3},
         {"aK", "wY"}},
        {"gaps between unlinked residues disappear", {"A--K", "--WY"}, {}, {"ak", "wy"}},
        {"a link group is held back by its furthest member",
         {"A--K", "CDEF"},
         {3},
         {"a--K", "cdeF"}},
        {"a link group holds back what follows it",
         {"A---K-C", "WMY-N--"},
         {4},
         {"a--Kc", "wmyN-"}},
        {"trailing all-gap columns go", {"A-C--", "D-E--"}, {}, {"ac", "de"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ALN_RESET(), 1);
        lay_out({c.rows[0], c.rows[1]});
        for (int col : c.link_column) link_cells(col, {1, 2});
        // A selection is set only to show that it survives: it counts residues, so packing the
        // columns must leave its end at 1.
        ALN_SETRANGE(1, 0, 1);
        ALN_SETMODIFY(0);
        ASSERT_EQ(ALN_COMPRESS(), 1);
        EXPECT_TRUE(grid_ok());
        EXPECT_EQ(row_text(1), c.expected[0]);
        EXPECT_EQ(row_text(2), c.expected[1]);
        EXPECT_EQ(ALN_GETMODIFY(), 1);
        int start = 0, end = 0;
        ALN_GETRANGE(1, &start, &end);
        EXPECT_EQ(end, 1);
    }
}

TEST_F(AlnLinkTest, CompressOfAnEmptyAlignmentFails) {
    ALN_SETMODIFY(0);
    EXPECT_EQ(ALN_COMPRESS(), 0);
    EXPECT_EQ(ALN_GETMODIFY(), 0);
    EXPECT_TRUE(grid_ok());
}

// Giving back memory is optional for a compress, so a failure there is reported but the result is
// still 1 and the packed grid is complete. A and W go to column 0, K and Y to 1, C to 2, which
// gives three columns.
TEST_F(AlnLinkTest, CompressSucceedsWhenTheShrinksFail) {
    // Fails the first allocation, then the second and so on. The loop ends at the first n for
    // which nothing was injected, which means the compress made fewer than n allocations and each
    // of them has been tried.
    for (long n = 1;; ++n) {
        ASSERT_EQ(ALN_RESET(), 1);
        lay_out({"A--K--C", "-W-Y---"});
        link_cells(3, {1, 2});
        // Drops anything reported during the setup, so that the report checked below belongs to
        // the compress.
        alerts().clear();
        memtest::fail_nth(n);
        const int ok = ALN_COMPRESS();
        const bool injected = memtest::failure_injected();
        // Injection is switched off before the checks so that a pending failure cannot strike in
        // them.
        memtest::fail_off();
        EXPECT_EQ(ok, 1);
        EXPECT_TRUE(grid_ok());
        EXPECT_EQ(ALN_COLUMNS(), 3);
        EXPECT_EQ(row_text(1), "aKc");
        EXPECT_EQ(row_text(2), "wY-");
        if (!injected) break;
        expect_memory_report();
        // Bounds the loop, so a compress that kept on allocating would fail the test instead of
        // hanging it.
        ASSERT_LT(n, 100);
    }
}

// ---- randomized operations -------------------------------------------------------------

// A small generator whose sequence does not depend on the standard library's
// distributions.
class Rng {
  public:
    // The shifts in pick map a state of 0 to 0 again, which would freeze the sequence. Adding 1
    // gives seed 0 the state 1, and the seeds 1 to 24 used below do not reach 0 either.
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // A number in lo..hi.
    int pick(int lo, int hi) {
        // One xorshift step on unsigned 32-bit arithmetic, which gives the same numbers on every
        // platform, so a seed and step printed by a failure can be replayed.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Needs lo <= hi, since hi - lo + 1 is the divisor. With 0 and 19 the remainder runs from
        // 0 to 19, both ends included.
        return lo + static_cast<int>(state_ % static_cast<std::uint32_t>(hi - lo + 1));
    }

  private:
    std::uint32_t state_;
};

// Properties of a successful link: residue j of every selected row whose range holds one
// sits in one column with the others, all linked to each other; an old link between two
// residues that were both unselected is still there.
void check_link(const GridImage& before, const GridImage& after) {
    // Works by residue position: cols[s][p] is the column where residue p of slot s ended up. The
    // ranges are read from the later image, which is sound because the caller expects them to be
    // unchanged.
    std::vector<int> cols[limits::kMaxRows];
    int longest = 0;
    for (int s = 0; s < limits::kMaxRows; ++s) {
        if (after.cells[s].empty()) continue;
        cols[s] = residue_columns(after, s);
        longest = std::max(longest, after.ranges[s].second - after.ranges[s].first);
    }
    for (int j = 0; j < longest; ++j) {
        int column = -1;
        std::uint32_t rows = 0;
        for (int s = 0; s < limits::kMaxRows; ++s) {
            if (after.cells[s].empty()) continue;
            const auto [start, end] = after.ranges[s];
            // A shorter selection has no residue j and drops out of the group; the longer ones are
            // still compared with each other.
            if (end - start <= j) continue;
            // Valid only if a stored range ends within the row's residues, as the index is not
            // checked here.
            const int c = cols[s][start + j];
            if (column < 0) column = c;
            EXPECT_EQ(c, column) << "residue " << j << " of slot " << s;
            rows |= bit(s);
        }
        for (int s = 0; s < limits::kMaxRows; ++s)
            if ((rows & bit(s)) && column >= 0 && column < after.columns) {
                // Masking with rows ignores links to unselected rows, which may rightly be part of
                // the group. If only one row still has a residue j, both sides are 0.
                EXPECT_EQ(after.links[s][column] & rows, rows & ~bit(s))
                    << "residue " << j << " of slot " << s << " is not linked to the others";
            }
    }
    const std::set<ResidueLink> now = residue_links(after);
    for (const auto& link : residue_links(before)) {
        const auto [s, p, t, q] = link;
        // Links with a selected end may be broken and remade by the operation, so their absence
        // proves nothing and they are passed over.
        if (selected_residue(before, s, p) || selected_residue(before, t, q)) continue;
        EXPECT_TRUE(now.count(link))
            << "link " << s << ":" << p << " - " << t << ":" << q << " was lost";
    }
}

// Properties of an unlink: no cell moved, no link appeared, the selected residues have
// none, and links between unselected residues stay.
void check_unlink(const GridImage& before, const GridImage& after) {
    EXPECT_EQ(after.columns, before.columns);
    EXPECT_EQ(after.cells, before.cells);
    const std::set<ResidueLink> now = residue_links(after);
    // Comparing by residue is exact here, as the cells were just required to be equal. This
    // direction rules out new links; the loop below covers the old ones.
    for (const auto& link : now) EXPECT_TRUE(residue_links(before).count(link));
    for (const auto& [s, p, t, q] : residue_links(before)) {
        const bool gone = !now.count({s, p, t, q});
        // Checks both directions at once: one selected end is enough for a link to go, and a link
        // with neither end selected must not.
        EXPECT_EQ(gone, selected_residue(before, s, p) || selected_residue(before, t, q));
    }
}

// Properties of a compress: the same links between the same residues, and every link
// group (a lone residue being a group of one) in the column right after the furthest
// previous residue of its members.
void check_compress(const GridImage& before, const GridImage& after) {
    EXPECT_LE(after.columns, before.columns);
    EXPECT_EQ(residue_links(after), residue_links(before));
    for (int s = 0; s < limits::kMaxRows; ++s) {
        if (after.cells[s].empty()) continue;
        for (int c = 0; c < after.columns; ++c) {
            if (after.cells[s][c] == 0) continue;
            int leftmost = 0;
            // A link word leaves out the residue's own slot, so it is added here. For an unlinked
            // residue the group is then that slot alone.
            const std::uint32_t group = after.links[s][c] | bit(s);
            for (int g = 0; g < limits::kMaxRows; ++g) {
                if (!(group & bit(g))) continue;
                // Finds the nearest residue to the left in each member row; the column after it is
                // the first one free for that row. For K in "a--K" over "cdeF", A gives 1 and E
                // gives 3, so the group belongs in column 3. A member with nothing before it
                // leaves the minimum at 0.
                for (int x = c - 1; x >= 0; --x)
                    if (after.cells[g][x] != 0) {
                        leftmost = std::max(leftmost, x + 1);
                        break;
                    }
            }
            EXPECT_EQ(c, leftmost) << "slot " << s << " column " << c << " is not packed";
        }
    }
}

// Runs 24 seeds of 250 steps, each on a fresh grid, and compares the images around each link,
// unlink and compress. Small grids and a small alphabet of eight letters keep the operations
// colliding with earlier links.
TEST_F(AlnLinkTest, RandomOperationsKeepTheInvariants) {
    int links_done = 0, links_refused = 0, multi_row_links = 0;
    int steps = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        ASSERT_EQ(ALN_RESET(), 1);
        Rng rng(seed);
        // Reports through its return value so that the ASSERT can stand in the test body, where it
        // ends the whole test.
        auto add_random_row = [&] {
            std::string text;
            const int length = rng.pick(1, 14);
            for (int i = 0; i < length; ++i) text += test::kTestAlphabet[rng.pick(0, 7)];
            return add_row(text) != 0;
        };
        const int first_rows = rng.pick(2, 6);
        for (int i = 0; i < first_rows; ++i) ASSERT_TRUE(add_random_row());

        for (int step = 0; step < 250; ++step, ++steps) {
            // The twenty values set the mix: one each for adding, deleting and moving a row, four
            // for selecting, eight for linking, two for unlinking and three for compressing.
            // Linking weighs most because it has the most ways to go wrong.
            const int op = rng.pick(0, 19);
            const GridImage before = image();
            bool any_links = false;
            for (const auto& words : before.links)
                for (std::uint32_t w : words) any_links |= w != 0;
            if (op == 0) {
                if (ALN_SEQUENCES() < 8) {
                    ASSERT_TRUE(add_random_row());
                }
            } else if (op == 1) {
                // At least two rows are kept so that links remain possible. The row number may
                // exceed the rows present, and the grid has to stay consistent in that case as
                // well.
                if (ALN_SEQUENCES() > 2) ALN_DELETE(rng.pick(1, 10));
            } else if (op == 2) {
                ALN_MOVE(rng.pick(1, 10), rng.pick(1, 10));
            } else if (op <= 6) {
                // New selections on a few rows, the others cleared or kept.
                const bool clear = rng.pick(0, 2) != 0;
                for (int r = 1; r <= limits::kMaxRows; ++r) {
                    if (!ALN_SEQID(r)) continue;
                    if (rng.pick(0, 2) == 0) {
                        const int length = SEQ_LENGTH(ALN_SEQID(r));
                        const int start = rng.pick(0, length - 1);
                        // The length may be 0, and the end may lie up to four past the row's last
                        // residue, so empty and overlong requests are covered too.
                        ALN_SETRANGE(r, start, start + rng.pick(0, 5));
                    } else if (clear) {
                        ALN_SETRANGE(r, 0, 0);
                    }
                }
            } else if (op <= 14) {
                int selected = 0;
                // Counts rows with a non-empty range; below two there is nothing to link together
                // and a refusal would be wrong.
                for (const auto& [start, end] : before.ranges) selected += end > start;
                const int ok = ALN_LINK();
                const GridImage after = image();
                if (ok) {
                    ++links_done;
                    if (selected >= 2) ++multi_row_links;
                    EXPECT_EQ(after.modified, 1);
                    EXPECT_EQ(after.ranges, before.ranges);
                    check_link(before, after);
                } else {
                    ++links_refused;
                    EXPECT_TRUE(after == before) << "a refused link changed the grid";
                    // Only a crossing refuses here: it needs a link and two selected rows.
                    EXPECT_TRUE(any_links && selected >= 2) << "seed " << seed << " step " << step;
                }
            } else if (op <= 16) {
                ASSERT_EQ(ALN_UNLINK(), 1);
                const GridImage after = image();
                EXPECT_EQ(after.ranges, before.ranges);
                check_unlink(before, after);
            } else {
                const int ok = ALN_COMPRESS();
                // An empty grid is the one case in which a compress returns 0.
                EXPECT_EQ(ok, before.columns > 0 ? 1 : 0);
                const GridImage after = image();
                EXPECT_EQ(after.ranges, before.ranges);
                if (ok) check_compress(before, after);
            }
            ASSERT_TRUE(grid_ok()) << "seed " << seed << " step " << step << " op " << op;
            EXPECT_EQ(alerts().alert_count(), 0);
            // EXPECT failures do not stop a test, so without this return one broken step would be
            // followed by a flood of errors from the steps built on it.
            if (HasFailure()) return;
        }
    }
    // 24 seeds times 250 steps give exactly 6000, so this fails if the loops are cut down.
    EXPECT_GE(steps, 6000);
    // The run reaches both outcomes of a link, with real multi-row links among them.
    EXPECT_GT(multi_row_links, 500);
    EXPECT_GT(links_refused, 10);
    EXPECT_GT(links_done, 4 * links_refused);
}

}  // namespace
}  // namespace kudra
