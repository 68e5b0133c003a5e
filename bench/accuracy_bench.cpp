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
// column too, and so how many truly aligned pairs they cover.  Then every block of the list
// is trimmed to its core (blk_trim, as the search command's --trim does) and the blocks
// judged "yes" after the trim are counted the same way.  The target: trimmed blocks at
// least 97 % right while keeping at least 80 % of the untrimmed blocks' right pairs; the
// last line says whether it is met.  Beside it, other trims (bench/trim_rules.h: members
// that pair with too few of the others left out first, a run most members pass in, blocks
// without a core no longer counted "yes") are each applied to a copy of every listed block
// and counted the same way, in two more tables.
//
//     accuracy_bench [--quick] [--seeds N] [--branch B]... [--min M] [--list-size N]
//                    [--show N]
//
// --quick: 150 and 300 residues, one seed (a few seconds); --seeds: seeds per size and
// divergence (default 3); --branch: a divergence in place of the three (repeatable);
// --min, --list-size: the search's minimum sequences per block (default 30) and results
// list bound (default 50, 0 for all); --show N: after the tables, the N "yes" blocks with
// the most wrong pairs left after the trim and the N whose trim cut the most right pairs,
// drawn column by column (show_block).  Exit status 0; 1 when a search, a block's reading
// or its trim fails; 2 for a usage error.
//
// Organisation: options and the other trims; one family searched, its blocks counted,
// trimmed and counted again; the tables, summed over seeds and rows; the drawing of a
// block; main.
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
#include "bench/trim_rules.h"
#include "model/blkcore.h"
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
    std::vector<double> branches;      // empty: kBranches
    int min = kMembers;                // minimum sequences per block
    int list_size = kDefaultListSize;  // best results kept (0: all)
};

// The other trims measured beside blk_trim (bench/trim_rules.h), each applied to a copy of
// every listed block.  drop_no_core: a block the rule finds no core in is not counted "yes"
// (as if the trim flagged it), whatever its p-value.  true_pairs: the rule reads the pairs of
// the true alignment in place of the segment pairs (what a perfect count would give).
// split: above 0, the block is cut into pieces of at least that many columns (split_trim,
// with rule.exclude), each a block of its own, in place of the narrowing.  two_thirds: a
// residue passes when it pairs with at least two thirds of the others, not half.
struct RuleRow {
    const char* label;
    accuracy::TrimRule rule;
    bool drop_no_core;
    bool true_pairs = false;
    int split = 0;
    bool two_thirds = false;  // a member passes when it pairs with two thirds of the others
};
const RuleRow kRules[] = {
    {"as defined", {}, false},
    {"as defined, no core dropped", {}, true},
    {"members out all at once, then as defined", {accuracy::Exclusion::all_at_once, 1.0}, false},
    {"members out worst first, then as defined", {accuracy::Exclusion::worst_first, 1.0}, false},
    {"members pairing nowhere out, then as defined",
     {accuracy::Exclusion::unpaired_only, 1.0},
     false},
    {"members out worst first, then as defined, no core dropped",
     {accuracy::Exclusion::worst_first, 1.0},
     true},
    {"run where 80 % pass, the rest out", {std::nullopt, 0.8}, false},
    {"run where 90 % pass, the rest out", {std::nullopt, 0.9}, false},
    {"run where 90 % pass, the rest out, no core dropped", {std::nullopt, 0.9}, true},
    {"as defined, true pairs", {}, false, true},
    {"members out worst first, then as defined, true pairs",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     true},
    {"run where 90 % pass, the rest out, true pairs", {std::nullopt, 0.9}, false, true},
    {"the core, then the same either side of it: every piece a block",
     {},
     false,
     false,
     kMinCoreLength},
    {"members out worst first, then the core, then the same either side: every piece a block",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     false,
     kMinCoreLength},
    {"as 14, pieces of 10 columns or more",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     false,
     10},
    {"as 14, no core dropped",
     {accuracy::Exclusion::worst_first, 1.0},
     true,
     false,
     kMinCoreLength},
    {"as 14, true pairs", {accuracy::Exclusion::worst_first, 1.0}, false, true, kMinCoreLength},
    {"as 15, no core dropped", {accuracy::Exclusion::worst_first, 1.0}, true, false, 10},
    {"as 4, passing with two thirds of the others",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     false,
     0,
     true},
    {"as 14, passing with two thirds of the others",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     false,
     kMinCoreLength,
     true},
    {"as 20, no core dropped",
     {accuracy::Exclusion::worst_first, 1.0},
     true,
     false,
     kMinCoreLength,
     true},
    {"as 20, pieces of 10 columns or more",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     false,
     10,
     true},
    {"as 20, true pairs",
     {accuracy::Exclusion::worst_first, 1.0},
     false,
     true,
     kMinCoreLength,
     true},
};
constexpr int kRuleCount = static_cast<int>(std::size(kRules));

// What one rule did to the blocks of the lists.
struct RuleCounts {
    int yes = 0;                // blocks (pieces of a split) judged "yes" after it, not dropped
    int lost = 0;               // "yes" as the search gave them, not after it
    int gained = 0;             // not "yes" as the search gave them, "yes" after it
    int no_core = 0;            // of the blocks "yes" as given, those it found no core in
    long left_out = 0;          // members taken out of the blocks counted "yes" after it
    accuracy::PairTally tally;  // the distinct pairs of the blocks "yes" after it
    // Over the blocks "yes" as given, each block's own right pairs (not shared with other
    // blocks): as given, with the members it keeps over the bounds as given, and after it
    // (not read for a split, whose pieces keep other members).
    long own_right = 0, right_members_kept = 0, right_after = 0;

    void add(const RuleCounts& o) {
        yes += o.yes;
        lost += o.lost;
        gained += o.gained;
        no_core += o.no_core;
        left_out += o.left_out;
        tally += o.tally;
        own_right += o.own_right;
        right_members_kept += o.right_members_kept;
        right_after += o.right_after;
    }
};

// The right pairs of one block, its own (however many other blocks hold them).
long own_right_pairs(const accuracy::TrueColumns& truth, const accuracy::Placement& p) {
    long n = 0;
    for (const accuracy::PairTally& t : accuracy::column_tallies(truth, p)) n += t.correct;
    return n;
}

// The placement as given with only the members of kept (a placement of the same block).
accuracy::Placement with_members_of(const accuracy::Placement& p, const accuracy::Placement& kept) {
    accuracy::Placement out;
    out.length = p.length;
    for (std::size_t i = 0; i < p.members.size(); ++i)
        if (std::find(kept.members.begin(), kept.members.end(), p.members[i]) !=
            kept.members.end()) {
            out.members.push_back(p.members[i]);
            out.starts.push_back(p.starts[i]);
        }
    return out;
}

// One block judged "yes" before the trim, as the drawing needs it.
struct YesBlock {
    accuracy::Placement placement;     // over the bounds the search gave
    int core_begin = 0, core_end = 0;  // the trimmed bounds, in the placement's columns
    long pairs = 0, wrong = 0;         // over its own columns, not shared with other blocks
    long wrong_kept = 0;               // of the wrong pairs, those inside the trimmed bounds
    long right_cut = 0;                // right pairs outside the trimmed bounds
    int family = 0;                    // index of the family's true columns
};

// Counts that add up over the seeds of a row and over the rows.
struct Counts {
    int families = 0;
    double identity = 0.0;  // summed over the families
    long true_pairs = 0;    // residue pairs the true alignment puts in one column
    int blocks = 0;         // blocks the search listed
    int yes = 0;            // of them judged "yes"
    int trimmed_yes = 0;    // judged "yes" after the trim
    int no_core = 0;        // "yes" blocks the trim left as they were: no core
    int no_true_core = 0;   // of them, those with no column in which every member stands
                            // in register with at least half of the others
    accuracy::PairTally untrimmed, trimmed;
    // The "yes" blocks that had a core, as the search gave them and trimmed.
    accuracy::PairTally cored_before, cored;
    long wrong = 0, wrong_cut = 0;  // each "yes" block's own wrong pairs; those the trim cut
    double seconds = 0.0;           // in the searches
    RuleCounts rules[kRuleCount];

    void add(const Counts& o) {
        for (int r = 0; r < kRuleCount; ++r) rules[r].add(o.rules[r]);
        families += o.families;
        identity += o.identity;
        true_pairs += o.true_pairs;
        blocks += o.blocks;
        yes += o.yes;
        trimmed_yes += o.trimmed_yes;
        no_core += o.no_core;
        no_true_core += o.no_true_core;
        untrimmed += o.untrimmed;
        trimmed += o.trimmed;
        cored_before += o.cored_before;
        cored += o.cored;
        wrong += o.wrong;
        wrong_cut += o.wrong_cut;
        seconds += o.seconds;
    }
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

// Applies the rule to copies of the block: *pieces gets the copy, and under a split a copy
// for each further core run (the caller disposes of them all).  t.ok false when a copy, the
// pairs or the trim could not be had.
accuracy::TrimOutcome apply_rule(const RuleRow& row, ObjId block,
                                 const accuracy::TrueColumns& truth, const std::vector<ObjId>& ids,
                                 std::vector<ObjId>* pieces) {
    const ObjId copy = BLK_CLONE(block);
    if (copy == 0) return {};
    pieces->push_back(copy);
    std::optional<accuracy::PairMap> pairs;
    if (row.true_pairs || row.two_thirds) {
        pairs = row.true_pairs ? accuracy::true_pair_map(truth, copy, ids)
                               : accuracy::pair_map_of(copy);
        if (!pairs) return {};
        if (row.two_thirds) {
            pairs->share_num = 2;
            pairs->share_den = 3;
        }
    }
    const accuracy::PairMap* map = pairs ? &*pairs : nullptr;
    if (row.split > 0) return accuracy::split_trim(copy, row.rule.exclude, row.split, map, pieces);
    return accuracy::apply_trim(copy, row.rule, map);
}

// Makes the family, puts it into an empty alignment and searches it; counts the blocks
// judged "yes" as the search gave them, then trims every block the search listed and
// counts those judged "yes" after the trim.  The family's true columns are appended to
// truths, the "yes" blocks to yes_blocks.  false when the sequences could not be made, the
// search failed or a block could not be read or trimmed.
bool run_family(const Options& run, int length, double branch, int seed,
                std::vector<accuracy::TrueColumns>* truths, std::vector<YesBlock>* yes_blocks,
                Counts* out) {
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
    out->families = 1;
    out->identity = mean_identity(fam);
    out->true_pairs = truth.aligned_pairs();

    ALN_RESET();
    const std::vector<ObjId> ids = family::add_to_alignment(fam.sequences);
    if (static_cast<int>(ids.size()) != kMembers) return false;
    NUPDATE();
    int starts[kMembers] = {}, ends[kMembers] = {};
    for (int i = 0; i < kMembers; ++i) ends[i] = SEQ_LENGTH(ids[static_cast<std::size_t>(i)]);

    if (!results_set_bound(run.list_size)) return false;
    const auto began = std::chrono::steady_clock::now();
    TBAR_CREATE(0, 0, "Searching");
    const int result = SEARCHMSPJOIN(results_list(), kMembers, ids.data(), starts, ends,
                                     spo_min_members(run.min, kMembers), default_threshold());
    TBAR_DESTROY();
    out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (result < 0) return false;

    std::vector<accuracy::Placement> untrimmed, trimmed, cored_before, cored;
    std::vector<accuracy::Placement> by_rule[kRuleCount];
    out->blocks = results_count();
    for (int i = 1; i <= out->blocks; ++i) {
        const ObjId block = result_block(results_entry(i));
        const auto before = accuracy::placement_of(block, ids);
        if (!before) return false;
        const bool yes = judged_yes(block);
        const long own_right = yes ? own_right_pairs(truth, *before) : 0;
        for (int r = 0; r < kRuleCount; ++r) {
            std::vector<ObjId> pieces;
            const accuracy::TrimOutcome t = apply_rule(kRules[r], block, truth, ids, &pieces);
            std::vector<accuracy::Placement> after;
            bool yes_after = false;
            RuleCounts& rc = out->rules[r];
            for (ObjId piece : pieces) {
                const auto p = accuracy::placement_of(piece, ids);
                if (!p) break;
                after.push_back(*p);
                if (!judged_yes(piece) || (!t.core && kRules[r].drop_no_core)) continue;
                yes_after = true;
                ++rc.yes;
                rc.left_out += static_cast<long>(before->members.size() - p->members.size());
                by_rule[r].push_back(*p);
            }
            for (ObjId piece : pieces) BLK_DISPOSE(piece);
            if (!t.ok || after.empty() || after.size() != pieces.size()) return false;
            if (yes) {
                rc.own_right += own_right;
                rc.right_members_kept +=
                    own_right_pairs(truth, with_members_of(*before, after.front()));
                for (const accuracy::Placement& p : after)
                    rc.right_after += own_right_pairs(truth, p);
            }
            rc.lost += yes && !yes_after;
            rc.gained += !yes && yes_after;
            rc.no_core += yes && !t.core;
        }
        const TrimResult trim = blk_trim(block);
        if (trim == TrimResult::failed) return false;
        const auto after = accuracy::placement_of(block, ids);
        if (!after) return false;
        if (judged_yes(block)) {
            ++out->trimmed_yes;
            trimmed.push_back(*after);
        }
        if (!yes) continue;
        ++out->yes;
        if (trim == TrimResult::no_core) {
            ++out->no_core;
            out->no_true_core += !accuracy::has_true_core_column(truth, *before);
        } else {
            cored_before.push_back(*before);
            cored.push_back(*after);
        }
        untrimmed.push_back(*before);
        YesBlock yb;
        yb.placement = *before;
        yb.core_begin = after->starts[0] - before->starts[0];
        yb.core_end = yb.core_begin + after->length;
        yb.family = index;
        const std::vector<accuracy::PairTally> columns = accuracy::column_tallies(truth, *before);
        for (int c = 0; c < before->length; ++c) {
            const accuracy::PairTally& t = columns[static_cast<std::size_t>(c)];
            yb.pairs += t.pairs;
            yb.wrong += t.pairs - t.correct;
            if (c >= yb.core_begin && c < yb.core_end)
                yb.wrong_kept += t.pairs - t.correct;
            else
                yb.right_cut += t.correct;
        }
        out->wrong += yb.wrong;
        out->wrong_cut += yb.wrong - yb.wrong_kept;
        yes_blocks->push_back(std::move(yb));
    }
    out->untrimmed = accuracy::tally(truth, untrimmed);
    out->trimmed = accuracy::tally(truth, trimmed);
    out->cored_before = accuracy::tally(truth, cored_before);
    out->cored = accuracy::tally(truth, cored);
    for (int r = 0; r < kRuleCount; ++r) out->rules[r].tally = accuracy::tally(truth, by_rule[r]);
    results_clear();
    return true;
}

// A row of the table: one size and divergence, summed over its seeds.
struct Row {
    int length = 0;
    double branch = 0.0;
    Counts counts;
};

std::string percent(long part, long whole) {
    if (whole <= 0) return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// The main table: how right the "yes" blocks are, untrimmed and trimmed; "kept" is the
// trimmed blocks' right pairs over the untrimmed blocks' right pairs.
void print_main_row(const std::string& label, const Counts& c) {
    std::printf("| %s | %d | %.2f | %d | %s | %ld | %d | %s | %ld | %s |\n", label.c_str(),
                c.families, c.families ? c.identity / c.families : 0.0, c.yes,
                percent(c.untrimmed.correct, c.untrimmed.pairs).c_str(), c.untrimmed.correct,
                c.trimmed_yes, percent(c.trimmed.correct, c.trimmed.pairs).c_str(),
                c.trimmed.correct, percent(c.trimmed.correct, c.untrimmed.correct).c_str());
}

// The details: pairs the true alignment and the blocks hold; the "yes" blocks without a
// core, and of them those without a column the true alignment would keep; the "yes"
// blocks that had a core, before and after the trim; the share of the untrimmed "yes"
// blocks' wrong pairs (each block's own) that the trim cut off.
void print_detail_row(const std::string& label, const Counts& c) {
    std::printf("| %s | %ld | %d | %ld | %ld | %d | %d | %s | %s | %ld | %s | %s |\n",
                label.c_str(), c.true_pairs, c.blocks, c.untrimmed.pairs, c.trimmed.pairs,
                c.no_core, c.no_true_core,
                percent(c.cored_before.correct, c.cored_before.pairs).c_str(),
                percent(c.cored.correct, c.cored.pairs).c_str(), c.cored.correct,
                percent(c.cored.correct, c.cored_before.correct).c_str(),
                percent(c.wrong_cut, c.wrong).c_str());
}

bool target_met(const accuracy::PairTally& trimmed, long untrimmed_right) {
    return trimmed.correct >= 0.97 * static_cast<double>(trimmed.pairs) &&
           trimmed.correct >= 0.80 * static_cast<double>(untrimmed_right);
}

// The other trims over all families: the "yes" verdicts they change, the blocks they find no
// core in, the members they leave out (per block counted "yes" after them), the shares of
// the "yes" blocks' own right pairs that leaving members out and narrowing cut, how right the
// blocks "yes" after them are, their right pairs, the share of the untrimmed blocks' right
// pairs they keep and of all truly aligned pairs they cover.
void print_rules(const Counts& all) {
    std::printf(
        "\n| # | trim | yes | lost yes | gained yes | no core | left out per block | cut by "
        "leaving out | cut by narrowing | right | right pairs | kept | of true pairs | target |\n"
        "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    std::printf("| 0 | untrimmed | %d | | | | | | | %s | %ld | | %s | |\n", all.yes,
                percent(all.untrimmed.correct, all.untrimmed.pairs).c_str(), all.untrimmed.correct,
                percent(all.untrimmed.correct, all.true_pairs).c_str());
    for (int r = 0; r < kRuleCount; ++r) {
        const RuleCounts& c = all.rules[r];
        std::printf(
            "| %d | %s | %d | %d | %d | %d | %.1f | %s | %s | %s | %ld | %s | %s | %s |\n", r + 1,
            kRules[r].label, c.yes, c.lost, c.gained, c.no_core,
            c.yes ? static_cast<double>(c.left_out) / c.yes : 0.0,
            kRules[r].split ? "" : percent(c.own_right - c.right_members_kept, c.own_right).c_str(),
            kRules[r].split ? ""
                            : percent(c.right_members_kept - c.right_after, c.own_right).c_str(),
            percent(c.tally.correct, c.tally.pairs).c_str(), c.tally.correct,
            percent(c.tally.correct, all.untrimmed.correct).c_str(),
            percent(c.tally.correct, all.true_pairs).c_str(),
            target_met(c.tally, all.untrimmed.correct) ? "met" : "not met");
    }
}

// The other trims row by row, numbered as in print_rules: for each the share of right pairs,
// the share of the untrimmed right pairs kept and the blocks judged "yes" after it.
void print_rule_row(const std::string& label, const Counts& c) {
    std::printf("| %s | %s (%d)", label.c_str(),
                percent(c.untrimmed.correct, c.untrimmed.pairs).c_str(), c.yes);
    for (int r = 0; r < kRuleCount; ++r) {
        const RuleCounts& rc = c.rules[r];
        std::printf(" | %s / %s (%d)", percent(rc.tally.correct, rc.tally.pairs).c_str(),
                    percent(rc.tally.correct, c.untrimmed.correct).c_str(), rc.yes);
    }
    std::printf(" |\n");
}

void print_tables(const std::vector<Row>& rows) {
    Counts all;
    for (const Row& r : rows) all.add(r.counts);
    const auto label = [](const Row& r) {
        char text[32];
        std::snprintf(text, sizeof text, "%d | %.2f", r.length, r.branch);
        return std::string(text);
    };
    std::printf(
        "\n| L | branch | families | identity | yes | right | right pairs | trimmed yes | right "
        "| right pairs | kept |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) print_main_row(label(r), r.counts);
    print_main_row("all |", all);
    std::printf(
        "\n| L | branch | true pairs | blocks | pairs | trimmed pairs | no core | no true core "
        "| cored: right | trimmed right | right pairs | kept | wrong cut |\n"
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& r : rows) print_detail_row(label(r), r.counts);
    print_detail_row("all |", all);
    print_rules(all);
    std::printf("\n| L | branch | 0 untrimmed");
    for (int r = 0; r < kRuleCount; ++r) std::printf(" | %d", r + 1);
    std::printf(" |\n|---:|---:|---:");
    for (int r = 0; r < kRuleCount; ++r) std::printf("|---:");
    std::printf("|\n");
    for (const Row& r : rows) print_rule_row(label(r), r.counts);
    print_rule_row("all |", all);
    std::printf(
        "\nTarget: trimmed right >= 97 %% and kept >= 80 %%: %s (%s right, %s kept); "
        "search time, all families: %.2f s\n",
        target_met(all.trimmed, all.untrimmed.correct) ? "met" : "NOT met",
        percent(all.trimmed.correct, all.trimmed.pairs).c_str(),
        percent(all.trimmed.correct, all.untrimmed.correct).c_str(), all.seconds);
}

// Draws a block column by column: a ruler of the trimmed bounds ('=' inside), then one
// line per member with '.' where its residue stands in the column the most members'
// residues share in the true alignment (the column's register), 'x' where it stands
// elsewhere and ' ' past its sequence; last the share of right pairs per column as a digit
// (tenths; '*' all right).
void show_block(const accuracy::TrueColumns& truth, const YesBlock& b) {
    const accuracy::Placement& p = b.placement;
    std::printf(
        "\nfamily %d, block of %zu members x %d columns: %ld of %ld pairs wrong, "
        "%ld of them inside the trimmed bounds [%d, %d), which cut %ld right pairs\n",
        b.family + 1, p.members.size(), p.length, b.wrong, b.pairs, b.wrong_kept, b.core_begin,
        b.core_end, b.right_cut);
    std::string ruler(static_cast<std::size_t>(p.length), ' ');
    for (int c = b.core_begin; c < b.core_end; ++c) ruler[static_cast<std::size_t>(c)] = '=';
    std::printf("  trim  %s\n", ruler.c_str());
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
        std::printf("  m%-3d  %s\n", p.members[i] + 1, lines[i].c_str());
    std::string shares;
    for (const accuracy::PairTally& t : accuracy::column_tallies(truth, p))
        shares.push_back(t.correct == t.pairs ? '*'
                                              : static_cast<char>('0' + 10 * t.correct / t.pairs));
    std::printf("  right %s\n", shares.c_str());
}

int usage() {
    std::fprintf(stderr,
                 "usage: accuracy_bench [--quick] [--seeds N] [--branch B]... [--min M] "
                 "[--list-size N] [--show N]\n");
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
        } else if ((a == "--seeds" || a == "--show" || a == "--min" || a == "--list-size") &&
                   i + 1 < argc) {
            const int v = std::atoi(argv[++i]);
            if (v < 0 || (a == "--seeds" && v < 1) || (a == "--list-size" && v > 10000))
                return usage();
            (a == "--seeds"  ? options.seeds
             : a == "--show" ? options.show
             : a == "--min"  ? options.min
                             : options.list_size) = v;
        } else {
            return usage();
        }
    }
    setup_modules();
    if (!results_setup(kDefaultListSize)) return 1;

    std::vector<Row> rows;
    std::vector<YesBlock> yes_blocks;
    std::vector<accuracy::TrueColumns> truths;  // of every family, for drawing its blocks
    if (options.branches.empty())
        options.branches.assign(std::begin(kBranches), std::end(kBranches));
    for (int length : kLengths) {
        if (options.quick && length > 300) continue;
        for (double branch : options.branches) {
            Row row;
            row.length = length;
            row.branch = branch;
            for (int seed = 1; seed <= options.seeds; ++seed) {
                Counts f;
                if (!run_family(options, length, branch, seed, &truths, &yes_blocks, &f)) {
                    std::fprintf(stderr, "the search of L = %d, branch %.2f, seed %d failed\n",
                                 length, branch, seed);
                    return 1;
                }
                row.counts.add(f);
            }
            rows.push_back(row);
        }
    }
    print_tables(rows);
    // The blocks with the most wrong pairs left after the trim, then those whose trim cut
    // the most right pairs.
    std::vector<const YesBlock*> shown;
    for (const auto key : {&YesBlock::wrong_kept, &YesBlock::right_cut}) {
        std::vector<const YesBlock*> order;
        for (const YesBlock& b : yes_blocks) order.push_back(&b);
        std::stable_sort(order.begin(), order.end(),
                         [&](const YesBlock* a, const YesBlock* b) { return a->*key > b->*key; });
        for (int i = 0; i < options.show && i < static_cast<int>(order.size()); ++i)
            shown.push_back(order[static_cast<std::size_t>(i)]);
    }
    for (const YesBlock* b : shown) show_block(truths[static_cast<std::size_t>(b->family)], *b);
    results_shutdown();
    return 0;
}
