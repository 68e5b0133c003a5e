// The segment-pair-overlap search in its plain, literal form: each phase exactly as the
// rule reads, one diagonal, one fitting test and one column at a time, without threads,
// vectors or cliques.  The differential tests compare the shipped search against it.
//
// Phase 2 walks every consistent set depth first, which is exponential on similar
// sequences; a node budget stops walks that would not finish, and the result then says so.
// For the inputs the walk cannot finish, `by_definition` gives the same candidates from
// what the walk reports, restated: from a pair record (a, b, d), let C be the placements
// (q > b, t) that fit {a, b}; the sets the walk reports are {a, b} + K for the maximal
// cliques K of C (placements joined when they fit each other), in lexicographic order,
// that no sequence below b (other than a) fits and that have at least M members.  The
// cliques are listed by a plain recursion over C in order (K's first placement, then the
// maximal cliques of its later neighbours, dropping those an earlier placement extends),
// with one exact short cut: a placement joined to every other one of C belongs to every
// maximal clique, and adding it keeps the lexicographic order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "model/scr.h"
#include "search/findsim.h"

namespace kudra::test::literal {

using findsim::Candidate;
using findsim::Input;
using findsim::PairRecord;
using findsim::Region;

inline int code_of(std::uint8_t c) {
    return c < kMatrixRows ? c : 0;
}
inline int S(std::uint8_t a, std::uint8_t b) {
    return NSCRMATRIX[code_of(a)][code_of(b)];
}

struct Tables {
    int n = 0, L = 0;
    std::vector<std::uint32_t> entries;  // n rows of 3L
    std::uint32_t& at(int i, int t) { return entries[std::size_t(i) * 3 * L + t]; }
    std::uint32_t at(int i, int t) const { return entries[std::size_t(i) * 3 * L + t]; }
};

inline int longest(const Input& in) {
    int L = 0;
    for (int i = 0; i < in.n; ++i) L = std::max(L, in.lengths[i]);
    return L;
}

// Phase 1.
inline std::vector<PairRecord> pairs(const Input& in, Tables& tab) {
    const int L = longest(in);
    tab.n = in.n;
    tab.L = L;
    tab.entries.assign(std::size_t(in.n) * 3 * L, 0);
    std::vector<PairRecord> out;
    for (int a = 0; a < in.n; ++a)
        for (int b = a + 1; b < in.n; ++b) {
            const int la = in.lengths[a], lb = in.lengths[b];
            for (int d = 1 - la; d <= lb - 1; ++d) {
                const int p0 = std::max(0, -d), q0 = p0 + d;
                const int steps = std::min(la - p0, lb - q0);
                int sum = 0;
                for (int s = 0; s < steps; ++s) {
                    sum += S(in.residues[a][p0 + s], in.residues[b][q0 + s]);
                    if (sum >= in.T) {
                        out.push_back({std::int16_t(a), std::int16_t(b), std::int16_t(d)});
                        tab.at(a, L + d) |= 1u << b;
                        tab.at(b, L - d) |= 1u << a;
                        break;
                    }
                    if (sum < 0) sum = 0;
                }
            }
        }
    return out;
}

// Phase 2.
struct Expansion {
    std::vector<Candidate> candidates;
    bool finished = true;  // false when the node budget ran out
    long nodes = 0;
};

class Expander {
  public:
    Expander(const Input& in, const Tables& tab, long budget)
        : in_(in), tab_(tab), L_(tab.L), budget_(budget) {}

    Expansion run(const std::vector<PairRecord>& records) {
        for (const PairRecord& r : records) {
            int members[30] = {r.a, r.b};
            int offsets[30] = {0, r.d};
            if (!expand(members, offsets, 2)) {
                out_.finished = false;
                break;
            }
        }
        return out_;
    }

  private:
  public:
    bool bit(int i, int t, int q) const {
        if (t < 0 || t >= 3 * L_) return false;
        return (tab_.at(i, t) >> q) & 1u;
    }
    bool fits(const int* m, const int* o, int c, int q, int t) const {
        if (!bit(m[0], t, q)) return false;
        for (int k = 1; k < c; ++k) {
            const int e = t - o[k];
            if (e < 0 || e > 2 * L_ - 1 || !bit(m[k], e, q)) return false;
        }
        return true;
    }

  private:
    // Returns false when the budget ran out.
    bool expand(int* m, int* o, int c) {
        if (++out_.nodes > budget_) return false;
        bool extended = false;
        for (int q = m[c - 1] + 1; q < in_.n; ++q)
            for (int t = 1; t <= 2 * L_ - 1; ++t) {
                if (!bit(m[0], t, q)) continue;
                if (fits(m, o, c, q, t)) {
                    extended = true;
                    m[c] = q;
                    o[c] = t - L_;
                    if (!expand(m, o, c + 1)) return false;
                }
            }
        if (extended) return true;
        return leaf(m, o, c);
    }

    // Steps 4 and 5 for a set that nothing above its last member fits.
    bool leaf(const int* m, const int* o, int c) {
        for (int q = 0; q < m[c - 1]; ++q) {
            bool member = false;
            for (int k = 0; k < c; ++k) member |= m[k] == q;
            if (member) continue;
            for (int t = 1; t <= 2 * L_ - 1; ++t)
                if (fits(m, o, c, q, t)) return true;  // dropped
        }
        if (c >= in_.M) {
            Candidate cand;
            cand.count = std::int16_t(c);
            for (int k = 0; k < c; ++k) {
                cand.members[k] = std::int16_t(m[k]);
                cand.offsets[k] = std::int16_t(o[k]);
            }
            out_.candidates.push_back(cand);
        }
        return true;
    }

    const Input& in_;
    const Tables& tab_;
    int L_;
    long budget_;
    Expansion out_;
};

inline Expansion candidates(const Input& in, const Tables& tab,
                            const std::vector<PairRecord>& records, long budget = 2'000'000) {
    return Expander(in, tab, budget).run(records);
}

// Phase 2 by the restatement above.
class ByDefinition {
  public:
    ByDefinition(const Input& in, const Tables& tab) : in_(in), ex_(in, tab, 0), L_(tab.L) {}

    Expansion run(const std::vector<PairRecord>& records) {
        Expansion out;
        for (const PairRecord& r : records) {
            const int m[2] = {r.a, r.b}, o[2] = {0, r.d};
            std::vector<Placement> c;
            for (int q = r.b + 1; q < in_.n; ++q)
                for (int t = 1; t <= 2 * L_ - 1; ++t)
                    if (ex_.fits(m, o, 2, q, t)) c.push_back({q, t});
            for (const std::vector<Placement>& k : maximal_cliques(c, out.nodes)) {
                int mm[30] = {r.a, r.b}, oo[30] = {0, r.d};
                int cc = 2;
                for (const Placement& p : k) {
                    mm[cc] = p.q;
                    oo[cc] = p.t - L_;
                    ++cc;
                }
                bool joined = false;
                for (int q = 0; q < r.b && !joined; ++q) {
                    if (q == r.a) continue;
                    for (int t = 1; t <= 2 * L_ - 1 && !joined; ++t)
                        joined = ex_.fits(mm, oo, cc, q, t);
                }
                if (joined || cc < in_.M) continue;
                Candidate cand;
                cand.count = std::int16_t(cc);
                for (int i = 0; i < cc; ++i) {
                    cand.members[i] = std::int16_t(mm[i]);
                    cand.offsets[i] = std::int16_t(oo[i]);
                }
                out.candidates.push_back(cand);
            }
        }
        return out;
    }

  private:
    struct Placement {
        int q, t;
        bool operator<(const Placement& o) const { return q != o.q ? q < o.q : t < o.t; }
        bool operator==(const Placement&) const = default;
    };
    // Two placements (relative to a) fit each other: different sequences with a segment
    // pair on the diagonal between their placements.
    bool joined(const Placement& x, const Placement& y) const {
        return x.q != y.q && ex_.bit(x.q, L_ + y.t - x.t, y.q);
    }

    std::vector<std::vector<Placement>> maximal_cliques(const std::vector<Placement>& c,
                                                        long& nodes) const {
        ++nodes;
        if (c.empty()) return {{}};
        for (std::size_t u = 0; u < c.size(); ++u) {
            bool universal = true;
            for (std::size_t w = 0; w < c.size() && universal; ++w)
                universal = w == u || joined(c[u], c[w]);
            if (!universal) continue;
            std::vector<Placement> rest = c;
            rest.erase(rest.begin() + static_cast<long>(u));
            std::vector<std::vector<Placement>> out = maximal_cliques(rest, nodes);
            for (std::vector<Placement>& k : out) {
                k.push_back(c[u]);
                std::sort(k.begin(), k.end());
            }
            return out;
        }
        std::vector<std::vector<Placement>> out;
        for (std::size_t v = 0; v < c.size(); ++v) {
            std::vector<Placement> later;
            for (std::size_t w = v + 1; w < c.size(); ++w)
                if (joined(c[v], c[w])) later.push_back(c[w]);
            for (std::vector<Placement>& k : maximal_cliques(later, nodes)) {
                k.insert(k.begin(), c[v]);
                bool extended = false;
                for (std::size_t w = 0; w < v && !extended; ++w) {
                    bool all = true;
                    for (const Placement& p : k) all = all && joined(c[w], p);
                    extended = all;
                }
                if (!extended) out.push_back(std::move(k));
            }
        }
        return out;
    }

    const Input& in_;
    Expander ex_;
    int L_;
};

inline Expansion candidates_by_definition(const Input& in, const Tables& tab,
                                          const std::vector<PairRecord>& records) {
    return ByDefinition(in, tab).run(records);
}

// The best segment-pair score of sequences x and y on diagonal d (position in y minus
// position in x): the highest value of the running sum that restarts at 0 below 0, the
// pair read as (lower sequence, higher sequence).
inline int best_score(const Input& in, int x, int y, int d) {
    if (x > y) return best_score(in, y, x, -d);
    const int p0 = std::max(0, -d), q0 = p0 + d;
    const int steps = std::min(in.lengths[x] - p0, in.lengths[y] - q0);
    int sum = 0, best = 0;
    for (int s = 0; s < steps; ++s) {
        sum = std::max(0, sum + S(in.residues[x][p0 + s], in.residues[y][q0 + s]));
        best = std::max(best, sum);
    }
    return best;
}

// The walk's order of two sets with the same first member.
inline bool walk_order(const Candidate& x, const Candidate& y) {
    const int n = std::min(x.count, y.count);
    for (int i = 1; i < n; ++i) {
        if (x.members[i] != y.members[i]) return x.members[i] < y.members[i];
        if (x.offsets[i] != y.offsets[i]) return x.offsets[i] < y.offsets[i];
    }
    return x.count < y.count;
}

// The strongest-first rule for first member a, as it reads: its placements are its pair
// records (a, q, d); the seeds are the `seeds` placements of the highest pair score (ties
// in record order); from a seed, the set {a, seed} takes, again and again, the placement
// of a sequence not yet in it, joined to every member, whose pair scores with the members
// sum highest (ties in record order), until no placement can join.  The sets of at least
// M members that no sequence below a fits, each once, in the walk's order.
inline std::vector<Candidate> candidates_by_rule(const Input& in, const Tables& tab,
                                                 const std::vector<PairRecord>& records, int a,
                                                 int seeds) {
    const Expander ex(in, tab, 0);
    const int L = tab.L;
    std::vector<PairRecord> pl;
    for (const PairRecord& r : records)
        if (r.a == a) pl.push_back(r);
    std::vector<std::size_t> order;
    for (std::size_t v = 0; v < pl.size(); ++v) order.push_back(v);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t u, std::size_t v) {
        return best_score(in, a, pl[u].b, pl[u].d) > best_score(in, a, pl[v].b, pl[v].d);
    });
    if (order.size() > static_cast<std::size_t>(seeds))
        order.resize(static_cast<std::size_t>(seeds));
    std::vector<Candidate> out;
    for (std::size_t seed : order) {
        std::vector<std::size_t> set = {seed};
        for (;;) {
            long best_sum = 0;
            std::size_t best = pl.size();
            for (std::size_t v = 0; v < pl.size(); ++v) {
                bool joins = true;
                for (std::size_t m : set)
                    joins = joins && pl[m].b != pl[v].b &&
                            ex.bit(pl[m].b, L + pl[v].d - pl[m].d, pl[v].b);
                if (!joins) continue;
                long sum = best_score(in, a, pl[v].b, pl[v].d);
                for (std::size_t m : set)
                    sum += best_score(in, pl[m].b, pl[v].b, pl[v].d - pl[m].d);
                if (best == pl.size() || sum > best_sum) {
                    best = v;
                    best_sum = sum;
                }
            }
            if (best == pl.size()) break;
            set.push_back(best);
        }
        std::sort(set.begin(), set.end());
        int m[30] = {a}, o[30] = {0};
        int c = 1;
        for (std::size_t v : set) {
            m[c] = pl[v].b;
            o[c] = pl[v].d;
            ++c;
        }
        if (c < in.M) continue;
        bool joined = false;
        for (int q = 0; q < a && !joined; ++q)
            for (int t = 1; t <= 2 * L - 1 && !joined; ++t) joined = ex.fits(m, o, c, q, t);
        if (joined) continue;
        Candidate cand;
        cand.count = static_cast<std::int16_t>(c);
        for (int i = 0; i < c; ++i) {
            cand.members[i] = static_cast<std::int16_t>(m[i]);
            cand.offsets[i] = static_cast<std::int16_t>(o[i]);
        }
        out.push_back(cand);
    }
    std::sort(out.begin(), out.end(), walk_order);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Phase 3, over all 3L columns with one work row of 3L entries per member.  A region that
// an earlier candidate (or column) gave already is not given again.
inline std::vector<Region> regions(const Input& in, int L, const std::vector<Candidate>& cands) {
    std::vector<Region> out;
    std::set<std::vector<int>> given;  // length, then each member and its start
    const int W = 3 * L;
    std::vector<std::vector<std::uint32_t>> work(30, std::vector<std::uint32_t>(W, 0));
    for (const Candidate& cand : cands) {
        const int c = cand.count;
        int lo[30], hi[30];
        for (int k = 0; k < c; ++k) {
            lo[k] = L - cand.offsets[k];
            hi[k] = lo[k] + in.lengths[cand.members[k]];
        }
        auto r = [&](int k, int x) { return in.residues[cand.members[k]][x - lo[k]]; };
        for (int k = 1; k < c; ++k)
            for (int j = 0; j < k; ++j) {
                for (int x = 0; x < W; ++x) {
                    work[j][x] &= ~(1u << k);
                    work[k][x] &= ~(1u << j);
                }
                const int first = std::max(lo[j], lo[k]);
                const int last = std::min(hi[j], hi[k]) - 1;
                int sum = 0, best = 0, start = first, best_end = first;
                int x = first;
                while (x <= last) {
                    sum += S(r(j, x), r(k, x));
                    if (sum > best) {
                        best = sum;
                        best_end = x;
                    }
                    if (sum < 0 || x == last) {
                        if (best >= in.T) {
                            for (int y = start; y <= best_end; ++y) {
                                work[j][y] |= 1u << k;
                                work[k][y] |= 1u << j;
                            }
                            x = best_end + 2;
                        } else {
                            x = x + 1;
                        }
                        sum = 0;
                        best = 0;
                        start = x;
                        continue;
                    }
                    ++x;
                }
            }
        // Connected groups per column, by a plain union over the marks.
        std::vector<int> prev_group(c, -1);  // group mask headed at x - 1 (-1: none yet)
        std::vector<int> run_start(c, 0);
        for (int x = 0; x < W; ++x) {
            int parent[30];
            for (int j = 0; j < c; ++j) parent[j] = j;
            auto find = [&](int j) {
                while (parent[j] != j) j = parent[j];
                return j;
            };
            for (int j = 0; j < c; ++j)
                for (int k = 0; k < c; ++k)
                    if (k != j && ((work[j][x] >> k) & 1u)) {
                        int a = find(j), b = find(k);
                        if (a != b) parent[std::max(a, b)] = std::min(a, b);
                    }
            for (int j = 0; j + 1 < c; ++j) {
                int group = 0;
                if (find(j) == j)
                    for (int k = 0; k < c; ++k)
                        if (find(k) == j) group |= 1 << k;
                if (group == prev_group[j]) continue;
                if (prev_group[j] > 0) {
                    int size = 0;
                    for (int k = 0; k < c; ++k) size += (prev_group[j] >> k) & 1;
                    if (size >= in.M && x - run_start[j] >= 2) {
                        Region reg;
                        reg.length = x - run_start[j];
                        std::vector<int> key = {reg.length};
                        for (int k = 0; k < c; ++k)
                            if ((prev_group[j] >> k) & 1) {
                                reg.members[reg.count] = cand.members[k];
                                reg.starts[reg.count] = run_start[j] - lo[k];
                                key.push_back(reg.members[reg.count]);
                                key.push_back(reg.starts[reg.count]);
                                ++reg.count;
                            }
                        if (given.insert(key).second) out.push_back(reg);
                    }
                }
                if (group) run_start[j] = x;
                prev_group[j] = group;
            }
        }
    }
    return out;
}

}  // namespace kudra::test::literal
