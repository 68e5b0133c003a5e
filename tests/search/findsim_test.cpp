// The segment-pair-overlap search: the cases of the rule one by one, then the shipped form
// against the literal one (tests/search/literal_findsim.h) phase by phase and block by
// block on generated inputs, cancels in every phase, and running out of memory.
#include "search/findsim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "search/results.h"
#include "search/timebar.h"
#include "tests/search/literal_findsim.h"
#include "tests/support/model_fixture.h"
#include "tests/support/seqgen.h"

namespace kudra {
namespace {

namespace literal = test::literal;

// One search case: the sequence texts, the searched ranges (end -1: to the end), M and T.
struct Case {
    // One entry per sequence. The other vectors are matched to it by position and may be shorter
    // or empty, because range_starts and range_ends fill in the rest.
    std::vector<std::string> texts;
    // Half-open ranges counted from 0: start 2 and end 12 search ten residues. A missing start
    // becomes 0 and a missing end becomes -1.
    std::vector<int> starts, ends;
    // The least number of sequences a reported set must have; the tests use 2 to n.
    int M = 2;
    // The score that a diagonal's running sum must reach for two sequences to count as a segment
    // pair. Reaching it exactly is enough.
    int T = 20;
};

// A block as the results list holds it: its id and its record.
struct Made {
    ObjId id = 0;
    BlockRecord record;
    // Compares the id as well as the record, so two equal vectors of Made mean the same blocks,
    // made in the same order and listed in the same order. This only works between runs that both
    // began after a reset, because otherwise the ids have moved on.
    bool operator==(const Made&) const = default;
};

// Fails the test when a display's pump is reached: the pump counts and, from a chosen
// call on, cancels.
// Records the phase messages; cancels at the first pump of the given phase (1 to 3; 0:
// never).  How often the interface is pumped depends on the clock, so a phase, not a pump
// count, says when.
class CancellingDisplay final : public ProgressDisplay {
  public:
    explicit CancellingDisplay(std::size_t phase = 0) : phase_(phase) {}
    // Any non-zero handle would do; the tests read a 0 from TBAR_CREATE as failure.
    TimeBarWindow create(std::uintptr_t, const char*) override { return 7; }
    void destroy(TimeBarWindow) override {}
    // Keeps a copy of the text, so the messages can still be compared once the search has
    // returned.
    void set_message(TimeBarWindow, const char* text) override { messages.push_back(text); }
    void draw_bar(TimeBarWindow, int) override {}
    void pump(TimeBarWindow) override {
        // The search sends one message as each phase begins, so the number of messages so far is
        // the number of the running phase. With phase_ 2, the pumps of phase 1 see one message and
        // pass, and the first pump after the second message cancels.
        if (phase_ != 0 && messages.size() == phase_) tbar_cancel();
    }
    std::vector<std::string> messages;

  private:
    std::size_t phase_;
};

// Gives each test an open time bar and puts the global search settings back afterwards. Its
// helpers run one Case through the shipped search and through the literal one, in a form that can
// be compared with ==.
class FindsimTest : public test::ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A test that installs its own display destroys this bar first and creates a new one at
        // its end, so that TearDown finds a bar to destroy.
        ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
    }
    void TearDown() override {
        TBAR_DESTROY();
        // The displays are local variables of the tests, so the pointer must not outlast the test
        // that set it.
        tbar_set_display(nullptr);
        // The thread limit, the expansion budget and the list capacity are global. Without these
        // three calls, a value lowered by one test would change the results of the tests that run
        // after it.
        findsim::set_worker_thread_limit(0);
        findsim::set_expand_budget(findsim::kExpandBudget);
        results_set_capacity(0);
        ModelTest::TearDown();
    }

    // Makes the case's sequences (ids 2, 3, ... after a reset).
    std::vector<ObjId> make_sequences(const Case& c) {
        // Each call makes new sequences, even for a case already used. Whoever wants the same ids
        // again must reset the alignment first.
        std::vector<ObjId> ids;
        for (const std::string& t : c.texts) {
            ObjId id = new_sequence(t);
            EXPECT_NE(id, 0);
            ids.push_back(id);
        }
        return ids;
    }
    static std::vector<int> range_ends(const Case& c) {
        std::vector<int> ends = c.ends;
        // Missing ends become -1 here and the text's length in the loop below. For texts of 10 and
        // 8 residues, ends {5} grows to {5, -1} and comes out as {5, 8}.
        ends.resize(c.texts.size(), -1);
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (ends[i] < 0) ends[i] = static_cast<int>(c.texts[i].size());
        return ends;
    }
    static std::vector<int> range_starts(const Case& c) {
        std::vector<int> starts = c.starts;
        // A missing start is 0, the beginning of the sequence.
        starts.resize(c.texts.size(), 0);
        return starts;
    }

    // Runs SEARCHMSPJOIN over the case in a fresh results list; the blocks in list order.
    std::vector<Made> run_shipped(const Case& c, int* result) {
        // The case is turned into sequences on every call, so a test that calls this twice and
        // compares ids has to call ALN_RESET in between.
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
        *result = SEARCHMSPJOIN(list, static_cast<int>(ids.size()), ids.data(), starts.data(),
                                ends.data(), c.M, c.T);
        // The records are copied out before the list is disposed of, because the blocks go with
        // the list that holds them.
        std::vector<Made> out = list_blocks(list);
        LIST_DISPOSE(list);
        return out;
    }
    static std::vector<Made> list_blocks(ListHandle list) {
        std::vector<Made> out;
        // List positions count from 1, so the last entry is at LIST_SIZE itself.
        for (int i = 1; i <= LIST_SIZE(list); ++i) {
            Made m;
            m.id = result_block(LIST_ELEMENT(list, i));
            // A block fresh from a search must not be marked as kept yet.
            EXPECT_FALSE(result_kept(LIST_ELEMENT(list, i)));
            EXPECT_EQ(blk_get_record(m.id, &m.record), 1);
            out.push_back(m);
        }
        return out;
    }

    // The literal search over the case: its phases' outputs and the blocks it makes, in
    // list order, inserted one by one as the rule says.
    struct LiteralRun {
        // Filled in the order of the phases. When a phase finds nothing or gives up, the members
        // after it stay empty and result stays 0.
        std::vector<findsim::PairRecord> pairs;
        literal::Expansion expansion;
        std::vector<findsim::Region> regions;
        std::vector<Made> blocks;
        int result = 0;
    };
    // by_definition: phase 2 by its restatement (for inputs the walk cannot finish).
    LiteralRun run_literal(const Case& c, bool by_definition, long budget = 2'000'000) {
        // Goes through the three literal phases and then builds the blocks with BLK_NEW and
        // LIST_INSERT, so that ids and list order can be compared with the shipped search too. The
        // residues are locked from input_of to release, and every return path has to release them.
        LiteralRun run;
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        findsim::Input in = input_of(ids, starts, ends, c.M, c.T);
        // The same tables object goes through all three phases: pairs receives it first, and
        // candidates and regions read it afterwards. That fixes the order of the calls.
        literal::Tables tables;
        run.pairs = literal::pairs(in, tables);
        // Without segment pairs there is nothing to expand, and the run ends as an empty result
        // with code 0.
        if (run.pairs.empty()) {
            release(ids, starts);
            return run;
        }
        // The budget bounds only the plain walk; the restatement takes none.
        run.expansion = by_definition ? literal::candidates_by_definition(in, tables, run.pairs)
                                      : literal::candidates(in, tables, run.pairs, budget);
        // The walk ran out of its budget, so its candidates are incomplete and must not be
        // compared. The caller sees this from expansion.finished.
        if (!run.expansion.finished) {
            release(ids, starts);
            return run;
        }
        run.regions = literal::regions(in, tables.L, run.expansion.candidates);
        double srch_n = 1.0;
        // The search space is the product of the lengths of all searched ranges: two ranges of 10
        // give 100. It is a double because thirty ranges of 90 residues would overflow any integer
        // type.
        for (std::size_t i = 0; i < ids.size(); ++i) srch_n *= ends[i] - starts[i];
        ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
        for (const findsim::Region& r : run.regions) {
            // Thirty is the largest number of sequences the search accepts, so a region cannot
            // have more members than this.
            ObjId member_ids[30];
            int member_starts[30];
            for (int k = 0; k < r.count; ++k) {
                // A region names its members by their position in the case, counted from 0, and
                // the block needs object ids.
                member_ids[k] = ids[r.members[k]];
                // Region starts count from the beginning of the searched range, block starts from
                // the beginning of the sequence. With a range start of 2, region start 0 becomes
                // position 2.
                member_starts[k] = starts[r.members[k]] + r.starts[k];
            }
            ObjId b = BLK_NEW(r.count, member_ids, member_starts, r.length, srch_n, c.T);
            EXPECT_NE(b, 0);
            // Each block must find a place in the list, because a refused one would make the
            // expected results too short.
            EXPECT_NE(LIST_INSERT(list, b), 0);
        }
        // The same codes as SEARCHMSPJOIN: 1 when there are blocks, 0 when there are none.
        run.result = run.regions.empty() ? 0 : 1;
        run.blocks = list_blocks(list);
        LIST_DISPOSE(list);
        release(ids, starts);
        return run;
    }

    // The searched residues of the sequences (locked until release).
    static findsim::Input input_of(const std::vector<ObjId>& ids, const std::vector<int>& starts,
                                   const std::vector<int>& ends, int M, int T) {
        findsim::Input in;
        in.n = static_cast<int>(ids.size());
        in.M = M;
        in.T = T;
        for (int i = 0; i < in.n; ++i) {
            // The pointer already stands at the range start, so everything computed from this
            // input, diagonals and region starts included, is relative to the ranges. Each call
            // here takes a lock that release gives back.
            in.residues[i] = SEQ_GETPTR(ids[i], starts[i]);
            in.lengths[i] = ends[i] - starts[i];
        }
        return in;
    }
    static void release(const std::vector<ObjId>& ids, const std::vector<int>&) {
        // Gives back exactly one lock per sequence, so it is called once for each input_of.
        for (ObjId id : ids) SEQ_RELPTR(id);
    }

    // Compares the shipped phases with the literal run's on the same sequences.
    void expect_same_phases(const Case& c, const LiteralRun& lit) {
        // Makes its own sequences from the case, because the literal run's were dropped by the
        // reset before this call.
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        findsim::Input in = input_of(ids, starts, ends, c.M, c.T);
        findsim::Search search;
        ASSERT_EQ(search.setup(in), findsim::kPhaseDone);
        ASSERT_EQ(search.pairwise(), findsim::kPhaseDone);
        // Compares the sequence of records, so their order has to match as well as their contents.
        // The phases are checked one after another, which lets the first message name the phase
        // where the two forms part.
        EXPECT_TRUE(std::ranges::equal(search.pairs(), lit.pairs)) << "pair records differ";
        ASSERT_EQ(search.expand(true), findsim::kPhaseDone);
        EXPECT_TRUE(std::ranges::equal(search.candidates(), lit.expansion.candidates))
            << "candidates differ: " << search.candidates().size() << " against "
            << lit.expansion.candidates.size();
        std::vector<findsim::Region> regions;
        ASSERT_EQ(search.extract([&](const findsim::Region& r) {
            regions.push_back(r);
            return true;
        }),
                  findsim::kPhaseDone);
        EXPECT_EQ(regions, lit.regions) << "regions differ";
        release(ids, starts);
        // Leaves nothing of this run behind, so that the search that follows in compare starts
        // with fresh ids.
        OBJ_DISPOSEALL();
        ASSERT_EQ(ALN_RESET(), 1);
    }

    // The whole comparison: phases, then blocks with their ids and the results list.
    // Returns false when the literal walk did not finish within its budget.
    bool compare(const Case& c, bool by_definition = false) {
        // The literal run, the phase comparison and the shipped run each start from a reset. That
        // is what makes the ids of the same block equal in the two runs compared at the end.
        ALN_RESET();
        LiteralRun lit = run_literal(c, by_definition);
        ALN_RESET();
        // The false return lets the caller count or reject the case. Nothing has been compared at
        // this point.
        if (!lit.expansion.finished) return false;
        expect_same_phases(c, lit);
        // The value -5 is none of the codes the tests expect (-1, 0, 1 and 2), so a result that
        // was not set shows up.
        int result = -5;
        std::vector<Made> shipped = run_shipped(c, &result);
        EXPECT_EQ(result, lit.result);
        // Checked apart from the contents, so that a failure shows the two counts and not only two
        // long vectors.
        EXPECT_EQ(shipped.size(), lit.blocks.size());
        EXPECT_EQ(shipped, lit.blocks) << "blocks or their order differ";
        ALN_RESET();
        return true;
    }
};

// --- the cases of the rule -----------------------------------------------------------

TEST_F(FindsimTest, NoSegmentPairGivesZeroAndAnEmptyList) {
    // The two texts have no letter in common, so no column is an identity, and nine columns stay
    // below 40.
    Case c{{"ACDEFGHIK", "LMNPQRSTV"}, {}, {}, 2, 40};
    int result = -5;
    EXPECT_TRUE(run_shipped(c, &result).empty());
    EXPECT_EQ(result, 0);
}

TEST_F(FindsimTest, TwoIdenticalRangesGiveOneBlockOverTheWholeRange) {
    // Ten distinct residues scoring 5 with themselves: only diagonal 0 reaches 50.
    const std::string core = "ACDEFGHIKL";
    // The ranges cut off the flanks: residues 2 to 11 of the first text and 1 to 10 of the second
    // are both exactly the core, ten residues each.
    Case c{{"WW" + core + "Y", "M" + core}, {2, 1}, {12, 11}, 2, 50};
    const std::vector<ObjId> ids = make_sequences(c);
    findsim::Input in = input_of(ids, c.starts, c.ends, c.M, c.T);
    findsim::Search search;
    ASSERT_EQ(search.setup(in), findsim::kPhaseDone);
    ASSERT_EQ(search.pairwise(), findsim::kPhaseDone);
    ASSERT_EQ(search.pairs().size(), 1u);
    // Sequences 0 and 1 on diagonal 0. In whole-sequence positions the core lies at 2 and 1, but
    // diagonals are counted between range starts.
    EXPECT_EQ(search.pairs()[0], (findsim::PairRecord{0, 1, 0}));
    ASSERT_EQ(search.expand(), findsim::kPhaseDone);
    ASSERT_EQ(search.candidates().size(), 1u);
    EXPECT_EQ(search.candidates()[0].count, 2);
    release(ids, c.starts);

    int result = -5;
    // The phases above used their own sequences. run_shipped makes another set, so the old one is
    // dropped first.
    ALN_RESET();
    std::vector<Made> blocks = run_shipped(c, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(blocks.size(), 1u);
    const BlockRecord& r = blocks[0].record;
    EXPECT_EQ(r.num_seqs, 2);
    EXPECT_EQ(r.orig_len, 10);
    // A member's start is orig_pos minus its offset, which gives back the two range starts 2 and
    // 1.
    EXPECT_EQ(r.orig_pos - r.offset[0], 2);  // each member starts at its range start
    EXPECT_EQ(r.orig_pos - r.offset[1], 1);
    // Ten identities at 5 each, which is exactly T.
    EXPECT_EQ(r.orig_score, 50);
    EXPECT_EQ(r.cutoff, 50);
    // Ten residues searched in each of two sequences: 10 times 10.
    EXPECT_DOUBLE_EQ(r.srch_n, 100.0);
}

TEST_F(FindsimTest, ASumThatRestartsAfterFallingBelowZeroStillReachesT) {
    // W against W scores 5, A against C -3.  On diagonal 0 the sum runs 5, 2, -1 (back to
    // 0), -3 (back to 0), then 5, 10, 15: T = 15 is reached only because the sum restarted
    // (without the restarts it would end at 11).
    ASSERT_EQ(test::test_score(1, 2), -3);
    Case c{{"WAAAWWW", "WCCCWWW"}, {}, {}, 2, 15};
    const std::vector<ObjId> ids = make_sequences(c);
    // Both texts are searched whole, seven residues each.
    findsim::Input in = input_of(ids, {0, 0}, {7, 7}, 2, 15);
    literal::Tables tables;
    std::vector<findsim::PairRecord> lit = literal::pairs(in, tables);
    findsim::Search search;
    ASSERT_EQ(search.setup(in), findsim::kPhaseDone);
    ASSERT_EQ(search.pairwise(), findsim::kPhaseDone);
    EXPECT_TRUE(std::ranges::equal(search.pairs(), lit));
    // The comparison above would also pass if both forms missed the diagonal, so its presence is
    // checked by itself.
    EXPECT_TRUE(std::ranges::find(lit, findsim::PairRecord{0, 1, 0}) != lit.end());
    release(ids, {});
}

TEST_F(FindsimTest, AnInconsistentTripleGivesOnlyPairs) {
    // A-B and B-C share segments, A-C do not (their shared parts differ).
    const std::string x = "ACDEFGHIKL", y = "MNPQRSTVWY";
    // The first two texts share x at position 0 of both. The last two share y, at position 10 of
    // the second and 6 of the third. Each shared part scores 10 times 5, exactly T.
    Case c{{x + "WWWWWW", x + y, "CCCCCC" + y}, {}, {}, 2, 50};
    ASSERT_TRUE(compare(c));
    int result = -5;
    std::vector<Made> blocks = run_shipped(c, &result);
    ASSERT_FALSE(blocks.empty());
    for (const Made& m : blocks) EXPECT_EQ(m.record.num_seqs, 2);
    // The same texts with M = 3: the largest consistent sets are pairs, so nothing may be
    // reported.
    c.M = 3;
    ALN_RESET();
    EXPECT_TRUE(run_shipped(c, &result).empty());
    EXPECT_EQ(result, 0);
}

TEST_F(FindsimTest, ASetThatALowerSequenceExtendsIsReportedOnlyFromItsOwnStart) {
    // Three copies of one segment: the pair (1, 2) extends by 0, so the start (1, 2)
    // reports nothing and the set {0, 1, 2} comes from the start (0, 1).
    const std::string s = "ACDEFGHIKL";
    // Each pair of copies scores 50 on diagonal 0, which gives the three pair records (0, 1), (0,
    // 2) and (1, 2) but only one maximal set.
    Case c{{s, s, s}, {}, {}, 2, 50};
    const std::vector<ObjId> ids = make_sequences(c);
    findsim::Input in = input_of(ids, {0, 0, 0}, {10, 10, 10}, 2, 50);
    findsim::Search search;
    ASSERT_EQ(search.setup(in), findsim::kPhaseDone);
    ASSERT_EQ(search.pairwise(), findsim::kPhaseDone);
    EXPECT_EQ(search.pairs().size(), 3u);
    ASSERT_EQ(search.expand(), findsim::kPhaseDone);
    // If the start (1, 2) reported its set as well, there would be two candidates here.
    ASSERT_EQ(search.candidates().size(), 1u);
    EXPECT_EQ(search.candidates()[0].count, 3);
    release(ids, {});
}

TEST_F(FindsimTest, ARunOfOneColumnIsNoBlockAndARunOfTwoIs) {
    int result = -5;
    // One W against one W scores 5 and reaches T, so there is a segment pair, but its single
    // column is too short for a block.
    Case one{{"W", "W"}, {}, {}, 2, 5};
    EXPECT_TRUE(run_shipped(one, &result).empty());
    EXPECT_EQ(result, 0);
    ALN_RESET();
    // All three diagonals reach 5, since any W against any W does. Only diagonal 0 has two
    // columns.
    Case two{{"WW", "WW"}, {}, {}, 2, 5};
    std::vector<Made> blocks = run_shipped(two, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(blocks.size(), 1u);  // diagonals -1 and +1 overlap in one column only
    EXPECT_EQ(blocks[0].record.orig_len, 2);
    ALN_RESET();
    EXPECT_TRUE(compare(two));
}

TEST_F(FindsimTest, AnMAboveEveryMaximalSetGivesZero) {
    const std::string s = "ACDEFGHIKL";
    // The third text shares nothing with s, so the only maximal set is {0, 1}, one member short of
    // M.
    Case c{{s, s, "MNPQRSTVWY"}, {}, {}, 3, 50};
    int result = -5;
    EXPECT_TRUE(run_shipped(c, &result).empty());
    EXPECT_EQ(result, 0);
}

// A connected group that two candidates hold at the same diagonals, where their other
// members do not join it, is one block.  A and B are identical and C holds A's first 15
// residues twice, so {A, B, C} is a maximal set with either copy of C, and both give
// {A, B} over A's last 25 residues.  Whether the sets come from the exact walk or from the
// strongest-first rule, the group is one region and one block.
TEST_F(FindsimTest, AGroupThatTwoCandidatesShareIsOneBlock) {
    const std::string p = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRV";
    // The third text holds the 15 residues at positions 0 and 25, with ten W between them. The
    // sequences A and C therefore meet on two diagonals, and these cannot both be in one set.
    const Case c{{p, p, p.substr(0, 15) + "WWWWWWWWWW" + p.substr(0, 15)}, {}, {}, 2, 40};
    // The second round lowers the budget so far that the strongest-first rule takes over; the mask
    // check below proves that each round took the intended path.
    for (const bool ruled : {false, true}) {
        findsim::set_expand_budget(ruled ? findsim::ExpandBudget{1, 10, 3}
                                         : findsim::kExpandBudget);
        const std::vector<ObjId> ids = make_sequences(c);
        const findsim::Input in = input_of(ids, {0, 0, 0}, range_ends(c), c.M, c.T);
        findsim::Search search;
        ASSERT_EQ(search.setup(in), findsim::kPhaseDone);
        ASSERT_EQ(search.pairwise(), findsim::kPhaseDone);
        ASSERT_EQ(search.expand(), findsim::kPhaseDone);
        EXPECT_EQ(search.strongest_first() != 0, ruled);
        ASSERT_EQ(search.candidates().size(), 2u) << "ruled " << ruled;
        std::vector<findsim::Region> regions;
        ASSERT_EQ(search.extract([&](const findsim::Region& r) {
            regions.push_back(r);
            return true;
        }),
                  findsim::kPhaseDone);
        // The expected shared group: A and B from position 15 for 40 - 15 = 25 residues. The
        // starts are relative to ranges that begin at 0.
        findsim::Region pair;
        pair.count = 2;
        pair.members[1] = 1;
        pair.starts[0] = pair.starts[1] = 15;
        pair.length = 25;
        EXPECT_EQ(std::ranges::count(regions, pair), 1) << "ruled " << ruled;
        // The three regions are {A, B, C} with the first copy, {A, B, C} with the second, and {A,
        // B} once. Reporting the shared group per candidate would give four.
        EXPECT_EQ(regions.size(), 3u) << "ruled " << ruled;
        release(ids, {});
        ALN_RESET();

        int result = -5;
        const std::vector<Made> blocks = run_shipped(c, &result);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(blocks.size(), 3u) << "ruled " << ruled;
        // Only the records are compared. Two blocks have different ids even when their contents
        // are equal, so comparing whole Made values would hide a duplicate.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            for (std::size_t j = i + 1; j < blocks.size(); ++j)
                EXPECT_FALSE(blocks[i].record == blocks[j].record)
                    << "ruled " << ruled << ": blocks " << i << " and " << j << " are one";
        ALN_RESET();
    }
}

TEST_F(FindsimTest, EveryBlockCarriesTAndTheSameSearchSpace) {
    test::SeqGen gen(11);
    // The ranges differ in start and end, so their product differs from the product of the full
    // lengths, and a search that used the full lengths would be noticed.
    Case c{gen.family(5, 60, 0.15, 0.02), {3, 0, 5, 0, 1}, {-1, 50, -1, -1, 58}, 2, 22};
    int result = -5;
    std::vector<Made> blocks = run_shipped(c, &result);
    ASSERT_EQ(result, 1);
    // With a single block, the check that they all agree would show nothing.
    ASSERT_GT(blocks.size(), 1u);
    double n = 1.0;
    const std::vector<int> starts = range_starts(c), ends = range_ends(c);
    // Every searched sequence counts towards the product, including those that are not members of
    // a given block.
    for (std::size_t i = 0; i < c.texts.size(); ++i) n *= ends[i] - starts[i];
    for (const Made& m : blocks) {
        EXPECT_EQ(m.record.cutoff, 22);
        EXPECT_DOUBLE_EQ(m.record.srch_n, n);
    }
}

TEST_F(FindsimTest, ArgumentsTheSearchCannotRunAreRefused) {
    const std::vector<ObjId> ids =
        make_sequences(Case{{"ACDEFGHIKL", "ACDEFGHIKL"}, {}, {}, 2, 20});
    ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    // The ranges of the one valid search, run after the refusals on the same list.
    const int s[] = {0, 0}, e[] = {10, 10};
    struct Refusal {
        const char* what;
        int n;
        const ObjId* ids;
        std::vector<int> starts, ends;
        int T;
        // Too few sequences is a search that finds nothing, 0; arguments that cannot be run give
        // -1.
        int expected;
    };
    // The first id is good and the second names no sequence made here, so the search meets a
    // readable sequence before the one it has to refuse.
    const ObjId unknown[] = {ids[0], 999};
    // The row with 31 sequences still points at only two ids, and the row with none passes a null
    // pointer. Both rely on the count being checked before any id is read.
    const Refusal table[] = {
        {"one sequence finds nothing", 1, ids.data(), {0}, {10}, 20, 0},
        {"no sequence finds nothing", 0, nullptr, {}, {}, 20, 0},
        {"T of 0", 2, ids.data(), {0, 0}, {10, 10}, 0, -1},
        {"negative T", 2, ids.data(), {0, 0}, {10, 10}, -4, -1},
        {"end past the sequence", 2, ids.data(), {0, 0}, {10, 11}, 20, -1},
        {"negative start", 2, ids.data(), {-1, 0}, {10, 10}, 20, -1},
        {"end before start", 2, ids.data(), {5, 0}, {4, 10}, 20, -1},
        {"no residue data", 2, unknown, {0, 0}, {10, 0}, 20, -1},
        {"more than 30 sequences", 31, ids.data(), std::vector<int>(31, 0), std::vector<int>(31, 0),
         20, -1},
    };
    for (const Refusal& r : table) {
        EXPECT_EQ(SEARCHMSPJOIN(list, r.n, r.ids, r.starts.data(), r.ends.data(), 2, r.T),
                  r.expected)
            << r.what;
        // The same list serves all rows, so a block left by one refusal would also show in the
        // rows after it.
        EXPECT_EQ(LIST_SIZE(list), 0) << r.what;
    }
    // Nothing stays locked: a search that refused released every residue pointer.
    EXPECT_EQ(mem_lock_count(OBJ_GETPROP(ids[0], SEQ_PROP_RESIDUES)), 0);
    // A valid search on the same sequences still works after the refusals. Ten identities reach
    // 50, so it finds a block.
    EXPECT_EQ(SEARCHMSPJOIN(list, 2, ids.data(), s, e, 2, 50), 1);
    EXPECT_EQ(mem_lock_count(OBJ_GETPROP(ids[0], SEQ_PROP_RESIDUES)), 0);
    LIST_DISPOSE(list);
}

// A residue pair scores 5 when equal, 3 when the first code is lower and -6 when it is higher.
// Codes (1, 2) give 3 and (2, 1) give -6, so reading the matrix the wrong way round changes almost
// every sum.
TEST_F(FindsimTest, AnAsymmetricMatrixIsReadRowThenColumn) {
    // Scores of (a, b) and (b, a) differ: the pair (first sequence's residue, second's)
    // decides.
    for (int a = 1; a <= NSYMBOLS; ++a)
        for (int b = 1; b <= NSYMBOLS; ++b)
            NSCRMATRIX[a][b] = static_cast<std::int8_t>(a == b ? 5 : (a < b ? 3 : -6));
    test::SeqGen gen(5);
    for (int round = 0; round < 6; ++round) {
        // T runs from 12 to 17 over the rounds.
        Case c{{gen.random(24), gen.random(20), gen.random(28)}, {}, {}, 2, 12 + round};
        ASSERT_TRUE(compare(c));
    }
}

// --- the shipped form against the literal form ----------------------------------------

TEST_F(FindsimTest, RandomSequencesGiveTheLiteralResults) {
    test::SeqGen gen(101);
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        Case c;
        const int n = gen.uniform(2, 7);
        // Lengths start at 0, so empty sequences are among the inputs.
        for (int i = 0; i < n; ++i) c.texts.push_back(gen.random(gen.uniform(0, 70)));
        // M is at most n, since a larger M could not be met by any set.
        c.M = gen.uniform(2, n);
        c.T = gen.uniform(8, 30);
        // compare returns true when the walk finished, so this counts the cases that were really
        // compared.
        compared += compare(c);
    }
    // Up to five of the sixty cases may run out of the walk's budget. More than that would leave
    // the test proving too little.
    EXPECT_GE(compared, 55);
}

TEST_F(FindsimTest, FamiliesWithRangesThatCutSequencesGiveTheLiteralResults) {
    test::SeqGen gen(202);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        Case c;
        const int n = gen.uniform(2, 9);
        // The third argument cycles through 0.1, 0.15, 0.2 and 0.25 with the round.
        c.texts = gen.family(n, gen.uniform(20, 80), 0.1 + 0.05 * (round % 4), 0.03);
        for (const std::string& t : c.texts) {
            const int len = static_cast<int>(t.size());
            // The start stays within the first third of the sequence, so that a useful range
            // usually remains.
            const int s = gen.chance(0.5) ? gen.uniform(0, len / 3) : 0;
            // The end is drawn from s upwards and may equal it, which makes empty ranges part of
            // the test.
            const int e = gen.chance(0.5) ? gen.uniform(s, len) : len;
            c.starts.push_back(s);
            c.ends.push_back(e);
        }
        c.M = gen.uniform(2, n);
        c.T = gen.uniform(15, 40);
        compared += compare(c);
    }
    EXPECT_GE(compared, 35);
}

TEST_F(FindsimTest, RepeatsGiveTheLiteralResults) {
    test::SeqGen gen(303);
    int compared = 0;
    for (int round = 0; round < 25; ++round) {
        Case c;
        // One motif is planted in all sequences of the round, up to four times in each. Two
        // sequences can then meet on several diagonals, which gives the expansion many competing
        // placements.
        const std::string motif = gen.random(gen.uniform(4, 9));
        const int n = gen.uniform(2, 6);
        for (int i = 0; i < n; ++i)
            c.texts.push_back(gen.with_repeats(gen.uniform(20, 70), motif, gen.uniform(1, 4)));
        c.M = gen.uniform(2, n);
        c.T = gen.uniform(12, 30);
        compared += compare(c);
    }
    EXPECT_GE(compared, 20);
}

TEST_F(FindsimTest, EveryMFromTwoToNGivesTheLiteralResults) {
    test::SeqGen gen(404);
    // The texts are made once, outside the loop, so that M is the only thing that changes from one
    // comparison to the next.
    const std::vector<std::string> texts = gen.family(8, 60, 0.2, 0.03);
    for (int M = 2; M <= 8; ++M) {
        Case c{texts, {}, {}, M, 20};
        EXPECT_TRUE(compare(c)) << "M = " << M;
    }
}

TEST_F(FindsimTest, TheRestatedExpansionGivesTheWalksCandidates) {
    // The oracle's restatement of phase 2, checked against its own plain walk.
    test::SeqGen gen(505);
    for (int round = 0; round < 30; ++round) {
        Case c{gen.family(gen.uniform(3, 11), 50, 0.15, 0.03),
               {},
               {},
               gen.uniform(2, 4),
               gen.uniform(15, 30)};
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        findsim::Input in = input_of(ids, starts, ends, c.M, c.T);
        literal::Tables tables;
        const std::vector<findsim::PairRecord> pairs = literal::pairs(in, tables);
        // Both forms get the same pairs and tables, so a difference can only come from the
        // expansion itself.
        literal::Expansion walk = literal::candidates(in, tables, pairs);
        literal::Expansion restated = literal::candidates_by_definition(in, tables, pairs);
        // An unfinished walk has only part of the candidates and could not serve as the reference.
        ASSERT_TRUE(walk.finished);
        EXPECT_EQ(walk.candidates, restated.candidates);
        release(ids, starts);
        ALN_RESET();
    }
}

TEST_F(FindsimTest, ThirtySimilarSequencesGiveTheLiteralResults) {
    test::SeqGen gen(606);
    // Thirty sequences is the most the search accepts. The rows go from any pair (M = 2) to sets
    // that need every sequence (M = 30).
    const struct {
        int M;
        double indel;
    } rows[] = {{2, 0.0}, {15, 0.0}, {30, 0.0}, {2, 0.01}, {10, 0.01}, {30, 0.02}};
    for (const auto& r : rows) {
        Case c{gen.family(30, 90, 0.12, r.indel), {}, {}, r.M, 20};
        // Phase 2 uses the restatement here, because the plain walk may not finish on so many
        // similar sequences.
        EXPECT_TRUE(compare(c, true)) << "M = " << r.M << ", indels " << r.indel;
    }
}

TEST_F(FindsimTest, OneThreadAndManyThreadsGiveTheSameResults) {
    test::SeqGen gen(707);
    Case c{gen.family(12, 150, 0.2, 0.03), {}, {}, 3, 22};
    int result_one = -5, result_many = -5;
    findsim::set_worker_thread_limit(1);
    std::vector<Made> one = run_shipped(c, &result_one);
    // Without the reset the second run's ids would continue after the first run's and the
    // comparison below would fail on ids alone.
    ALN_RESET();
    findsim::set_worker_thread_limit(8);
    std::vector<Made> many = run_shipped(c, &result_many);
    EXPECT_EQ(result_one, result_many);
    // Two empty results would be equal too, so the case must find something.
    EXPECT_FALSE(one.empty());
    // Equal ids and order show that blocks are made in a fixed order, however the work was divided
    // among the threads.
    EXPECT_EQ(one, many);
}

// --- beyond the budget: the strongest-first rule --------------------------------------

// The shipped phase 2 with a lowered budget against the literal forms: first members that
// went over it must give the rule's sets (restated plainly in literal::candidates_by_rule),
// every other one the walk's; every ruled set is consistent and maximal among its first
// member's placements; phase 3 works on them as on any candidates.
TEST_F(FindsimTest, BeyondTheBudgetTheSetsAreTheStrongestFirstRules) {
    test::SeqGen gen(1111);
    int ruled = 0, exact = 0;
    for (int round = 0; round < 24; ++round) {
        Case c;
        const int n = gen.uniform(3, 9);
        if (round % 2 == 0) {
            c.texts = gen.family(n, gen.uniform(30, 70), 0.15, 0.02);
        } else {
            const std::string motif = gen.random(gen.uniform(5, 9));
            for (int i = 0; i < n; ++i)
                c.texts.push_back(gen.with_repeats(gen.uniform(30, 60), motif, gen.uniform(2, 4)));
        }
        c.M = gen.uniform(2, 3);
        c.T = gen.uniform(12, 22);
        // The limits are small and change by round, so that within one test some first members go
        // over them and others do not.
        const findsim::ExpandBudget budget{gen.uniform(1, 4), gen.uniform(50, 400),
                                           gen.uniform(1, 4)};
        findsim::set_expand_budget(budget);

        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        const findsim::Input in = input_of(ids, starts, ends, c.M, c.T);
        findsim::Search search;
        ASSERT_EQ(search.setup(in), findsim::kPhaseDone);
        ASSERT_EQ(search.pairwise(), findsim::kPhaseDone);
        ASSERT_EQ(search.expand(true), findsim::kPhaseDone);
        // Bit a is set when the sets starting at sequence a came from the strongest-first rule. A
        // mask of 5 would mean sequences 0 and 2.
        const std::uint32_t mask = search.strongest_first();

        literal::Tables tables;
        const std::vector<findsim::PairRecord> pairs = literal::pairs(in, tables);
        const literal::Expansion walk = literal::candidates_by_definition(in, tables, pairs);
        std::vector<findsim::Candidate> expected;
        // The expected list is put together by ascending first member, the order in which the
        // search must deliver its candidates whichever way each member was handled.
        for (int a = 0; a < in.n; ++a) {
            if (mask & (1u << a)) {
                ++ruled;
                const std::vector<findsim::Candidate> by_rule =
                    literal::candidates_by_rule(in, tables, pairs, a, budget.seeds);
                expected.insert(expected.end(), by_rule.begin(), by_rule.end());
            } else {
                bool has_records = false;
                // A first member without pair records has no sets by either method, so it is not
                // counted as an exact one.
                for (const findsim::PairRecord& r : pairs) has_records = has_records || r.a == a;
                exact += has_records;
                for (const findsim::Candidate& k : walk.candidates)
                    if (k.members[0] == a) expected.push_back(k);
            }
        }
        const std::vector<findsim::Candidate> shipped(search.candidates().begin(),
                                                      search.candidates().end());
        EXPECT_EQ(shipped, expected)
            << "round " << round << ": " << shipped.size() << " against " << expected.size();

        // Each ruled set: every two members fit, and no placement of its first member joins.
        const literal::Expander ex(in, tables, 0);
        for (const findsim::Candidate& k : shipped) {
            if (!(mask & (1u << k.members[0]))) continue;
            int m[30], o[30];
            for (int i = 0; i < k.count; ++i) {
                m[i] = k.members[i];
                o[i] = k.offsets[i];
            }
            // Member j is tested against the j members before it, so over the loop every two
            // members are compared. Offsets are signed, and fits takes them shifted by tables.L.
            for (int j = 1; j < k.count; ++j)
                EXPECT_TRUE(ex.fits(m, o, j, m[j], tables.L + o[j])) << "round " << round;
            for (const findsim::PairRecord& r : pairs) {
                // Only placements of the set's first member count, and only for sequences not yet
                // in the set. One that fitted would show that the set was not maximal.
                if (r.a != m[0] || std::find(m, m + k.count, r.b) != m + k.count) continue;
                EXPECT_FALSE(ex.fits(m, o, k.count, r.b, tables.L + r.d)) << "round " << round;
            }
        }
        std::vector<findsim::Region> regions;
        ASSERT_EQ(search.extract([&](const findsim::Region& r) {
            regions.push_back(r);
            return true;
        }),
                  findsim::kPhaseDone);
        // The literal phase 3 gets the shipped candidates, not its own, so this checks the
        // extraction separately from the rule.
        EXPECT_EQ(regions, literal::regions(in, tables.L, shipped)) << "round " << round;
        release(ids, starts);
        ALN_RESET();
    }
    // Both ways must have been taken often enough; otherwise half of the comparison would have
    // been skipped unnoticed.
    EXPECT_GT(ruled, 20);
    EXPECT_GT(exact, 10);
}

TEST_F(FindsimTest, TheSearchSaysWhenTheRuleWasUsed) {
    test::SeqGen gen(1212);
    Case c{gen.family(8, 60, 0.15, 0.02), {}, {}, 2, 16};
    // The number shown to the user for each sequence, by its position in the search: position 0 is
    // sequence 3, position 7 is sequence 10.
    const std::vector<int> rows = {3, 4, 5, 6, 7, 8, 9, 10};
    auto search_with = [&](const findsim::ExpandBudget& budget, SearchReport* report) {
        findsim::set_expand_budget(budget);
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
        // A leftover value in the report, to show that the search overwrites it even when the rule
        // was not needed.
        report->strongest_first = 0xDEAD;
        const int r =
            SEARCHMSPJOIN(list, 8, ids.data(), starts.data(), ends.data(), c.M, c.T, report);
        const std::vector<Made> blocks = list_blocks(list);
        LIST_DISPOSE(list);
        ALN_RESET();
        EXPECT_EQ(r, 1);
        return blocks;
    };
    SearchReport report;
    search_with(findsim::kExpandBudget, &report);
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(report.strongest_first, 0u);
    // A complete search has nothing to tell, so it gives no lines at all.
    EXPECT_TRUE(search_report_lines(report, rows.data()).empty());

    search_with({1, 10, 2}, &report);
    EXPECT_FALSE(report.complete());
    // The two limits are reported independently: here only the expansion was cut short.
    EXPECT_FALSE(report.list_full);
    ASSERT_NE(report.strongest_first, 0u);
    const std::vector<std::string> lines = search_report_lines(report, rows.data());
    ASSERT_EQ(lines.size(), 1u);
    // Only the fixed part of the text is checked, since which sequences go over the budget depends
    // on the input.
    EXPECT_NE(lines[0].find("had more candidate sets than the search lists in full"),
              std::string::npos);

    SearchReport one;
    // Bit 2 stands for position 2, which rows turns into sequence 5. One sequence takes the
    // singular wording.
    one.strongest_first = 1u << 2;
    EXPECT_EQ(search_report_lines(one, rows.data()),
              std::vector<std::string>{"Sequence 5 had more candidate sets than the search lists "
                                       "in full; its strongest were kept"});
    // Bits 0, 1 and 7 become sequences 3, 4 and 10. The full list adds its own line after the one
    // about the sets.
    one.strongest_first = (1u << 0) | (1u << 1) | (1u << 7);
    one.list_full = true;
    EXPECT_EQ(
        search_report_lines(one, rows.data()),
        (std::vector<std::string>{"Sequences 3, 4 and 10 had more candidate sets than the search "
                                  "lists in full; their strongest were kept",
                                  "The results list is full; the best 32767 blocks were kept"}));
}

TEST_F(FindsimTest, AFullResultsListKeepsTheBestBlocksAndSaysSo) {
    test::SeqGen gen(1313);
    const Case c{gen.family(6, 80, 0.15, 0.02), {}, {}, 2, 16};
    int result = -5;
    // The complete list, best first, is the reference: a limited list must equal its beginning.
    const std::vector<Made> all = run_shipped(c, &result);
    ASSERT_EQ(result, 1);
    // More than the largest capacity tried below, so that every round has to turn blocks away.
    ASSERT_GT(all.size(), 12u);
    ALN_RESET();
    for (const int capacity : {1, 5, 12}) {
        results_set_capacity(capacity);
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
        SearchReport report;
        EXPECT_EQ(SEARCHMSPJOIN(list, 6, ids.data(), starts.data(), ends.data(), c.M, c.T, &report),
                  1);
        const std::vector<Made> kept = list_blocks(list);
        // The list must be filled to its capacity, since there are more blocks than places.
        ASSERT_EQ(kept.size(), static_cast<std::size_t>(capacity));
        for (int i = 0; i < capacity; ++i)
            EXPECT_EQ(kept[static_cast<std::size_t>(i)].record,
                      all[static_cast<std::size_t>(i)].record)
                << "capacity " << capacity << ", entry " << i;
        EXPECT_TRUE(report.list_full);
        EXPECT_FALSE(report.complete());
        // Counts all blocks that exist, not only the listed ones, so one that was made and then
        // dropped from the list without being disposed of would show here.
        EXPECT_EQ(BLK_FILLLIST(0), capacity) << "the blocks turned away are gone";
        LIST_DISPOSE(list);
        // Lifted before the next round begins, which then sets its own capacity.
        results_set_capacity(0);
        ALN_RESET();
    }
}

// When the memory handles run out before the list is full, the list keeps the best blocks
// all the same: the blocks made while there is room, then each better one in place of the
// worst.
TEST_F(FindsimTest, WhenTheHandlesRunOutTheListKeepsTheBestBlocks) {
    // The same generator start and case as in the test before, but here it is the memory that
    // limits the list and not its capacity.
    test::SeqGen gen(1313);
    const Case c{gen.family(6, 80, 0.15, 0.02), {}, {}, 2, 16};
    int result = -5;
    const std::vector<Made> all = run_shipped(c, &result);
    ASSERT_EQ(result, 1);
    ALN_RESET();
    for (const int spare : {12, 30, 50}) {
        const std::vector<ObjId> ids = make_sequences(c);
        const std::vector<int> starts = range_starts(c), ends = range_ends(c);
        ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
        SearchReport report;
        // Set after the sequences and the list exist, so spare is exactly what the search itself
        // may add.
        memtest::set_handle_limit(memtest::live_handles() + spare);
        const int r =
            SEARCHMSPJOIN(list, 6, ids.data(), starts.data(), ends.data(), c.M, c.T, &report);
        // Lifted at once, so that reading the list and the checks cannot fail for lack of handles.
        memtest::set_handle_limit(0);
        EXPECT_EQ(r, 1) << "spare " << spare;
        const std::vector<Made> kept = list_blocks(list);
        ASSERT_GT(kept.size(), 0u);
        // Fewer blocks than the full run proves that the handles really ran out; with enough of
        // them the test would show nothing.
        ASSERT_LT(kept.size(), all.size()) << "spare " << spare;
        EXPECT_TRUE(report.list_full);
        // The number kept depends on the handles, so the check is on content: the i-th kept block
        // is the i-th best of the full run. Ids are left out, as replaced blocks shift them.
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].record, all[i].record) << "spare " << spare << ", entry " << i;
        LIST_DISPOSE(list);
        ALN_RESET();
    }
}

// --- progress, cancel and memory ----------------------------------------------------

TEST_F(FindsimTest, ProgressRunsThroughThePhasesToTheEnd) {
    // The bar from SetUp was made without this display, so it is replaced by one that is created
    // while the display is installed.
    TBAR_DESTROY();
    CancellingDisplay display;
    tbar_set_display(&display);
    TBAR_SETUP(0, 0);
    ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
    test::SeqGen gen(808);
    int result = -5;
    run_shipped(Case{gen.family(6, 80, 0.1, 0.02), {}, {}, 2, 20}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(display.messages,
              (std::vector<std::string>{"performing pairwise comparisons...",
                                        "expanding diagonal sets...", "extracting blocks..."}));
    const TimeBarState s = tbar_state();
    // The last phase owns the part of the bar from 75 to 100, and the checks below show that it
    // was filled to the end.
    EXPECT_EQ(s.low, 75);
    EXPECT_EQ(s.high, 100);
    EXPECT_EQ(s.done, s.total);
    EXPECT_EQ(s.drawn_width, tbar_geometry().bar_width);
    // The bar goes while its display is still installed, and only then is the display taken away.
    TBAR_DESTROY();
    tbar_set_display(nullptr);
    ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
}

TEST_F(FindsimTest, ACancelInAnyPhaseGivesTwo) {
    test::SeqGen gen(909);
    const Case c{gen.family(8, 120, 0.1, 0.02), {}, {}, 2, 20};
    const char* const phases[] = {"performing pairwise comparisons...",
                                  "expanding diagonal sets...", "extracting blocks..."};
    for (std::size_t phase = 1; phase <= 3; ++phase) {
        TBAR_DESTROY();
        // A fresh display for each phase, because its message count must start at zero to tell the
        // phases apart.
        CancellingDisplay display(phase);
        tbar_set_display(&display);
        ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
        int result = -5;
        run_shipped(c, &result);
        // The code 2 means cancelled, as distinct from 0 for nothing found and -1 for failure.
        EXPECT_EQ(result, 2) << phases[phase - 1];
        // The last message belongs to the cancelled phase, so no later phase was started.
        EXPECT_EQ(display.messages.back(), phases[phase - 1]);
        TBAR_DESTROY();
        tbar_set_display(nullptr);
        ALN_RESET();
    }
    ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
}

TEST_F(FindsimTest, RunningOutOfMemoryFailsTheSearchAndLeavesNothingBehind) {
    test::SeqGen gen(1001);
    const std::vector<std::string> texts = gen.family(5, 60, 0.1, 0.02);
    std::vector<ObjId> ids;
    for (const std::string& t : texts) ids.push_back(new_sequence(t));
    std::vector<int> starts(5, 0), ends;
    for (const std::string& t : texts) ends.push_back(static_cast<int>(t.size()));
    ListHandle list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    ASSERT_NE(list, 0);
    int blocks_when_whole = 0;
    bool failed_in_search = false;  // a failure injected during the search itself
    // The first function is run again and again with allocation failures injected, and the second
    // checks the state after each run. The sequences and the list are made once, outside, and are
    // used by every run.
    const int failures = test::for_each_allocation_failure(
        [&] {
            // Forgets the alerts of earlier runs, so that the count checked afterwards belongs to
            // this one.
            alerts().clear();
            const int r = SEARCHMSPJOIN(list, 5, ids.data(), starts.data(), ends.data(), 2, 20);
            // Read directly after the search, before the list is touched again, so that it tells
            // about the search alone.
            failed_in_search = memtest::failure_injected();
            if (r == 1)
                blocks_when_whole = LIST_SIZE(list);
            else
                EXPECT_EQ(r, -1);
            // The list is reused, so it is emptied after each run. This also removes the blocks of
            // a successful search, which the count of zero blocks below depends on.
            LIST_CLEAR(list);
            return r == 1;
        },
        [&](bool ok, bool) {
            // The search must fail exactly when one of its own allocations failed: it may neither
            // hide a failure nor report one that did not happen.
            EXPECT_EQ(ok, !failed_in_search);
            if (failed_in_search) {
                EXPECT_GT(alerts().alert_count(), 0) << "the memory report was not shown";
            }
            // A failed search must have given back its locks on the residues, just as a successful
            // one does.
            for (ObjId id : ids) EXPECT_EQ(mem_lock_count(OBJ_GETPROP(id, SEQ_PROP_RESIDUES)), 0);
            EXPECT_EQ(BLK_FILLLIST(0), 0) << "a block outlived its results list";
        });
    // More than five injected failures show that the search was interrupted at several different
    // points, not only at its first allocation.
    EXPECT_GT(failures, 5);
    // The run without a failure found blocks, so the failing runs had real work to clean up.
    EXPECT_GT(blocks_when_whole, 0);
    LIST_DISPOSE(list);
}

}  // namespace
}  // namespace kudra
