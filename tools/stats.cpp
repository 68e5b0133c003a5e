// Statistics of block column scores.
//
// Organisation, in the order of the file: background frequencies and small helpers (a
// parallel loop, distribution trimming and lattice reduction, the cumulant function, the
// FFT, the random generator); the column model, its exact moments and span; the exact
// distribution (a depth-first walk over residue count vectors, the last three letters in
// closed loops), whole or restricted to the columns with a dominant letter; lambda, sigma
// (one FFT contour integral) and K of a distribution; the sequential Monte Carlo sampler
// and the estimate that combines it with the exact dominant part.
#include "tools/stats.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>
#include <thread>

namespace kudra::stats {

namespace {

// Residue counts of Robinson & Robinson (1991), PNAS 88:8880-8884, over 450,431 residues.
struct LetterCount {
    char letter;
    int count;
};
constexpr std::array<LetterCount, 20> kRobinsonCounts = {{
    {'A', 35155}, {'C', 8669},  {'D', 24161}, {'E', 28354}, {'F', 17367},
    {'G', 33229}, {'H', 9906},  {'I', 23161}, {'K', 25872}, {'L', 40625},
    {'M', 10101}, {'N', 20212}, {'P', 23435}, {'Q', 19208}, {'R', 23105},
    {'S', 32070}, {'T', 26311}, {'V', 29012}, {'W', 5990},  {'Y', 14488},
}};
constexpr int kRobinsonTotal = 450431;

// Runs fn(0..count-1) on up to `threads` threads (0: all the machine has), taking indices
// in order from a shared counter.  fn must be safe to run concurrently for different
// indices.  The first exception fn throws stops the remaining indices and is rethrown here
// once every thread has finished.
template <class Fn>
void parallel_for(int count, int threads, Fn fn) {
    if (count <= 0) return;
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::max(1, std::min(threads, count));
    std::atomic<int> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) {
            try {
                fn(i);
            } catch (...) {
                std::lock_guard lock(failure_lock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads - 1);
        for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
        worker();
    }
    if (failure) std::rethrow_exception(failure);
}

long pairs(int m) {
    return static_cast<long>(m) * (m - 1) / 2;
}

// The score of a column given by its residue counts.
long count_score(const ColumnModel& model, const std::vector<int>& n) {
    long x = 0;
    const int L = model.size();
    for (int a = 0; a < L; ++a) {
        x += model.score[a][a] * pairs(n[a]);
        for (int b = a + 1; b < L; ++b) x += static_cast<long>(model.score[a][b]) * n[a] * n[b];
    }
    return x;
}

void check_column(int m) {
    if (m < kMinColumn || m > kMaxColumn)
        throw StatsError("column size " + std::to_string(m) + " outside " +
                         std::to_string(kMinColumn) + ".." + std::to_string(kMaxColumn));
}

void score_range(const ColumnModel& model, int& lo, int& hi) {
    lo = std::numeric_limits<int>::max();
    hi = std::numeric_limits<int>::min();
    for (const auto& row : model.score)
        for (int s : row) {
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
}

// Leading and trailing zero probabilities removed.
ScoreDistribution trimmed(const ScoreDistribution& dist) {
    std::size_t first = 0, last = dist.prob.size();
    while (first < last && !(dist.prob[first] > 0.0)) ++first;
    while (last > first && !(dist.prob[last - 1] > 0.0)) --last;
    ScoreDistribution out;
    out.lo = dist.lo + static_cast<long>(first);
    out.prob.assign(dist.prob.begin() + static_cast<long>(first),
                    dist.prob.begin() + static_cast<long>(last));
    return out;
}

// The distribution of X / span: every score with nonzero probability must be a multiple.
ScoreDistribution reduced(const ScoreDistribution& dist, int span) {
    ScoreDistribution t = trimmed(dist);
    if (t.prob.empty()) throw StatsError("empty score distribution");
    ScoreDistribution out;
    if (span <= 1) return t;
    auto floor_div = [span](long x) { return x >= 0 ? x / span : -((-x + span - 1) / span); };
    out.lo = floor_div(t.lo);
    out.prob.assign(static_cast<std::size_t>(floor_div(t.hi()) - out.lo + 1), 0.0);
    for (std::size_t i = 0; i < t.prob.size(); ++i) {
        if (!(t.prob[i] > 0.0)) continue;
        long x = t.lo + static_cast<long>(i);
        if (x % span != 0)
            throw StatsError("score " + std::to_string(x) + " is off the lattice of span " +
                             std::to_string(span));
        out.prob[static_cast<std::size_t>(x / span - out.lo)] += t.prob[i];
    }
    return out;
}

// log E[e^(theta X)] and its derivative E_theta[X], scaled by the largest score so that no
// term overflows for theta >= 0.
void cumulant(const ScoreDistribution& d, double theta, double& g, double& dg) {
    const long top = d.hi();
    double sum = 0.0, first = 0.0;
    for (std::size_t i = 0; i < d.prob.size(); ++i) {
        if (!(d.prob[i] > 0.0)) continue;
        long x = d.lo + static_cast<long>(i);
        double t = d.prob[i] * std::exp(theta * static_cast<double>(x - top));
        sum += t;
        first += t * static_cast<double>(x);
    }
    g = theta * static_cast<double>(top) + std::log(sum);
    dg = first / sum;
}

// In-place radix-2 transform; sign -1 forward, +1 backward (unscaled).
void fft(std::vector<std::complex<double>>& a, int sign) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    std::vector<std::complex<double>> root(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        double angle =
            sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        root[k] = {std::cos(angle), std::sin(angle)};
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t step = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k];
                std::complex<double> v = a[i + k + len / 2] * root[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// sigma for a distribution of span 1 and its lambda.
//
// With c_x = sum_k P(S_k = x) / k, sigma = sum_{x >= 0} c_x + sum_{x < 0} c_x e^(lambda x).
// The c_x are the Laurent coefficients of -log(1 - phi(z)), phi(z) = E[z^X], on the circle
// |z| = r = e^(lambda / 2), where |phi| <= phi(r) < 1.  Sampling that circle at N points
// gives c_x r^x aliased with period N; since c_x r^x falls off like e^(-lambda |x| / 2) on
// both sides, N >= 256 / lambda leaves an aliasing error below e^(-64).  In these terms
// sigma = sum_x (c_x r^x) e^(-lambda |x| / 2).
double sigma_unit(const ScoreDistribution& d, double lambda) {
    std::size_t n = 1024;
    const double width = static_cast<double>(d.prob.size());
    constexpr std::size_t kMaxPoints = std::size_t{1} << 24;
    while ((static_cast<double>(n) < 4.0 * width || static_cast<double>(n) < 256.0 / lambda) &&
           n < kMaxPoints)
        n <<= 1;
    if (static_cast<double>(n) < 256.0 / lambda)
        throw StatsError("lambda " + std::to_string(lambda) + " too small for the transform");
    const long period = static_cast<long>(n);
    const double half = lambda / 2.0;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < d.prob.size(); ++i) {
        if (!(d.prob[i] > 0.0)) continue;
        long x = d.lo + static_cast<long>(i);
        long j = ((x % period) + period) % period;
        a[static_cast<std::size_t>(j)] += d.prob[i] * std::exp(half * static_cast<double>(x));
    }
    fft(a, -1);
    for (auto& v : a) v = -std::log(1.0 - v);
    fft(a, +1);
    double sigma = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        long x = j <= n / 2 ? static_cast<long>(j) : static_cast<long>(j) - period;
        sigma += a[j].real() / static_cast<double>(n) *
                 std::exp(-half * static_cast<double>(std::labs(x)));
    }
    return sigma;
}

// A small, fast generator (xoshiro256**) seeded through splitmix64, so that runs repeat
// exactly on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) {
        for (auto& s : state_) s = splitmix(seed);
    }
    static std::uint64_t splitmix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }
    // Uniform on [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> state_{};
};

std::uint64_t run_seed(std::uint64_t base, int m, int pass, int run) {
    std::uint64_t x = base ^ (static_cast<std::uint64_t>(m) << 48) ^
                      (static_cast<std::uint64_t>(pass) << 32) ^ static_cast<std::uint64_t>(run);
    return Random::splitmix(x);
}

// The mean of the runs' distributions.
ScoreDistribution pooled(const std::vector<ScoreDistribution>& runs) {
    long lo = std::numeric_limits<long>::max(), hi = std::numeric_limits<long>::min();
    for (const auto& d : runs) {
        if (d.prob.empty()) continue;
        lo = std::min(lo, d.lo);
        hi = std::max(hi, d.hi());
    }
    ScoreDistribution out;
    if (lo > hi) return out;
    out.lo = lo;
    out.prob.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
    for (const auto& d : runs)
        for (std::size_t i = 0; i < d.prob.size(); ++i)
            out.prob[static_cast<std::size_t>(d.lo - lo) + i] +=
                d.prob[i] / static_cast<double>(runs.size());
    return out;
}

}  // namespace

// --- background and model -----------------------------------------------------------

double background_frequency(Background background, char letter) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (background == Background::nucleic)
        return (c == 'A' || c == 'C' || c == 'G' || c == 'T') ? 0.25 : 0.0;
    for (const auto& lc : kRobinsonCounts)
        if (lc.letter == c) return static_cast<double>(lc.count) / kRobinsonTotal;
    return 0.0;
}

Background guess_background(const std::string& alphabet) {
    for (char ch : alphabet) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (c != 'A' && c != 'C' && c != 'G' && c != 'T' && c != 'U' && c != 'N')
            return Background::amino;
    }
    return Background::nucleic;
}

ColumnModel make_column_model(const std::string& alphabet,
                              const std::vector<std::vector<int>>& scores,
                              const std::vector<double>& freq) {
    const std::size_t n = alphabet.size();
    if (freq.size() != n) throw StatsError("one frequency per letter is needed");
    if (scores.size() < n)
        throw StatsError("the score matrix has fewer rows than the alphabet letters");
    for (std::size_t i = 0; i < n; ++i)
        if (scores[i].size() < n)
            throw StatsError(std::string("the score row of '") + alphabet[i] + "' is too short");
    double total = 0.0;
    for (double f : freq) {
        if (!(f >= 0.0) || !std::isfinite(f))
            throw StatsError("frequencies must be finite and not negative");
        total += f;
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (freq[i] > 0.0) kept.push_back(i);
    if (kept.empty() || !(total > 0.0))
        throw StatsError("no letter of the alphabet has a background frequency");
    if (kept.size() > static_cast<std::size_t>(kMaxLetters)) throw StatsError("too many letters");

    ColumnModel model;
    for (std::size_t a : kept) {
        model.letters += alphabet[a];
        model.freq.push_back(freq[a] / total);
    }
    model.score.assign(kept.size(), std::vector<int>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = 0; j < kept.size(); ++j) {
            const int s = scores[kept[i]][kept[j]], t = scores[kept[j]][kept[i]];
            if (s != t)
                throw StatsError(std::string("the score matrix is not symmetric: S(") +
                                 alphabet[kept[i]] + "," + alphabet[kept[j]] +
                                 ") = " + std::to_string(s) + " but S(" + alphabet[kept[j]] + "," +
                                 alphabet[kept[i]] + ") = " + std::to_string(t));
            model.score[i][j] = s;
        }
    return model;
}

ColumnModel make_column_model(const std::string& alphabet,
                              const std::vector<std::vector<int>>& scores, Background background) {
    std::vector<double> freq(alphabet.size(), 0.0);
    std::string seen;
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(alphabet[i])));
        if (seen.find(c) != std::string::npos) continue;  // a repeated letter counts once
        seen += c;
        freq[i] = background_frequency(background, c);
    }
    return make_column_model(alphabet, scores, freq);
}

double column_mean(const ColumnModel& model, int m) {
    double e = 0.0;
    for (int a = 0; a < model.size(); ++a)
        for (int b = 0; b < model.size(); ++b)
            e += model.freq[a] * model.freq[b] * model.score[a][b];
    return static_cast<double>(pairs(m)) * e;
}

double column_variance(const ColumnModel& model, int m) {
    // Pairs that share no residue are independent; the m (m-1) (m-2) ordered couples of
    // pairs that share one residue have the covariance of two scores against one residue.
    double e = 0.0, e2 = 0.0, row2 = 0.0;
    for (int a = 0; a < model.size(); ++a) {
        double row = 0.0;
        for (int b = 0; b < model.size(); ++b) {
            const double w = model.freq[a] * model.freq[b];
            e += w * model.score[a][b];
            e2 += w * model.score[a][b] * model.score[a][b];
            row += model.freq[b] * model.score[a][b];
        }
        row2 += model.freq[a] * row * row;
    }
    const double md = m;
    return static_cast<double>(pairs(m)) * (e2 - e * e) + md * (md - 1) * (md - 2) * (row2 - e * e);
}

int column_span(const ColumnModel& model, int m) {
    check_column(m);
    // The score is a quadratic polynomial in the counts of letters 1..L-1 (letter 0 takes
    // the rest), so by its Newton expansion every score is an integer combination of the
    // scores of m e0, (m-1) e0 + e_a and (m-2) e0 + e_a + e_b; these are columns too.
    const int L = model.size();
    std::vector<int> n(L, 0);
    n[0] = m;
    long g = std::labs(count_score(model, n));
    for (int a = 1; a < L; ++a) {
        n[0] = m - 1;
        n[a] = 1;
        g = std::gcd(g, std::labs(count_score(model, n)));
        n[a] = 0;
        for (int b = a; b < L; ++b) {
            n[0] = m - 2;
            ++n[a];
            ++n[b];
            g = std::gcd(g, std::labs(count_score(model, n)));
            --n[a];
            --n[b];
        }
    }
    return static_cast<int>(g);
}

double count_vectors(const ColumnModel& model, int m) {
    // C(m + L - 1, L - 1)
    double c = 1.0;
    const int k = model.size() - 1;
    for (int i = 1; i <= k; ++i) c = c * (m + i) / i;
    return c;
}

// --- the exact distribution ---------------------------------------------------------------

namespace {

// The field of a letter c: the sum over the residues placed so far of S(r, c).  Level a of
// the walk keeps the fields of the letters a.. in fields[a + 1].
// 16 bits hold any field (at most 30 residues times a score of at most 128), and a fixed
// row of 32 lets the row additions run as a few vector operations.
using FieldRow = std::array<std::int16_t, 32>;
using Fields = std::array<FieldRow, kMaxLetters + 1>;
static_assert(kMaxLetters <= 32);

// The depth-first walk over count vectors: letter by letter, each count from 0 up to what
// is left, the score and the weight p_a^j / j! carried along; the last three letters (or
// fewer, for a small alphabet) are summed in closed loops, the score updated by its first
// and second differences.
class Enumerator {
  public:
    using Prefix = std::array<int, 3>;

    // first_min > 0 enumerates only the columns with at least first_min residues of the
    // first letter (the model needs two letters or more then).
    Enumerator(const ColumnModel& model, int m, int first_min = 0)
        : model_(model), m_(m), L_(model.size()), first_min_(first_min) {
        int slo = 0, shi = 0;
        score_range(model, slo, shi);
        lo_ = pairs(m) * slo;
        width_ = static_cast<std::size_t>(pairs(m) * (shi - slo) + 1);
        if (std::max(-slo, shi) * m > std::numeric_limits<std::int16_t>::max())
            throw StatsError("scores too large for the exact distribution");
        term_.assign(L_, std::vector<double>(m + 1));
        rows_.assign(L_, FieldRow{});
        for (int a = 0; a < L_; ++a) {
            term_[a][0] = 1.0;
            for (int j = 1; j <= m; ++j) term_[a][j] = term_[a][j - 1] * model.freq[a] / j;
            for (int c = 0; c < L_; ++c) rows_[a][c] = static_cast<std::int16_t>(model.score[a][c]);
        }
        if (L_ >= 2) {
            const int b = L_ - 2, c = L_ - 1;
            scc_ = model.score[c][c];
            sbc_ = model.score[b][c];
            curve_ = model.score[b][b] + scc_ - 2 * sbc_;
            for (int r = 0; r <= m; ++r) scc_pairs_.push_back(scc_ * pairs(r));
        }
    }

    long lo() const { return lo_; }
    std::size_t width() const { return width_; }
    // Letters whose counts make up one task.
    int prefix_depth() const { return std::clamp(L_ - 3, first_min_ > 0 ? 1 : 0, 3); }

    std::vector<Prefix> prefixes() const {
        std::vector<Prefix> out;
        Prefix p{};
        collect(0, m_, p, out);
        return out;
    }

    // Adds the weights of every column with this prefix to hist.
    void run(const Prefix& prefix, std::vector<double>& hist) const {
        Fields fields{};
        long x = 0;
        double w = 1.0;
        int remaining = m_;
        const int depth = prefix_depth();
        auto& f = fields[depth];
        for (std::size_t a = 0; a < prefix.size() && static_cast<int>(a) < depth; ++a) {
            for (int t = 0; t < prefix[a]; ++t) add(static_cast<int>(a), f, x);
            w *= term_[a][prefix[a]];
            remaining -= prefix[a];
        }
        walk(depth, remaining, x, w, fields, hist);
    }

  private:
    void collect(std::size_t a, int remaining, Prefix& p, std::vector<Prefix>& out) const {
        if (a >= p.size() || static_cast<int>(a) == prefix_depth()) {
            out.push_back(p);
            return;
        }
        for (int j = a == 0 ? first_min_ : 0; j <= remaining; ++j) {
            p[a] = j;
            collect(a + 1, remaining - j, p, out);
        }
        p[a] = 0;
    }

    // One more residue of letter a: its score against the residues so far, and its row
    // added to the fields (of every letter: cheaper than the letters a.. alone).
    void add(int a, FieldRow& f, long& x) const {
        x += f[a];
        const FieldRow& row = rows_[a];
        for (std::size_t c = 0; c < f.size(); ++c) f[c] = static_cast<std::int16_t>(f[c] + row[c]);
    }

    // Letter a and the ones after it share `remaining` residues; fields[a] holds the fields.
    void walk(int a, int remaining, long x, double w, Fields& fields,
              std::vector<double>& hist) const {
        const auto& f = fields[a];
        if (remaining <= 2 && a < L_ - 2) {
            // Zero, one or two residues left: every way to place them, directly.  This cuts
            // the long chains of single-count levels below a nearly full column.
            const long base = x - lo_;
            if (remaining == 0) {
                hist[static_cast<std::size_t>(base)] += w;
            } else if (remaining == 1) {
                for (int c = a; c < L_; ++c)
                    hist[static_cast<std::size_t>(base + f[c])] += w * term_[c][1];
            } else {
                for (int c = a; c < L_; ++c) {
                    hist[static_cast<std::size_t>(base + 2 * f[c] + model_.score[c][c])] +=
                        w * term_[c][2];
                    const auto& row = model_.score[c];
                    for (int d = c + 1; d < L_; ++d)
                        hist[static_cast<std::size_t>(base + f[c] + f[d] + row[d])] +=
                            w * term_[c][1] * term_[d][1];
                }
            }
            return;
        }
        if (a == L_ - 1) {  // one letter left: it takes the rest
            const long total =
                x + model_.score[a][a] * pairs(remaining) + static_cast<long>(remaining) * f[a];
            hist[static_cast<std::size_t>(total - lo_)] += w * term_[a][remaining];
            return;
        }
        if (a == L_ - 2) {  // two letters left
            pair_loop(remaining, x - lo_, w, f[a], f[a + 1], hist);
            return;
        }
        if (a == L_ - 3) {  // three letters left: j of the first, then the pair loop
            const long saa = model_.score[a][a], sab = model_.score[a][a + 1],
                       sac = model_.score[a][a + 2];
            long xj = x - lo_;
            long fb = f[a + 1], fc = f[a + 2];
            for (int j = 0; j <= remaining; ++j) {
                pair_loop(remaining - j, xj, w * term_[a][j], fb, fc, hist);
                xj += f[a] + saa * j;
                fb += sab;
                fc += sac;
            }
            return;
        }
        auto& next = fields[a + 1];
        next = f;
        long xj = x;
        for (int j = 0; j <= remaining; ++j) {
            walk(a + 1, remaining - j, xj, w * term_[a][j], fields, hist);
            add(a, next, xj);
        }
    }

    // k residues of the second last letter and r - k of the last, for k = 0..r; x is the
    // score so far less lo_, fb and fc the two letters' fields.
    void pair_loop(int r, long x, double w, long fb, long fc, std::vector<double>& hist) const {
        const double* tb = term_[L_ - 2].data();
        const double* tc = term_[L_ - 1].data();
        // k = 0: all r residues are the last letter.
        long at = x + scc_pairs_[r] + r * fc;
        // at(k + 1) - at(k) = sbb k + fb - scc (r - k - 1) - fc + sbc (r - 2k - 1)
        long step = fb - fc + (sbc_ - scc_) * (r - 1L);
        double* h = hist.data();
        for (int k = 0; k <= r; ++k) {
            h[at] += w * tb[k] * tc[r - k];
            at += step;
            step += curve_;
        }
    }

    const ColumnModel& model_;
    int m_;
    int L_;
    int first_min_;
    long lo_ = 0;
    std::size_t width_ = 0;
    std::vector<std::vector<double>> term_;  // term_[a][j] = p_a^j / j!
    std::vector<FieldRow> rows_;             // the score rows, padded
    // The last two letters' scores: S(c, c) C(r, 2) for r = 0..m, S(b, c) and S(c, c), and
    // the second difference S(b, b) + S(c, c) - 2 S(b, c).
    std::vector<long> scc_pairs_;
    long sbc_ = 0, scc_ = 0, curve_ = 0;
};

}  // namespace

namespace {

// Sums the enumerator's tasks on the threads into dist (which has its score range).  The
// tasks are dealt in turn to a fixed number of work units, each summing its tasks in order
// into its own histogram, and the units are added up in order: the result does not depend
// on the number of threads, to the last bit.
void enumerate_into(const Enumerator& en, int threads, ScoreDistribution& dist) {
    constexpr int kUnits = 64;
    const auto tasks = en.prefixes();
    if (tasks.empty()) return;
    const int units = std::min(kUnits, static_cast<int>(tasks.size()));
    std::vector<std::vector<double>> hists(units, std::vector<double>(en.width(), 0.0));
    parallel_for(units, threads, [&](int u) {
        for (std::size_t i = static_cast<std::size_t>(u); i < tasks.size();
             i += static_cast<std::size_t>(units))
            en.run(tasks[i], hists[u]);
    });
    for (const auto& h : hists)
        for (std::size_t i = 0; i < en.width(); ++i) dist.prob[i] += h[i];
}

double factorial(int m) {
    double f = 1.0;
    for (int i = 2; i <= m; ++i) f *= i;
    return f;
}

}  // namespace

ScoreDistribution exact_column_distribution(const ColumnModel& model, int m, int threads) {
    check_column(m);
    if (model.size() == 0) throw StatsError("empty model");
    Enumerator en(model, m);
    ScoreDistribution dist;
    dist.lo = en.lo();
    dist.prob.assign(en.width(), 0.0);
    enumerate_into(en, threads, dist);
    for (double& p : dist.prob) p *= factorial(m);
    return trimmed(dist);
}

int dominant_count(int m) {
    return m / 2 + 1;
}

ScoreDistribution exact_dominant_distribution(const ColumnModel& model, int m, int t, int threads) {
    check_column(m);
    if (model.size() == 0) throw StatsError("empty model");
    if (t < dominant_count(m) || t > m) throw StatsError("the dominant count must exceed m / 2");
    if (model.size() == 1) return exact_column_distribution(model, m, threads);
    // More than half the residues of one letter: that letter is unique, so the columns of
    // each letter taken first are disjoint sets.
    ScoreDistribution dist;
    for (int a = 0; a < model.size(); ++a) {
        ColumnModel first = model;
        std::vector<int> order{a};
        for (int b = 0; b < model.size(); ++b)
            if (b != a) order.push_back(b);
        for (int i = 0; i < model.size(); ++i) {
            first.letters[i] = model.letters[order[i]];
            first.freq[i] = model.freq[order[i]];
            for (int j = 0; j < model.size(); ++j)
                first.score[i][j] = model.score[order[i]][order[j]];
        }
        Enumerator en(first, m, t);
        if (dist.prob.empty()) {
            dist.lo = en.lo();
            dist.prob.assign(en.width(), 0.0);
        }
        enumerate_into(en, threads, dist);
    }
    for (double& p : dist.prob) p *= factorial(m);
    return trimmed(dist);
}

double dominant_count_vectors(const ColumnModel& model, int m, int t) {
    // For each letter and each count c >= t of it, the count vectors of the other letters
    // over m - c residues.
    const int L = model.size();
    double total = 0.0;
    for (int c = std::max(t, dominant_count(m)); c <= m; ++c) {
        double v = 1.0;
        for (int i = 1; i <= L - 2; ++i) v = v * (m - c + i) / i;
        total += v;
    }
    return L * total;
}

int dominant_threshold(const ColumnModel& model, int m, double budget) {
    int t = dominant_count(m);
    while (t < m && dominant_count_vectors(model, m, t) > budget) ++t;
    return t;
}

// --- lambda, sigma and K --------------------------------------------------------------------

int distribution_span(const ScoreDistribution& dist) {
    long g = 0;
    for (std::size_t i = 0; i < dist.prob.size(); ++i)
        if (dist.prob[i] > 0.0) g = std::gcd(g, std::labs(dist.lo + static_cast<long>(i)));
    return static_cast<int>(g);
}

double solve_lambda(const ScoreDistribution& dist) {
    const ScoreDistribution d = trimmed(dist);
    if (d.prob.empty() || d.hi() <= 0)
        throw StatsError("no positive score has a nonzero probability");
    // Start right of the root, where the top score alone gives E[e^(theta X)] >= 1, and
    // go down by Newton's method: on the convex cumulant function it stays right of the
    // root and converges to it.  When the mean is not negative the only root is 0 (or one
    // that rounding put next to it), and that is refused.
    double theta = -std::log(d.prob.back()) / static_cast<double>(d.hi());
    double g = 0.0, dg = 0.0;
    cumulant(d, theta, g, dg);
    for (int i = 0; g <= 0.0 && i < 64; ++i) {
        theta = theta * 2.0 + 1e-300;
        cumulant(d, theta, g, dg);
    }
    if (!(g > 0.0)) throw StatsError("no positive root of E[exp(lambda X)] = 1");
    for (int i = 0; i < 200; ++i) {
        if (!(dg > 0.0)) throw StatsError("no positive root of E[exp(lambda X)] = 1");
        const double step = g / dg;
        theta -= step;
        if (std::fabs(step) <= 1e-15 * theta) break;
        cumulant(d, theta, g, dg);
    }
    if (!(theta > 1e-12)) throw StatsError("the expected score is not negative");
    return theta;
}

double karlin_sigma(const ScoreDistribution& dist, double lambda, int span) {
    if (span <= 0) span = distribution_span(dist);
    return sigma_unit(reduced(dist, span), lambda * span);
}

KarlinParameters karlin_parameters(const ScoreDistribution& dist, int span) {
    if (span <= 0) span = distribution_span(dist);
    if (span <= 0) throw StatsError("every score is 0");
    const ScoreDistribution d = reduced(dist, span);
    const double lam = solve_lambda(d);  // per lattice step
    double tilted = 0.0;
    for (std::size_t i = 0; i < d.prob.size(); ++i) {
        const double y = static_cast<double>(d.lo + static_cast<long>(i));
        tilted += d.prob[i] * y * std::exp(lam * y);
    }
    const double sigma = sigma_unit(d, lam);
    KarlinParameters p;
    p.span = span;
    p.lambda = lam / span;
    p.K = std::exp(-2.0 * sigma) / (-std::expm1(-lam) * tilted);
    p.entropy = lam * tilted;
    return p;
}

// --- the sampler ------------------------------------------------------------------------------

ScoreDistribution sampled_column_distribution(const ColumnModel& model, int m, double theta,
                                              int particles, std::uint64_t seed, int max_count) {
    check_column(m);
    if (particles < 1) throw StatsError("no particles");
    if (!(theta > 0.0)) throw StatsError("the tilt must be positive");
    const int L = model.size();
    const std::size_t N = static_cast<std::size_t>(particles);
    max_count = std::min(max_count, m);
    if (static_cast<long>(max_count) * L < m) return {};  // no column keeps to the limit
    int slo = 0, shi = 0;
    score_range(model, slo, shi);
    // A letter's field (its score against the residues so far) lies in [flo, fhi].
    const long flo = static_cast<long>(m - 1) * std::min(0, slo);
    const long fhi = static_cast<long>(m - 1) * std::max(0, shi);
    if (theta * static_cast<double>(std::max(-flo, fhi)) > 600.0)
        throw StatsError("the tilt is too large for this column size");
    // weight[a][f - flo] = p_a e^(theta f)
    std::vector<std::vector<double>> weight(
        L, std::vector<double>(static_cast<std::size_t>(fhi - flo + 1)));
    for (int a = 0; a < L; ++a)
        for (long f = flo; f <= fhi; ++f)
            weight[a][static_cast<std::size_t>(f - flo)] =
                model.freq[a] * std::exp(theta * static_cast<double>(f));

    Random rng(seed);
    const bool capped = max_count < m;
    std::vector<std::int16_t> field(N * L, 0), next_field(N * L);
    std::vector<std::uint8_t> counts(capped ? N * L : 0, 0), next_counts(counts.size());
    std::vector<std::int32_t> score(N, 0), next_score(N);
    std::vector<double> w(N);
    double log_z = 0.0;
    for (int step = 0; step < m; ++step) {
        double total = 0.0;
        for (std::size_t i = 0; i < N; ++i) {
            const std::int16_t* f = &field[i * L];
            double s = 0.0;
            if (capped) {
                const std::uint8_t* n = &counts[i * L];
                for (int a = 0; a < L; ++a)
                    if (n[a] < max_count) s += weight[a][static_cast<std::size_t>(f[a] - flo)];
            } else {
                for (int a = 0; a < L; ++a) s += weight[a][static_cast<std::size_t>(f[a] - flo)];
            }
            w[i] = s;
            total += s;
        }
        log_z += std::log(total / static_cast<double>(N));
        // Systematic resampling in proportion to w, then one residue per particle from its
        // tilted conditional.
        const double spacing = total / static_cast<double>(N);
        double target = rng.uniform() * spacing;
        double cum = 0.0;
        std::size_t src = 0;
        for (std::size_t k = 0; k < N; ++k) {
            while (src + 1 < N && cum + w[src] <= target) cum += w[src++];
            target += spacing;
            const std::int16_t* f = &field[src * L];
            std::int16_t* g = &next_field[k * L];
            double u = rng.uniform() * w[src];
            int a = 0;
            if (capped) {
                const std::uint8_t* n = &counts[src * L];
                int last = 0;  // the last letter still open, should rounding leave u >= 0
                for (; a < L; ++a) {
                    if (n[a] >= max_count) continue;
                    last = a;
                    u -= weight[a][static_cast<std::size_t>(f[a] - flo)];
                    if (u < 0.0) break;
                }
                if (a == L) a = last;
                std::copy(n, n + L, &next_counts[k * L]);
                ++next_counts[k * L + a];
            } else {
                for (; a < L - 1; ++a) {
                    u -= weight[a][static_cast<std::size_t>(f[a] - flo)];
                    if (u < 0.0) break;
                }
            }
            next_score[k] = score[src] + f[a];
            const auto& row = model.score[a];
            for (int c = 0; c < L; ++c) g[c] = static_cast<std::int16_t>(f[c] + row[c]);
        }
        field.swap(next_field);
        score.swap(next_score);
        counts.swap(next_counts);
    }
    const auto [mn, mx] = std::minmax_element(score.begin(), score.end());
    ScoreDistribution dist;
    dist.lo = *mn;
    std::vector<double> count(static_cast<std::size_t>(*mx - *mn + 1), 0.0);
    for (std::int32_t x : score) count[static_cast<std::size_t>(x - *mn)] += 1.0;
    dist.prob.assign(count.size(), 0.0);
    for (std::size_t i = 0; i < count.size(); ++i) {
        if (count[i] == 0.0) continue;
        const double x = static_cast<double>(dist.lo + static_cast<long>(i));
        dist.prob[i] = std::exp(log_z - theta * x) * count[i] / static_cast<double>(N);
    }
    return dist;
}

namespace {

// a + b over the union of their ranges.
ScoreDistribution sum_of(const ScoreDistribution& a, const ScoreDistribution& b) {
    if (a.prob.empty()) return b;
    if (b.prob.empty()) return a;
    ScoreDistribution out;
    out.lo = std::min(a.lo, b.lo);
    out.prob.assign(static_cast<std::size_t>(std::max(a.hi(), b.hi()) - out.lo + 1), 0.0);
    for (std::size_t i = 0; i < a.prob.size(); ++i)
        out.prob[static_cast<std::size_t>(a.lo - out.lo) + i] += a.prob[i];
    for (std::size_t i = 0; i < b.prob.size(); ++i)
        out.prob[static_cast<std::size_t>(b.lo - out.lo) + i] += b.prob[i];
    return out;
}

}  // namespace

SampledParameters sampled_parameters(const ColumnModel& model, int m, const SamplerOptions& options,
                                     double lambda_guess) {
    check_column(m);
    if (options.runs < 2 || options.pilot_runs < 1) throw StatsError("too few sampler runs");
    const double mean = column_mean(model, m);
    if (!(mean < 0.0)) throw StatsError("the expected column score is not negative");
    const int span = column_span(model, m);

    // The columns with one letter at least t times, exactly; the sampler takes the others.
    const int t = dominant_threshold(model, m, options.exact_budget);
    const ScoreDistribution high = exact_dominant_distribution(model, m, t, options.threads);
    const int cap = t - 1;
    double theta = lambda_guess > 0.0 ? lambda_guess : -2.0 * mean / column_variance(model, m);
    if (high.hi() > 0) {
        // The exact part alone gives E[e^(theta X)] <= 1, so its root lies just above lambda.
        try {
            theta = solve_lambda(reduced(high, span)) / span;
        } catch (const StatsError&) {
        }
    }

    auto run_pass = [&](int pass, int runs, int particles, double tilt) {
        std::vector<ScoreDistribution> dists(runs);
        parallel_for(runs, options.threads, [&](int r) {
            dists[r] = sampled_column_distribution(model, m, tilt, particles,
                                                   run_seed(options.seed, m, pass, r), cap);
        });
        return dists;
    };

    SampledParameters out;
    // Pilot passes move the tilt to lambda; the estimate of E[e^(lambda X)] reweighted
    // from a nearby tilt is accurate, from a distant one it only points the way.
    constexpr int kMaxPilots = 8;
    constexpr double kTiltTolerance = 0.02;
    int pass = 0;
    for (; pass < kMaxPilots; ++pass) {
        const auto dists = run_pass(pass, options.pilot_runs, options.pilot_particles, theta);
        const double lam = solve_lambda(reduced(sum_of(high, pooled(dists)), span)) / span;
        const bool close = std::fabs(lam - theta) <= kTiltTolerance * theta;
        theta = lam;
        if (close) break;
    }
    const auto dists = run_pass(kMaxPilots, options.runs, options.particles, theta);
    out.params = karlin_parameters(sum_of(high, pooled(dists)), span);
    out.theta = theta;
    out.dominant = t;
    out.passes = std::min(pass + 1, kMaxPilots) + 1;

    // The spread of the single runs; the pooled estimate is their mean to first order.
    std::vector<KarlinParameters> each(dists.size());
    parallel_for(static_cast<int>(dists.size()), options.threads,
                 [&](int r) { each[r] = karlin_parameters(sum_of(high, dists[r]), span); });
    double sl = 0.0, sk = 0.0;
    for (const auto& p : each) {
        sl += (p.lambda - out.params.lambda) * (p.lambda - out.params.lambda);
        sk += (p.K - out.params.K) * (p.K - out.params.K);
    }
    const double r = static_cast<double>(each.size());
    out.lambda_error = std::sqrt(sl / (r - 1.0) / r);
    out.K_error = std::sqrt(sk / (r - 1.0) / r);
    return out;
}

}  // namespace kudra::stats
