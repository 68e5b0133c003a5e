// kudra-calibrate: how often the segment-pair-overlap search calls a block significant in
// sequences that have nothing in common.
//
// For each member count m and length L it draws m independent random sequences of L
// residues from the background frequencies of the score matrix (the column model of the
// statistics table: Robinson and Robinson (1991) for amino acids, A, C, G, T at 1/4 for
// nucleotides), puts them into the alignment, searches them as the search command does with
// every sequence required (M = m) and takes the best block found (the first entry of the
// results list).  Its p-value and verdict are those every view shows (N from the effective
// lengths, here L^m); a trial without a block counts as "no".  Over many trials the
// fractions "yes" (p <= 1e-4) and "maybe or yes" (p <= 0.1) are what a user would see on
// unrelated sequences; they are printed with Wilson 95% intervals, next to the least score
// that earns each verdict and that score's own p-value (scores are whole numbers, so this
// is the rate the formula promises).  With --exhaustive, where it is affordable, the same
// sequences are also searched for their best placement of all m (every offset, the best run
// of columns): the statistic the formula is about, so its rates tell the formula's own
// accuracy apart from what the search does not find.
//
// Organisation: options; statistics (Wilson interval, least score of a verdict); seeds;
// the core set up as start-up does, with the chosen score file; one trial and the
// exhaustive reference; the summary of a (m, L) cell and the two tables.  Everything is
// seeded: the sequences of trial t of cell (m, L) depend only on the seed, m, L, t and the
// member index, so a run gives the same figures for any subset of cells or thread count.
// Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/family.h"
#include "core/limits.h"
#include "core/list.h"
#include "core/obj.h"
#include "core/timedate.h"
#include "files/filekind.h"
#include "files/modules.h"
#include "files/scrfile.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "search/findsim.h"
#include "search/results.h"
#include "search/timebar.h"

namespace kudra::calibrate {
namespace {

struct Options {
    std::string scores = "pam120.scr";
    int from = 2;
    int to = 6;
    std::vector<int> lengths{100, 300, 1000};
    int trials = 10000;
    std::uint64_t seed = 1;
    int threshold = 0;  // 0: the search command's default
    int threads = 1;
    int list_size = 0;  // bound of the results list, 0 none (the search command's default)
    bool exhaustive = false;
    double exhaustive_budget = 5e7;  // pair look-ups per trial the reference may take
    bool quiet = false;
};

// --- statistics ------------------------------------------------------------------------

constexpr double kZ95 = 1.959963984540054;  // the two-sided 95% normal quantile

struct Interval {
    double lo = 0.0, hi = 1.0;
};

// The Wilson score interval of a binomial proportion with k successes in n trials at the
// normal quantile z: (p + z²/2n ± z·sqrt(p(1 − p)/n + z²/4n²)) / (1 + z²/n), p = k/n.  It
// stays inside [0, 1] and is not empty for k = 0 or k = n, where the plain interval p ±
// z·sqrt(p(1 − p)/n) collapses.  n = 0 gives [0, 1].
Interval wilson(long k, long n, double z = kZ95) {
    if (n <= 0) return {};
    const double nn = static_cast<double>(n);
    const double p = static_cast<double>(k) / nn;
    const double z2 = z * z;
    const double denominator = 1.0 + z2 / nn;
    const double centre = (p + z2 / (2.0 * nn)) / denominator;
    const double half = z * std::sqrt(p * (1.0 - p) / nn + z2 / (4.0 * nn * nn)) / denominator;
    // At k = 0 and k = n the bound on that side is exactly 0 or 1; computing it would leave
    // a rounding residue.
    return {k <= 0 ? 0.0 : std::max(0.0, centre - half),
            k >= n ? 1.0 : std::min(1.0, centre + half)};
}

// The smallest SP-score whose p-value for m members in the space n is at most limit, as
// PVALUE computes it; 0 when the score file gives m no statistics.
std::int32_t score_for(int m, double n, double limit) {
    if (m > kMaxStatsM || LAMBDA[m] <= 0.0 || KAPPA[m] <= 0.0) return 0;
    // p <= limit when K N exp(-lambda S) <= -ln(1 - limit); start just below that root.
    const double root = std::log(KAPPA[m] * n / -std::log1p(-limit)) / LAMBDA[m];
    auto s = static_cast<std::int32_t>(std::floor(root)) - 2;
    while (PVALUE(m, n, s) > limit) ++s;
    return s;
}

// --- seeds -----------------------------------------------------------------------------

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The seed of one random sequence: member `member` of trial `trial` of cell (m, L).
std::uint64_t sequence_seed(std::uint64_t seed, int m, int L, int trial, int member) {
    std::uint64_t h = splitmix64(seed);
    for (std::uint64_t v :
         {std::uint64_t(m), std::uint64_t(L), std::uint64_t(trial), std::uint64_t(member)})
        h = splitmix64(h ^ v);
    return h;
}

// --- the core --------------------------------------------------------------------------

// Sets the modules up in start-up order, reads the score file (path as given, else a data
// file of that name; its path goes to *path) and makes the results list with the bound (0:
// none).  The profile is pointed at a file that cannot be written, so the run leaves the
// user's settings alone.  false, with the reason on standard error, when a step fails.
bool setup_core(const std::string& scores, int list_size, std::string* path) {
    platform::set_profile_override("/nonexistent/kudra-calibrate/KUDRA.INI");
    if (!(core_setup(0, 0) && ALN_RESET())) {
        std::cerr << "kudra-calibrate: cannot set the modules up\n";
        return false;
    }
    TBAR_SETUP(0, 0);
    *path = platform::find_data_file(scores);
    if (path->empty() || !READKUDRAFILE(path->c_str(), 0)) {
        std::cerr << "kudra-calibrate: cannot read the score file '" << scores << "'\n";
        return false;
    }
    if (!results_setup(list_size)) {
        std::cerr << "kudra-calibrate: cannot make the results list\n";
        return false;
    }
    return true;
}

void shutdown_core() {
    results_shutdown();
    core_shutdown();
}

// --- one trial -------------------------------------------------------------------------

struct Trial {
    int blocks = 0;           // entries of the results list
    std::int32_t score = 0;   // the best block's current SP-score (blocks > 0)
    double p = 1.0;           // its current p-value; 1 without a block
    bool exhaustive = false;  // the best placement was looked for
    std::int32_t best = 0;    // the highest SP-score of any block of all m sequences
};

// The work of the exhaustive reference for m sequences of L residues: pair scores looked
// up, (2L - 1)^(m - 1) placements of L columns at most, m (m - 1) / 2 pairs per column.
double exhaustive_work(int m, int L) {
    return std::pow(2.0 * L - 1.0, m - 1) * L * (m * (m - 1) / 2.0);
}

// The highest SP-score of any block of all the sequences (residue codes, at least two
// sequences, none empty): over every placement (the offset of each sequence against the
// first), the best run of consecutive columns, by the running sum that restarts at 0.  This
// is the score whose distribution the p-value formula describes; no block a search makes
// can score higher.  A block needs at least one column, so the result is at least the best
// single column (negative when every column is).
std::int32_t best_block_score(const std::vector<std::vector<std::uint8_t>>& codes) {
    const int m = static_cast<int>(codes.size());
    const int L0 = static_cast<int>(codes[0].size());
    // offset[k]: position in sequence k minus position in sequence 0.
    std::vector<int> offset(static_cast<std::size_t>(m), 0), low(offset), high(offset);
    for (int k = 1; k < m; ++k) {
        low[k] = 1 - L0;
        high[k] = static_cast<int>(codes[k].size()) - 1;
        offset[k] = low[k];
    }
    std::int32_t best = std::numeric_limits<std::int32_t>::min();
    for (;;) {
        int first = 0, end = L0;  // positions of sequence 0 where every member has a residue
        for (int k = 1; k < m; ++k) {
            first = std::max(first, -offset[k]);
            end = std::min(end, static_cast<int>(codes[k].size()) - offset[k]);
        }
        std::int32_t run = 0;
        for (int p = first; p < end; ++p) {
            std::int32_t column = 0;
            for (int i = 0; i < m; ++i) {
                const std::int8_t* row = NSCRMATRIX[codes[i][p + offset[i]]];
                for (int j = i + 1; j < m; ++j) column += row[codes[j][p + offset[j]]];
            }
            run += column;
            best = std::max(best, run);
            if (run < 0) run = 0;
        }
        int k = 1;  // the next placement, the last sequence's offset fastest
        for (k = m - 1; k >= 1; --k) {
            if (++offset[k] <= high[k]) break;
            offset[k] = low[k];
        }
        if (k < 1) break;
    }
    return best;
}

// Searches m fresh random sequences of L residues with M = m and threshold T, and reads
// the best block; with exhaustive also the best placement (best_block_score) of the same
// sequences.  The workspace is emptied afterwards.  Throws std::runtime_error when a
// sequence cannot be made or the search fails.
Trial run_trial(const family::SubstitutionModel& model, int m, int L, int T, std::uint64_t seed,
                int trial, bool exhaustive) {
    std::vector<std::string> texts;
    for (int i = 0; i < m; ++i)
        texts.push_back(family::random_sequence(model, L, sequence_seed(seed, m, L, trial, i)));
    const std::vector<ObjId> ids = family::add_to_alignment(texts);
    if (static_cast<int>(ids.size()) != m) throw std::runtime_error("cannot make the sequences");
    int starts[limits::kMaxRows] = {};
    int ends[limits::kMaxRows] = {};
    for (int i = 0; i < m; ++i) ends[i] = L;

    TBAR_CREATE(0, 0, "Searching");
    const int raw =
        SEARCHMSPJOIN(results_list(), m, ids.data(), starts, ends, spo_min_members(m, m), T);
    TBAR_DESTROY();
    if (raw < 0 || raw == 2) throw std::runtime_error("the search failed");
    Trial t;
    results_finish(raw, &t.blocks);
    if (t.blocks > 0) {
        // As a view reads a block: the search spaces first, then scores, then p-values.
        NUPDATE();
        const ObjId best = result_block(results_entry(1));
        int members = 0, included = 0;
        std::int32_t orig = 0;
        BLK_GETSCORES(best, &members, &included, &orig, &t.score);
        double orig_p = 1.0;
        BLK_GETPVALUES(best, &t.p, &orig_p);
    }
    results_clear();
    ALN_RESET();
    if (exhaustive) {
        std::vector<std::vector<std::uint8_t>> codes;
        for (const std::string& text : texts) {
            std::vector<std::uint8_t> c;
            for (char letter : text) c.push_back(seq_residue_code(letter));
            codes.push_back(std::move(c));
        }
        t.exhaustive = true;
        t.best = best_block_score(codes);
    }
    return t;
}

// --- a cell of the table ---------------------------------------------------------------

struct Cell {
    int m = 0, L = 0;
    long trials = 0;
    long found = 0;                    // trials with at least one block
    long blocks = 0;                   // blocks over all trials
    long yes = 0;                      // best block "yes"
    long maybe_or_yes = 0;             // best block "maybe" or "yes"
    double p_sum = 0.0;                // p-values of the best blocks, over the trials with one
    std::vector<std::int32_t> scores;  // best blocks' SP-scores
    // The exhaustive reference (trials with exhaustive set): the best placements' verdicts
    // and scores, and how often the search's best block scored as high.
    long ex_trials = 0, ex_yes = 0, ex_maybe_or_yes = 0, reached = 0;
    std::vector<std::int32_t> ex_scores;
};

// The verdict of a p-value, counted into yes and maybe-or-yes.
void count_verdict(double p, long& yes, long& maybe_or_yes) {
    const char* verdict = verdict_of(p);
    if (std::strcmp(verdict, "yes") == 0) ++yes;
    if (std::strcmp(verdict, "no") != 0) ++maybe_or_yes;
}

void add_trial(Cell& c, const Trial& t) {
    ++c.trials;
    c.blocks += t.blocks;
    if (t.exhaustive) {
        ++c.ex_trials;
        c.ex_scores.push_back(t.best);
        count_verdict(PVALUE(c.m, std::pow(static_cast<double>(c.L), c.m), t.best), c.ex_yes,
                      c.ex_maybe_or_yes);
        if (t.blocks > 0 && t.score >= t.best) ++c.reached;
    }
    if (t.blocks == 0) return;  // no block: "no"
    ++c.found;
    c.p_sum += t.p;
    c.scores.push_back(t.score);
    count_verdict(t.p, c.yes, c.maybe_or_yes);
}

// The median of the scores as text, "-" for none.
std::string median_text(std::vector<std::int32_t> s) {
    if (s.empty()) return "-";
    std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    return std::to_string(s[s.size() / 2]);
}

void print_header() {
    std::printf(
        "  m      L  trials   found  blocks | S(0.1)  p@S     S(1e-4)  p@S     |"
        " med S  mean p |    yes  rate     95%% interval     | maybe+yes  rate    95%% "
        "interval\n");
}

void print_cell(const Cell& c) {
    const double N = std::pow(static_cast<double>(c.L), c.m);
    const double n = static_cast<double>(c.trials);
    char mean_p[16] = "-";
    if (c.found > 0)
        std::snprintf(mean_p, sizeof mean_p, "%.3f", c.p_sum / static_cast<double>(c.found));
    const Interval y = wilson(c.yes, c.trials), my = wilson(c.maybe_or_yes, c.trials);
    // The scores are whole numbers, so what the formula promises for "p <= limit" is the
    // p-value of the least score that reaches it, at most the limit.
    const std::int32_t s_maybe = score_for(c.m, N, 0.1), s_yes = score_for(c.m, N, 1e-4);
    std::printf(
        "%3d  %5d  %6ld  %6ld  %6.2f | %6d  %.4f  %7d  %.1e | %5s  %6s | %6ld  %.1e  "
        "[%.1e, %.1e] | %6ld  %.4f  [%.4f, %.4f]\n",
        c.m, c.L, c.trials, c.found, static_cast<double>(c.blocks) / n, s_maybe,
        PVALUE(c.m, N, s_maybe), s_yes, PVALUE(c.m, N, s_yes), median_text(c.scores).c_str(),
        mean_p, c.yes, static_cast<double>(c.yes) / n, y.lo, y.hi, c.maybe_or_yes,
        static_cast<double>(c.maybe_or_yes) / n, my.lo, my.hi);
    std::fflush(stdout);
}

// The exhaustive reference of the cells that have one: the best placement's verdicts and how
// often the search's best block reached its score.
void print_exhaustive(const std::vector<Cell>& cells) {
    bool any = false;
    for (const Cell& c : cells) any = any || c.ex_trials > 0;
    if (!any) return;
    std::printf(
        "\nbest placement of all m sequences (every offset, best run of columns), same "
        "sequences:\n");
    std::printf(
        "  m      L  trials | med S |    yes  rate     95%% interval     | maybe+yes  "
        "rate    95%% interval     | search reached it\n");
    for (const Cell& c : cells) {
        if (c.ex_trials == 0) continue;
        const double n = static_cast<double>(c.ex_trials);
        const Interval y = wilson(c.ex_yes, c.ex_trials);
        const Interval my = wilson(c.ex_maybe_or_yes, c.ex_trials);
        std::printf(
            "%3d  %5d  %6ld | %5s | %6ld  %.1e  [%.1e, %.1e] | %6ld  %.4f  [%.4f, %.4f] "
            "| %.4f\n",
            c.m, c.L, c.ex_trials, median_text(c.ex_scores).c_str(), c.ex_yes,
            static_cast<double>(c.ex_yes) / n, y.lo, y.hi, c.ex_maybe_or_yes,
            static_cast<double>(c.ex_maybe_or_yes) / n, my.lo, my.hi,
            static_cast<double>(c.reached) / n);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(int argc, char** argv) {
    CLI::App app{
        "Runs the segment-pair-overlap search on unrelated random sequences drawn from "
        "the background frequencies and reports how often the best block is judged "
        "\"yes\" and \"maybe or yes\".",
        "kudra-calibrate"};
    app.footer("Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.");
    Options o;
    app.add_option("--scores", o.scores,
                   "Score file: a path, or the name of a data file (default pam120.scr)")
        ->type_name("FILE");
    app.add_option("--from", o.from, "Smallest number of sequences m (default 2)")
        ->check(CLI::Range(2, limits::kMaxRows));
    app.add_option("--to", o.to, "Largest number of sequences m (default 6)")
        ->check(CLI::Range(2, limits::kMaxRows));
    app.add_option("--lengths", o.lengths, "Sequence lengths L (default 100 300 1000)")
        ->check(CLI::Range(2, limits::kMaxColumns))
        ->type_name("L...");
    app.add_option("--trials", o.trials, "Trials per (m, L) (default 10000)")
        ->check(CLI::Range(1, 100000000));
    app.add_option("--seed", o.seed, "Seed of the random sequences (default 1)");
    app.add_option("--threshold", o.threshold,
                   "Pairwise score threshold T (default: twice the matrix's highest score)")
        ->check(CLI::Range(1, 32767))
        ->type_name("T");
    app.add_option("--threads", o.threads,
                   "Worker threads of the search, 0 for the search's own default "
                   "(default 1; the results do not depend on it)")
        ->check(CLI::Range(0, limits::kMaxSearchThreads));
    app.add_option("--list-size", o.list_size,
                   "Keep only the best N blocks of a search (default 0: all, as the search "
                   "command); the best block is the same, the block counts are capped at N")
        ->check(CLI::Range(0, kResultsListSizeMax))
        ->type_name("N");
    app.add_flag("--exhaustive", o.exhaustive,
                 "Also find the best placement of all m sequences by trying every one, where "
                 "that takes at most --exhaustive-budget pair scores per trial");
    app.add_option("--exhaustive-budget", o.exhaustive_budget,
                   "Pair scores per trial of the exhaustive reference (default 5e7: m = 2 up to "
                   "L = 5000, m = 3 up to L = 160)")
        ->check(CLI::PositiveNumber);
    app.add_flag("-q,--quiet", o.quiet, "No progress lines on standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // help prints and reports success
        return code == 0 ? 0 : 2;
    }
    if (o.from > o.to) {
        std::cerr << "kudra-calibrate: --from is larger than --to\n";
        return 2;
    }

    std::string path;
    if (!setup_core(o.scores, o.list_size, &path)) {
        shutdown_core();
        return 1;
    }
    int status = 0;
    try {
        const family::SubstitutionModel model = family::current_model();
        const int T = o.threshold > 0 ? o.threshold : default_threshold();
        findsim::set_worker_thread_limit(o.threads);

        std::printf("score file %s (%s), background over \"%s\" (%s)\n", path.c_str(), SZSCORE,
                    model.letters.c_str(),
                    model.letters.size() == 4 ? "uniform" : "Robinson & Robinson 1991");
        std::printf("threshold T = %d, M = m, %d trials per (m, L), seed %llu", T, o.trials,
                    static_cast<unsigned long long>(o.seed));
        if (o.list_size > 0) std::printf(", results list bounded to %d", o.list_size);
        std::printf("\n");
        std::printf(
            "p = 1 - exp(-K N exp(-lambda S)), N = L^m; \"yes\": p <= 1e-4, \"maybe or "
            "yes\": p <= 0.1; a trial without a block counts as \"no\"\n");
        for (int m = o.from; m <= o.to; ++m)
            std::printf("  lambda(%d) = %.6f  K(%d) = %.6f\n", m, LAMBDA[m], m, KAPPA[m]);
        std::printf("\n");
        print_header();

        const auto total_start = std::chrono::steady_clock::now();
        std::vector<Cell> cells;
        for (int m = o.from; m <= o.to; ++m)
            for (int L : o.lengths) {
                const auto start = std::chrono::steady_clock::now();
                const bool exhaustive =
                    o.exhaustive && exhaustive_work(m, L) <= o.exhaustive_budget;
                Cell c;
                c.m = m;
                c.L = L;
                for (int t = 0; t < o.trials; ++t)
                    add_trial(c, run_trial(model, m, L, T, o.seed, t, exhaustive));
                print_cell(c);
                cells.push_back(std::move(c));
                if (!o.quiet)
                    std::fprintf(stderr, "  m = %d, L = %d: %.1f s\n", m, L, seconds_since(start));
            }
        print_exhaustive(cells);
        if (!o.quiet) std::fprintf(stderr, "total %.1f s\n", seconds_since(total_start));
    } catch (const std::exception& e) {
        std::cerr << "kudra-calibrate: " << e.what() << "\n";
        status = 1;
    }
    shutdown_core();
    return status;
}

}  // namespace
}  // namespace kudra::calibrate

int main(int argc, char** argv) {
    return kudra::calibrate::run(argc, argv);
}
