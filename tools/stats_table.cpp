// kudra-stats: computes the statistics table of a score file, lambda(m) and K(m) of block
// column scores for m = 2..30, from the file's substitution matrix and the standard
// background frequencies, and writes it as the score file's stats-table field.
//
// Organisation: options; the matrix and its column model; one line of work per m (the exact
// distribution while the count vectors are few enough, above that the exact dominant
// columns with the sampler for the rest); the table text on standard output (or -o FILE)
// and, with --verbose, a readable table on standard error.  Exit status: 0 done, 1 the
// matrix could not be read or has no statistics (the reason on standard error), 2 usage.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/stats.h"
#include "tools/stats_io.h"

namespace kudra::stats {
namespace {

struct Options {
    std::string matrix_path;
    std::string background = "auto";
    std::string output;
    int from = kMinColumn;
    int to = kMaxColumn;
    int exact_max = -1;         // -1: by exact_budget
    double exact_budget = 5e9;  // count vectors of the largest m computed exactly
    bool compare = false;
    bool verbose = false;
    SamplerOptions sampler;
};

struct Row {
    int m = 0;
    bool exact = false;
    double mean = 0.0;
    KarlinParameters params;
    double lambda_error = 0.0, K_error = 0.0;
    int dominant = 0;
    bool compared = false;
    SampledParameters sampled;
    double seconds = 0.0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_row(const Row& r) {
    std::fprintf(stderr, "%3d  %-7s %5d  %12.4f  %.8e  %.8e  %7.4f", r.m,
                 r.exact ? "exact" : "sampled", r.params.span, r.mean, r.params.lambda, r.params.K,
                 r.params.entropy);
    if (!r.exact)
        std::fprintf(stderr, "  +-%.1e +-%.1e  t=%d", r.lambda_error / r.params.lambda,
                     r.K_error / r.params.K, r.dominant);
    std::fprintf(stderr, "  %7.1fs\n", r.seconds);
    if (r.compared) {
        const auto& s = r.sampled;
        std::fprintf(stderr,
                     "     %-7s %5d  %12s  %.8e  %.8e  %7.4f  +-%.1e +-%.1e  t=%d"
                     "  (lambda %+.1e, K %+.1e relative)\n",
                     "sampled", s.params.span, "", s.params.lambda, s.params.K, s.params.entropy,
                     s.lambda_error / s.params.lambda, s.K_error / s.params.K, s.dominant,
                     s.params.lambda / r.params.lambda - 1.0, s.params.K / r.params.K - 1.0);
    }
}

int run(int argc, char** argv) {
    CLI::App app{
        "Computes lambda(m) and K(m) of block column scores for a score matrix and "
        "writes them as a score file's stats-table field.",
        "kudra-stats"};
    app.footer("Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.");
    Options o;
    app.add_option("matrix", o.matrix_path, "Score file or plain matrix file")->required();
    app.add_option("--background", o.background,
                   "Background frequencies: amino (Robinson & Robinson 1991), nucleic (A, C, G, T "
                   "uniform) or auto (the score file's seq-type, else from the alphabet)")
        ->check(CLI::IsMember({"auto", "amino", "nucleic"}));
    app.add_option("--from", o.from, "Smallest m")->check(CLI::Range(kMinColumn, kMaxColumn));
    app.add_option("--to", o.to, "Largest m")->check(CLI::Range(kMinColumn, kMaxColumn));
    app.add_option("--exact-max", o.exact_max,
                   "Largest m computed exactly (default: by --exact-budget)");
    app.add_option("--exact-budget", o.exact_budget,
                   "Compute m exactly while it has at most this many count vectors (default 5e9)")
        ->check(CLI::PositiveNumber);
    app.add_option(
           "--split-budget", o.sampler.exact_budget,
           "Sampled m: count vectors of the nearly pure columns enumerated exactly (default 2e9)")
        ->check(CLI::PositiveNumber);
    app.add_option("--particles", o.sampler.particles, "Sampler: columns per run")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--runs", o.sampler.runs, "Sampler: independent runs")
        ->check(CLI::Range(2, 100000));
    app.add_option("--seed", o.sampler.seed, "Sampler: seed");
    app.add_option("--threads", o.sampler.threads, "Threads (0: all)")->check(CLI::Range(0, 4096));
    app.add_flag("--compare", o.compare,
                 "Also run the sampler where the exact distribution is computed");
    app.add_flag("-v,--verbose", o.verbose, "A readable table on standard error");
    app.add_option("-o,--output", o.output, "Write the stats-table text to this file");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // help prints and reports success
        return code == 0 ? 0 : 2;
    }
    if (o.from > o.to) {
        std::cerr << "kudra-stats: --from is larger than --to\n";
        return 2;
    }

    try {
        const ScoreMatrix matrix = read_any_matrix(o.matrix_path);
        Background background = guess_background(matrix.alphabet);
        if (o.background == "amino")
            background = Background::amino;
        else if (o.background == "nucleic")
            background = Background::nucleic;
        else if (matrix.seq_type == 1)
            background = Background::nucleic;
        else if (matrix.seq_type == 2)
            background = Background::amino;
        const ColumnModel model = make_column_model(matrix.alphabet, matrix.scores, background);

        if (o.verbose) {
            std::fprintf(stderr, "matrix %s%s%s: alphabet \"%s\", %s background over \"%s\"\n",
                         o.matrix_path.c_str(), matrix.title.empty() ? "" : " ",
                         matrix.title.c_str(), matrix.alphabet.c_str(),
                         background == Background::amino ? "amino-acid" : "nucleotide",
                         model.letters.c_str());
            std::fprintf(stderr,
                         "  m  method   span        E[X]    lambda           K               H\n");
        }

        const auto total_start = std::chrono::steady_clock::now();
        std::vector<StatsEntry> entries;
        std::vector<double> lambdas(kMaxColumn + 1, 0.0);
        for (int m = o.from; m <= o.to; ++m) {
            const auto start = std::chrono::steady_clock::now();
            Row r;
            r.m = m;
            r.mean = column_mean(model, m);
            r.exact =
                o.exact_max >= 0 ? m <= o.exact_max : count_vectors(model, m) <= o.exact_budget;
            // The sampler's first tilt: lambda falls off smoothly with m.
            double guess = 0.0;
            if (m >= 4 && lambdas[m - 1] > 0.0 && lambdas[m - 2] > 0.0)
                guess = lambdas[m - 1] * lambdas[m - 1] / lambdas[m - 2];
            if (r.exact) {
                r.params = karlin_parameters(exact_column_distribution(model, m, o.sampler.threads),
                                             column_span(model, m));
                if (o.compare) {
                    r.sampled = sampled_parameters(model, m, o.sampler, guess);
                    r.compared = true;
                }
            } else {
                SampledParameters s = sampled_parameters(model, m, o.sampler, guess);
                r.params = s.params;
                r.lambda_error = s.lambda_error;
                r.K_error = s.K_error;
                r.dominant = s.dominant;
            }
            r.seconds = seconds_since(start);
            lambdas[m] = r.params.lambda;
            entries.push_back({m, r.params.lambda, r.params.K});
            if (o.verbose) print_row(r);
        }
        if (o.verbose) std::fprintf(stderr, "total %.1fs\n", seconds_since(total_start));

        const std::string text = stats_table_text(entries) + "\r\n";
        if (o.output.empty()) {
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else {
            std::ofstream out(o.output, std::ios::binary);
            out << text;
            if (!out) {
                std::cerr << "kudra-stats: cannot write '" << o.output << "'\n";
                return 1;
            }
        }
    } catch (const StatsError& e) {
        std::cerr << "kudra-stats: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "kudra-stats: out of memory\n";
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace kudra::stats

int main(int argc, char** argv) {
    return kudra::stats::run(argc, argv);
}
