// Test families: the substitution model of a score matrix, the random tree, evolution along
// it with the residues' identities kept, and the true alignment read off those identities.
//
// Organisation: the model (background, lambda, target frequencies); the column order (a
// linked list over residue identities into which every insertion is threaded right after
// the residue it follows, which keeps the order consistent with every lineage); the tree
// and the evolution along its edges; the alignment; adding a family to the workspace.
#include "bench/family.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "core/limits.h"
#include "core/mem.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "tools/stats.h"

namespace kudra::family {

namespace {

using Rng = std::mt19937_64;

// One residue of an evolving sequence: its letter (index into the model's letters) and the
// identity of the ancestral or inserted residue it descends from.
struct Residue {
    int letter = 0;
    int id = 0;
};
using Lineage = std::vector<Residue>;

// The order of the residue identities, as a linked list.
class ColumnOrder {
  public:
    // A new identity placed right after `after` (-1: before every other).
    int add_after(int after) {
        // Identities are handed out densely in creation order, so an identity is also its own
        // index into the list. Its place in the column order is held only by the links.
        const int id = static_cast<int>(next_.size());
        if (after < 0) {
            next_.push_back(head_);
            head_ = id;
        } else {
            // The new identity must take over the old successor before `after` is pointed at it;
            // the other way round it would link to itself and in_order would never end. Adding 0
            // at the front, then 1 after 0, then 2 after 0 gives the order 0, 2, 1.
            next_.push_back(next_[static_cast<std::size_t>(after)]);
            next_[static_cast<std::size_t>(after)] = id;
        }
        return id;
    }
    // Counts every identity ever made, including those since deleted from all lineages, so it is
    // the right size for a table indexed by identity.
    int size() const { return static_cast<int>(next_.size()); }
    std::vector<int> in_order() const {
        std::vector<int> order;
        order.reserve(next_.size());
        for (int id = head_; id >= 0; id = next_[static_cast<std::size_t>(id)]) order.push_back(id);
        return order;
    }

  private:
    std::vector<int> next_;
    int head_ = -1;
};

// Builds the distribution afresh for a single draw, so nothing but the generator's state carries
// over between calls.
int draw_background(const SubstitutionModel& model, Rng& rng) {
    std::discrete_distribution<int> pick(model.background.begin(), model.background.end());
    return pick(rng);
}

// Draws of the replacement of each letter: j != i with weight q_ij.
std::vector<std::discrete_distribution<int>> replacement_draws(const SubstitutionModel& model) {
    std::vector<std::discrete_distribution<int>> draws;
    for (std::size_t i = 0; i < model.letters.size(); ++i) {
        std::vector<double> w = model.target[i];
        // A zero weight on the diagonal means every hit really changes the letter. The remaining
        // weights need not sum to one, as the distribution normalises them.
        w[i] = 0.0;
        draws.emplace_back(w.begin(), w.end());
    }
    return draws;
}

Lineage random_lineage(const SubstitutionModel& model, int length, ColumnOrder& order, Rng& rng) {
    std::discrete_distribution<int> pick(model.background.begin(), model.background.end());
    Lineage s;
    // Starting from -1 puts a whole new lineage before everything made earlier. Two unrelated
    // lineages of 3 residues get identities 0 1 2 and 3 4 5, ordered 3 4 5 0 1 2, and share no
    // column.
    int last = -1;
    for (int i = 0; i < length; ++i) {
        // Appended after the last residue made, so that a lineage's identities are in order.
        last = order.add_after(last);
        s.push_back({pick(rng), last});
    }
    return s;
}

// Evolves a lineage along an edge of the given length.
Lineage evolve(const Lineage& parent, double edge, const SubstitutionModel& model,
               const FamilyOptions& options, std::vector<std::discrete_distribution<int>>& replace,
               ColumnOrder& order, Rng& rng) {
    Lineage s = parent;
    // Besides saving work, this keeps a zero mean away from the Poisson distribution, which
    // requires a positive one. The test on the indel rate below does the same.
    if (edge <= 0.0) return s;
    // The edge length is the mean number of replacements per residue. Several hits on one residue
    // are applied in turn and may lead back to its first letter; the identity stays the same
    // throughout.
    std::poisson_distribution<int> hits(edge);
    for (Residue& r : s)
        for (int k = hits(rng); k > 0; --k)
            r.letter = replace[static_cast<std::size_t>(r.letter)](rng);

    if (options.indel_rate <= 0.0) return s;
    // The expected number of events is fixed from the length before any indel: a rate of 0.01 on
    // an edge of 0.5 with 200 residues gives a mean of 1.
    std::poisson_distribution<int> events(options.indel_rate * edge *
                                          static_cast<double>(s.size()));
    std::uniform_int_distribution<int> run(1, options.max_indel);
    std::bernoulli_distribution insertion(0.5);
    for (int e = events(rng); e > 0; --e) {
        // Read again for each event, because the previous one may have changed the length.
        const int len = static_cast<int>(s.size());
        const int k = run(rng);
        if (insertion(rng)) {
            const int at = std::uniform_int_distribution<int>(0, len)(rng);
            // The new residues are threaded behind their left neighbour's identity, or before all
            // identities when inserted at the front. Two lineages that insert after the same
            // residue get different identities and therefore separate columns.
            int after = at > 0 ? s[static_cast<std::size_t>(at - 1)].id : -1;
            Lineage added;
            for (int i = 0; i < k; ++i) {
                after = order.add_after(after);
                added.push_back({draw_background(model, rng), after});
            }
            s.insert(s.begin() + at, added.begin(), added.end());
        } else {
            const int at = std::uniform_int_distribution<int>(0, len - 1)(rng);
            // A deletion running past the end is cut there: with 10 residues, a start at 8 and a
            // run of 5, only 2 go.
            const int count = std::min(k, len - at);
            if (len - count < 1) continue;  // a sequence keeps at least one residue
            // Only this lineage loses the residues. Their identities stay in the column order,
            // since other lineages may still hold them.
            s.erase(s.begin() + at, s.begin() + at + count);
        }
    }
    return s;
}

// The leaves of a Yule tree with `leaves` leaves evolved from the root lineage.
std::vector<Lineage> evolve_tree(const Lineage& root, const SubstitutionModel& model,
                                 const FamilyOptions& options, ColumnOrder& order, Rng& rng) {
    struct Node {
        int parent = -1;
        double edge = 0.0;
        std::vector<int> children;
    };
    std::vector<Node> nodes(1);
    std::vector<int> leaves{0};
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    // Each split replaces one leaf by two, so the loop runs members - 1 times. A single member
    // leaves the root as the only leaf, and it is returned unevolved.
    while (static_cast<int>(leaves.size()) < options.members) {
        const auto pick = std::uniform_int_distribution<std::size_t>(0, leaves.size() - 1)(rng);
        const int split = leaves[pick];
        leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(pick));
        for (int c = 0; c < 2; ++c) {
            const int child = static_cast<int>(nodes.size());
            // Each child's edge is drawn separately, between 0.5 and 1.5 times the branch option.
            // Nodes are addressed by number because this push may move the whole vector.
            nodes.push_back({split, options.branch * spread(rng), {}});
            nodes[static_cast<std::size_t>(split)].children.push_back(child);
            leaves.push_back(child);
        }
    }
    auto replace = replacement_draws(model);
    // Nodes are numbered parents first, so one pass in number order evolves every lineage.
    std::vector<Lineage> lineage(nodes.size());
    lineage[0] = root;
    for (std::size_t v = 1; v < nodes.size(); ++v)
        lineage[v] = evolve(lineage[static_cast<std::size_t>(nodes[v].parent)], nodes[v].edge,
                            model, options, replace, order, rng);
    std::sort(leaves.begin(), leaves.end());
    std::vector<Lineage> out;
    // Moving is possible only now that every edge has been evolved; no other node copies from a
    // leaf.
    for (int leaf : leaves) out.push_back(std::move(lineage[static_cast<std::size_t>(leaf)]));
    return out;
}

}  // namespace

// Reduces the alphabet to the usable letters, solves lambda for their scores and derives the
// target frequencies from it. Input that yields no model is reported as std::invalid_argument.
SubstitutionModel make_model(const std::string& letters,
                             const std::vector<std::vector<int>>& scores,
                             const std::vector<double>& background) {
    const std::size_t n = letters.size();
    if (background.size() != n || scores.size() < n)
        throw std::invalid_argument(
            "one background frequency and one score row per letter are needed");
    SubstitutionModel model;
    std::vector<std::size_t> kept;
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (scores[i].size() < n) throw std::invalid_argument("a score row is too short");
        // Written as a negated comparison so that NaN is refused too.
        if (!(background[i] >= 0.0) || !std::isfinite(background[i]))
            throw std::invalid_argument("background frequencies must be finite and not negative");
        // Letters without a frequency are dropped, and of a repeated letter only the first usable
        // entry counts, so the total covers just the letters kept.
        if (background[i] > 0.0 && model.letters.find(letters[i]) == std::string::npos) {
            kept.push_back(i);
            model.letters += letters[i];
            total += background[i];
        }
    }
    if (kept.empty()) throw std::invalid_argument("no letter has a background frequency");
    // Rescaled to sum to one over the kept letters: 0.3 and 0.1 become 0.75 and 0.25.
    for (std::size_t i : kept) model.background.push_back(background[i] / total);
    for (std::size_t i : kept) {
        std::vector<int> row;
        for (std::size_t j : kept) row.push_back(scores[i][j]);
        model.scores.push_back(row);
    }

    // lambda from the distribution of the pair score.
    const std::size_t k = kept.size();
    int lo = 0, hi = 0;
    for (const auto& row : model.scores)
        for (int s : row) {
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    stats::ScoreDistribution dist;
    dist.lo = lo;
    dist.prob.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
    // The chance of each score when two letters are drawn independently, stored at score - lo:
    // with lo = -4, a score of 1 is at index 5.
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j)
            dist.prob[static_cast<std::size_t>(model.scores[i][j] - lo)] +=
                model.background[i] * model.background[j];
    double mean = 0.0;
    for (std::size_t i = 0; i < dist.prob.size(); ++i)
        mean += dist.prob[i] * static_cast<double>(lo + static_cast<int>(i));
    // Without both conditions, the equation that defines lambda has no positive solution.
    if (!(mean < 0.0) || hi <= 0)
        throw std::invalid_argument(
            "the matrix has no lambda: its expected score must be negative and some score "
            "positive");
    try {
        model.lambda = stats::solve_lambda(dist);
    } catch (const stats::StatsError& e) {
        throw std::invalid_argument(e.what());
    }
    model.target.assign(k, std::vector<double>(k, 0.0));
    // For four equally frequent letters scoring 1 for a match and -1 otherwise, lambda is ln 3.
    // Each identical pair then gets 0.0625 * 3 = 0.1875 and each other pair 0.0625 / 3, which
    // together sum to 1.
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j)
            model.target[i][j] = model.background[i] * model.background[j] *
                                 std::exp(model.lambda * model.scores[i][j]);
    return model;
}

SubstitutionModel current_model() {
    const std::string alphabet(CSYMBOL, std::strlen(CSYMBOL));
    // The guess from the letters stands only when the sequence type is neither 1 nor 2.
    stats::Background kind = stats::guess_background(alphabet);
    if (NSEQTYPE == 1) kind = stats::Background::nucleic;
    if (NSEQTYPE == 2) kind = stats::Background::amino;
    std::vector<double> background;
    std::vector<std::vector<int>> scores;
    for (std::size_t a = 0; a < alphabet.size(); ++a) {
        background.push_back(stats::background_frequency(kind, alphabet[a]));
        std::vector<int> row;
        // The matrix is indexed from 1, the alphabet string from 0.
        for (std::size_t b = 0; b < alphabet.size(); ++b) row.push_back(NSCRMATRIX[a + 1][b + 1]);
        scores.push_back(row);
    }
    return make_model(alphabet, scores, background);
}

std::vector<std::string> Family::aligned_rows(char gap) const {
    std::vector<std::string> rows;
    for (std::size_t m = 0; m < alignment.size(); ++m) {
        std::string row;
        // Each entry is a position in the ungapped sequence, or negative for a gap: ACD with 0,
        // -1, 1, 2 becomes A-CD when the gap is '-'.
        for (int p : alignment[m]) row += p < 0 ? gap : sequences[m][static_cast<std::size_t>(p)];
        rows.push_back(row);
    }
    return rows;
}

Family make_family(const SubstitutionModel& model, const FamilyOptions& options) {
    if (options.members < 1 || options.members > limits::kMaxRows)
        throw std::invalid_argument("a family has 1 to 30 members");
    if (options.length < 1)
        throw std::invalid_argument("a family's sequences have at least one residue");
    if (!(options.branch >= 0.0) || !(options.indel_rate >= 0.0) || options.max_indel < 1)
        throw std::invalid_argument(
            "branch and indel rate must not be negative, max_indel at least 1");
    // One generator serves every step in turn, so adding or reordering draws changes the family
    // that a given seed produces.
    Rng rng(options.seed);
    ColumnOrder order;
    std::vector<Lineage> members;
    if (options.related) {
        const Lineage root = random_lineage(model, options.length, order, rng);
        members = evolve_tree(root, model, options, order, rng);
    } else {
        for (int m = 0; m < options.members; ++m)
            members.push_back(random_lineage(model, options.length, order, rng));
    }

    Family family;
    // Taken only after all members exist, since evolution keeps adding identities.
    const int ids = order.size();
    // For each member, where each identity sits in its sequence, or -1 if it does not hold it.
    std::vector<std::vector<int>> position(members.size(),
                                           std::vector<int>(static_cast<std::size_t>(ids), -1));
    for (std::size_t m = 0; m < members.size(); ++m) {
        std::string text;
        for (std::size_t p = 0; p < members[m].size(); ++p) {
            text += model.letters[static_cast<std::size_t>(members[m][p].letter)];
            position[m][static_cast<std::size_t>(members[m][p].id)] = static_cast<int>(p);
        }
        family.sequences.push_back(std::move(text));
    }
    family.alignment.assign(members.size(), {});
    for (int id : order.in_order()) {
        bool held = false;
        for (std::size_t m = 0; m < members.size(); ++m)
            held = held || position[m][static_cast<std::size_t>(id)] >= 0;
        // Identities that no member kept, such as those deleted on every path to a leaf, would
        // give columns of gaps alone.
        if (!held) continue;
        // Every member gets an entry per column, so the rows stay equally long. As the order
        // agrees with every lineage, positions rise along a row.
        for (std::size_t m = 0; m < members.size(); ++m)
            family.alignment[m].push_back(position[m][static_cast<std::size_t>(id)]);
    }
    return family;
}

// The same model, length and seed repeat the same sequence; a length of zero or less gives an
// empty one.
std::string random_sequence(const SubstitutionModel& model, int length, std::uint64_t seed) {
    Rng rng(seed);
    std::string s;
    for (int i = 0; i < length; ++i)
        s += model.letters[static_cast<std::size_t>(draw_background(model, rng))];
    return s;
}

std::vector<ObjId> make_sequences(const std::vector<std::string>& sequences) {
    std::vector<ObjId> ids;
    for (std::size_t m = 0; m < sequences.size(); ++m) {
        const std::string name = "m" + std::to_string(m + 1);
        const MemHandle n = STRHNDNEW(name.c_str(), Report::warning);
        const MemHandle t = STRHNDNEW(sequences[m].c_str(), Report::warning);
        // The sequence is created only when both text handles were obtained; a failure at either
        // stage ends in an empty result.
        const ObjId id = (n && t) ? SEQ_NEW(n, 0, t, 0) : 0;
        if (id == 0) {
            MEMHNDFREE(n);
            MEMHNDFREE(t);
            return {};
        }
        ids.push_back(id);
    }
    return ids;
}

std::vector<ObjId> add_to_alignment(const std::vector<std::string>& sequences) {
    std::vector<ObjId> ids = make_sequences(sequences);
    // Rows are inserted in the order given. If no sequences were made the loop does nothing, and
    // the empty list is passed on as the failure result.
    for (ObjId id : ids)
        if (!ALN_INSERT(id)) return {};
    return ids;
}

}  // namespace kudra::family
