// Statistics of block column scores: the parameters lambda(m) and K(m) that turn a block's
// SP-score into a p-value, p = 1 - exp(-K N e^(-lambda S)).
//
// The model: a block column holds m residues drawn independently from background
// frequencies; its score X is the sum over all pairs i < j of the substitution score
// S(r_i, r_j).  lambda is the positive root of E[exp(lambda X)] = 1; K follows from the
// distribution of X by the formula for ungapped local alignment scores on a lattice of span
// delta (the greatest common divisor of the scores X takes):
//
//     K = exp(-2 sigma) / ((1 - e^(-lambda delta)) E[Y e^(lambda delta Y)]),   Y = X / delta,
//     sigma = sum_k 1/k ( P(S_k >= 0) + E[e^(lambda S_k); S_k < 0] ),
//
// where S_k is the sum of k independent copies of X.
//
// Organisation: the column model (letters, frequencies, scores) and the standard
// background frequencies; the distribution of X, exactly by enumerating residue count
// vectors with multinomial weights, or estimated by sequential Monte Carlo under the
// exponentially tilted measure when there are too many count vectors; and the parameters
// computed from a distribution (lambda by Newton's method on the cumulant function, sigma as
// one contour integral evaluated with the fast Fourier transform instead of the slowly
// converging series).  Errors in the input (an asymmetric matrix, a model whose expected
// score is not negative or that has no positive score) throw StatsError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kudra::stats {

inline constexpr int kMinColumn = 2;    // the smallest block that has a pair score
inline constexpr int kMaxColumn = 30;   // the most members a block can have
inline constexpr int kMaxLetters = 31;  // the letters of an alphabet

class StatsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The letters that can occur in a column (those with nonzero background frequency), their
// frequencies (summing to 1) and their symmetric substitution scores.
struct ColumnModel {
    std::string letters;
    std::vector<double> freq;
    std::vector<std::vector<int>> score;  // score[a][b] for a, b < letters.size()
    int size() const { return static_cast<int>(letters.size()); }
};

enum class Background {
    amino,    // the 20 amino acids at the frequencies of Robinson and Robinson (1991)
    nucleic,  // A, C, G, T at 1/4 each
};

// The background frequency of a letter (upper or lower case); 0 for letters outside the
// background (B, Z, X and '*' for amino acids; U and ambiguity codes for nucleotides).
double background_frequency(Background background, char letter);
// nucleic when every letter of the alphabet is one of A, C, G, T, U, N (either case),
// otherwise amino.
Background guess_background(const std::string& alphabet);

// Builds the model from an alphabet, its score matrix (scores[i][j] for letters i, j of the
// alphabet) and the background.  Letters of frequency 0 are left out; the others are
// renormalised if some background letters are missing from the alphabet.  A letter that
// occurs twice counts once (its first place).  Throws StatsError when the matrix does not
// cover the alphabet, is not symmetric on the letters kept, or no letter has a frequency.
ColumnModel make_column_model(const std::string& alphabet,
                              const std::vector<std::vector<int>>& scores, Background background);
// The same with explicit frequencies, one per letter of the alphabet (scaled to sum 1).
ColumnModel make_column_model(const std::string& alphabet,
                              const std::vector<std::vector<int>>& scores,
                              const std::vector<double>& freq);

// The distribution of a score on the integers: prob[i] = P(X = lo + i).
struct ScoreDistribution {
    long lo = 0;
    std::vector<double> prob;
    long hi() const { return lo + static_cast<long>(prob.size()) - 1; }
};

// Exact moments of the column score of m residues (m >= 2).
double column_mean(const ColumnModel& model, int m);
double column_variance(const ColumnModel& model, int m);
// The lattice span of the column score of m residues: the greatest common divisor of every
// score a column can have (0 when every column scores 0).  Exact, from the scores of the
// columns that differ from a column of one letter in at most two places.
int column_span(const ColumnModel& model, int m);
// The number of residue count vectors of m residues over the model's letters (the work of
// the exact distribution), as a floating-point number.
double count_vectors(const ColumnModel& model, int m);

// The exact distribution of the column score of m residues (2 <= m <= 30), by enumerating
// residue count vectors on the given number of threads (0: all the machine has).
ScoreDistribution exact_column_distribution(const ColumnModel& model, int m, int threads = 0);

// The least count by which one letter holds more than half of m residues: m / 2 + 1.
int dominant_count(int m);
// The part of the exact distribution that comes from the columns in which one letter
// occurs t times or more, dominant_count(m) <= t <= m (probabilities summing to the chance
// of such a column).  These nearly pure columns carry most of the weight of exp(lambda X)
// when m is large, and there are few of them: dominant_count_vectors(model, m, t).
ScoreDistribution exact_dominant_distribution(const ColumnModel& model, int m, int t,
                                              int threads = 0);
double dominant_count_vectors(const ColumnModel& model, int m, int t);
// The least t >= dominant_count(m) whose dominant columns number at most budget (m at most).
int dominant_threshold(const ColumnModel& model, int m, double budget);

// lambda, K and companions of one distribution.
struct KarlinParameters {
    double lambda = 0.0;
    double K = 0.0;
    double entropy = 0.0;  // H = lambda E[X e^(lambda X)], nats per column
    int span = 1;
};

// The greatest common divisor of the scores with nonzero probability.
int distribution_span(const ScoreDistribution& dist);
// The positive root of E[exp(lambda X)] = 1.  The probabilities need not sum to 1 (an
// estimated distribution); throws StatsError when there is no positive root (no positive
// score, or a mean that is not negative).
double solve_lambda(const ScoreDistribution& dist);
// sigma of the formula above, for the distribution, its lambda and its span.
double karlin_sigma(const ScoreDistribution& dist, double lambda, int span);
// lambda and K of a distribution on a lattice of the given span (0: from the distribution).
KarlinParameters karlin_parameters(const ScoreDistribution& dist, int span = 0);

// The estimate for the m where the count vectors are too many: the dominant columns exactly
// (above), the others by sequential Monte Carlo.
//
// Each sampler run draws `particles` columns, every letter count at most max_count, from
// the measure tilted by exp(theta X): residues are added one at a time, each from its
// exact conditional under the tilted measure of the columns so far, and the particles are
// resampled in proportion to the normalising constant of that conditional before every
// step.  The product of the mean normalising constants estimates E[exp(theta X)] over those
// columns without bias, and the histogram of the final scores, reweighted by exp(-theta x)
// and that estimate, estimates their part of the distribution of X where the tilted
// measure puts its weight, which is where lambda and K are decided.  Adding residues one at
// a time finds the nearly pure columns that dominate that weight only by luck, hence the
// split: the columns with one letter t times or more are enumerated (t the least count over
// m / 2 that keeps their number within exact_budget), and the sampler sees the others,
// every count at most t - 1.
// theta starts from the root of the exact part and is moved to the estimated lambda by
// short pilot passes.
struct SamplerOptions {
    int particles = 50000;        // per run
    int runs = 30;                // independent runs, pooled; their spread gives the error
    int pilot_particles = 20000;  // per pilot run
    int pilot_runs = 8;
    int threads = 0;            // 0: all the machine has
    double exact_budget = 2e9;  // count vectors of the exact dominant part
    std::uint64_t seed = 0x6b756472612d7374ULL;
};

struct SampledParameters {
    KarlinParameters params;    // from the pooled distribution
    double lambda_error = 0.0;  // standard error of lambda, from the spread of the runs
    double K_error = 0.0;       // standard error of K
    double theta = 0.0;         // the tilt of the final pass
    int dominant = 0;           // columns with a letter this many times were enumerated
    int passes = 0;             // pilot passes and the final one
};

// One run: the estimated part of the distribution of the column score of m residues that
// comes from columns with no letter more than max_count times, under tilt theta (columns
// the tilted measure almost never produces are missing).  Empty when no column keeps to
// max_count.  Deterministic for a seed.
ScoreDistribution sampled_column_distribution(const ColumnModel& model, int m, double theta,
                                              int particles, std::uint64_t seed,
                                              int max_count = kMaxColumn);
// lambda and K of the column score of m residues by the exact dominant part and the
// sampler; lambda_guess is used only when the exact part has no positive score (<= 0: the
// normal approximation -2 E[X] / Var[X]).  Deterministic for the options' seed, whatever
// the number of threads.
SampledParameters sampled_parameters(const ColumnModel& model, int m, const SamplerOptions& options,
                                     double lambda_guess = 0.0);

}  // namespace kudra::stats
