// accuracy_bench: how often the columns of the blocks a search calls significant are right.
//
// On families of 30 related sequences from the family generator (bench/family.h: a random
// ancestor of 150, 300 or 1000 residues evolved along a random tree with substitutions,
// insertions and deletions; the true alignment kept), at three divergences and a few seeds
// each, the segment-pair-overlap search runs as the workbench's Search for Blocks runs it
// with its default settings: every sequence searched over its whole length, the threshold
// twice the matrix's highest score (PAM 120: 24), every sequence required in a block (the
// minimum the file reader leaves after reading 30 sequences) and a results list that keeps
// the best 50.  The blocks judged "yes" (p <= 0.0001, N from the effective lengths, as every
// view shows it) are counted against the true alignment (bench/accuracy.h): the distinct
// residue pairs they put in one column, how many of those the true alignment puts in one
// column too, and so how many truly aligned pairs they cover.
//
//     accuracy_bench [--quick] [--seeds N] [--show N]
//
// --quick: 150 and 300 residues, one seed (a few seconds); --seeds: seeds per size and
// divergence (default 3); --show N: after the table, the N "yes" blocks with the most wrong
// pairs, drawn column by column (see show_block).  Exit status 0, or 1 when the score
// matrix cannot be read or a search fails.
//
// Organisation: options; one family searched and its blocks counted; the rows of the table
// summed over seeds; the drawing of a block; main.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/accuracy.h"
#include "bench/family.h"
#include "bench/search_inputs.h"
#include "model/signif.h"
#include "search/findsim.h"
#include "search/srchdlg.h"

namespace kudra::bench {
namespace {

constexpr int kMembers = 30;
constexpr int kLengths[] = {150, 300, 1000};
// Mean expected substitutions per site along an edge: close, middling and distant
// families (mean pairwise identities in the table).
constexpr double kBranches[] = {0.03, 0.05, 0.07};

struct Options {
    bool quick = false;
    int seeds = 3;
    int show = 0;
    std::vector<double> branches;  // empty: kBranches
};

// One "yes" block as the table and the drawing need it.
struct YesBlock {
    accuracy::Placement placement;
    long pairs = 0, wrong = 0;  // over its own columns, not shared with other blocks
    int length = 0, family = 0;
};

// What one family gave.
struct FamilyResult {
    double identity = 0.0;
    long true_pairs = 0;  // residue pairs the true alignment puts in one column
    int blocks = 0;       // blocks the search listed
    int yes = 0;          // of them judged "yes"
    accuracy::PairTally untrimmed;
    std::vector<YesBlock> yes_blocks;
    double seconds = 0.0;
};

// Whether the block's current p-value earns "yes", as the results dialog and the block list
// judge it (BLK_GETSCORES first, so the current score is fresh).
bool judged_yes(ObjId block) {
    int m = 0, included = 0;
    std::int32_t orig = 0, curr = 0;
    BLK_GETSCORES(block, &m, &included, &orig, &curr);
    double curr_p = 1.0, orig_p = 1.0;
    BLK_GETPVALUES(block, &curr_p, &orig_p);
    return std::strcmp(verdict_of(curr_p), "yes") == 0;
}

// Makes the family, puts it into an empty alignment, searches it and counts its "yes"
// blocks.  false when a search or the making of the sequences failed.
// The family's true columns are appended to truths; its blocks name it by that index.
bool run_family(int length, double branch, int seed, std::vector<accuracy::TrueColumns>* truths,
                FamilyResult* out) {
    static const family::SubstitutionModel model = family::current_model();
    family::FamilyOptions options;
    options.members = kMembers;
    options.length = length;
    options.branch = branch;
    options.indel_rate = kIndelRate;
    options.seed = static_cast<std::uint64_t>(length) * 1009u +
                   static_cast<std::uint64_t>(branch * 1000.0) * 31u +
                   static_cast<std::uint64_t>(seed);
    const family::Family fam = family::make_family(model, options);
    const int index = static_cast<int>(truths->size());
    const accuracy::TrueColumns& truth = truths->emplace_back(fam);
    out->identity = mean_identity(fam);
    out->true_pairs = truth.aligned_pairs();

    ALN_RESET();
    const std::vector<ObjId> ids = family::add_to_alignment(fam.sequences);
    if (static_cast<int>(ids.size()) != kMembers) return false;
    NUPDATE();
    int starts[kMembers] = {}, ends[kMembers] = {};
    for (int i = 0; i < kMembers; ++i) ends[i] = SEQ_LENGTH(ids[static_cast<std::size_t>(i)]);

    if (!results_set_bound(kDefaultListSize)) return false;
    const auto began = std::chrono::steady_clock::now();
    TBAR_CREATE(0, 0, "Searching");
    const int result = SEARCHMSPJOIN(results_list(), kMembers, ids.data(), starts, ends,
                                     spo_min_members(kMembers, kMembers), default_threshold());
    TBAR_DESTROY();
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (result < 0) return false;

    std::vector<accuracy::Placement> untrimmed;
    out->blocks = results_count();
    for (int i = 1; i <= out->blocks; ++i) {
        const ObjId block = result_block(results_entry(i));
        if (!judged_yes(block)) continue;
        const auto placement = accuracy::placement_of(block, ids);
        if (!placement) return false;
        ++out->yes;
        untrimmed.push_back(*placement);
        YesBlock yb;
        yb.placement = *placement;
        yb.length = placement->length;
        yb.family = index;
        for (const accuracy::PairTally& t : accuracy::column_tallies(truth, *placement)) {
            yb.pairs += t.pairs;
            yb.wrong += t.pairs - t.correct;
        }
        out->yes_blocks.push_back(std::move(yb));
    }
    out->untrimmed = accuracy::tally(truth, untrimmed);
    results_clear();
    return true;
}

// A row of the table: one size and divergence, summed over its seeds.
struct Row {
    int length = 0;
    double branch = 0.0;
    int families = 0;
    double identity = 0.0;  // mean over the families
    long true_pairs = 0;
    int blocks = 0, yes = 0;
    accuracy::PairTally untrimmed;
    double seconds = 0.0;

    void add(const FamilyResult& f) {
        ++families;
        identity += f.identity;
        true_pairs += f.true_pairs;
        blocks += f.blocks;
        yes += f.yes;
        untrimmed.pairs += f.untrimmed.pairs;
        untrimmed.correct += f.untrimmed.correct;
        seconds += f.seconds;
    }
};

std::string percent(long part, long whole) {
    if (whole <= 0) return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

void print_row(const char* label, const Row& r) {
    std::printf("| %s | %.2f | %d | %d | %ld | %ld | %s | %ld | %s |\n", label,
                r.families ? r.identity / r.families : 0.0, r.blocks, r.yes, r.untrimmed.pairs,
                r.untrimmed.correct, percent(r.untrimmed.correct, r.untrimmed.pairs).c_str(),
                r.true_pairs, percent(r.untrimmed.correct, r.true_pairs).c_str());
}

void print_table(const std::vector<Row>& rows) {
    std::printf(
        "\n| L | branch | families | identity | blocks | yes | pairs | right | right %% | true "
        "pairs | covered |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    Row all;
    for (const Row& r : rows) {
        char label[64];
        std::snprintf(label, sizeof label, "%d | %.2f | %d", r.length, r.branch, r.families);
        print_row(label, r);
        all.families += r.families;
        all.identity += r.identity;
        all.true_pairs += r.true_pairs;
        all.blocks += r.blocks;
        all.yes += r.yes;
        all.untrimmed.pairs += r.untrimmed.pairs;
        all.untrimmed.correct += r.untrimmed.correct;
        all.seconds += r.seconds;
    }
    char label[64];
    std::snprintf(label, sizeof label, "all | | %d", all.families);
    print_row(label, all);
    std::printf("\nsearch time, all families: %.1f s\n", all.seconds);
}

// Draws a block column by column: a ruler, then one line per member with '.' where its
// residue stands in the column the most members' residues share in the true alignment
// (the column's register), 'x' where it stands elsewhere and ' ' past its sequence; last
// the share of right pairs per column as a digit (tenths; '*' all right).
void show_block(const accuracy::TrueColumns& truth, const YesBlock& b) {
    const accuracy::Placement& p = b.placement;
    std::printf("\nfamily %d, block of %zu members x %d columns: %ld of %ld pairs wrong\n",
                b.family, p.members.size(), p.length, b.wrong, b.pairs);
    std::vector<std::string> lines(p.members.size(),
                                   std::string(static_cast<std::size_t>(p.length), ' '));
    for (int c = 0; c < p.length; ++c) {
        std::map<int, int> votes;
        for (std::size_t i = 0; i < p.members.size(); ++i) {
            const int col = truth.column(p.members[i], p.starts[i] + c);
            if (col >= 0) ++votes[col];
        }
        int reg = -1, most = 0;
        for (const auto& [col, n] : votes)
            if (n > most) {
                most = n;
                reg = col;
            }
        for (std::size_t i = 0; i < p.members.size(); ++i) {
            const int col = truth.column(p.members[i], p.starts[i] + c);
            lines[i][static_cast<std::size_t>(c)] = col < 0 ? ' ' : col == reg ? '.' : 'x';
        }
    }
    for (std::size_t i = 0; i < p.members.size(); ++i)
        std::printf("  m%-3d %s\n", p.members[i] + 1, lines[i].c_str());
    std::string shares;
    for (const accuracy::PairTally& t : accuracy::column_tallies(truth, p))
        shares.push_back(t.correct == t.pairs ? '*'
                                              : static_cast<char>('0' + 10 * t.correct / t.pairs));
    std::printf("  right %s\n", shares.c_str());
}

int usage() {
    std::fprintf(stderr, "usage: accuracy_bench [--quick] [--seeds N] [--show N]\n");
    return 2;
}

}  // namespace
}  // namespace kudra::bench

int main(int argc, char** argv) {
    using namespace kudra;
    using namespace kudra::bench;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            options.quick = true;
            options.seeds = 1;
        } else if (a == "--branch" && i + 1 < argc) {
            const double v = std::atof(argv[++i]);
            if (!(v > 0.0 && v < 2.0)) return usage();
            options.branches.push_back(v);
        } else if ((a == "--seeds" || a == "--show") && i + 1 < argc) {
            const int v = std::atoi(argv[++i]);
            if (v < 0 || (a == "--seeds" && v < 1)) return usage();
            (a == "--seeds" ? options.seeds : options.show) = v;
        } else {
            return usage();
        }
    }
    setup_modules();
    if (!results_setup(kDefaultListSize)) return 1;

    std::vector<Row> rows;
    std::vector<YesBlock> yes_blocks;
    std::vector<accuracy::TrueColumns> truths;  // of every family, for drawing its blocks
    for (int length : kLengths) {
        if (options.quick && length > 300) continue;
        if (options.branches.empty())
            options.branches.assign(std::begin(kBranches), std::end(kBranches));
        for (double branch : options.branches) {
            Row row;
            row.length = length;
            row.branch = branch;
            for (int seed = 1; seed <= options.seeds; ++seed) {
                FamilyResult f;
                if (!run_family(length, branch, seed, &truths, &f)) {
                    std::fprintf(stderr, "the search of L = %d, branch %.2f, seed %d failed\n",
                                 length, branch, seed);
                    return 1;
                }
                std::fprintf(stderr,
                             "L = %d, branch %.2f, seed %d: identity %.2f, %d blocks, "
                             "%d yes, %s right, %.2f s\n",
                             length, branch, seed, f.identity, f.blocks, f.yes,
                             percent(f.untrimmed.correct, f.untrimmed.pairs).c_str(), f.seconds);
                row.add(f);
                for (YesBlock& b : f.yes_blocks) yes_blocks.push_back(std::move(b));
            }
            rows.push_back(row);
        }
    }
    print_table(rows);
    std::sort(yes_blocks.begin(), yes_blocks.end(),
              [](const YesBlock& a, const YesBlock& b) { return a.wrong > b.wrong; });
    for (int i = 0; i < options.show && i < static_cast<int>(yes_blocks.size()); ++i)
        show_block(truths[static_cast<std::size_t>(yes_blocks[static_cast<std::size_t>(i)].family)],
                   yes_blocks[static_cast<std::size_t>(i)]);
    results_shutdown();
    return 0;
}
