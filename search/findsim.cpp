// The segment-pair-overlap search.
//
// Organisation:
//   - far arrays: growable arrays in far blocks of the memory layer, so that running out of
//     memory is reported and fails the search instead of ending the program;
//   - the score profiles and the diagonal scan of phase 1 (many diagonals at once, one
//     lane per diagonal, in the compilers' vector types; each diagonal's best
//     segment-pair score is kept), the worker threads
//     and the merge of their per-pair results in pair order;
//   - phase 2: per first member a, on the worker threads, the maximal cliques
//     (Bron-Kerbosch with pivoting, over bit sets) of the graph of placements (sequence
//     q > a, diagonal relative to a) that have a segment pair with a, two placements being
//     joined when their sequences have a segment pair on the diagonal the placements
//     imply; each maximal clique that no sequence below a can join is a candidate; the
//     candidates of one a are put in the lexicographic order of their members' (sequence,
//     diagonal), which is the order of the depth-first walk over consistent sets.
//     The budget: the enumeration of one a may reach budget.sets maximal sets (kept or
//     not) and take budget.tests steps (one placement test, or one operation on a word of
//     64 placements); working out the joins may take a quarter of that, and a first
//     member with more placements is over budget at once (as is one with more than
//     16 384).  kExpandBudget (100 000 sets, 80 million steps, 8 seeds) was chosen from
//     the benchmarks: the largest exact enumeration of any benchmark family or test that
//     finished before the budget took 53 247 sets and 69.3 million steps (bench/README.md).
//     Over budget, the sets found are dropped and the strongest-first rule gives a's
//     candidates (findsim.h): polynomial and deterministic, the running sums kept up to
//     date as members join;
//   - phase 3: the pairwise maximal segments of each candidate's members on a common
//     column axis (each pair's diagonal scanned once for all candidates), and the runs of
//     connected groups that become blocks, worked out at the columns where a segment
//     begins or ends;
//   - phase 3 hands each distinct region on once (a table of the regions seen, on the
//     calling thread, with hashes the workers worked out);
//   - SEARCHMSPJOIN, which takes the residues, runs the phases and makes the blocks: in
//     region order while they fit the results list (inserted worst first, each to the
//     front of the list), else the best that many (scored from prefix sums along the
//     pairs' diagonals), so that a full list ends as inserting every block would have
//     left it, without making the blocks it would turn away.
//
// Only the calling thread touches the memory layer, the registry and the progress bar; the
// worker threads of phase 1 read the profiles and write their own pair's scores, those of
// phases 2 and 3 read the tables, records and candidates and fill their own results.
#include "search/findsim.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/err.h"
#include "core/list.h"
#include "core/mem.h"
#include "model/blk.h"
#include "model/blkcore.h"
#include "model/scr.h"
#include "model/seq.h"
#include "search/results.h"
#include "search/timebar.h"

namespace kudra {

namespace findsim {

namespace {

using Clock = std::chrono::steady_clock;

// How often the interface is pumped while work goes on between progress steps.
constexpr auto kPumpInterval = std::chrono::milliseconds(20);

// Diagonals scanned together by one pass of the phase-1 kernel.
constexpr int kLanes = 64;
// Score of a profile entry past the end of a sequence: low enough that no lane that has
// run off its diagonal can reach the threshold.
constexpr std::int8_t kPadScore = -128;

int g_thread_limit = 0;

// A residue code as the score matrix reads it: codes outside the matrix score as 0.
inline int matrix_code(std::uint8_t code) {
    return code < kMatrixRows ? code : 0;
}
inline int score(std::uint8_t a, std::uint8_t b) {
    return NSCRMATRIX[matrix_code(a)][matrix_code(b)];
}

// Reports exhaustion the way the memory layer does, for the few standard containers of
// the phases (their sizes follow the input).
void report_no_memory() {
    ERRSTRING(Report::warning, kMemErrorCode, "Ran out of memory");
}

// A growable array of trivially copyable records in one far block.
template <class T>
class FarArray {
  public:
    FarArray() = default;
    ~FarArray() { release(); }
    FarArray(const FarArray&) = delete;
    FarArray& operator=(const FarArray&) = delete;

    bool push_back(const T& value) {
        if (size_ == capacity_ && !grow()) return false;
        data_[size_++] = value;
        return true;
    }
    void release() {
        MEMFPTRFREE(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }
    int size() const { return size_; }
    const T& operator[](int i) const { return data_[i]; }
    std::span<const T> view() const { return {data_, static_cast<std::size_t>(size_)}; }
    // The records from index `from` on, for reordering in place.
    std::span<T> tail(int from) { return {data_ + from, static_cast<std::size_t>(size_ - from)}; }

  private:
    bool grow() {
        const std::uint64_t wanted = capacity_ ? std::uint64_t(capacity_) * 2 : 64;
        if (wanted * sizeof(T) > 0xFFFFFFFFull) {
            report_no_memory();
            return false;
        }
        const auto bytes = static_cast<std::uint32_t>(wanted * sizeof(T));
        void* p = data_ ? MEMFPTRSETSIZE(data_, bytes, Report::warning)
                        : MEMFPTRNEW(bytes, Report::warning);
        if (!p) return false;
        data_ = static_cast<T*>(p);
        capacity_ = static_cast<int>(wanted);
        return true;
    }

    T* data_ = nullptr;
    int size_ = 0;
    int capacity_ = 0;
};

// A zero-filled far block of count elements (count 0 still gives a block).
template <class T>
T* far_new(std::uint64_t count) {
    const std::uint64_t bytes = std::max<std::uint64_t>(count, 1) * sizeof(T);
    if (bytes > 0xFFFFFFFFull) {
        report_no_memory();
        return nullptr;
    }
    return static_cast<T*>(MEMFPTRNEW(static_cast<std::uint32_t>(bytes), Report::warning));
}

// --- work in order on worker threads ------------------------------------------------

// Runs job(k) for k = 0 .. count - 1 on worker threads (worker_threads() of them, at most
// count), which take the items in order from a shared counter and never run more than
// `window` items ahead of the calling thread; the calling thread takes the items in
// order, take(k) once job(k) is done, pumping the interface every kPumpInterval while it
// waits.  Without workers (one thread wanted, or none could be started) the calling
// thread runs each job itself just before taking it.  `stop` is set when the run ends
// early, and jobs may watch it to give up.  Jobs must not throw and must not touch the
// memory layer, the registry or the progress bar.  most_workers lowers the number of
// workers (1: the calling thread does everything), for work too small to pay for threads.
// Returns kPhaseDone, kPhaseCancelled when a pump saw a cancel, or the first result of
// take other than kPhaseDone.
template <class Job, class Take>
int run_in_order(int count, int window, std::atomic<bool>& stop, const Job& job, const Take& take,
                 int most_workers = limits::kMaxSearchThreads) {
    const int workers = std::min({worker_threads(), count, most_workers});
    std::vector<std::thread> threads;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<int> next{0}, taken{0};
    std::mutex mutex;
    std::condition_variable ready, room;
    if (workers > 1) {
        try {
            done = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) done[i].store(false);
            for (int t = 0; t < workers; ++t)
                threads.emplace_back([&] {
                    for (;;) {
                        const int k = next.fetch_add(1);
                        if (k >= count) return;
                        {
                            std::unique_lock<std::mutex> lock(mutex);
                            room.wait(lock,
                                      [&] { return stop.load() || k < taken.load() + window; });
                        }
                        if (stop.load()) return;
                        job(k);
                        done[k].store(true, std::memory_order_release);
                        { std::lock_guard<std::mutex> lock(mutex); }
                        ready.notify_all();
                    }
                });
        } catch (const std::exception&) {
            // Fewer threads than hoped for: the started ones take every item; with none
            // started the calling thread runs the jobs.
        }
    }

    int result = kPhaseDone;
    auto last_pump = Clock::now();
    for (int k = 0; k < count && result == kPhaseDone; ++k) {
        if (threads.empty()) {
            job(k);
        } else {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                const bool got = ready.wait_for(
                    lock, kPumpInterval, [&] { return done[k].load(std::memory_order_acquire); });
                lock.unlock();
                if (got) break;
                if (Clock::now() - last_pump >= kPumpInterval) {
                    last_pump = Clock::now();
                    if (!TBAR_CONTINUE()) {
                        result = kPhaseCancelled;
                        break;
                    }
                }
            }
            if (result != kPhaseDone) break;
        }
        result = take(k);
        last_pump = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.store(k + 1);
        }
        room.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop.store(true);
    }
    room.notify_all();
    for (std::thread& t : threads) t.join();
    return result;
}

// --- phase 1: the diagonal scan ------------------------------------------------------

// Scans kLanes diagonals at once.  Lane k walks the diagonal whose entries are
// row(x[t])[e0 + k + t] for t = 0, 1, ... (the profile row of the driving sequence's
// residue at t, read at an offset that moves with t), keeping the running sum that
// restarts at 0 when it falls below 0, and writes the highest value the sum took to
// best[k]: the best segment-pair score on that diagonal, which reaches T exactly when the
// diagonal holds a segment pair.  The sum is kept at most cap, so that a lane cannot
// overflow; a lane whose best is cap may have been cut short (the caller scans it again
// with wider lanes).  steps is the longest lane's length; shorter lanes run into the rows'
// padding, which lowers the sum and so cannot raise the best.
template <class Lane>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void scan_lanes(const std::int8_t* const* rows, const std::uint8_t* x, int steps, int e0,
                Lane cap, Lane* best_out) {
    // Written with the compilers' vector types: 32 bytes of lanes at a time (a register of
    // the wider instruction sets, two of the older ones).
    constexpr int kWidth = 32 / static_cast<int>(sizeof(Lane));
    constexpr int kVectors = kLanes / kWidth;
    typedef Lane Vector __attribute__((vector_size(32)));
    typedef std::int8_t Scores __attribute__((vector_size(kWidth)));
    Vector sum[kVectors] = {}, best[kVectors] = {};
    const Vector zero = {};
    Vector top = zero;
    for (int i = 0; i < kWidth; ++i) top[i] = cap;
    for (int s = 0; s < steps; ++s) {
        const std::int8_t* row = rows[matrix_code(x[s])] + e0 + s;
        for (int k = 0; k < kVectors; ++k) {
            Scores add;
            std::memcpy(&add, row + k * kWidth, sizeof add);
            Vector v = sum[k] + __builtin_convertvector(add, Vector);
            v = v < zero ? zero : v;
            v = v > top ? top : v;
            sum[k] = v;
            best[k] = best[k] > v ? best[k] : v;
        }
    }
    for (int k = 0; k < kVectors; ++k)
        for (int i = 0; i < kWidth; ++i) best_out[k * kWidth + i] = best[k][i];
}

// The caps of the two lane widths: a profile entry is at least -128 and at most 127, so a
// sum at most the cap plus one entry stays within the lane.
constexpr std::int16_t kNarrowCap = 32767 - 128;
constexpr std::int32_t kWideCap = 0x3FFFFFFF;

// The score profiles of one sequence: for every residue code c (0..31), the scores of c
// against each residue of the range, padded with kLanes entries of kPadScore.  The column
// profile holds S(c, r(q)) (the sequence stands as the second of a pair), the row profile
// S(r(p), c) (the sequence stands first); for a symmetric matrix they are the same.
struct Profile {
    const std::int8_t* column[kMatrixRows] = {};
    const std::int8_t* row[kMatrixRows] = {};
};

// The work of phase 1 that the workers share: the pairs in order, the profiles, and every
// pair's best segment-pair score per diagonal.
struct PairWork {
    const Input* input = nullptr;
    const Profile* profiles = nullptr;
    int pair_count = 0;
    const std::int16_t* pair_a = nullptr;
    const std::int16_t* pair_b = nullptr;
    const std::uint64_t* score_offset = nullptr;  // first entry of each pair's diagonals
    std::int32_t* scores = nullptr;
    std::atomic<bool> stop{false};
};

// Writes the best segment-pair score of every diagonal of pair k: entry d + la - 1 for
// diagonal d = q - p in 1 - la .. lb - 1.  Returns false when told to stop.
bool scan_pair(PairWork& work, int k) {
    const Input& in = *work.input;
    const int a = work.pair_a[k], b = work.pair_b[k];
    const int la = in.lengths[a], lb = in.lengths[b];
    if (la == 0 || lb == 0) return true;
    std::int32_t* scores = work.scores + work.score_offset[k];
    // Scans one group of lanes, narrow first and wide again when a lane reached the cap.
    std::int32_t best[kLanes];
    auto scan = [&](const std::int8_t* const* rows, const std::uint8_t* x, int steps, int e0,
                    int valid) {
        std::int16_t narrow[kLanes];
        scan_lanes<std::int16_t>(rows, x, steps, e0, kNarrowCap, narrow);
        bool capped = false;
        for (int lane = 0; lane < kLanes; ++lane) {
            best[lane] = narrow[lane];
            capped = capped || (lane < valid && narrow[lane] == kNarrowCap);
        }
        if (capped) scan_lanes<std::int32_t>(rows, x, steps, e0, kWideCap, best);
    };
    // Diagonals d >= 0: a's residue at t against b's at d + t, b's column profile driven
    // by a's residues; diagonal d has min(la, lb - d) steps.
    for (int e0 = 0; e0 < lb; e0 += kLanes) {
        if (work.stop.load(std::memory_order_relaxed)) return false;
        const int valid = std::min(kLanes, lb - e0);
        scan(work.profiles[b].column, in.residues[a], std::min(la, lb - e0), e0, valid);
        for (int lane = 0; lane < valid; ++lane) scores[e0 + lane + la - 1] = best[lane];
    }
    // Diagonals d = -e < 0: a's residue at e + t against b's at t, a's row profile driven
    // by b's residues; diagonal -e has min(la - e, lb) steps.
    for (int e0 = 1; e0 < la; e0 += kLanes) {
        if (work.stop.load(std::memory_order_relaxed)) return false;
        const int valid = std::min(kLanes, la - e0);
        scan(work.profiles[a].row, in.residues[b], std::min(lb, la - e0), e0, valid);
        for (int lane = 0; lane < valid; ++lane) scores[la - 1 - (e0 + lane)] = best[lane];
    }
    return true;
}

}  // namespace

// --- the working state ---------------------------------------------------------------

struct Search::State {
    Input in;
    int L = 0;                        // the longest searched length
    int width = 0;                    // 3L: entries of a diagonal table
    std::uint32_t* tables = nullptr;  // n tables of width entries, one bit per sequence
    FarArray<PairRecord> pairs;
    FarArray<Candidate> candidates;
    // Phase 1's best segment-pair score of every diagonal of every pair a < b: entry
    // score_offset[pair_index[a][b]] + d + l_a - 1 for diagonal d.  Phase 2's rule beyond
    // the budget orders placements by these scores.
    std::int32_t* scores = nullptr;
    std::uint64_t score_offset[limits::kMaxRows * (limits::kMaxRows - 1) / 2 + 1] = {};
    std::int16_t pair_index[limits::kMaxRows][limits::kMaxRows] = {};
    // Phase 2's outcome: bit a set when first member a's candidate sets came from the
    // strongest-first rule; the largest exact enumeration (sets and placement tests).
    std::uint32_t ruled = 0;
    ExpandStats stats;

    ~State() {
        MEMFPTRFREE(tables);
        MEMFPTRFREE(scores);
    }
    std::uint32_t* table(int i) const { return tables + std::size_t(i) * std::size_t(width); }
    // Entry index of table i, reading 0 outside the table.
    bool holds(int i, int index, int seq) const {
        if (index < 0 || index >= width) return false;
        return (table(i)[index] >> seq) & 1u;
    }
    // The best segment-pair score of sequences x and y (x != y) on the diagonal diagonal
    // (position in y minus position in x), which must lie within both sequences.
    std::int32_t pair_score(int x, int y, int diagonal) const {
        if (x > y) {
            std::swap(x, y);
            diagonal = -diagonal;
        }
        return scores[score_offset[pair_index[x][y]] + std::uint64_t(diagonal + in.lengths[x] - 1)];
    }
};

Search::Search() = default;
Search::~Search() = default;

std::span<const PairRecord> Search::pairs() const {
    return state_ ? state_->pairs.view() : std::span<const PairRecord>{};
}
std::span<const Candidate> Search::candidates() const {
    return state_ ? state_->candidates.view() : std::span<const Candidate>{};
}
std::uint32_t Search::strongest_first() const {
    return state_ ? state_->ruled : 0;
}
ExpandStats Search::expand_stats() const {
    return state_ ? state_->stats : ExpandStats{};
}

int Search::setup(const Input& input) {
    state_.reset();
    if (input.n < 2 || input.n > limits::kMaxRows || input.T < 1) return kPhaseFailed;
    int longest = 0;
    for (int i = 0; i < input.n; ++i) {
        if (input.lengths[i] < 0 || input.lengths[i] > limits::kMaxSearchedLength)
            return kPhaseFailed;
        if (input.lengths[i] > 0 && !input.residues[i]) return kPhaseFailed;
        longest = std::max(longest, input.lengths[i]);
    }
    auto state = std::make_unique<State>();
    state->in = input;
    state->in.M = std::max(input.M, 2);
    state->L = longest;
    state->width = 3 * longest;
    state->tables = far_new<std::uint32_t>(std::uint64_t(input.n) * std::uint64_t(state->width));
    if (!state->tables) return kPhaseFailed;
    state_ = std::move(state);
    return kPhaseDone;
}

// --- phase 1 -------------------------------------------------------------------------

int Search::pairwise() {
    if (!state_) return kPhaseFailed;
    State& st = *state_;
    const Input& in = st.in;
    const int n = in.n;
    TBAR_SETMESSAGE("performing pairwise comparisons...");
    TBAR_SETRANGE(2, 25, n * (n - 1) / 2);

    // The profiles, one far block for all of them.
    bool symmetric = true;
    for (int r = 0; r < kMatrixRows && symmetric; ++r)
        for (int c = 0; c < kMatrixRows; ++c)
            if (NSCRMATRIX[r][c] != NSCRMATRIX[c][r]) {
                symmetric = false;
                break;
            }
    std::uint64_t profile_bytes = 0;
    for (int i = 0; i < n; ++i)
        profile_bytes += std::uint64_t(kMatrixRows) * std::uint64_t(in.lengths[i] + kLanes);
    if (!symmetric) profile_bytes *= 2;
    struct FarFree {
        void operator()(void* p) const { MEMFPTRFREE(p); }
    };
    std::unique_ptr<std::int8_t, FarFree> profile_block(far_new<std::int8_t>(profile_bytes));
    if (!profile_block) return kPhaseFailed;
    Profile profiles[limits::kMaxRows];
    {
        std::int8_t* p = profile_block.get();
        for (int i = 0; i < n; ++i) {
            const int l = in.lengths[i];
            const std::uint8_t* r = in.residues[i];
            for (int c = 0; c < kMatrixRows; ++c) {
                for (int q = 0; q < l; ++q) p[q] = static_cast<std::int8_t>(score(c, r[q]));
                std::memset(p + l, static_cast<unsigned char>(kPadScore), kLanes);
                profiles[i].column[c] = p;
                p += l + kLanes;
            }
            if (symmetric) {
                std::copy(std::begin(profiles[i].column), std::end(profiles[i].column),
                          profiles[i].row);
                continue;
            }
            for (int c = 0; c < kMatrixRows; ++c) {
                for (int q = 0; q < l; ++q) p[q] = static_cast<std::int8_t>(score(r[q], c));
                std::memset(p + l, static_cast<unsigned char>(kPadScore), kLanes);
                profiles[i].row[c] = p;
                p += l + kLanes;
            }
        }
    }

    // The pairs in order and where each one's diagonal scores go.
    const int pair_count = n * (n - 1) / 2;
    std::int16_t pair_a[limits::kMaxRows * (limits::kMaxRows - 1) / 2];
    std::int16_t pair_b[limits::kMaxRows * (limits::kMaxRows - 1) / 2];
    {
        int k = 0;
        std::uint64_t entries = 0;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b, ++k) {
                pair_a[k] = static_cast<std::int16_t>(a);
                pair_b[k] = static_cast<std::int16_t>(b);
                st.pair_index[a][b] = static_cast<std::int16_t>(k);
                st.score_offset[k] = entries;
                if (in.lengths[a] > 0 && in.lengths[b] > 0)
                    entries += std::uint64_t(in.lengths[a] + in.lengths[b] - 1);
            }
        st.score_offset[k] = entries;
    }
    MEMFPTRFREE(st.scores);
    st.scores = far_new<std::int32_t>(st.score_offset[pair_count]);
    if (!st.scores) return kPhaseFailed;

    PairWork work;
    work.input = &in;
    work.profiles = profiles;
    work.pair_count = pair_count;
    work.pair_a = pair_a;
    work.pair_b = pair_b;
    work.score_offset = st.score_offset;
    work.scores = st.scores;

    // Appends pair k's records in diagonal order and notes them in both tables.
    auto merge = [&](int k) -> bool {
        const int a = pair_a[k], b = pair_b[k];
        const int la = in.lengths[a];
        const std::int32_t* scores = st.scores + st.score_offset[k];
        const auto entries = static_cast<int>(st.score_offset[k + 1] - st.score_offset[k]);
        for (int index = 0; index < entries; ++index) {
            if (scores[index] < in.T) continue;
            const int d = index - (la - 1);
            if (!st.pairs.push_back({static_cast<std::int16_t>(a), static_cast<std::int16_t>(b),
                                     static_cast<std::int16_t>(d)}))
                return false;
            st.table(a)[st.L + d] |= std::uint32_t{1} << b;
            st.table(b)[st.L - d] |= std::uint32_t{1} << a;
        }
        return true;
    };

    // The workers scan the pairs; the calling thread merges them in order and counts the
    // progress steps.
    return run_in_order(
        pair_count, pair_count, work.stop, [&](int k) { scan_pair(work, k); },
        [&](int k) {
            if (!merge(k)) return kPhaseFailed;
            return TBAR_INCREMENT() ? kPhaseDone : kPhaseCancelled;
        });
}

// --- phase 2 -------------------------------------------------------------------------

namespace {

ExpandBudget g_budget = kExpandBudget;

// How one first member's enumeration ended.
enum class Walked { done, over_budget, stopped };

// The placements of one first member a: the pair records (a, b, d), as (sequence b,
// diagonal d relative to a), in the walk's order (b, then d); the placements of the
// sequences below a relative to a; and the tests between them.  poll is asked every few
// thousand placement tests whether to go on (false: cancelled, or the phase stops).
class Placements {
  public:
    Placements(const Search::State& st, int a, std::span<const PairRecord> from_a,
               const std::vector<std::pair<int, int>>& below, const std::function<bool()>& poll)
        : st_(st), a_(a), below_(below), poll_(poll) {
        seq_.reserve(from_a.size());
        delta_.reserve(from_a.size());
        for (const PairRecord& r : from_a) {
            seq_.push_back(r.b);
            delta_.push_back(r.d);
        }
    }

    int size() const { return static_cast<int>(seq_.size()); }
    int seq(int v) const { return seq_[static_cast<std::size_t>(v)]; }
    int delta(int v) const { return delta_[static_cast<std::size_t>(v)]; }
    long long tests() const { return tests_; }

    // Two placements are joined when their sequences differ and have a segment pair on the
    // diagonal the placements imply.
    bool adjacent(int u, int v) {
        ++tests_;
        const int x = seq(u), y = seq(v);
        if (x == y) return false;
        return st_.holds(x, st_.L + delta(v) - delta(u), y);
    }
    // The best segment-pair score of the two placements' sequences on the diagonal they
    // imply (v joined to u); of a and v when u is -1.
    std::int32_t score(int u, int v) const {
        if (u < 0) return st_.pair_score(a_, seq(v), delta(v));
        return st_.pair_score(seq(u), seq(v), delta(v) - delta(u));
    }

    // A set of placements (with a) may still be joined by a sequence below a; such a set
    // is found from that sequence's start instead.
    bool joined_from_below(const std::vector<int>& r) {
        for (const auto& [q, dq] : below_) {
            bool fits = true;
            for (int v : r) {
                ++tests_;
                if (!st_.holds(seq(v), st_.L + dq - delta(v), q)) {
                    fits = false;
                    break;
                }
            }
            if (fits) return true;
        }
        return false;
    }

    // Counts steps of work other than placement tests (word operations).
    void add_steps(long long n) { tests_ += n; }
    // Whether to go on: false once the step count passes limit (over_budget) or poll
    // said stop (stopped).  Cheap between the looks, which come every 4096 steps.
    bool go_on(long long limit) {
        if (state_ != Walked::done) return false;
        if (tests_ < next_look_) return true;
        next_look_ = tests_ + 4096;
        if (tests_ > limit)
            state_ = Walked::over_budget;
        else if (!poll_())
            state_ = Walked::stopped;
        return state_ == Walked::done;
    }
    Walked state() const { return state_; }
    void set_state(Walked w) { state_ = w; }

  private:
    const Search::State& st_;
    int a_;
    const std::vector<std::pair<int, int>>& below_;
    const std::function<bool()>& poll_;
    std::vector<int> seq_, delta_;
    long long tests_ = 0;
    long long next_look_ = 0;
    Walked state_ = Walked::done;
};

// The number of bits set in a word, without a library call where the instruction set
// has no such instruction.
inline int bit_count(std::uint64_t w) {
#if defined(__POPCNT__) || !defined(__x86_64__)
    return std::popcount(w);
#else
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((w * 0x0101010101010101ull) >> 56);
#endif
}

// The most placements one first member's exact enumeration works on: its joins are held
// as a matrix of bits (at most 32 MB); a first member with more is over any budget.
constexpr int kMostExactPlacements = 16384;

// The maximal-clique enumeration for one first member (Bron-Kerbosch with pivoting, over
// bit sets): every maximal set of placements that has at least need placements and that no
// sequence below a can join goes to sink, in the order found.  The joins are worked out
// first, as one bit row per placement (one placement test for each pair of placements);
// then each step of the walk works on 64 placements at once.  A first member whose joins
// alone would take more than a quarter of budget.tests is over budget before it starts.  The work
// is counted in steps (a placement test, or an operation on one word of 64 placements); the walk
// stops over budget after budget.sets maximal sets (kept or not: too small, or joined from below)
// or budget.tests steps.
class CliqueWalk {
  public:
    using Sink = std::function<void(const std::vector<int>&)>;
    CliqueWalk(Placements& pl, int need, const ExpandBudget& budget)
        : pl_(pl), need_(need), budget_(budget), count_(pl.size()), words_((count_ + 63) / 64) {}

    Walked run(const Sink& sink) {
        sink_ = &sink;
        // Working out the joins may take at most a quarter of the budget; a first member
        // with more placements than that allows is over budget at once.
        const long long joins = static_cast<long long>(count_) * (count_ - 1) / 2;
        if (count_ > kMostExactPlacements || joins > budget_.tests / 4) return Walked::over_budget;
        if (count_ == 0) return Walked::done;
        // The joins.
        rows_.assign(static_cast<std::size_t>(count_) * words_, 0);
        for (int u = 0; u < count_; ++u) {
            if (!go_on()) return pl_.state();
            for (int v = u + 1; v < count_; ++v)
                if (pl_.adjacent(u, v)) {
                    row(u)[v >> 6] |= std::uint64_t{1} << (v & 63);
                    row(v)[u >> 6] |= std::uint64_t{1} << (u & 63);
                }
        }
        // Each sequence's placements form one run of indices.
        for (int v = 0; v < count_; ++v) {
            if (v == 0 || pl_.seq(v) != pl_.seq(v - 1))
                runs_.push_back({v, v + 1});
            else
                runs_.back().second = v + 1;
        }
        // One level of sets per depth: a set grows by one placement per level, and holds
        // at most one placement of each sequence.
        levels_.assign(static_cast<std::size_t>(runs_.size() + 2) * 3 * words_, 0);
        std::uint64_t* p = level(0, 0);
        for (int v = 0; v < count_; ++v) p[v >> 6] |= std::uint64_t{1} << (v & 63);
        std::vector<int> r;
        expand(0, r);
        return pl_.state();
    }
    long sets() const { return sets_; }

  private:
    std::uint64_t* row(int v) { return rows_.data() + static_cast<std::size_t>(v) * words_; }
    // Set k (0: P, the placements that may join; 1: X, those that joined before; 2: the
    // branches) of a depth.
    std::uint64_t* level(int depth, int k) {
        return levels_.data() + (static_cast<std::size_t>(depth) * 3 + k) * words_;
    }
    bool go_on() { return pl_.go_on(budget_.tests); }
    void count_words(long long n) { pl_.add_steps(n); }
    static bool empty(const std::uint64_t* s, int words) {
        for (int w = 0; w < words; ++w)
            if (s[w]) return false;
        return true;
    }
    // Number of sequences with a placement in s.
    int sequences_in(const std::uint64_t* s) const {
        int count = 0;
        for (const auto& [begin, end] : runs_) {
            for (int w = begin >> 6; w <= (end - 1) >> 6; ++w) {
                std::uint64_t word = s[w];
                if (w == begin >> 6) word &= ~std::uint64_t{0} << (begin & 63);
                if (w == (end - 1) >> 6 && (end & 63)) word &= (std::uint64_t{1} << (end & 63)) - 1;
                if (word) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    }

    bool expand(int depth, std::vector<int>& r) {
        if (!go_on()) return false;
        std::uint64_t* p = level(depth, 0);
        std::uint64_t* x = level(depth, 1);
        count_words(words_);
        if (empty(p, words_)) {
            if (!empty(x, words_)) return true;
            // A maximal set: it counts against the budget whether or not it is kept.
            if (++sets_ > budget_.sets) {
                pl_.set_state(Walked::over_budget);
                return false;
            }
            if (static_cast<int>(r.size()) >= need_ && !pl_.joined_from_below(r)) {
                clique_.assign(r.begin(), r.end());
                std::sort(clique_.begin(), clique_.end());
                (*sink_)(clique_);
            }
            return true;
        }
        count_words(words_ + static_cast<long long>(runs_.size()));
        if (static_cast<int>(r.size()) + sequences_in(p) < need_) return true;

        // The pivot: the placement of P or X joined to most of P.
        int pivot = -1, best = -1;
        for (int w = 0; w < words_; ++w)
            for (std::uint64_t word = p[w] | x[w]; word; word &= word - 1) {
                const int u = w * 64 + std::countr_zero(word);
                const std::uint64_t* n = row(u);
                int joined = 0;
                for (int i = 0; i < words_; ++i) joined += bit_count(p[i] & n[i]);
                count_words(words_);
                if (joined > best) {
                    best = joined;
                    pivot = u;
                }
                if (!go_on()) return false;
            }
        std::uint64_t* branch = level(depth, 2);
        const std::uint64_t* pivot_row = row(pivot);
        for (int w = 0; w < words_; ++w) branch[w] = p[w] & ~pivot_row[w];

        std::uint64_t* p2 = level(depth + 1, 0);
        std::uint64_t* x2 = level(depth + 1, 1);
        for (int w = 0; w < words_; ++w)
            for (std::uint64_t word = branch[w]; word; word &= word - 1) {
                const int v = w * 64 + std::countr_zero(word);
                const std::uint64_t* n = row(v);
                for (int i = 0; i < words_; ++i) {
                    p2[i] = p[i] & n[i];
                    x2[i] = x[i] & n[i];
                }
                count_words(2LL * words_);
                r.push_back(v);
                const bool more = expand(depth + 1, r);
                r.pop_back();
                if (!more) return false;
                p[v >> 6] &= ~(std::uint64_t{1} << (v & 63));
                x[v >> 6] |= std::uint64_t{1} << (v & 63);
            }
        return true;
    }

    Placements& pl_;
    int need_;
    ExpandBudget budget_;
    int count_;
    int words_;
    std::vector<std::uint64_t> rows_, levels_;
    std::vector<std::pair<int, int>> runs_;
    const Sink* sink_ = nullptr;
    std::vector<int> clique_;
    long sets_ = 0;
};

// The strongest-first rule for one first member whose enumeration went over budget: from
// each of its budget.seeds strongest pair records (decreasing score, ties in the walk's
// order), a set grows by the placement whose summed score with the members so far is the
// highest among those joined to all of them (ties: the walk's order), until none is left.
// sink receives each set of at least need placements that no sequence below a can join,
// as the placements in the walk's order; the same set may come more than once.  Returns
// done or stopped.
Walked strongest_first(Placements& pl, int need, int seeds,
                       const std::function<void(const std::vector<int>&)>& sink) {
    const int count = pl.size();
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) order[static_cast<std::size_t>(v)] = v;
    std::vector<std::int32_t> seed_score(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) seed_score[static_cast<std::size_t>(v)] = pl.score(-1, v);
    std::stable_sort(order.begin(), order.end(), [&](int u, int v) {
        return seed_score[static_cast<std::size_t>(u)] > seed_score[static_cast<std::size_t>(v)];
    });
    order.resize(static_cast<std::size_t>(std::min(count, std::max(seeds, 0))));

    constexpr long long kNoLimit = std::numeric_limits<long long>::max();
    std::vector<int> set, open, kept;
    std::vector<std::int64_t> sums, kept_sums;
    for (int seed : order) {
        if (!pl.go_on(kNoLimit)) return pl.state();
        set.assign(1, seed);
        // The placements joined to the seed, in the walk's order, each with its summed
        // score with a and the seed.
        open.clear();
        sums.clear();
        for (int v = 0; v < count; ++v)
            if (pl.adjacent(seed, v)) {
                open.push_back(v);
                sums.push_back(std::int64_t{pl.score(-1, v)} + pl.score(seed, v));
            }
        while (!open.empty()) {
            if (!pl.go_on(kNoLimit)) return pl.state();
            std::size_t best = 0;
            for (std::size_t i = 1; i < open.size(); ++i)
                if (sums[i] > sums[best]) best = i;
            const int u = open[best];
            set.push_back(u);
            kept.clear();
            kept_sums.clear();
            for (std::size_t i = 0; i < open.size(); ++i) {
                const int v = open[i];
                if (v == u || !pl.adjacent(u, v)) continue;
                kept.push_back(v);
                kept_sums.push_back(sums[i] + pl.score(u, v));
            }
            open.swap(kept);
            sums.swap(kept_sums);
        }
        if (static_cast<int>(set.size()) < need) continue;
        std::sort(set.begin(), set.end());
        if (pl.joined_from_below(set)) continue;
        sink(set);
    }
    return pl.state();
}

// The depth-first walk's order of two sets with the same first member: their further
// members' (sequence, diagonal) pairs compared lexicographically, a set before the sets it
// is the beginning of.
bool walk_order(const Candidate& x, const Candidate& y) {
    const int n = std::min(x.count, y.count);
    for (int i = 1; i < n; ++i) {
        if (x.members[i] != y.members[i]) return x.members[i] < y.members[i];
        if (x.offsets[i] != y.offsets[i]) return x.offsets[i] < y.offsets[i];
    }
    return x.count < y.count;
}

// Below this many pair records phase 2 runs on the calling thread: starting the workers
// would cost more than they save.
constexpr std::size_t kThreadedExpandRecords = 2000;

// What phase 2 finds for one first member, made on a worker thread.
struct MemberSets {
    std::vector<Candidate> sets;  // in the walk's order
    bool ruled = false;           // from the strongest-first rule
    bool failed = false;          // memory ran out
    long exact_sets = 0;          // sets the exact enumeration found (when it finished)
    long long tests = 0;          // placement tests of the exact enumeration
};

// Phase 2 for first member a: the exact enumeration within the budget, else the rule.
// Returns false when poll stopped it.
bool member_sets(const Search::State& st, int a, std::span<const PairRecord> from_a,
                 const std::vector<std::pair<int, int>>& below, const ExpandBudget& budget,
                 const std::function<bool()>& poll, MemberSets& out) {
    const int need = st.in.M - 1;
    std::vector<int> placements;
    auto to_candidate = [&](const std::vector<int>& set) {
        Candidate& c = out.sets.emplace_back();
        c.count = static_cast<std::int16_t>(set.size() + 1);
        c.members[0] = static_cast<std::int16_t>(a);
        c.offsets[0] = 0;
        for (std::size_t i = 0; i < set.size(); ++i) {
            c.members[i + 1] = from_a[static_cast<std::size_t>(set[i])].b;
            c.offsets[i + 1] = from_a[static_cast<std::size_t>(set[i])].d;
        }
    };
    {
        Placements pl(st, a, from_a, below, poll);
        CliqueWalk walk(pl, need, budget);
        const Walked w = walk.run(to_candidate);
        out.tests = pl.tests();
        if (w == Walked::stopped) return false;
        if (w == Walked::done) {
            out.exact_sets = walk.sets();
            std::sort(out.sets.begin(), out.sets.end(), walk_order);
            return true;
        }
    }
    // Over budget: the sets found so far are dropped.
    std::vector<Candidate>().swap(out.sets);
    out.ruled = true;
    Placements pl(st, a, from_a, below, poll);
    if (strongest_first(pl, need, budget.seeds, to_candidate) == Walked::stopped) return false;
    std::sort(out.sets.begin(), out.sets.end(), walk_order);
    out.sets.erase(std::unique(out.sets.begin(), out.sets.end()), out.sets.end());
    return true;
}

}  // namespace

ExpandBudget expand_budget() {
    return g_budget;
}
void set_expand_budget(const ExpandBudget& budget) {
    g_budget = budget;
}

int Search::expand(bool keep_pairs) {
    if (!state_) return kPhaseFailed;
    State& st = *state_;
    const Input& in = st.in;
    const std::span<const PairRecord> pairs = st.pairs.view();
    TBAR_SETMESSAGE("expanding diagonal sets...");
    TBAR_SETRANGE(25, 75, static_cast<int>(pairs.size()));
    st.ruled = 0;
    st.stats = {};

    int result = kPhaseDone;
    try {
        // For each sequence, the placements below it: (q, diagonal of q relative to it).
        std::vector<std::vector<std::pair<int, int>>> below(static_cast<std::size_t>(in.n));
        for (const PairRecord& r : pairs)
            below[static_cast<std::size_t>(r.b)].emplace_back(r.a, -r.d);
        // The first members, each with its run of pair records.
        std::vector<std::size_t> begins;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (i == 0 || pairs[i].a != pairs[i - 1].a) begins.push_back(i);
        begins.push_back(pairs.size());
        const int members = static_cast<int>(begins.size()) - 1;
        auto records_of = [&](int k) {
            return pairs.subspan(
                begins[static_cast<std::size_t>(k)],
                begins[static_cast<std::size_t>(k) + 1] - begins[static_cast<std::size_t>(k)]);
        };

        // The workers enumerate one first member each (only reading the tables and the
        // records); the calling thread puts their sets into the candidate list in order.
        // A job that runs on the calling thread itself looks at the interface meanwhile.
        const ExpandBudget budget = g_budget;
        std::vector<MemberSets> made(static_cast<std::size_t>(members));
        std::atomic<bool> stop{false};
        bool cancelled = false;
        const std::thread::id caller = std::this_thread::get_id();
        auto last_pump = Clock::now();
        const std::function<bool()> poll = [&] {
            if (stop.load(std::memory_order_relaxed)) return false;
            if (std::this_thread::get_id() != caller) return true;
            if (Clock::now() - last_pump < kPumpInterval) return true;
            last_pump = Clock::now();
            if (TBAR_CONTINUE()) return true;
            cancelled = true;
            return false;
        };
        result = run_in_order(
            members, 2 * limits::kMaxSearchThreads, stop,
            [&](int k) {
                MemberSets& out = made[static_cast<std::size_t>(k)];
                const std::span<const PairRecord> from_a = records_of(k);
                try {
                    member_sets(st, from_a[0].a, from_a,
                                below[static_cast<std::size_t>(from_a[0].a)], budget, poll, out);
                } catch (const std::bad_alloc&) {
                    std::vector<Candidate>().swap(out.sets);
                    out.failed = true;
                }
            },
            [&](int k) {
                MemberSets& out = made[static_cast<std::size_t>(k)];
                if (cancelled) return kPhaseCancelled;
                if (out.failed) {
                    report_no_memory();
                    return kPhaseFailed;
                }
                for (const Candidate& c : out.sets)
                    if (!st.candidates.push_back(c)) return kPhaseFailed;
                if (out.ruled)
                    st.ruled |= std::uint32_t{1} << records_of(k)[0].a;
                else
                    st.stats.largest_sets = std::max(st.stats.largest_sets, out.exact_sets);
                if (!out.ruled)
                    st.stats.largest_tests = std::max(st.stats.largest_tests, out.tests);
                std::vector<Candidate>().swap(out.sets);
                last_pump = Clock::now();
                return tbar_advance(static_cast<int>(records_of(k).size())) ? kPhaseDone
                                                                            : kPhaseCancelled;
            },
            pairs.size() < kThreadedExpandRecords ? 1 : limits::kMaxSearchThreads);
    } catch (const std::bad_alloc&) {
        report_no_memory();
        result = kPhaseFailed;
    }
    if (!keep_pairs) st.pairs.release();
    return result;
}

// --- phase 3 -------------------------------------------------------------------------

namespace {

// The maximal segments reaching T on one diagonal of two sequences, scanned as phase 3
// defines it (blk_scan_segments, which the block editor's pair counts use too).  Each segment is
// [first, last] in positions of the first sequence.  A candidate's pairs are always pairs
// with a segment pair on that diagonal, and the scan depends on nothing else, so each
// (a, b, d) is scanned once for all candidates.
class PairSegments {
  public:
    PairSegments(const Input& in) : in_(in) {}

    struct Segment {
        int first, last;
    };
    // Scans the diagonal d (position in b minus position in a) of sequences a < b unless
    // that was done before.  May throw std::bad_alloc.
    void fill(int a, int b, int d) {
        auto [it, fresh] = index_.try_emplace(key(a, b, d), Range{});
        if (fresh) it->second = scan(a, b, d);
    }
    // The segments of a filled diagonal; reading only, so worker threads may call it.
    std::span<const Segment> of(int a, int b, int d) const {
        const Range& r = index_.find(key(a, b, d))->second;
        return {segments_.data() + r.begin, r.count};
    }

  private:
    struct Range {
        std::size_t begin = 0, count = 0;
    };
    static std::uint64_t key(int a, int b, int d) {
        return (std::uint64_t(a) << 40) | (std::uint64_t(b) << 32) | std::uint32_t(d + 0x10000);
    }
    Range scan(int a, int b, int d) {
        Range range{segments_.size(), 0};
        const std::uint8_t* ra = in_.residues[a];
        const std::uint8_t* rb = in_.residues[b];
        const int p0 = std::max(0, -d);
        const int pe = std::min(in_.lengths[a], in_.lengths[b] - d);
        blk_scan_segments(
            p0, pe, in_.T, [&](int p) { return score(ra[p], rb[p + d]); },
            [&](int first, int last) {
                segments_.push_back({first, last});
                ++range.count;
            });
        return range;
    }

    const Input& in_;
    std::unordered_map<std::uint64_t, Range> index_;
    std::vector<Segment> segments_;
};

// The regions of one candidate, in the order the column walk finds them, appended to out.
// The members' marks (member j's word has bit k when the pair (j, k) has a segment at the
// column) change only where a pair's segment begins or ends, and a column's groups follow
// from its marks alone; so the columns are visited as events, in order, rather than one by
// one, and the groups are worked out only where marks change.  events, sorted and
// counts are work space.
// May throw std::bad_alloc.
struct Event {
    int column;
    std::int8_t j, k;
    bool on;
};
void regions_of(const Candidate& cand, int L, int M, const PairSegments& segments,
                std::vector<Event>& events, std::vector<Event>& sorted, std::vector<int>& counts,
                std::vector<Region>& out) {
    const int c = cand.count;
    int lo[limits::kMaxRows];
    for (int k = 0; k < c; ++k) lo[k] = L - cand.offsets[k];

    events.clear();
    for (int k = 1; k < c; ++k)
        for (int j = 0; j < k; ++j) {
            const int d = cand.offsets[k] - cand.offsets[j];
            for (const PairSegments::Segment& seg :
                 segments.of(cand.members[j], cand.members[k], d)) {
                const auto jj = static_cast<std::int8_t>(j), kk = static_cast<std::int8_t>(k);
                events.push_back({seg.first + lo[j], jj, kk, true});
                events.push_back({seg.last + lo[j] + 1, jj, kk, false});
            }
        }
    // In column order (the order within a column does not matter: a pair's segments
    // neither touch nor overlap).  Many events are sorted by counting, in 0 .. 3L.
    const std::size_t columns = static_cast<std::size_t>(3 * L) + 2;
    if (events.size() * 8 < columns) {
        std::sort(events.begin(), events.end(),
                  [](const Event& x, const Event& y) { return x.column < y.column; });
    } else {
        counts.assign(columns + 1, 0);
        for (const Event& ev : events) ++counts[static_cast<std::size_t>(ev.column) + 1];
        for (std::size_t x = 1; x <= columns; ++x) counts[x] += counts[x - 1];
        sorted.resize(events.size());
        for (const Event& ev : events)
            sorted[static_cast<std::size_t>(counts[static_cast<std::size_t>(ev.column)]++)] = ev;
        events.swap(sorted);
    }

    // Runs of connected groups; a group is headed by its smallest member.  Before the
    // first event every member is alone, and after the last one again.
    std::uint32_t marks[limits::kMaxRows] = {};
    std::uint32_t previous[limits::kMaxRows];
    int run_start[limits::kMaxRows];
    for (int j = 0; j < c; ++j) {
        previous[j] = std::uint32_t{1} << j;
        run_start[j] = 0;
    }
    std::size_t e = 0;
    while (e < events.size()) {
        const int x = events[e].column;
        for (; e < events.size() && events[e].column == x; ++e) {
            const Event& ev = events[e];
            const std::uint32_t bit_k = std::uint32_t{1} << ev.k;
            const std::uint32_t bit_j = std::uint32_t{1} << ev.j;
            if (ev.on) {
                marks[ev.j] |= bit_k;
                marks[ev.k] |= bit_j;
            } else {
                marks[ev.j] &= ~bit_k;
                marks[ev.k] &= ~bit_j;
            }
        }
        std::uint32_t heads[limits::kMaxRows];
        std::uint32_t assigned = 0;
        for (int j = 0; j < c; ++j) {
            heads[j] = 0;
            if (assigned & (std::uint32_t{1} << j)) continue;
            std::uint32_t group = std::uint32_t{1} << j, grown = group;
            do {
                group = grown;
                for (std::uint32_t g = group; g; g &= g - 1) grown |= marks[std::countr_zero(g)];
            } while (grown != group);
            heads[j] = group;
            assigned |= group;
        }
        for (int j = 0; j + 1 < c; ++j) {
            if (heads[j] == previous[j]) continue;
            if (previous[j] && std::popcount(previous[j]) >= M && x - run_start[j] >= 2) {
                Region& region = out.emplace_back();
                region.length = x - run_start[j];
                for (std::uint32_t g = previous[j]; g; g &= g - 1) {
                    const int k = std::countr_zero(g);
                    region.members[region.count] = cand.members[k];
                    region.starts[region.count] = run_start[j] - lo[k];
                    ++region.count;
                }
            }
            if (heads[j]) run_start[j] = x;
            previous[j] = heads[j];
        }
    }
}

// The regions handed on so far, so that a region several candidates give is handed on
// once, where it first comes.  That is common: a connected group of members lies in every
// candidate that holds all of them at the same diagonals, and where the candidates' other
// members do not join it, each candidate gives it over the same columns.  Each region is
// kept as its words (count, length, then member << 16 | start for each member) in one
// pool, found through an open-addressing table of (hash, pool offset + 1) slots (0: empty),
// grown to keep it at most half full; the pool is read only when the hashes agree.  The
// hashes are worked out by the workers (hash_of), the table is used by the calling thread
// only.  May throw std::bad_alloc.
class SeenRegions {
  public:
    static std::uint64_t hash_of(const Region& region) {
        std::uint64_t h = mix(0x9E3779B97F4A7C15ull, word(region.count, region.length));
        for (int k = 0; k < region.count; ++k)
            h = mix(h, word(region.members[k], region.starts[k]));
        return h;
    }
    // Brings the slot a region of this hash is looked for in into the cache.
    void prefetch(std::uint64_t h) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
    }
    // True the first time a region is asked about, false for each repeat; h is its hash_of.
    bool first_time(const Region& region, std::uint64_t h) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.at == 0) {
                slot = {h, pool_.size() + 1};
                pool_.push_back(static_cast<std::uint32_t>(region.count));
                pool_.push_back(static_cast<std::uint32_t>(region.length));
                for (int k = 0; k < region.count; ++k)
                    pool_.push_back(word(region.members[k], region.starts[k]));
                ++used_;
                return true;
            }
            if (slot.hash == h && same(region, slot.at - 1)) return false;
        }
    }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t at = 0;  // pool offset + 1; 0: empty
    };
    static std::uint32_t word(int high, int low) {
        return static_cast<std::uint32_t>(high) << 16 | static_cast<std::uint32_t>(low);
    }
    static std::uint64_t mix(std::uint64_t h, std::uint32_t w) {
        h ^= w;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    }
    bool same(const Region& region, std::uint64_t at) const {
        const std::uint32_t* w = pool_.data() + at;
        if (w[0] != static_cast<std::uint32_t>(region.count) ||
            w[1] != static_cast<std::uint32_t>(region.length))
            return false;
        for (int k = 0; k < region.count; ++k)
            if (w[2 + k] != word(region.members[k], region.starts[k])) return false;
        return true;
    }
    void grow() {
        std::vector<Slot> slots(std::max<std::size_t>(1024, 2 * slots_.size()));
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : slots_) {
            if (slot.at == 0) continue;
            std::size_t i = slot.hash & mask;
            while (slots[i].at != 0) i = (i + 1) & mask;
            slots[i] = slot;
        }
        slots_.swap(slots);
    }

    std::vector<std::uint32_t> pool_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace

namespace {

// The SP-score a block made of the region starts with (as BLK_NEW computes it): over its
// columns, the sum of the scores of every pair of members, the earlier member's residue
// first.
std::int32_t region_score(const Input& in, const Region& region) {
    std::int64_t sum = 0;
    for (int c = 0; c < region.length; ++c)
        for (int i = 0; i + 1 < region.count; ++i) {
            const std::uint8_t ri = in.residues[region.members[i]][region.starts[i] + c];
            for (int k = i + 1; k < region.count; ++k)
                sum += score(ri, in.residues[region.members[k]][region.starts[k] + c]);
        }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

int Search::extract(const std::function<bool(const Region&)>& sink) {
    if (!state_) return kPhaseFailed;
    State& st = *state_;
    const Input& in = st.in;
    const std::span<const Candidate> candidates = st.candidates.view();
    TBAR_SETMESSAGE("extracting blocks...");
    TBAR_SETRANGE(75, 100, static_cast<int>(candidates.size()));

    // Candidates are worked on in chunks; the workers make each chunk's regions, and the
    // calling thread hands them to the sink in order.
    constexpr int kChunk = 64;
    const int chunks = static_cast<int>((candidates.size() + kChunk - 1) / kChunk);
    int pending_steps = 0;
    try {
        // Every diagonal a candidate's pairs lie on is scanned first, here, so that the
        // workers only read the segments.
        PairSegments segments(in);
        auto last_pump = Clock::now();
        for (const Candidate& cand : candidates) {
            for (int k = 1; k < cand.count; ++k)
                for (int j = 0; j < k; ++j)
                    segments.fill(cand.members[j], cand.members[k],
                                  cand.offsets[k] - cand.offsets[j]);
            if (Clock::now() - last_pump >= kPumpInterval) {
                last_pump = Clock::now();
                if (!TBAR_CONTINUE()) return kPhaseCancelled;
            }
        }

        struct Chunk {
            std::vector<Region> regions;
            std::vector<std::uint64_t> hashes;  // SeenRegions::hash_of each region
            bool failed = false;                // memory ran out on the worker
        };
        std::vector<Chunk> made(static_cast<std::size_t>(chunks));
        SeenRegions seen;
        std::atomic<bool> stop{false};
        last_pump = Clock::now();
        const int result = run_in_order(
            chunks, 4 * limits::kMaxSearchThreads, stop,
            [&](int k) {
                Chunk& chunk = made[static_cast<std::size_t>(k)];
                try {
                    std::vector<Event> events, sorted;
                    std::vector<int> counts;
                    const std::size_t end =
                        std::min(candidates.size(), std::size_t(k + 1) * kChunk);
                    for (std::size_t i = std::size_t(k) * kChunk; i < end && !stop.load(); ++i)
                        regions_of(candidates[i], st.L, in.M, segments, events, sorted, counts,
                                   chunk.regions);
                    chunk.hashes.reserve(chunk.regions.size());
                    for (const Region& region : chunk.regions)
                        chunk.hashes.push_back(SeenRegions::hash_of(region));
                } catch (const std::bad_alloc&) {
                    chunk.failed = true;
                }
            },
            [&](int k) {
                Chunk& chunk = made[static_cast<std::size_t>(k)];
                if (chunk.failed) {
                    report_no_memory();
                    return kPhaseFailed;
                }
                // Nothing may leave this call by an exception while the workers run: the
                // note of the regions seen, and the sink, may run out of memory.
                try {
                    constexpr std::size_t kAhead = 8;  // slots brought into the cache ahead
                    const std::size_t count = chunk.regions.size();
                    for (std::size_t i = 0; i < std::min(count, kAhead); ++i)
                        seen.prefetch(chunk.hashes[i]);
                    for (std::size_t i = 0; i < count; ++i) {
                        if (i + kAhead < count) seen.prefetch(chunk.hashes[i + kAhead]);
                        if (seen.first_time(chunk.regions[i], chunk.hashes[i]) &&
                            !sink(chunk.regions[i]))
                            return kPhaseFailed;
                        // Making blocks takes time of its own: the interface is looked at
                        // meanwhile.
                        if ((i & 255) == 255 && Clock::now() - last_pump >= kPumpInterval) {
                            last_pump = Clock::now();
                            if (!TBAR_CONTINUE()) return kPhaseCancelled;
                        }
                    }
                } catch (const std::bad_alloc&) {
                    report_no_memory();
                    return kPhaseFailed;
                }
                std::vector<Region>().swap(chunk.regions);
                std::vector<std::uint64_t>().swap(chunk.hashes);
                // One progress step per candidate, counted in batches between looks at
                // the interface.
                pending_steps +=
                    static_cast<int>(std::min(candidates.size(), std::size_t(k + 1) * kChunk) -
                                     std::size_t(k) * kChunk);
                if (Clock::now() - last_pump >= kPumpInterval) {
                    last_pump = Clock::now();
                    const int steps = pending_steps;
                    pending_steps = 0;
                    if (!tbar_advance(steps)) return kPhaseCancelled;
                }
                return kPhaseDone;
            });
        if (result != kPhaseDone) return result;
    } catch (const std::bad_alloc&) {
        report_no_memory();
        return kPhaseFailed;
    }
    if (pending_steps > 0 && !tbar_advance(pending_steps)) return kPhaseCancelled;
    return kPhaseDone;
}

int worker_threads() {
    if (g_thread_limit > 0) return std::min(g_thread_limit, limits::kMaxSearchThreads);
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(hw), 1, limits::kMaxSearchThreads);
}

void set_worker_thread_limit(int limit) {
    g_thread_limit = std::clamp(limit, 0, limits::kMaxSearchThreads);
}

}  // namespace findsim

// --- the entry point -----------------------------------------------------------------

namespace {

// The residue pointers of the searched sequences, each released once when the set goes.
class SearchedResidues {
  public:
    ~SearchedResidues() {
        for (int i = 0; i < count_; ++i) SEQ_RELPTR(ids_[i]);
    }
    bool add(ObjId id, int start) {
        std::uint8_t* p = SEQ_GETPTR(id, start);
        if (!p) return false;
        ids_[count_] = id;
        ptrs_[count_] = p;
        ++count_;
        return true;
    }
    const std::uint8_t* at(int i) const { return ptrs_[i]; }

  private:
    ObjId ids_[limits::kMaxRows] = {};
    const std::uint8_t* ptrs_[limits::kMaxRows] = {};
    int count_ = 0;
};

// The SP-scores of regions from prefix sums along their pairs' diagonals: a region's
// score is, for every pair of members, the sum of the pair's scores along its diagonal
// over the region's columns, so one difference of two prefix sums per pair.  The sums of a
// diagonal are made the first time it is needed; past kMostPrefixEntries entries in all,
// the scores are added up column by column instead.
class RegionScores {
  public:
    explicit RegionScores(const findsim::Input& in) : in_(in) {}

    std::int32_t operator()(const findsim::Region& region) {
        std::int64_t sum = 0;
        for (int j = 0; j + 1 < region.count; ++j)
            for (int k = j + 1; k < region.count; ++k) {
                const int a = region.members[j], b = region.members[k];
                const int d = region.starts[k] - region.starts[j];
                const std::vector<std::int32_t>* prefix = prefix_of(a, b, d);
                if (!prefix) return findsim::region_score(in_, region);
                const int p0 = std::max(0, -d);
                sum += (*prefix)[static_cast<std::size_t>(region.starts[j] + region.length - p0)] -
                       (*prefix)[static_cast<std::size_t>(region.starts[j] - p0)];
            }
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    }

  private:
    static constexpr std::size_t kMostPrefixEntries = std::size_t{1} << 25;

    // The prefix sums of diagonal d of sequences a < b, from its first position on; null
    // when there is no room for them.  May throw std::bad_alloc.
    const std::vector<std::int32_t>* prefix_of(int a, int b, int d) {
        const std::uint64_t key =
            (std::uint64_t(a) << 40) | (std::uint64_t(b) << 32) | std::uint32_t(d + 0x10000);
        // The regions scored one after the other share most of their diagonals: a small
        // direct-mapped table of the last ones found saves most lookups in the map (whose
        // entries stay where they are as it grows).
        if (recent_.empty()) recent_.resize(std::size_t{1} << kRecentBits);
        Recent& recent = recent_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits)];
        if (recent.key == key) return recent.prefix;
        if (auto it = prefixes_.find(key); it != prefixes_.end()) {
            recent = {key, &it->second};
            return &it->second;
        }
        const int p0 = std::max(0, -d);
        const int pe = std::min(in_.lengths[a], in_.lengths[b] - d);
        const auto count = static_cast<std::size_t>(std::max(pe - p0, 0)) + 1;
        if (entries_ + count > kMostPrefixEntries) return nullptr;
        entries_ += count;
        std::vector<std::int32_t>& prefix = prefixes_[key];
        prefix.resize(count);
        std::int32_t running = 0;
        for (int p = p0; p < pe; ++p) {
            prefix[static_cast<std::size_t>(p - p0)] = running;
            running += findsim::score(in_.residues[a][p], in_.residues[b][p + d]);
        }
        prefix[count - 1] = running;
        return &prefix;
    }

    struct Recent {
        std::uint64_t key = ~std::uint64_t{0};
        const std::vector<std::int32_t>* prefix = nullptr;
    };
    static constexpr int kRecentBits = 12;

    const findsim::Input& in_;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> prefixes_;
    std::vector<Recent> recent_;  // made when first needed
    std::size_t entries_ = 0;
};

}  // namespace

int SEARCHMSPJOIN(ListHandle list, int n, const ObjId* ids, const int* starts, const int* ends,
                  int M, int T, SearchReport* report) {
    SearchReport ignored;
    SearchReport& told = report ? *report : ignored;
    told = {};
    if (n < 2) return 0;
    if (n > limits::kMaxRows || !ids || !starts || !ends || T < 1) return -1;

    findsim::Input input;
    input.n = n;
    input.M = std::max(M, 2);
    input.T = T;
    SearchedResidues residues;
    double srch_n = 1.0;
    for (int i = 0; i < n; ++i) {
        const int length = SEQ_LENGTH(ids[i]);
        if (starts[i] < 0 || ends[i] < starts[i] || ends[i] > length ||
            ends[i] - starts[i] > limits::kMaxSearchedLength)
            return -1;
        if (!residues.add(ids[i], starts[i])) return -1;
        input.residues[i] = residues.at(i);
        input.lengths[i] = ends[i] - starts[i];
        srch_n *= static_cast<double>(input.lengths[i]);
    }

    findsim::Search search;
    if (search.setup(input) != findsim::kPhaseDone) return -1;
    auto code = [](int phase) { return phase == findsim::kPhaseCancelled ? 2 : -1; };
    if (int r = search.pairwise(); r != findsim::kPhaseDone) return code(r);
    if (search.pairs().empty()) return 0;
    if (int r = search.expand(); r != findsim::kPhaseDone) return code(r);
    told.strongest_first = search.strongest_first();
    if (search.candidates().empty()) return 0;

    // The regions are held, in their order, while they fit the results list (its capacity,
    // 32 767); past that only the best that many by the list's order (more members, then
    // the higher SP-score, then the later region), in a heap whose top is the worst.  Blocks
    // are made once phase 3 has ended: in region order when every region fitted, as the
    // list would have had them; otherwise the held ones worst first, so that each goes to
    // the front of the list.  Either way the list ends as inserting every block into it
    // would have left it, without making the blocks it would have turned away.
    struct Held {
        findsim::Region region;
        std::int32_t score = 0;
        std::int64_t index = 0;
    };
    auto ranks_before = [](const Held& x, const Held& y) {
        if (x.region.count != y.region.count) return x.region.count > y.region.count;
        if (x.score != y.score) return x.score > y.score;
        return x.index > y.index;
    };
    const auto capacity = static_cast<std::size_t>(results_capacity());
    std::vector<Held> held;
    bool overflowed = false;
    std::int64_t index = 0;
    RegionScores scores(input);
    int r = findsim::kPhaseDone;
    try {
        r = search.extract([&](const findsim::Region& region) {
            if (!overflowed && held.size() < capacity) {
                held.push_back({region, 0, index++});
                return true;
            }
            if (!overflowed) {
                // Only now do the scores matter.
                for (Held& h : held) h.score = scores(h.region);
                std::make_heap(held.begin(), held.end(), ranks_before);
                overflowed = true;
            }
            // A region with fewer members than the worst held one cannot get in, whatever
            // its score.
            const Held& worst = held.front();
            if (region.count < worst.region.count) {
                ++index;
                return true;
            }
            const Held h{region, scores(region), index++};
            if (ranks_before(h, held.front())) {
                std::pop_heap(held.begin(), held.end(), ranks_before);
                held.back() = h;
                std::push_heap(held.begin(), held.end(), ranks_before);
            }
            return true;
        });
    } catch (const std::bad_alloc&) {
        findsim::report_no_memory();
        return -1;
    }
    if (r != findsim::kPhaseDone) return code(r);
    if (overflowed) {
        told.list_full = true;
        std::sort_heap(held.begin(), held.end(), ranks_before);  // best first
        std::reverse(held.begin(), held.end());
    }

    auto make_block = [&](const findsim::Region& region) {
        ObjId member_ids[limits::kMaxRows];
        int member_starts[limits::kMaxRows];
        for (int k = 0; k < region.count; ++k) {
            member_ids[k] = ids[region.members[k]];
            member_starts[k] = starts[region.members[k]] + region.starts[k];
        }
        return BLK_NEW(region.count, member_ids, member_starts, region.length, srch_n, T);
    };
    // Making blocks takes time of its own: the interface is looked at meanwhile.
    auto last_pump = std::chrono::steady_clock::now();
    auto go_on = [&](std::size_t i) {
        if ((i & 255) != 255 ||
            std::chrono::steady_clock::now() - last_pump < std::chrono::milliseconds(20))
            return true;
        last_pump = std::chrono::steady_clock::now();
        return TBAR_CONTINUE() != 0;
    };
    ResultScoreScope noted_scores;
    try {
        std::size_t i = 0;
        int made = 0;
        if (!overflowed && LIST_SIZE(list) == 0) {
            // While the blocks fit, they are made in region order (their ids follow it) and
            // then inserted worst first (equal ones in region order), so that each goes to
            // the front of the list.  The list ends as inserting each block as it was made
            // would have left it (of equal blocks the one inserted later comes first),
            // without a walk along the list for every insertion.  After a cancel or a
            // failure the blocks made so far are inserted the same way; once the list would
            // be full, the loop below goes on from there.
            std::vector<ObjId> blocks;
            blocks.reserve(held.size());
            int stopped = 0;  // 2: cancelled, -1: a block could not be made
            for (; i < held.size() && !results_full(list, static_cast<int>(blocks.size()));) {
                const ObjId block = make_block(held[i].region);
                if (!block) {
                    stopped = -1;
                    break;
                }
                blocks.push_back(block);
                if (!go_on(i++)) {
                    stopped = 2;
                    break;
                }
            }
            // Ranked by what the blocks themselves report, as the list compares them:
            // worst first, of equal blocks the earlier one first.
            struct Ranked {
                int included = 0;
                std::int32_t score = 0;
                std::size_t index = 0;
            };
            std::vector<Ranked> order(blocks.size());
            for (std::size_t k = 0; k < order.size(); ++k) {
                BLK_GETSCORES(blocks[k], nullptr, &order[k].included, nullptr, &order[k].score);
                order[k].index = k;
            }
            std::sort(order.begin(), order.end(), [](const Ranked& x, const Ranked& y) {
                if (x.included != y.included) return x.included < y.included;
                if (x.score != y.score) return x.score < y.score;
                return x.index < y.index;
            });
            for (std::size_t k = 0; k < order.size(); ++k) {
                if (result_insert(list, blocks[order[k].index]) == 0) {
                    // The refused block is gone; so must be the ones not yet inserted.
                    for (std::size_t j = k + 1; j < order.size(); ++j)
                        BLK_DISPOSE(blocks[order[j].index]);
                    return -1;
                }
            }
            if (stopped != 0) return stopped;
            made = static_cast<int>(blocks.size());
        }
        for (; i < held.size(); ++i) {
            const findsim::Region& region = held[i].region;
            // A full list keeps the best blocks: a region that would rank below all of them
            // is not made into a block at all, and a better one first makes room.
            if (results_full(list)) {
                told.list_full = true;
                if (LIST_SIZE(list) > 0) {
                    const std::int32_t score = overflowed ? held[i].score : scores(region);
                    if (result_ranks_last(list, region.count, score)) continue;
                    if (!result_drop_last(list)) return -1;
                }
            }
            const ObjId block = make_block(region);
            if (!block) return -1;
            ++made;
            bool full = false;
            const int placed = result_insert(list, block, &full);
            told.list_full = told.list_full || full;
            if (placed == 0) return -1;
            if (!go_on(i)) return 2;
        }
        return made > 0 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        findsim::report_no_memory();
        return -1;
    }
}

std::vector<std::string> search_report_lines(const SearchReport& report, const int* rows) {
    std::vector<std::string> lines;
    if (report.strongest_first != 0) {
        std::vector<int> named;
        for (int i = 0; i < limits::kMaxRows; ++i)
            if (report.strongest_first & (std::uint32_t{1} << i))
                named.push_back(rows ? rows[i] : i + 1);
        std::string text = named.size() == 1 ? "Sequence " : "Sequences ";
        for (std::size_t k = 0; k < named.size(); ++k) {
            if (k > 0) text += k + 1 == named.size() ? " and " : ", ";
            text += std::to_string(named[k]);
        }
        text +=
            named.size() == 1
                ? " had more candidate sets than the search lists in full; its strongest were kept"
                : " had more candidate sets than the search lists in full; their strongest were "
                  "kept";
        lines.push_back(text);
    }
    if (report.list_full)
        lines.push_back("The results list is full; the best " +
                        std::to_string(limits::kMaxListValues) + " blocks were kept");
    return lines;
}

}  // namespace kudra
