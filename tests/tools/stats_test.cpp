// The statistics of block column scores: the published anchor, closed forms, the exact
// distribution against brute force, the FFT sigma against the plain series, the sampler
// against the exact values, the matrix reader and the stats-table text.
#include "tools/stats.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "files/filekind.h"
#include "model/scr.h"
#include "platform/services/profile.h"
#include "tests/support/test_support.h"
#include "tools/stats_io.h"

namespace kudra::stats {
namespace {

// BLOSUM62 over the 20 amino acids, in the plain matrix layout.
const char* const kBlosum62 =
    "# BLOSUM62, the 20 amino acids\n"
    "   A  R  N  D  C  Q  E  G  H  I  L  K  M  F  P  S  T  W  Y  V\n"
    "A  4 -1 -2 -2  0 -1 -1  0 -2 -1 -1 -1 -1 -2 -1  1  0 -3 -2  0\n"
    "R -1  5  0 -2 -3  1  0 -2  0 -3 -2  2 -1 -3 -2 -1 -1 -3 -2 -3\n"
    "N -2  0  6  1 -3  0  0  0  1 -3 -3  0 -2 -3 -2  1  0 -4 -2 -3\n"
    "D -2 -2  1  6 -3  0  2 -1 -1 -3 -4 -1 -3 -3 -1  0 -1 -4 -3 -3\n"
    "C  0 -3 -3 -3  9 -3 -4 -3 -3 -1 -1 -3 -1 -2 -3 -1 -1 -2 -2 -1\n"
    "Q -1  1  0  0 -3  5  2 -2  0 -3 -2  1  0 -3 -1  0 -1 -2 -1 -2\n"
    "E -1  0  0  2 -4  2  5 -2  0 -3 -3  1 -2 -3 -1  0 -1 -3 -2 -2\n"
    "G  0 -2  0 -1 -3 -2 -2  6 -2 -4 -4 -2 -3 -3 -2  0 -2 -2 -3 -3\n"
    "H -2  0  1 -1 -3  0  0 -2  8 -3 -3 -1 -2 -1 -2 -1 -2 -2  2 -3\n"
    "I -1 -3 -3 -3 -1 -3 -3 -4 -3  4  2 -3  1  0 -3 -2 -1 -3 -1  3\n"
    "L -1 -2 -3 -4 -1 -2 -3 -4 -3  2  4 -2  2  0 -3 -2 -1 -2 -1  1\n"
    "K -1  2  0 -1 -3  1  1 -2 -1 -3 -2  5 -1 -3 -1  0 -1 -3 -2 -2\n"
    "M -1 -1 -2 -3 -1  0 -2 -3 -2  1  2 -1  5  0 -2 -1 -1 -1 -1  1\n"
    "F -2 -3 -3 -3 -2 -3 -3 -3 -1  0  0 -3  0  6 -4 -2 -2  1  3 -1\n"
    "P -1 -2 -2 -1 -3 -1 -1 -2 -2 -3 -3 -1 -2 -4  7 -1 -1 -4 -3 -2\n"
    "S  1 -1  1  0 -1  0  0  0 -1 -2 -2  0 -1 -2 -1  4  1 -3 -2 -2\n"
    "T  0 -1  0 -1 -1 -1 -1 -2 -2 -1 -1 -1 -1 -2 -1  1  5 -2 -2  0\n"
    "W -3 -3 -4 -4 -2 -2 -3 -2 -2 -3 -2 -3 -1  1 -4 -3 -2 11  2 -3\n"
    "Y -2 -2 -2 -3 -2 -1 -2 -3  2 -1 -1 -2 -1  3 -3 -2 -2  2  7 -1\n"
    "V  0 -3 -3 -3 -1 -2 -2 -3 -3  3  1 -2  1 -1 -2 -2  0 -3 -1  4\n";

ColumnModel blosum62() {
    const ScoreMatrix m = parse_matrix_text(kBlosum62);
    return make_column_model(m.alphabet, m.scores, Background::amino);
}

// The nucleotide matrix of the shipped file: +5 / -4 over ACGT, U scoring as T.
ColumnModel dna() {
    const std::string alphabet = "ACGTU";
    std::vector<std::vector<int>> s(5, std::vector<int>(5));
    auto base = [](int i) { return i == 4 ? 3 : i; };
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) s[i][j] = base(i) == base(j) ? 5 : -4;
    return make_column_model(alphabet, s, Background::nucleic);
}

// k letters of equal frequency, +1 for a match and -1 for a mismatch.
ColumnModel plus_minus_one(int k) {
    std::string alphabet;
    std::vector<std::vector<int>> s(k, std::vector<int>(k, -1));
    for (int i = 0; i < k; ++i) {
        alphabet += static_cast<char>('A' + i);
        s[i][i] = 1;
    }
    return make_column_model(alphabet, s, std::vector<double>(k, 1.0));
}

// The first n letters of BLOSUM62 at their renormalised background frequencies.
ColumnModel blosum_subset(int n) {
    const ScoreMatrix m = parse_matrix_text(kBlosum62);
    std::vector<std::vector<int>> s(n, std::vector<int>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s[i][j] = m.scores[i][j];
    return make_column_model(m.alphabet.substr(0, n), s, Background::amino);
}

// Every column of m residues, one by one, its score summed pair by pair: the literal form
// of the distribution.  Columns with a letter fewer than min_top times are left out.
std::map<long, double> brute_force(const ColumnModel& model, int m, int min_top = 0) {
    std::map<long, double> out;
    const int L = model.size();
    std::vector<int> r(m, 0);
    for (;;) {
        long x = 0;
        double p = 1.0;
        std::vector<int> count(L, 0);
        for (int i = 0; i < m; ++i) {
            p *= model.freq[r[i]];
            ++count[r[i]];
            for (int j = i + 1; j < m; ++j) x += model.score[r[i]][r[j]];
        }
        if (*std::max_element(count.begin(), count.end()) >= min_top) out[x] += p;
        int i = 0;
        while (i < m && ++r[i] == L) r[i++] = 0;
        if (i == m) break;
    }
    return out;
}

// sigma by its defining series, S_k by repeated convolution: the literal form of what the
// transform computes.
double sigma_series(const ScoreDistribution& d, double lambda) {
    std::vector<double> pk = d.prob;  // distribution of S_k, from lo_k
    long lo_k = d.lo;
    double sigma = 0.0;
    for (int k = 1; k < 5000; ++k) {
        double term = 0.0;
        for (std::size_t i = 0; i < pk.size(); ++i) {
            const long x = lo_k + static_cast<long>(i);
            term += x >= 0 ? pk[i] : pk[i] * std::exp(lambda * static_cast<double>(x));
        }
        sigma += term / k;
        if (term < 1e-18) break;
        std::vector<double> next(pk.size() + d.prob.size() - 1, 0.0);
        for (std::size_t i = 0; i < pk.size(); ++i)
            for (std::size_t j = 0; j < d.prob.size(); ++j) next[i + j] += pk[i] * d.prob[j];
        pk.swap(next);
        lo_k += d.lo;
    }
    return sigma;
}

// The positive root of y^9 - 4 y^4 + 3 = 0 other than 1, by bisection: with y = e^lambda,
// (1/4) e^(5 lambda) + (3/4) e^(-4 lambda) = 1 is the equation for the +5 / -4 pair score.
double plus_five_minus_four_root() {
    double lo = 1.01, hi = 2.0;  // f(1.01) < 0 < f(2)
    auto f = [](double y) { return std::pow(y, 9) - 4.0 * std::pow(y, 4) + 3.0; };
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) < 0.0 ? lo : hi) = mid;
    }
    return std::log(0.5 * (lo + hi));
}

double relative(double a, double b) {
    return std::fabs(a / b - 1.0);
}

TEST(StatsBackground, RobinsonFrequenciesAndTheLettersOutside) {
    double total = 0.0;
    for (char c : std::string("ACDEFGHIKLMNPQRSTVWY"))
        total += background_frequency(Background::amino, c);
    EXPECT_NEAR(total, 1.0, 1e-15);
    EXPECT_DOUBLE_EQ(background_frequency(Background::amino, 'A'), 35155.0 / 450431.0);
    EXPECT_DOUBLE_EQ(background_frequency(Background::amino, 'w'), 5990.0 / 450431.0);
    for (char c : std::string("BZX*U"))
        EXPECT_EQ(background_frequency(Background::amino, c), 0.0) << c;
    for (char c : std::string("ACGTacgt"))
        EXPECT_EQ(background_frequency(Background::nucleic, c), 0.25) << c;
    for (char c : std::string("UNRY"))
        EXPECT_EQ(background_frequency(Background::nucleic, c), 0.0) << c;
    EXPECT_EQ(guess_background("ACGTU"), Background::nucleic);
    EXPECT_EQ(guess_background("acgtn"), Background::nucleic);
    EXPECT_EQ(guess_background("ARNDCQEGHILKMFPSTWYVBZX"), Background::amino);
}

TEST(StatsModel, LettersWithoutFrequencyAreLeftOut) {
    const ColumnModel m = dna();
    EXPECT_EQ(m.letters, "ACGT");
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m.score[3][3], 5);
    EXPECT_EQ(m.score[0][3], -4);
    // A repeated letter counts once, at its first place.
    const ColumnModel twice =
        make_column_model("AAC", {{1, 1, -1}, {1, 1, -1}, {-1, -1, 1}}, Background::nucleic);
    EXPECT_EQ(twice.letters, "AC");
    EXPECT_DOUBLE_EQ(twice.freq[0], 0.5);
}

TEST(StatsModel, BadMatricesAreRefused) {
    EXPECT_THROW(make_column_model("AC", {{1, 2}, {-1, 1}}, Background::nucleic),
                 StatsError);  // asymmetric
    EXPECT_THROW(make_column_model("AC", {{1, -1}}, Background::nucleic),
                 StatsError);  // a row short
    EXPECT_THROW(make_column_model("AC", {{1}, {-1}}, Background::nucleic),
                 StatsError);  // columns short
    EXPECT_THROW(make_column_model("BZX", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Background::amino),
                 StatsError);
    EXPECT_THROW(make_column_model("AC", {{1, -1}, {-1, 1}}, std::vector<double>{0.5, -0.5}),
                 StatsError);
    // Asymmetry among letters of frequency 0 does not matter.
    EXPECT_NO_THROW(
        make_column_model("ACU", {{1, -1, 7}, {-1, 1, 0}, {3, 2, 1}}, Background::nucleic));
}

TEST(StatsParameters, ModelsWithoutAPositiveRootAreRefused) {
    // Every pair scores below 0: no positive score at all.
    const ColumnModel negative = make_column_model("AC", {{-1, -2}, {-2, -1}}, Background::nucleic);
    EXPECT_THROW(karlin_parameters(exact_column_distribution(negative, 2)), StatsError);
    // The expected score is positive.
    const ColumnModel positive = make_column_model("AC", {{3, -1}, {-1, 3}}, Background::nucleic);
    EXPECT_THROW(karlin_parameters(exact_column_distribution(positive, 2)), StatsError);
    EXPECT_THROW(sampled_parameters(positive, 5, SamplerOptions{}), StatsError);
    // The expected score is exactly 0: +1 / -1 over two equal letters.
    EXPECT_THROW(karlin_parameters(exact_column_distribution(plus_minus_one(2), 2)), StatsError);
    EXPECT_THROW(exact_column_distribution(dna(), 1), StatsError);
    EXPECT_THROW(exact_column_distribution(dna(), 31), StatsError);
}

TEST(StatsParameters, Blosum62AnchorForTwoSequences) {
    // Robinson & Robinson frequencies and BLOSUM62: lambda = 0.3176, K = 0.134, H = 0.401.
    const KarlinParameters p = karlin_parameters(exact_column_distribution(blosum62(), 2));
    EXPECT_NEAR(p.lambda, 0.3176, 5e-5);
    EXPECT_NEAR(p.K, 0.134, 5e-4);
    EXPECT_NEAR(p.entropy, 0.401, 5e-4);
    EXPECT_EQ(p.span, 1);
}

TEST(StatsParameters, PlusMinusOneClosedForm) {
    // X = +1 with p = 1/k, -1 with q = 1 - p: lambda = ln(q / p) and K = (q - p)^2 / q.
    for (int k : {3, 4, 10}) {
        const double p = 1.0 / k, q = 1.0 - p;
        const KarlinParameters r =
            karlin_parameters(exact_column_distribution(plus_minus_one(k), 2));
        EXPECT_NEAR(r.lambda, std::log(q / p), 1e-12) << k;
        EXPECT_NEAR(r.K, (q - p) * (q - p) / q, 1e-12) << k;
    }
}

TEST(StatsParameters, NucleotidePairAgainstTheRootOfItsPolynomial) {
    const ScoreDistribution d = exact_column_distribution(dna(), 2);
    ASSERT_EQ(d.lo, -4);
    EXPECT_NEAR(d.prob.front(), 0.75, 1e-15);
    EXPECT_NEAR(d.prob.back(), 0.25, 1e-15);
    const KarlinParameters p = karlin_parameters(d);
    EXPECT_NEAR(p.lambda, plus_five_minus_four_root(), 1e-13);
    EXPECT_NEAR(p.K,
                std::exp(-2.0 * sigma_series(d, p.lambda)) /
                    (-std::expm1(-p.lambda) *
                     (5 * 0.25 * std::exp(5 * p.lambda) - 4 * 0.75 * std::exp(-4 * p.lambda))),
                1e-12);
}

TEST(StatsParameters, TransformSigmaMatchesTheSeries) {
    struct Case {
        const char* name;
        ScoreDistribution dist;
    };
    std::vector<Case> cases = {
        {"blosum62 m=2", exact_column_distribution(blosum62(), 2)},
        {"blosum62 m=3", exact_column_distribution(blosum62(), 3)},
        {"dna m=2", exact_column_distribution(dna(), 2)},
        {"dna m=4 (span 3)", exact_column_distribution(dna(), 4)},
        {"three points", ScoreDistribution{-3, {0.5, 0.0, 0.0, 0.3, 0.0, 0.0, 0.0, 0.0, 0.2}}},
        {"rare high score",
         ScoreDistribution{-1, {0.98, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.02}}},
    };
    for (const auto& c : cases) {
        const int span = distribution_span(c.dist);
        const double lambda = solve_lambda(c.dist);
        EXPECT_NEAR(karlin_sigma(c.dist, lambda, span), sigma_series(c.dist, lambda), 1e-12)
            << c.name;
    }
}

TEST(StatsParameters, SpanChangesKButNotTheScale) {
    // Scaling every score by 3 divides lambda by 3 and leaves K as it is.
    const ScoreDistribution d = exact_column_distribution(blosum62(), 2);
    ScoreDistribution scaled;
    scaled.lo = 3 * d.lo;
    scaled.prob.assign(3 * d.prob.size() - 2, 0.0);
    for (std::size_t i = 0; i < d.prob.size(); ++i) scaled.prob[3 * i] = d.prob[i];
    const KarlinParameters a = karlin_parameters(d), b = karlin_parameters(scaled);
    EXPECT_EQ(b.span, 3);
    EXPECT_NEAR(b.lambda * 3, a.lambda, 1e-14);
    EXPECT_NEAR(b.K, a.K, 1e-13);
    // A span the scores do not keep to is refused.
    EXPECT_THROW(karlin_parameters(d, 2), StatsError);
}

TEST(StatsDistribution, ExactMatchesEveryColumnOneByOne) {
    struct Case {
        const char* name;
        ColumnModel model;
        int m;
    };
    std::vector<Case> cases = {
        {"one letter", make_column_model("A", {{2}}, std::vector<double>{1.0}), 4},
        {"two letters", blosum_subset(2), 5},
        {"three letters", blosum_subset(3), 4},
        {"four letters", dna(), 6},
        {"seven letters", blosum_subset(7), 5},
        {"eight letters", blosum_subset(8), 6},
    };
    for (const auto& c : cases) {
        const ScoreDistribution d = exact_column_distribution(c.model, c.m, 3);
        const auto want = brute_force(c.model, c.m);
        double total = 0.0;
        for (std::size_t i = 0; i < d.prob.size(); ++i) {
            const long x = d.lo + static_cast<long>(i);
            const auto it = want.find(x);
            const double p = it == want.end() ? 0.0 : it->second;
            EXPECT_NEAR(d.prob[i], p, 1e-12 * p + 1e-18) << c.name << " x=" << x;
            total += d.prob[i];
        }
        EXPECT_NEAR(total, 1.0, 1e-13) << c.name;
        EXPECT_EQ(d.lo, want.begin()->first) << c.name;
        EXPECT_EQ(d.hi(), want.rbegin()->first) << c.name;
    }
}

TEST(StatsDistribution, DominantPartIsTheColumnsWithAFrequentLetter) {
    const ColumnModel model = blosum_subset(6);
    const int m = 6;
    for (int t = dominant_count(m); t <= m; ++t) {
        const ScoreDistribution d = exact_dominant_distribution(model, m, t, 2);
        const auto want = brute_force(model, m, t);
        double got_total = 0.0, want_total = 0.0;
        for (const auto& [x, p] : want) {
            want_total += p;
            const long i = x - d.lo;
            ASSERT_TRUE(i >= 0 && i < static_cast<long>(d.prob.size())) << "t=" << t << " x=" << x;
            EXPECT_NEAR(d.prob[static_cast<std::size_t>(i)], p, 1e-16) << "t=" << t << " x=" << x;
        }
        for (double p : d.prob) got_total += p;
        EXPECT_NEAR(got_total, want_total, 1e-15) << "t=" << t;
    }
    EXPECT_THROW(exact_dominant_distribution(model, m, dominant_count(m) - 1), StatsError);
    // The count of the enumerated vectors: each letter 5 times with one of the other five
    // letters, or 6 times.
    EXPECT_DOUBLE_EQ(dominant_count_vectors(model, m, 5), 6.0 * (5 + 1));
}

TEST(StatsDistribution, SpanOfTheColumnScore) {
    // +5 / -4: X = 9 (matching pairs) - 4 C(m, 2), so the span is gcd(9, 4 C(m, 2)).
    for (int m = 2; m <= 12; ++m) {
        const int want = std::gcd(9, 4 * m * (m - 1) / 2);
        EXPECT_EQ(column_span(dna(), m), want) << m;
        EXPECT_EQ(distribution_span(exact_column_distribution(dna(), m)), want) << m;
    }
    for (int m = 2; m <= 5; ++m) EXPECT_EQ(column_span(blosum62(), m), 1) << m;
    const ColumnModel even = make_column_model("AC", {{4, -2}, {-2, 6}}, Background::nucleic);
    for (int m = 2; m <= 6; ++m)
        EXPECT_EQ(column_span(even, m), distribution_span(exact_column_distribution(even, m))) << m;
}

TEST(StatsDistribution, ExactMomentsMatchTheDistribution) {
    for (int m : {2, 3, 7}) {
        const ColumnModel model = blosum_subset(9);
        const ScoreDistribution d = exact_column_distribution(model, m);
        double mean = 0.0, second = 0.0;
        for (std::size_t i = 0; i < d.prob.size(); ++i) {
            const double x = static_cast<double>(d.lo + static_cast<long>(i));
            mean += d.prob[i] * x;
            second += d.prob[i] * x * x;
        }
        EXPECT_NEAR(column_mean(model, m), mean, 1e-10) << m;
        EXPECT_NEAR(column_variance(model, m), second - mean * mean, 1e-8) << m;
    }
}

TEST(StatsSampler, EstimatesTheTiltedWeightOfTheColumnsItSees) {
    // Over the columns with no letter more than max_count times, the estimate of
    // E[e^(theta X)] from independent runs must scatter around the exact value.
    const ColumnModel model = blosum_subset(8);
    const int m = 6, cap = 3;
    const double theta = 0.15;
    const auto all = brute_force(model, m), high = brute_force(model, m, cap + 1);
    double want = 0.0;
    for (const auto& [x, p] : all) want += p * std::exp(theta * static_cast<double>(x));
    for (const auto& [x, p] : high) want -= p * std::exp(theta * static_cast<double>(x));
    const int runs = 24;
    std::vector<double> z;
    for (int r = 0; r < runs; ++r) {
        const ScoreDistribution d =
            sampled_column_distribution(model, m, theta, 4000, 1000 + r, cap);
        double s = 0.0;
        for (std::size_t i = 0; i < d.prob.size(); ++i)
            s += d.prob[i] * std::exp(theta * static_cast<double>(d.lo + static_cast<long>(i)));
        z.push_back(s);
    }
    const double mean = std::accumulate(z.begin(), z.end(), 0.0) / runs;
    double var = 0.0;
    for (double v : z) var += (v - mean) * (v - mean);
    const double se = std::sqrt(var / (runs - 1) / runs);
    EXPECT_GT(se, 0.0);
    EXPECT_LT(std::fabs(mean - want), 5.0 * se)
        << "mean " << mean << " exact " << want << " se " << se;
    EXPECT_LT(se, 0.01 * want);
    // No column keeps to a limit of one per letter when there are fewer letters than residues.
    EXPECT_TRUE(sampled_column_distribution(model, 9, theta, 100, 1, 1).prob.empty());
    // Runs repeat exactly for a seed.
    const ScoreDistribution a = sampled_column_distribution(model, m, theta, 500, 77, cap);
    const ScoreDistribution b = sampled_column_distribution(model, m, theta, 500, 77, cap);
    EXPECT_EQ(a.lo, b.lo);
    EXPECT_EQ(a.prob, b.prob);
}

TEST(StatsSampler, AgreesWithTheExactValues) {
    // The estimate for the m where the count vectors are too many, here run where both
    // work: within a few of its own standard errors of the exact values, and those errors
    // small.  The small split budgets leave the sampler most of the columns.
    const ColumnModel model = blosum62();
    struct Case {
        int m;
        double split_budget;
    };
    for (const Case c : {Case{4, 1e3}, Case{7, 1e4}, Case{10, 2e9}, Case{10, 1e4}}) {
        SamplerOptions options;
        options.particles = 20000;
        options.runs = 12;
        options.pilot_particles = 5000;
        options.pilot_runs = 4;
        options.exact_budget = c.split_budget;
        const KarlinParameters exact = karlin_parameters(exact_column_distribution(model, c.m));
        const SampledParameters s = sampled_parameters(model, c.m, options);
        const std::string what = "m=" + std::to_string(c.m) + " t=" + std::to_string(s.dominant);
        EXPECT_EQ(s.params.span, exact.span) << what;
        EXPECT_LT(std::fabs(s.params.lambda - exact.lambda), 5.0 * s.lambda_error + 1e-9) << what;
        EXPECT_LT(std::fabs(s.params.K - exact.K), 5.0 * s.K_error + 1e-9) << what;
        EXPECT_LT(relative(s.params.lambda, exact.lambda), 2e-4) << what;
        EXPECT_LT(relative(s.params.K, exact.K), 3e-3) << what;
        // Repeats exactly, whatever the number of threads.
        options.threads = 1;
        const SampledParameters again = sampled_parameters(model, c.m, options);
        EXPECT_EQ(again.params.lambda, s.params.lambda) << what;
        EXPECT_EQ(again.params.K, s.params.K) << what;
    }
}

TEST(StatsMatrixText, ReadsTheCommonLayout) {
    const ScoreMatrix m = parse_matrix_text(
        "# comment\r\n"
        "\r\n"
        "   A  C  G\r\n"
        "G -1 -2 +4\r\n"
        "A  3 -1 -1\r\n"
        "C -1  5 -2\r\n");
    EXPECT_EQ(m.alphabet, "ACG");
    EXPECT_EQ(m.scores, (std::vector<std::vector<int>>{{3, -1, -1}, {-1, 5, -2}, {-1, -2, 4}}));
    EXPECT_EQ(parse_matrix_text(kBlosum62).alphabet, "ARNDCQEGHILKMFPSTWYV");
}

TEST(StatsMatrixText, BadTextIsRefusedWithItsLine) {
    const std::string head = "  A C\n";
    struct Case {
        std::string text;
        std::string message;  // a part of the error
    };
    const std::vector<Case> cases = {
        {"", "no matrix"},
        {"# only a comment\n", "no matrix"},
        {"  A CC\nA 1 2\n", "line 1"},
        {"  A A\n", "twice"},
        {head + "A 1 -1\nA 1 -1\n", "line 3"},
        {head + "A 1 -1\n", "'C' is missing"},
        {head + "A 1\nC -1 1\n", "line 2"},
        {head + "A 1 -1 0\nC -1 1\n", "line 2"},
        {head + "A 1 x\nC -1 1\n", "not an integer"},
        {head + "A 1 2.5\nC -1 1\n", "not an integer"},
        {head + "A 1 -1\nG -1 1\n", "line 3"},
        {head + "A 1 128\nC -1 1\n", "8-bit"},
        {head + "A 1 -129\nC -1 1\n", "8-bit"},
        {head + "A 1 99999999999\nC -1 1\n", "not an integer"},
        {head + "AC 1 -1\nC -1 1\n", "line 2"},
    };
    for (const auto& c : cases) {
        try {
            parse_matrix_text(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const StatsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "text: " << c.text << " error: " << e.what();
        }
    }
    EXPECT_THROW(read_matrix_file("/nonexistent/matrix"), StatsError);
}

TEST(StatsTable, TextOfTheScoreFileField) {
    EXPECT_EQ(stats_table_text({{2, 0.25, 0.125}, {30, 1e-3, 2.5e-2}}),
              "stats-table {\r\n"
              "  { 2, \"2.50000000e-001\", \"1.25000000e-001\" },\r\n"
              "  { 30, \"1.00000000e-003\", \"2.50000000e-002\" } }");
    EXPECT_EQ(stats_table_text({}), "stats-table { }");
}

class StatsFileTest : public test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        profile = dir.file("KUDRA.INI");
        platform::set_profile_override(profile);
        scr_clear();
    }
    void TearDown() override {
        platform::set_profile_override("");
        scr_clear();
        CoreTest::TearDown();
    }
    // A nucleotide score file, with a stats-table field when stats is not empty.
    std::string write_score_file(const std::string& stats) {
        std::string text =
            "KudraScoreFile ::= {\r\nversion { major 1, minor 3 },\r\n"
            "scores { title \"DNA\", seq-type nucleic, symbol-set \"ACGTU\",\r\n"
            "  score-table { { 5, -4, -4, -4, -4 }, { -4, 5, -4, -4, -4 }, { -4, -4, 5, -4, -4 "
            "},\r\n"
            "    { -4, -4, -4, 5, 5 }, { -4, -4, -4, 5, 5 } }";
        if (!stats.empty()) text += ",\r\n  " + stats;
        text += " }\r\n}\r\n";
        const std::string path = dir.file("dna.scr");
        test::write_file(path, text);
        return path;
    }
    test::TempDir dir;
    std::string profile;
};

TEST_F(StatsFileTest, ScoreFileGivesTheModelAndTakesItsTableBack) {
    const std::string path = write_score_file("");
    const ScoreMatrix matrix = read_any_matrix(path);
    EXPECT_EQ(matrix.alphabet, "ACGTU");
    EXPECT_EQ(matrix.seq_type, 1);
    EXPECT_EQ(matrix.title, "DNA");
    EXPECT_EQ(matrix.scores[3][4], 5);
    EXPECT_EQ(NSYMBOLS, 0) << "the matrix state is cleared after the read";
    // The caller's profile is the one in effect afterwards, and the reader's note of the
    // file went elsewhere.
    EXPECT_EQ(platform::profile_path(platform::kProfileName), profile);
    EXPECT_FALSE(
        platform::read_profile_value(platform::kProfileName, "KUDRA", "SCOREFILE").has_value());

    const ColumnModel model =
        make_column_model(matrix.alphabet, matrix.scores, Background::nucleic);
    std::vector<StatsEntry> entries;
    for (int m = 2; m <= 30; ++m) {
        const KarlinParameters p =
            karlin_parameters(exact_column_distribution(model, m), column_span(model, m));
        entries.push_back({m, p.lambda, p.K});
    }
    const std::string with_table = write_score_file(stats_table_text(entries));
    ASSERT_EQ(READKUDRAFILE(with_table.c_str(), 0), 1);
    for (const auto& e : entries) {
        EXPECT_NEAR(LAMBDA[e.m], e.lambda, 1e-8 * e.lambda) << e.m;
        EXPECT_NEAR(KAPPA[e.m], e.K, 1e-8 * e.K) << e.m;
    }
    EXPECT_NEAR(LAMBDA[2], plus_five_minus_four_root(), 1e-8);
}

TEST_F(StatsFileTest, UnreadableScoreFileIsAnError) {
    const std::string path = dir.file("bad.scr");
    test::write_file(
        path,
        "KudraScoreFile ::= {\r\nversion { major 1, minor 3 },\r\nscores { nonsense 1 }\r\n}\r\n");
    EXPECT_THROW(read_any_matrix(path), StatsError);
    EXPECT_EQ(NSYMBOLS, 0);
    EXPECT_EQ(platform::profile_path(platform::kProfileName), profile);
}

TEST_F(StatsFileTest, ScoreFileReadWithAllocationsFailing) {
    const std::string path = write_score_file("");
    const int failures = test::for_each_allocation_failure(
        [&] {
            try {
                return read_score_file(path).alphabet == "ACGTU";
            } catch (const StatsError&) {
                return false;
            }
        },
        [&](bool ok, bool injected) {
            EXPECT_TRUE(ok || injected);
            EXPECT_EQ(NSYMBOLS, 0);
            EXPECT_EQ(platform::profile_path(platform::kProfileName), profile);
        });
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace kudra::stats
