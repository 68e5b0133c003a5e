// A fixture for tests of the sequence and alignment model and of everything built on it
// (FASTA import, the workspace, the command-line tool): it sets the data modules up as
// start-up does, with a small alphabet and score matrix, and shuts them down again so that
// CoreTest's leak check passes.
#pragma once

#include <initializer_list>
#include <string>

#include "core/types.h"
#include "tests/support/test_support.h"

namespace kudra::test {

// The alphabet of the model tests: the twenty amino-acid letters (codes 1..20).
inline constexpr const char* kTestAlphabet = "ACDEFGHIKLMNPQRSTVWY";
inline constexpr int kTestMatchScore = 5;
inline constexpr int kTestLowScore = -3;

// The test matrix: kTestMatchScore on the diagonal, -((a + b) % 4) off it, so that
// NLOSCR is -3 and NHISCR 5.  Codes outside 1..the alphabet's length score 0.
int test_score(int a, int b);
// Makes letters the current symbol set with the test matrix (every other matrix entry 0).
void install_test_alphabet(const char* letters = kTestAlphabet);

// Sets up the test alphabet and then the core modules as every program does (core_setup:
// blocks are class 3 and hear of deleted sequences), clears the workspace with ALN_RESET
// (the alignment object gets id 1), resets NERRNO and forgets the alerts seen so far.
// TearDown shuts the modules down (core_shutdown, which releases every object through its
// class, so that the sequences and blocks free their handles), empties the matrix state and the
// search-space tables and runs CoreTest's checks.
class ModelTest : public CoreTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A sequence made with SEQ_NEW from copies of the texts (nullptr name or title: none);
    // 0 when SEQ_NEW failed (the copies are then freed).
    static ObjId new_sequence(const std::string& text, const char* name = nullptr,
                              const char* title = nullptr);
    // new_sequence, then ALN_INSERT: the new row's number, 0 when either failed.
    static int add_row(const std::string& text, const char* name = nullptr);
    // The row as ALN_FORMATTEDSEQ shows it over every column (option 0); "" when it fails.
    static std::string row_text(int row, char gap = '-');
    // The row's residue codes as letters, in order (ALN_SEQDATA).
    static std::string row_residues(int row);
    // Links the residues of the given rows in one column, by hand: each one's link word
    // there becomes the others' slots.  Rows must hold residues there.
    static void link_cells(int column, std::initializer_list<int> rows);
    // Lays a row out by hand: cells[c] is the letter of column c or the gap character;
    // columns past the text become gaps.  The text must fit the column count and hold the
    // row's residues in order; link words are left as they are.
    static void set_row_cells(int row, const std::string& cells, char gap = '-');
    // The grid's link word of a row at a column (0 for an empty row).
    static std::uint32_t link_word(int row, int column);
};

// aln_check_invariants as a gtest assertion: EXPECT_TRUE(grid_ok()).
::testing::AssertionResult grid_ok();

}  // namespace kudra::test
