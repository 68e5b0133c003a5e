// Test families: lambda and the target frequencies of a matrix, the true alignment kept
// through substitutions, insertions and deletions, the substitutions' preference for what
// the matrix scores well, unrelated families, seeding and the refused options.
#include "bench/family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

// Four letters at 1/4 each, +1 for a match and -1 otherwise: 1/4 e^l + 3/4 e^-l = 1 gives
// e^l = 3.
family::SubstitutionModel plus_minus_one() {
    // A uniform pair scores 4/16 - 12/16 = -0.5 on average while a match still scores above zero.
    // Those two conditions together give the equation for lambda a positive root.
    std::vector<std::vector<int>> scores(4, std::vector<int>(4, -1));
    for (int i = 0; i < 4; ++i) scores[i][i] = 1;
    return family::make_model("ACGT", scores, {0.25, 0.25, 0.25, 0.25});
}

// Every row of the true alignment lists its sequence's positions 0..length-1 in order, and
// every column holds a residue.
void expect_consistent(const family::Family& f) {
    // The sizes are settled first because the loop reads f.sequences[m] for each alignment row. A
    // failed ASSERT returns from this helper only, so the calling test goes on.
    ASSERT_EQ(f.alignment.size(), f.sequences.size());
    const int columns = f.columns();
    for (std::size_t m = 0; m < f.alignment.size(); ++m) {
        ASSERT_EQ(static_cast<int>(f.alignment[m].size()), columns);
        int next = 0;
        for (int p : f.alignment[m]) {
            if (p >= 0) {
                // A negative entry is a gap and leaves next alone. The row {0, -1, 1} passes,
                // while {0, 2} fails at its second residue.
                EXPECT_EQ(p, next++) << "member " << m;
            }
        }
        // Without this a row that stopped before the end of its sequence would pass, since the
        // positions it did list were in order.
        EXPECT_EQ(next, static_cast<int>(f.sequences[m].size())) << "member " << m;
    }
    for (int c = 0; c < columns; ++c) {
        bool held = false;
        for (const auto& row : f.alignment) held = held || row[static_cast<std::size_t>(c)] >= 0;
        EXPECT_TRUE(held) << "column " << c;
    }
}

TEST(FamilyModel, LambdaIsTheRootAndTheTargetFrequenciesSumToOne) {
    const family::SubstitutionModel model = plus_minus_one();
    EXPECT_NEAR(model.lambda, std::log(3.0), 1e-9);
    double total = 0.0;
    for (const auto& row : model.target)
        for (double q : row) total += q;
    EXPECT_NEAR(total, 1.0, 1e-9);
    // A target frequency is the product of the two backgrounds times e^(lambda * score). The four
    // matches give 3/16 each and the twelve mismatches 1/48 each, so 3/4 + 1/4 makes the total of
    // 1.
    EXPECT_NEAR(model.target[0][0], 1.0 / 16 * 3.0, 1e-9);
    EXPECT_NEAR(model.target[0][1], 1.0 / 16 / 3.0, 1e-9);
}

TEST(FamilyModel, LettersWithoutAFrequencyAreLeftOutAndMatricesWithoutLambdaRefused) {
    std::vector<std::vector<int>> scores(5, std::vector<int>(5, -1));
    for (int i = 0; i < 5; ++i) scores[i][i] = 1;
    // The frequencies are weights, scaled to sum to 1: four ones become 1/4 each. N has weight 0,
    // so its row and column drop out and lambda is again ln 3.
    const auto model = family::make_model("ACGTN", scores, {1, 1, 1, 1, 0});
    EXPECT_EQ(model.letters, "ACGT");
    EXPECT_NEAR(model.background[0], 0.25, 1e-12);
    EXPECT_NEAR(model.lambda, std::log(3.0), 1e-9);

    // With one score throughout, the sum over pairs is e^lambda here and e^-lambda for the
    // negative matrix. Either equals 1 only at lambda = 0, so no positive root exists.
    const std::vector<std::vector<int>> positive(2, std::vector<int>(2, 1));
    EXPECT_THROW(family::make_model("AC", positive, {0.5, 0.5}), std::invalid_argument);
    const std::vector<std::vector<int>> negative(2, std::vector<int>(2, -1));
    EXPECT_THROW(family::make_model("AC", negative, {0.5, 0.5}), std::invalid_argument);
    EXPECT_THROW(family::make_model("AC", negative, {0.5}), std::invalid_argument);
    EXPECT_THROW(family::make_model("AC", negative, {0.0, 0.0}), std::invalid_argument);
}

// The tests that touch the program's global alphabet, matrix and alignment take this fixture; the
// others use plain TEST. They need separate suite names, as GoogleTest does not let TEST and
// TEST_F share one.
class FamilyTest : public test::ModelTest {};

TEST_F(FamilyTest, TheCurrentMatrixGivesRobinsonFrequenciesOrUniformNucleotides) {
    const family::SubstitutionModel amino = family::current_model();
    EXPECT_EQ(amino.letters, test::kTestAlphabet);
    // Leucine is the most common amino acid, tryptophan the rarest.
    const auto at = [&](char c) { return amino.background[amino.letters.find(c)]; };
    EXPECT_NEAR(at('L'), 0.0902, 1e-4);
    EXPECT_NEAR(at('W'), 0.0133, 1e-4);
    EXPECT_LT(at('W'), at('C'));
    EXPECT_GT(amino.lambda, 0.0);

    // current_model takes no arguments and reads the globals, so alphabet, scores and sequence
    // type must all be set before it is called again.
    test::install_test_alphabet("ACGTU");
    for (int a = 1; a <= 5; ++a)
        for (int b = 1; b <= 5; ++b) NSCRMATRIX[a][b] = static_cast<std::int8_t>(a == b ? 1 : -1);
    NSEQTYPE = 1;
    const family::SubstitutionModel nucleic = family::current_model();
    // U is in the alphabet and has scores, yet gets no letter of its own in the model, which
    // leaves four letters at 1/4.
    EXPECT_EQ(nucleic.letters, "ACGT");
    for (double p : nucleic.background) EXPECT_DOUBLE_EQ(p, 0.25);
}

TEST(Family, WithoutChangeEveryMemberIsTheAncestor) {
    family::FamilyOptions options;
    options.members = 6;
    options.length = 50;
    // A branch of zero also rules out indels, although indel_rate keeps its default: the column
    // count stays 50 and the rows hold no gaps.
    options.branch = 0.0;
    const family::Family f = family::make_family(plus_minus_one(), options);
    ASSERT_EQ(f.sequences.size(), 6u);
    for (const auto& s : f.sequences) EXPECT_EQ(s, f.sequences[0]);
    EXPECT_EQ(f.columns(), 50);
    expect_consistent(f);
    for (const auto& row : f.aligned_rows()) EXPECT_EQ(row, f.sequences[0]);
}

TEST(Family, TheTrueAlignmentFollowsInsertionsAndDeletions) {
    family::FamilyOptions options;
    options.members = 12;
    options.length = 200;
    options.branch = 0.3;
    options.indel_rate = 0.3;
    options.seed = 4;
    const family::Family f = family::make_family(plus_minus_one(), options);
    expect_consistent(f);
    std::set<std::size_t> lengths;
    for (const auto& s : f.sequences) lengths.insert(s.size());
    EXPECT_GT(lengths.size(), 1u);  // indels changed the lengths
    // A column whose residues were all deleted may not remain, as expect_consistent demands, so a
    // count above the ancestor's 200 needs more columns inserted than lost.
    EXPECT_GT(f.columns(), 200);    // and insertions added columns
    // The aligned rows without their gaps are the sequences.
    const auto rows = f.aligned_rows('-');
    for (std::size_t m = 0; m < rows.size(); ++m) {
        std::string ungapped;
        for (char c : rows[m])
            if (c != '-') ungapped += c;
        EXPECT_EQ(ungapped, f.sequences[m]);
    }
}

TEST(Family, SubstitutionsFollowTheTargetFrequencies) {
    // Two pairs of letters, A C and G T, that score +2 within a pair and -3 across.  A
    // replacement of A is C or G or T in proportion to q_AC : q_AG : q_AT, so a site that
    // changed crosses pairs with probability (q_AG + q_AT) / (q_AC + q_AG + q_AT), about
    // 0.47 here, where uniform replacements would give 2/3.
    const std::vector<std::vector<int>> scores = {
        {2, 2, -3, -3}, {2, 2, -3, -3}, {-3, -3, 2, 2}, {-3, -3, 2, 2}};
    const auto model = family::make_model("ACGT", scores, {0.25, 0.25, 0.25, 0.25});
    const auto& q = model.target;
    // The common factor 1/16 cancels. Here e^lambda is about 1.179, so crossing weighs e^(-5
    // lambda), about 0.44, against 1 for staying in the pair: 0.88 / 1.88 is about 0.47.
    const double expected = (q[0][2] + q[0][3]) / (q[0][1] + q[0][2] + q[0][3]);
    family::FamilyOptions options;
    options.members = 2;
    options.length = 20000;
    options.branch = 0.05;
    // Without indels, index c is the same site in both sequences, so they can be compared directly
    // without the alignment.
    options.indel_rate = 0.0;
    const family::Family f = family::make_family(model, options);
    ASSERT_EQ(f.columns(), 20000);
    int changed = 0, across = 0;
    for (std::size_t c = 0; c < 20000; ++c) {
        const char a = f.sequences[0][c];
        const char b = f.sequences[1][c];
        if (a == b) continue;
        ++changed;
        // The two tests differ only when the letters lie in different pairs: A to C gives true and
        // true, A to G true and false.
        if ((a == 'A' || a == 'C') != (b == 'A' || b == 'C')) ++across;
    }
    // This keeps the division below from zero and the sample large: at 1000 changes the standard
    // deviation of the share is under 0.016, well inside the 0.04 allowed.
    ASSERT_GT(changed, 1000);
    EXPECT_NEAR(static_cast<double>(across) / changed, expected, 0.04);
    // Even with the tolerance added, 0.55 + 0.04 stays below the 2/3 of uniform replacement, so
    // the check above can tell the two apart.
    EXPECT_LT(expected, 0.55);
}

TEST(Family, UnrelatedMembersShareNoColumn) {
    family::FamilyOptions options;
    options.members = 5;
    options.length = 40;
    options.related = false;
    const family::Family f = family::make_family(plus_minus_one(), options);
    expect_consistent(f);
    EXPECT_EQ(f.columns(), 5 * 40);
    for (int c = 0; c < f.columns(); ++c) {
        int held = 0;
        for (const auto& row : f.alignment) held += row[static_cast<std::size_t>(c)] >= 0 ? 1 : 0;
        // expect_consistent has shown at least one residue per column; this excludes a second.
        EXPECT_EQ(held, 1);
    }
}

TEST(Family, TheSeedDecides) {
    family::FamilyOptions options;
    options.members = 8;
    options.length = 100;
    options.seed = 9;
    const auto model = plus_minus_one();
    const family::Family a = family::make_family(model, options);
    const family::Family b = family::make_family(model, options);
    EXPECT_EQ(a.sequences, b.sequences);
    EXPECT_EQ(a.alignment, b.alignment);
    // Only the seed differs from the runs above, so the change in the sequences comes from it
    // alone.
    options.seed = 10;
    EXPECT_NE(family::make_family(model, options).sequences, a.sequences);
    EXPECT_EQ(family::random_sequence(model, 30, 3), family::random_sequence(model, 30, 3));
    EXPECT_EQ(family::random_sequence(model, 30, 3).size(), 30u);
}

TEST(Family, OptionsOutsideTheirBoundsAreRefused) {
    const auto model = plus_minus_one();
    // Each case starts from default options and changes one field, so a refusal can be traced to
    // that field.
    const auto with = [&](auto change) {
        family::FamilyOptions o;
        change(o);
        return o;
    };
    EXPECT_THROW(family::make_family(model, with([](auto& o) { o.members = 0; })),
                 std::invalid_argument);
    EXPECT_THROW(family::make_family(model, with([](auto& o) { o.members = 31; })),
                 std::invalid_argument);
    EXPECT_THROW(family::make_family(model, with([](auto& o) { o.length = 0; })),
                 std::invalid_argument);
    EXPECT_THROW(family::make_family(model, with([](auto& o) { o.branch = -1; })),
                 std::invalid_argument);
    EXPECT_THROW(family::make_family(model, with([](auto& o) { o.max_indel = 0; })),
                 std::invalid_argument);
    // With the refusals of 0 and 31 above, this fixes the upper limit: 30 members is the largest
    // family accepted.
    EXPECT_NO_THROW(family::make_family(model, with([](auto& o) { o.members = 30; })));
}

TEST_F(FamilyTest, AFamilyBecomesRowsOfTheAlignment) {
    family::FamilyOptions options;
    options.members = 4;
    options.length = 60;
    // The model comes from the fixture's alphabet, so the letters drawn are ones the alignment can
    // hold.
    const family::Family f = family::make_family(family::current_model(), options);
    const std::vector<ObjId> ids = family::add_to_alignment(f.sequences);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ALN_SEQUENCES(), 4);
    for (std::size_t m = 0; m < ids.size(); ++m) {
        // Rows count from 1 and vector indexes from 0, hence the added 1. The ids come back in the
        // order of the sequences.
        EXPECT_EQ(ALN_FINDSEQ(ids[m]), static_cast<int>(m) + 1);
        EXPECT_EQ(SEQ_LENGTH(ids[m]), static_cast<int>(f.sequences[m].size()));
        EXPECT_EQ(row_residues(static_cast<int>(m) + 1), f.sequences[m]);
    }
}

}  // namespace
}  // namespace kudra
