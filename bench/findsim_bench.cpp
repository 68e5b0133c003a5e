// The segment-pair-overlap search, phase by phase and as a whole, the shipped form against
// the literal one (tests/search/literal_findsim.h), on families of related sequences and on
// unrelated random sequences (bench/search_inputs.h), with the PAM 120 matrix and the
// search command's default threshold (twice its highest score).
//
// Each benchmark runs one phase on inputs prepared by the phases before it (outside the
// timing):
//   Pairwise/shipped    phase 1 with the default number of worker threads;
//   Pairwise/one-thread phase 1 with one worker thread (two-threads: with two);
//   Pairwise/literal    phase 1 one diagonal and one column at a time;
//   Expand/shipped      phase 2, the maximal cliques of the placement graph;
//   Expand/literal      phase 2 as the depth-first walk over consistent sets, within a node
//                       budget (kWalkWork placement tests); a walk the budget stops is
//                       skipped with the error "literal walk does not finish";
//   Extract/shipped     phase 3, regions only;
//   Extract/literal     phase 3 over all 3L columns, from the shipped candidates (the same
//                       as the literal walk's wherever the walk finishes);
//   Search/shipped      SEARCHMSPJOIN: all phases, the blocks made and inserted into a
//                       results list, the list cleared again outside the timing.
// M is the number of sequences (the command-line default) or 2; phase 1 does not depend
// on it.  The literal benchmarks check the shipped form outside the timing: phase 1's pair
// records before timing, phase 2's candidates and phase 3's regions (element by element)
// after it, and stop with an error when the forms differ.  A phase of the shipped form that
// fails (memory ran out) stops its benchmark with an error too.  Counters: pair records,
// candidates, regions, blocks, nodes of the literal walk, worker threads of phase 1.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bench/search_inputs.h"
#include "search/findsim.h"
#include "tests/search/literal_findsim.h"

namespace kudra::bench {
namespace {

namespace literal = test::literal;

// The literal walk's budget, in placement tests: a node of the walk tests up to n (2L - 1)
// placements (q, t), so the node budget is this over n (2L - 1).  At most some tens of
// seconds of work on a current machine, usually much less.
constexpr double kWalkWork = 4e10;

long walk_budget(int n, int L) {
    return std::max(1000L,
                    static_cast<long>(kWalkWork / (static_cast<double>(n) * (2.0 * L - 1.0))));
}

findsim::Input input_of(const Inputs& in, int M) {
    findsim::Input input;
    input.n = in.n;
    input.M = M;
    input.T = default_threshold();
    for (int i = 0; i < in.n; ++i) {
        input.residues[i] = in.residues[static_cast<std::size_t>(i)];
        input.lengths[i] =
            in.ends[static_cast<std::size_t>(i)] - in.starts[static_cast<std::size_t>(i)];
    }
    return input;
}

// --- the shipped form -----------------------------------------------------------------

enum class Phase { pairwise, pairwise_one_thread, pairwise_two_threads, expand };

// Phases 1 and 2 (Expand: phase 1 alone) run again before every iteration, outside the
// timing; phase 1 runs there with one thread, which on small inputs is several times faster
// than starting the workers, so that the untimed part stays within a few times the timed
// one and the benchmark's run time stays bounded.
void run_phase(benchmark::State& state, Phase phase, int n, int L, bool related, bool m_all) {
    const Inputs& in = inputs(n, L, related);
    const findsim::Input input = input_of(in, m_all ? n : 2);
    TBAR_CREATE(0, 0, "Searching");
    std::size_t pairs = 0, candidates = 0;
    findsim::ExpandStats stats;
    std::uint32_t ruled = 0;
    int failed = 0;  // the phase that did not finish (memory ran out), -1 for setup, 0 when none
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<findsim::Search> held;
        findsim::Search& search = held.emplace();
        if (search.setup(input) != findsim::kPhaseDone) failed = -1;
        if (!failed && phase == Phase::expand) {
            findsim::set_worker_thread_limit(1);
            if (search.pairwise() != findsim::kPhaseDone) failed = 1;
        }
        findsim::set_worker_thread_limit(phase == Phase::pairwise_one_thread    ? 1
                                         : phase == Phase::pairwise_two_threads ? 2
                                                                                : 0);
        if (failed) break;
        state.ResumeTiming();
        switch (phase) {
            case Phase::pairwise:
            case Phase::pairwise_one_thread:
            case Phase::pairwise_two_threads:
                if (search.pairwise() != findsim::kPhaseDone) failed = 1;
                pairs = search.pairs().size();
                break;
            case Phase::expand:
                pairs = search.pairs().size();
                if (search.expand() != findsim::kPhaseDone) failed = 2;
                candidates = search.candidates().size();
                stats = search.expand_stats();
                ruled = search.strongest_first();
                break;
        }
        state.PauseTiming();
        held.reset();
        if (failed) break;
        state.ResumeTiming();
    }
    TBAR_DESTROY();
    findsim::set_worker_thread_limit(0);
    if (failed) {
        state.SkipWithError(failed < 0    ? "setup failed"
                            : failed == 1 ? "phase 1 failed"
                                          : "phase 2 failed");
        return;
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    if (phase == Phase::expand) {
        state.counters["candidates"] = static_cast<double>(candidates);
        state.counters["sets_max"] = static_cast<double>(stats.largest_sets);
        state.counters["tests_max"] = static_cast<double>(stats.largest_tests);
        state.counters["ruled"] = std::popcount(ruled);
    }
    if (phase != Phase::expand) {
        const int limit = phase == Phase::pairwise_one_thread    ? 1
                          : phase == Phase::pairwise_two_threads ? 2
                                                                 : findsim::worker_threads();
        state.counters["threads"] = std::min(limit, n * (n - 1) / 2);
    }
}

// Phase 3 reads the candidates and leaves them as they are: phases 1 and 2 run once, before
// the timing, and every iteration extracts the regions again.
void run_extract(benchmark::State& state, int n, int L, bool related, bool m_all) {
    const Inputs& in = inputs(n, L, related);
    const findsim::Input input = input_of(in, m_all ? n : 2);
    TBAR_CREATE(0, 0, "Searching");
    findsim::Search search;
    const bool ready = search.setup(input) == findsim::kPhaseDone &&
                       search.pairwise() == findsim::kPhaseDone &&
                       search.expand() == findsim::kPhaseDone;
    long regions = 0;
    bool failed = !ready;
    if (ready) {
        for (auto _ : state) {
            regions = 0;
            if (search.extract([&](const findsim::Region&) {
                    ++regions;
                    return true;
                }) != findsim::kPhaseDone) {
                failed = true;
                break;
            }
        }
    }
    TBAR_DESTROY();
    if (failed) {
        state.SkipWithError(ready ? "phase 3 failed" : "phases 1 and 2 failed");
        return;
    }
    state.counters["candidates"] = static_cast<double>(search.candidates().size());
    state.counters["regions"] = static_cast<double>(regions);
}

// Times one whole search per iteration (search() runs it and gives its result), the
// results list counted and cleared outside the timing; stops at a failure.  Returns the
// last result; *blocks receives the last search's block count.
template <class Run>
int time_searches(benchmark::State& state, ListHandle list, int* blocks, const Run& search) {
    TBAR_CREATE(0, 0, "Searching");
    int result = 0;
    for (auto _ : state) {
        result = search();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        *blocks = LIST_SIZE(list);
        LIST_CLEAR(list);
        state.ResumeTiming();
        if (result < 0) break;
    }
    TBAR_DESTROY();
    return result;
}

void run_search(benchmark::State& state, int n, int L, bool related, bool m_all) {
    const Inputs& in = inputs(n, L, related);
    ListHandle list = results();
    int blocks = 0;
    const int result = time_searches(state, list, &blocks, [&] {
        return SEARCHMSPJOIN(list, n, in.ids.data(), in.starts.data(), in.ends.data(),
                             m_all ? n : 2, default_threshold());
    });
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["result"] = result;
    if (result < 0)
        state.SkipWithError("the search failed (memory ran out or a block could not be made)");
}

// A progress display that notes when the search looks at the interface: the longest gap
// between two looks (from the first phase message to the search's end, the gap a cancel
// may have to wait), and, when told to, a cancel at the first look `after` into phase
// `phase` (1 to 3), noting when it was given.
class WatchingDisplay final : public ProgressDisplay {
  public:
    using Clock = std::chrono::steady_clock;
    WatchingDisplay(int phase, Clock::duration after) : phase_(phase), after_(after) {}
    TimeBarWindow create(std::uintptr_t, const char*) override { return 9; }
    void destroy(TimeBarWindow) override {}
    void set_message(TimeBarWindow, const char*) override {
        look();
        ++phases_;
        phase_began_ = Clock::now();
    }
    void draw_bar(TimeBarWindow, int) override {}
    void pump(TimeBarWindow) override {
        look();
        if (phase_ > 0 && phases_ == phase_ && cancelled_at_ == Clock::time_point{} &&
            Clock::now() - phase_began_ >= after_) {
            cancelled_at_ = Clock::now();
            tbar_cancel();
        }
    }
    // At the search's end.
    void finish() { look(); }
    double longest_gap_ms() const {
        return std::chrono::duration<double, std::milli>(longest_).count();
    }
    Clock::time_point cancelled_at() const { return cancelled_at_; }

  private:
    void look() {
        const auto now = Clock::now();
        if (last_ != Clock::time_point{}) longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    int phase_;
    Clock::duration after_;
    int phases_ = 0;
    Clock::time_point phase_began_{}, last_{}, cancelled_at_{};
    Clock::duration longest_{};
};

// The whole search on a hard input (bench/search_inputs.h) at M = m (0: every sequence).
// Counters: blocks, result, whether the search was complete, the first members whose sets
// came from the strongest-first rule, and the process's peak resident memory so far in MB
// (run one such row per process for its own peak).
void run_hard(benchmark::State& state, const std::string& name, int m) {
    const HardInputs& h = hard_inputs(name);
    const int n = static_cast<int>(h.ids.size());
    const int T = h.T > 0 ? h.T : default_threshold();
    ListHandle list = results();
    int blocks = 0;
    SearchReport report;
    const int result = time_searches(state, list, &blocks, [&] {
        return SEARCHMSPJOIN(list, n, h.ids.data(), h.starts.data(), h.ends.data(), m > 0 ? m : n,
                             T, &report);
    });
    // Outside the timing: the longest wait a cancel could have (the longest gap between
    // two looks at the interface), and, for each phase, the time from a cancel given 20 ms
    // into the phase to the search's return.
    double gap_ms = 0.0, cancel_ms = 0.0;
    if (result >= 0) {
        for (int phase = 0; phase <= 3; ++phase) {
            WatchingDisplay display(phase, std::chrono::milliseconds(20));
            ProgressDisplay* previous = tbar_set_display(&display);
            TBAR_CREATE(0, 0, "Searching");
            const int r = SEARCHMSPJOIN(list, n, h.ids.data(), h.starts.data(), h.ends.data(),
                                        m > 0 ? m : n, T);
            const auto returned = WatchingDisplay::Clock::now();
            display.finish();
            TBAR_DESTROY();
            tbar_set_display(previous);
            LIST_CLEAR(list);
            if (phase == 0) gap_ms = display.longest_gap_ms();
            if (r == 2 && display.cancelled_at() != WatchingDisplay::Clock::time_point{})
                cancel_ms = std::max(cancel_ms, std::chrono::duration<double, std::milli>(
                                                    returned - display.cancelled_at())
                                                    .count());
        }
    }
    use_matrix(Matrix::pam120);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["result"] = result;
    state.counters["complete"] = report.complete();
    state.counters["ruled"] = std::popcount(report.strongest_first);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["gap_ms"] = gap_ms;
    state.counters["cancel_ms"] = cancel_ms;
    if (result < 0)
        state.SkipWithError("the search failed (memory ran out or a block could not be made)");
}

// --- the literal form -----------------------------------------------------------------

// What the literal benchmarks share for one input, made on first use: phase 1's records and
// diagonal tables (checked against the shipped phase 1), whether the literal walk finishes
// within its budget once it has been run, and per M the shipped candidates and whether
// phase 3 has been checked.
struct LiteralCase {
    findsim::Input input;                    // M as the last call set it
    literal::Tables tables;                  // phase 1's diagonal tables
    std::vector<findsim::PairRecord> pairs;  // phase 1's records
    std::string error;                       // empty while the forms agree
    enum class Walk { unknown, finished, unfinished } walk = Walk::unknown;
    long walk_nodes = 0;
    struct PerM {
        bool made = false;
        std::vector<findsim::Candidate> candidates;  // the shipped phase 2's
        bool regions_checked = false;
    } per_m[2];  // M:2, M:n
};

// Runs the shipped phases 1 and 2 on the case's input (M set) into search; false when one
// failed.
bool shipped_phases(findsim::Search& search, const findsim::Input& input) {
    return search.setup(input) == findsim::kPhaseDone && search.pairwise() == findsim::kPhaseDone &&
           search.expand(true) == findsim::kPhaseDone;
}

LiteralCase& literal_case(int n, int L, bool related, bool m_all) {
    static std::map<std::tuple<int, int, bool>, LiteralCase> made;
    const auto key = std::make_tuple(n, L, related);
    auto it = made.find(key);
    if (it == made.end()) {
        LiteralCase c;
        const Inputs& in = inputs(n, L, related);
        c.input = input_of(in, n);
        c.pairs = literal::pairs(c.input, c.tables);
        it = made.emplace(key, std::move(c)).first;
    }
    LiteralCase& c = it->second;
    c.input.M = m_all ? n : 2;
    LiteralCase::PerM& per = c.per_m[m_all];
    if (c.error.empty() && !per.made) {
        per.made = true;
        TBAR_CREATE(0, 0, "Searching");
        findsim::Search search;
        if (!shipped_phases(search, c.input)) {
            c.error = "the shipped search failed";
        } else if (!std::ranges::equal(search.pairs(), c.pairs)) {
            c.error = "pair records differ: " + std::to_string(search.pairs().size()) +
                      " shipped, " + std::to_string(c.pairs.size()) + " literal";
        } else {
            per.candidates.assign(search.candidates().begin(), search.candidates().end());
        }
        TBAR_DESTROY();
    }
    return c;
}

void literal_pairwise(benchmark::State& state, int n, int L, bool related) {
    const LiteralCase& c = literal_case(n, L, related, true);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    std::size_t pairs = 0;
    for (auto _ : state) {
        literal::Tables tables;
        pairs = literal::pairs(c.input, tables).size();
        benchmark::DoNotOptimize(tables.entries.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void literal_expand(benchmark::State& state, int n, int L, bool related, bool m_all) {
    LiteralCase& c = literal_case(n, L, related, m_all);
    state.counters["pairs"] = static_cast<double>(c.pairs.size());
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    if (c.walk == LiteralCase::Walk::unfinished) {  // the walk is the same for every M
        state.counters["nodes"] = static_cast<double>(c.walk_nodes);
        state.SkipWithError("literal walk does not finish");
        return;
    }
    const long budget = walk_budget(n, L);
    literal::Expansion walk;
    for (auto _ : state) {
        walk = literal::candidates(c.input, c.tables, c.pairs, budget);
        if (!walk.finished) break;
    }
    c.walk_nodes = walk.nodes;
    state.counters["nodes"] = static_cast<double>(walk.nodes);
    if (!walk.finished) {
        c.walk = LiteralCase::Walk::unfinished;
        state.SkipWithError("literal walk does not finish");
        return;
    }
    c.walk = LiteralCase::Walk::finished;
    const std::vector<findsim::Candidate>& shipped = c.per_m[m_all].candidates;
    if (walk.candidates != shipped) {
        c.error = "candidates differ: " + std::to_string(shipped.size()) + " shipped, " +
                  std::to_string(walk.candidates.size()) + " literal";
        state.SkipWithError(c.error.c_str());
        return;
    }
    state.counters["candidates"] = static_cast<double>(walk.candidates.size());
}

void literal_extract(benchmark::State& state, int n, int L, bool related, bool m_all) {
    LiteralCase& c = literal_case(n, L, related, m_all);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    LiteralCase::PerM& per = c.per_m[m_all];
    std::vector<findsim::Region> regions;
    for (auto _ : state) {
        regions = literal::regions(c.input, c.tables.L, per.candidates);
        benchmark::DoNotOptimize(regions.data());
    }
    state.counters["candidates"] = static_cast<double>(per.candidates.size());
    state.counters["regions"] = static_cast<double>(regions.size());
    if (per.regions_checked) return;
    // The shipped phase 3 from the same candidates, compared region by region as it hands
    // them over.
    per.regions_checked = true;
    TBAR_CREATE(0, 0, "Searching");
    findsim::Search search;
    std::size_t next = 0;
    bool same = true;
    const bool ran =
        shipped_phases(search, c.input) && search.extract([&](const findsim::Region& r) {
            same = same && next < regions.size() && regions[next] == r;
            ++next;
            return true;
        }) == findsim::kPhaseDone;
    TBAR_DESTROY();
    if (!ran) {
        c.error = "the shipped search failed";
    } else if (!same || next != regions.size()) {
        c.error = "regions differ: " + std::to_string(next) + " shipped, " +
                  std::to_string(regions.size()) + " literal";
    }
    if (!c.error.empty()) state.SkipWithError(c.error.c_str());
}

// --- registration ---------------------------------------------------------------------

void register_all() {
    auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (bool related : {true, false})
        for (int n : kSizesN)
            for (int L : kSizesL)
                for (bool m_all : {true, false}) {
                    const std::string tail = m_all ? "/M:n" : "/M:2";
                    auto name = [&](const char* what) {
                        return size_name(what, n, L, related) + tail;
                    };
                    auto phase = [&](Phase p) {
                        return [=](benchmark::State& s) { run_phase(s, p, n, L, related, m_all); };
                    };
                    if (m_all) {  // phase 1 does not depend on M
                        add(name("Pairwise/shipped"), phase(Phase::pairwise));
                        add(name("Pairwise/one-thread"), phase(Phase::pairwise_one_thread));
                        add(name("Pairwise/two-threads"), phase(Phase::pairwise_two_threads));
                        add(name("Pairwise/literal"),
                            [=](benchmark::State& s) { literal_pairwise(s, n, L, related); });
                    }
                    add(name("Expand/shipped"), phase(Phase::expand));
                    add(name("Expand/literal"),
                        [=](benchmark::State& s) { literal_expand(s, n, L, related, m_all); });
                    add(name("Extract/shipped"),
                        [=](benchmark::State& s) { run_extract(s, n, L, related, m_all); });
                    add(name("Extract/literal"),
                        [=](benchmark::State& s) { literal_extract(s, n, L, related, m_all); });
                    add(name("Search/shipped"),
                        [=](benchmark::State& s) { run_search(s, n, L, related, m_all); });
                }
}

void register_hard() {
    const struct {
        const char* name;
        int m;
    } rows[] = {{"repeat", 0},     {"repeat", 2},     {"dna80", 2},       {"dna80", 30},
                {"dna1000", 2},    {"dna1000", 30},   {"lowcomplex", 0},  {"lowcomplex", 2},
                {"random5000", 0}, {"example-t1", 0}, {"example-unit", 0}};
    for (const auto& r : rows) {
        const std::string name =
            std::string("Hard/") + r.name + (r.m > 0 ? "/M:" + std::to_string(r.m) : "/M:n");
        const std::string input = r.name;
        const int m = r.m;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [=](benchmark::State& s) { run_hard(s, input, m); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

const int registered = (register_all(), register_hard(), 0);

}  // namespace
}  // namespace kudra::bench
