// The pattern search: preparing and compiling patterns, the machine, matches inside the
// ranges, the odometer order of the blocks, the stopping rules, progress and cancel, the
// failure paths, and the shipped search against the literal form on generated inputs
// (random sequences, families, repeats, ranges that cut sequences, M from 1 to n).
#include "search/findpat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/family.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "search/results.h"
#include "search/timebar.h"
#include "tests/search/literal_findpat.h"
#include "tests/support/model_fixture.h"

namespace kudra {
namespace {

namespace literal = test::literal_findpat;

// A block as the search left it: members, each one's start in its sequence, length,
// srch-N and cutoff.
struct Made {
    ObjId id = 0;
    std::vector<ObjId> seqs;
    // Runs parallel to seqs: starts[k] is the position, counted from 0, at which the block begins
    // in seqs[k].
    std::vector<int> starts;
    int length = 0;
    double srch_n = 0.0;
    int cutoff = 0;
};

// Records what the progress bar shows, and cancels at a chosen pump.
class ProgressRecorder : public ProgressDisplay {
  public:
    TimeBarWindow create(std::uintptr_t, const char*) override { return 7; }
    void destroy(TimeBarWindow) override {}
    // Copies the bar's state at the moment a message arrives, so phases[i] belongs to messages[i]
    // and shows how far the bar had come when that phase was announced.
    void set_message(TimeBarWindow, const char* text) override {
        messages.emplace_back(text);
        // The phase the message starts, as the bar then stands.
        phases.push_back(tbar_state());
    }
    void draw_bar(TimeBarWindow, int) override {}
    // The count goes up before it is compared, so cancel_at = 1 cancels at the first pump and 0
    // matches none. The comparison is for equality, so the cancel is requested once per count.
    void pump(TimeBarWindow) override {
        ++pumps;
        if (pumps == cancel_at) tbar_cancel();
    }
    std::vector<std::string> messages;
    std::vector<TimeBarState> phases;
    int pumps = 0;
    int cancel_at = 0;  // 0: never
};

class FindpatTest : public test::ModelTest {
  protected:
    // The base fixture comes first because the list and the bar are made on top of it. The list
    // sorts by RESULT_COMPARE and disposes of its results through RESULT_DISPOSE.
    void SetUp() override {
        ModelTest::SetUp();
        list_ = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
        ASSERT_NE(list_, 0);
        ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
    }
    // Takes things down in the reverse order: the bar while its display is still set, then the
    // display, then the list with its results, and the base fixture last.
    void TearDown() override {
        TBAR_DESTROY();
        tbar_set_display(nullptr);
        LIST_DISPOSE(list_);
        ModelTest::TearDown();
    }

    static std::vector<ObjId> make_seqs(const std::vector<std::string>& texts) {
        std::vector<ObjId> ids;
        for (const auto& t : texts) {
            ids.push_back(new_sequence(t));
            // EXPECT and not ASSERT, because an ASSERT can be used just in functions that return
            // void.
            EXPECT_NE(ids.back(), 0);
        }
        return ids;
    }

    // Runs the search over whole sequences, or the given ranges.
    int run(const std::vector<ObjId>& ids, int M, std::string& pattern,
            std::vector<int> starts = {}, std::vector<int> ends = {}) {
        // Empty vectors stand for whole sequences: each start becomes 0 and each end the
        // sequence's length. The copies are local, since both are passed by value.
        if (starts.empty()) starts.assign(ids.size(), 0);
        if (ends.empty())
            for (ObjId id : ids) ends.push_back(SEQ_LENGTH(id));
        // The search rewrites the pattern in place and needs a terminated, writable buffer. The
        // result is copied back afterwards, so the caller sees the prepared text, or the untouched
        // text if the pattern was refused.
        std::vector<char> text(pattern.begin(), pattern.end());
        text.push_back('\0');
        const int r = SEARCHREGEXP(list_, static_cast<int>(ids.size()), ids.data(), starts.data(),
                                   ends.data(), M, text.data());
        pattern = text.data();
        return r;
    }

    // The blocks of the results list in the order they were made (ascending ids).
    std::vector<Made> made() const {
        std::vector<Made> out;
        // List positions run from 1 to the size, unlike the vectors and arrays here, which count
        // from 0.
        for (int i = 1; i <= LIST_SIZE(list_); ++i) {
            Made m;
            m.id = result_block(LIST_ELEMENT(list_, i));
            ObjId seqs[limits::kMaxMembers];
            int offsets[limits::kMaxMembers];
            const int count = BLK_MEMBERLIST(m.id, seqs, offsets);
            int start = 0, end = 0;
            BLK_GETBOUNDS(m.id, &start, &end, nullptr, nullptr);
            for (int k = 0; k < count; ++k) {
                m.seqs.push_back(seqs[k]);
                // The bounds are positions in the block's common frame. Taking off the member's
                // offset gives the position in that sequence, which is what the literal form
                // reports and the tests expect.
                m.starts.push_back(start - offsets[k]);
            }
            m.length = end - start;
            int options = 0;
            BLK_GETSIGOPTS(m.id, &options, &m.srch_n, nullptr);
            m.cutoff = BLK_GETCUTOFF(m.id);
            out.push_back(m);
        }
        // The list keeps its own order, so sorting by id brings back the order of creation, on
        // which the checks of the combination order depend.
        std::sort(out.begin(), out.end(), [](const Made& a, const Made& b) { return a.id < b.id; });
        return out;
    }

    // Makes the results list one without an order, which takes each block at its front:
    // for inputs that make thousands of blocks whose order in the list does not matter.
    void use_unordered_list() {
        // Disposing of the old list takes its results with it, so this belongs at the start of a
        // test, before the first search.
        LIST_DISPOSE(list_);
        list_ = LIST_NEW(0, nullptr, RESULT_DISPOSE);
        ASSERT_NE(list_, 0);
    }

    // The literal form's view of the sequences and ranges.
    static std::vector<literal::Searched> searched(const std::vector<ObjId>& ids,
                                                   const std::vector<int>& starts,
                                                   const std::vector<int>& ends) {
        std::vector<literal::Searched> out;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            literal::Searched s;
            const int length = SEQ_LENGTH(ids[i]);
            const std::uint8_t* p = SEQ_GETPTR(ids[i], 0);
            // The residues are copied before SEQ_RELPTR gives the pointer back, so the literal
            // form works on its own data and leaves no lock for the tests to trip over.
            s.residues.assign(p, p + length);
            SEQ_RELPTR(ids[i]);
            // One extra 0 stands behind the last residue; the range taken from starts and ends
            // does not count it.
            s.residues.push_back(0);
            s.start = starts[i];
            s.end = ends[i];
            out.push_back(s);
        }
        return out;
    }

    // Runs both forms on one input and compares result, prepared text and blocks.
    // Returns the result.
    int compare_with_literal(const std::vector<ObjId>& ids, const std::vector<int>& starts,
                             const std::vector<int>& ends, int M, const std::string& pattern) {
        // Names the input in every failure reported below, which is what makes a mismatch on a
        // generated pattern reproducible.
        SCOPED_TRACE("pattern \"" + pattern + "\", M " + std::to_string(M) + ", n " +
                     std::to_string(ids.size()));
        const literal::Outcome want = literal::search(searched(ids, starts, ends), M, pattern);
        // A copy, because run() overwrites its pattern and the original is still needed for the
        // trace text.
        std::string text = pattern;
        const int got = run(ids, M, text, starts, ends);
        EXPECT_EQ(got, want.result);
        EXPECT_EQ(text, want.prepared);
        const std::vector<Made> blocks = made();
        // For any result other than 1 the list must be empty, whatever blocks the literal form may
        // hold at that point.
        EXPECT_EQ(blocks.size(), want.result == 1 ? want.blocks.size() : 0u);
        // Bounded by both counts, so a differing number of blocks, already reported above, does
        // not lead to an index past either end.
        for (std::size_t b = 0; b < blocks.size() && b < want.blocks.size(); ++b) {
            const literal::Block& w = want.blocks[b];
            // The loop below indexes this block's members by the literal form's count, so a
            // different count has to stop the comparison first.
            if (blocks[b].seqs.size() != w.members.size()) {
                ADD_FAILURE() << "block " << b << " has " << blocks[b].seqs.size() << " members";
                break;
            }
            for (std::size_t k = 0; k < w.members.size(); ++k) {
                // The literal form names members by their index in the input, and ids turns that
                // index into the object the block holds.
                EXPECT_EQ(blocks[b].seqs[k], ids[static_cast<std::size_t>(w.members[k])])
                    << "block " << b;
                EXPECT_EQ(blocks[b].starts[k], w.starts[k]) << "block " << b << " member " << k;
            }
            EXPECT_EQ(blocks[b].length, w.length);
            // Compared exactly and not within a tolerance: for many long sequences the product is
            // larger than a double can hold exactly, so both forms must round alike.
            EXPECT_EQ(blocks[b].srch_n, w.srch_n);
            EXPECT_EQ(blocks[b].cutoff, BLK_DEFAULT_CUTOFF);
        }
        // Empties the list for the next call, whose made() would otherwise pick up these blocks as
        // well.
        LIST_CLEAR(list_);
        return got;
    }

    // The lock count on the sequence's residue data. The tests expect 0 after a search, whichever
    // way it ended.
    static int residues_locked(ObjId id) {
        return mem_lock_count(OBJ_GETPROP(id, SEQ_PROP_RESIDUES));
    }

    // A new progress bar shown by the recorder (the cancel flag cleared).
    static void show_progress(ProgressRecorder& recorder) {
        // The old bar goes before the display is changed, so it is closed through the display it
        // was shown on. The new one starts without a cancel from an earlier run.
        TBAR_DESTROY();
        tbar_set_display(&recorder);
        ASSERT_NE(TBAR_CREATE(0, 0, "Searching"), 0u);
    }

    ListHandle list_ = 0;
    ProgressRecorder recorder_;  // outlives TearDown, which destroys the bar it shows
};

// --- preparing and compiling ---------------------------------------------------------------

TEST_F(FindpatTest, PreparationUpperCasesAndSubstitutesInPlace) {
    struct Case {
        const char* alphabet;
        const char* text;
        const char* prepared;
        int length;
    };
    // Characters that are no residue become '.': x does so under the test alphabet, while the
    // first row's alphabet has an X and keeps it. The length counts positions, with a group as one
    // and blanks as none, so "*1?[z#]" gives 3 + 1 = 4.
    const Case cases[] = {
        {"ACDEFGHIKLMNPQRSTVWXY", "gxg", "GXG", 3},
        {test::kTestAlphabet, "gxg", "G.G", 3},
        {test::kTestAlphabet, "c[de].c", "C[DE].C", 4},
        {test::kTestAlphabet, "a d  c", "A D  C", 3},
        {test::kTestAlphabet, " [a d] ", " [A D] ", 1},
        {test::kTestAlphabet, "*1?[z#]", "...[..]", 4},
    };
    for (const Case& c : cases) {
        // The alphabet decides which characters are residues, so it must be in place before the
        // pattern is prepared.
        test::install_test_alphabet(c.alphabet);
        std::string text = c.text;
        EXPECT_EQ(findpat::prepare(text.data()), c.length) << c.text;
        EXPECT_EQ(text, c.prepared) << c.text;
    }
}

TEST_F(FindpatTest, BracketErrorsStopTheSearchBeforeAnySequence) {
    // An id that is no sequence: reaching the sequences would give 0, not -2.
    const std::vector<ObjId> nobody = {999};
    // Covers a bracket without its partner, a group inside a group, a group with nothing but
    // blanks in it, and patterns that have no position at all.
    for (const char* bad : {"A]", "[[A]", "]", "[A", "A[B", "[]", "[ ]", "A[]C", "", "   "}) {
        std::string text = bad;
        EXPECT_EQ(run(nobody, 1, text, {0}, {5}), FINDPAT_BRACKET_ERROR) << '"' << bad << '"';
        findpat::Pattern p;
        // Compiling the same text directly must fail too, and must leave no states behind that a
        // caller could run by mistake.
        EXPECT_EQ(p.compile(bad), 0) << bad;
        EXPECT_TRUE(p.states().empty());
    }
    // The walk stops at the faulty character: what lies after it is left as it was.
    std::string text = "a]b";
    EXPECT_EQ(run(nobody, 1, text, {0}, {5}), FINDPAT_BRACKET_ERROR);
    EXPECT_EQ(text, "A]b");
}

TEST_F(FindpatTest, AGroupCompilesToAChainOfBranches) {
    findpat::Pattern p;
    ASSERT_EQ(p.compile("C[DE].C"), 1);
    // Each state is a kind and two successors. State 0 leads to C, and state 2 branches to D at 3
    // or, by way of 4, to E at 5. Both letters go on to 6, the '.', then to C at 7 and to the
    // final '!' at 8.
    const std::vector<findpat::State> want = {
        {' ', 1, 0}, {'C', 2, 0}, {' ', 3, 4}, {'D', 6, 0}, {' ', 5, 0},
        {'E', 6, 0}, {'.', 7, 0}, {'C', 8, 0}, {'!', 0, 0},
    };
    EXPECT_EQ(std::vector<findpat::State>(p.states().begin(), p.states().end()), want);
    EXPECT_EQ(p.length(), 4);

    // CEAC and CDWC take one branch each, and the '.' accepts their third residue. CAAC fails at
    // the second position, and with a minimum of 1 it is simply left out of the block.
    const std::vector<ObjId> ids = make_seqs({"CEAC", "CDWC", "CAAC"});
    std::string text = "C[DE].C";
    ASSERT_EQ(run(ids, 1, text), 1);
    const auto blocks = made();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].seqs, (std::vector<ObjId>{ids[0], ids[1]}));
    EXPECT_EQ(blocks[0].length, 4);
}

TEST_F(FindpatTest, TheMachineIsTheLiteralCompilersOnGeneratedPatterns) {
    // The seed is fixed and this generator's output is laid down by the standard, so each run
    // tests the same patterns.
    std::mt19937 rng(5);
    const std::string pieces[] = {"A", "c", ".", "[DE]", "[K.M]", " ", "[ W ]", "x", "[AC DE]"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        while (true) {
            const std::string& piece = pieces[rng() % std::size(pieces)];
            // Stops before a piece that would pass the length limit, so no pattern here is turned
            // away for its size and each one reaches the compiler.
            if (text.size() + piece.size() > static_cast<std::size_t>(limits::kMaxPatternText))
                break;
            text += piece;
            if (rng() % 6 == 0) break;
        }
        std::string prepared = text;
        // Patterns the literal form rejects, such as one made of blanks alone, have no machine to
        // compare and are passed over.
        if (literal::prepare(prepared) < 0) continue;
        const auto want = literal::Compiler(prepared).compile();
        findpat::Pattern p;
        ASSERT_EQ(p.compile(prepared.c_str()), 1) << text;
        // An ASSERT, because the loop below reads both state lists by the same index.
        ASSERT_EQ(p.states().size(), want.size()) << text;
        for (std::size_t s = 0; s < want.size(); ++s) {
            EXPECT_EQ(p.states()[s].kind, want[s].kind) << text << " state " << s;
            EXPECT_EQ(p.states()[s].next1, want[s].next1) << text << " state " << s;
            EXPECT_EQ(p.states()[s].next2, want[s].next2) << text << " state " << s;
        }
    }
}

TEST_F(FindpatTest, TwentyNineCharactersCompileAndMatch) {
    // 29 plain positions need 31 states; a group of all 20 letters and 7 more positions, 49.
    const std::string plain = "ACDEFGHIKLMNPQRSTVWYACDEFGHIK";
    const std::string grouped = "[ACDEFGHIKLMNPQRSTVWY]CDEFGHI";
    ASSERT_EQ(plain.size(), 29u);
    ASSERT_EQ(grouped.size(), 29u);
    findpat::Pattern p;
    ASSERT_EQ(p.compile(plain.c_str()), 1);
    // One state for each of the 29 positions, plus the first and the last. In the grouped pattern
    // each of the 20 letters costs two states, a branch and the letter itself: 40 + 7 + 2 = 49.
    EXPECT_EQ(p.states().size(), 31u);
    ASSERT_EQ(p.compile(grouped.c_str()), 1);
    EXPECT_EQ(p.states().size(), 49u);
    // The group counts as one position, followed by seven plain ones, although the text is 29
    // characters long.
    EXPECT_EQ(p.length(), 8);

    const std::vector<ObjId> ids = make_seqs({"GG" + plain + "GG", "W" + plain});
    for (std::string text : {plain, grouped}) {
        compare_with_literal(ids, {0, 0}, {SEQ_LENGTH(ids[0]), SEQ_LENGTH(ids[1])}, 2, text);
    }
    std::string text = plain;
    ASSERT_EQ(run(ids, 2, text), 1);
    const auto blocks = made();
    ASSERT_EQ(blocks.size(), 1u);
    // The word begins after "GG" in the first sequence and after "W" in the second.
    EXPECT_EQ(blocks[0].starts, (std::vector<int>{2, 1}));
    EXPECT_EQ(blocks[0].length, 29);
}

TEST_F(FindpatTest, APatternOfMoreThanTwentyNineCharactersIsRefusedUntouched) {
    const std::vector<ObjId> ids = make_seqs({"ACDEF"});
    std::string text = "acdefghiklmnpqrstvwyacdefghikl";
    ASSERT_EQ(text.size(), 30u);
    EXPECT_EQ(run(ids, 1, text), -1);
    // Still in lower case: the length is checked before preparation starts to change the text.
    EXPECT_EQ(text, "acdefghiklmnpqrstvwyacdefghikl");
    findpat::Pattern p;
    EXPECT_EQ(p.compile(text.c_str()), 0);
}

TEST_F(FindpatTest, BlanksNeitherMatchNorCount) {
    const std::vector<ObjId> ids = make_seqs({"KGAGKGAG", "GAGGSG"});
    std::string spaced = " G A  G";
    // GAG occurs at 1 and 5 in the first sequence and at 0 in the second, with or without blanks
    // in the pattern.
    ASSERT_EQ(run(ids, 2, spaced), 1);
    EXPECT_EQ(spaced, " G A  G");
    const auto with_blanks = made();
    // Without this, the second run's blocks would be read together with those of the first.
    LIST_CLEAR(list_);
    std::string plain = "GAG";
    ASSERT_EQ(run(ids, 2, plain), 1);
    const auto without = made();
    ASSERT_EQ(with_blanks.size(), without.size());
    ASSERT_EQ(without.size(), 2u);  // 2 hits x 1 hit
    for (std::size_t b = 0; b < without.size(); ++b) {
        EXPECT_EQ(with_blanks[b].starts, without[b].starts);
        EXPECT_EQ(with_blanks[b].length, 3);
    }
    LIST_CLEAR(list_);
    std::string group = "G[ A S ]G";
    ASSERT_EQ(run(ids, 2, group), 1);
    // The group also accepts GSG at 3 in the second sequence, so each sequence has two hits and
    // there are four combinations. The blanks inside the group add no alternative of their own.
    EXPECT_EQ(made().size(), 2u * 2u);  // GSG matches too
}

TEST_F(FindpatTest, ACodeWithoutALetterMatchesOnlyAnyResidue) {
    // Made under the twenty letters; with only four left, W (code 19) has no letter.
    const std::vector<ObjId> ids = make_seqs({"AWC"});
    test::install_test_alphabet("ACGT");
    for (const char* text : {"A.C", "A[GT]C", "AGC", "W"})
        compare_with_literal(ids, {0}, {3}, 1, text);
    std::string any = "A.C";
    EXPECT_EQ(run(ids, 1, any), 1);
    LIST_CLEAR(list_);
    // Even a group that names several letters does not accept the residue without one; the '.' in
    // the pattern above does.
    std::string group = "A[GTC]C";
    EXPECT_EQ(run(ids, 1, group), 0);
}

// --- the search ------------------------------------------------------------------------------

TEST_F(FindpatTest, CombinationsTurnLikeAnOdometerWithTheFirstMemberFastest) {
    // "W" occurs at 1 and 4 in the first, at 0, 2 and 5 in the second, at 3 in the third.
    const std::vector<ObjId> ids = make_seqs({"AWAAWA", "WAWAAW", "AAAW"});
    std::string text = "w";
    ASSERT_EQ(run(ids, 3, text), 1);
    const auto blocks = made();
    // There are 2 x 3 x 1 = 6 combinations. The first member's start changes at every block, and
    // the second moves on when the first has run through 1 and 4.
    const std::vector<std::vector<int>> want = {
        {1, 0, 3}, {4, 0, 3}, {1, 2, 3}, {4, 2, 3}, {1, 5, 3}, {4, 5, 3},
    };
    ASSERT_EQ(blocks.size(), want.size());
    for (std::size_t b = 0; b < want.size(); ++b) {
        EXPECT_EQ(blocks[b].seqs, ids);
        EXPECT_EQ(blocks[b].starts, want[b]) << "block " << b;
        EXPECT_EQ(blocks[b].length, 1);
        EXPECT_EQ(blocks[b].cutoff, BLK_DEFAULT_CUTOFF);
        // The product of the three sequence lengths, 144.
        EXPECT_EQ(blocks[b].srch_n, 6.0 * 6.0 * 4.0);
    }
}

TEST_F(FindpatTest, StartsAreSequencePositionsAndRangesBoundTheMatches) {
    // The range [2, 9) of the first ends in "GA": GAG at 7 lies partly outside it.
    const std::vector<ObjId> ids = make_seqs({"KKGAGKKGAG", "GAGK"});
    std::string text = "GAG";
    // Ends are exclusive. GAG at 2 covers 2 to 4 and fits, while the one at 7 would need position
    // 9. The start is reported as 2, counted from the beginning of the sequence and not of the
    // range.
    ASSERT_EQ(run(ids, 2, text, {2, 0}, {9, 4}), 1);
    auto blocks = made();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].starts, (std::vector<int>{2, 0}));
    // The lengths of the ranges are multiplied, 7 and 4, not those of the sequences.
    EXPECT_EQ(blocks[0].srch_n, 7.0 * 4.0);
    LIST_CLEAR(list_);
    text = "GAG";
    // One more residue in the range lets the second GAG in, which gives 2 x 1 combinations.
    ASSERT_EQ(run(ids, 2, text, {2, 0}, {10, 4}), 1);
    EXPECT_EQ(made().size(), 2u);
}

TEST_F(FindpatTest, TheSequencesWithAMatchAreTheMembers) {
    const std::vector<ObjId> ids = make_seqs({"AWA", "AAA", "WW"});
    std::string text = "W";
    // The first sequence has one W and the third has two, so there are 1 x 2 = 2 blocks. The
    // second sequence has none, which a minimum of 2 out of 3 allows.
    ASSERT_EQ(run(ids, 2, text), 1);
    const auto blocks = made();
    ASSERT_EQ(blocks.size(), 2u);
    for (const Made& b : blocks) EXPECT_EQ(b.seqs, (std::vector<ObjId>{ids[0], ids[2]}));
    EXPECT_EQ(blocks[0].starts, (std::vector<int>{1, 0}));
    EXPECT_EQ(blocks[1].starts, (std::vector<int>{1, 1}));
    // srch-N counts every searched sequence, the one without a match too.
    EXPECT_EQ(blocks[0].srch_n, 3.0 * 3.0 * 2.0);
}

TEST_F(FindpatTest, TheSearchStopsAtTheMissThatIsOneTooMany) {
    ProgressRecorder& recorder = recorder_;
    show_progress(recorder);
    const std::vector<ObjId> ids = make_seqs({"AWA", "AAA", "CCC", "WWW"});
    std::string text = "W";
    // With 4 sequences and a minimum of 3, one miss is allowed. AAA uses it up and CCC ends the
    // search, so WWW is not looked at.
    EXPECT_EQ(run(ids, 3, text), 0);
    // The first two sequences were counted; the third, the second miss, stopped it.
    EXPECT_EQ(tbar_state().done, 2);
    EXPECT_EQ(LIST_SIZE(list_), 0);
    // With M = 2 both misses are allowed.
    text = "W";
    EXPECT_EQ(run(ids, 2, text), 1);
    // The members are AWA with one hit and WWW with three, which gives three blocks.
    EXPECT_EQ(LIST_SIZE(list_), 3);
}

TEST_F(FindpatTest, MoreThanTenThousandCombinationsMakeNoBlock) {
    // 200 x 60 x 1 = 12000 combinations.
    const std::vector<ObjId> ids = make_seqs({std::string(200, 'W'), std::string(60, 'W'), "AWA"});
    std::string text = "W";
    EXPECT_EQ(run(ids, 3, text), 0);
    EXPECT_EQ(LIST_SIZE(list_), 0);
    // No block object may remain, in the list or outside it.
    EXPECT_EQ(OBJ_COUNT(blk_class()), 0);
}

TEST_F(FindpatTest, TenThousandCombinationsAreMade) {
    // Keeping ten thousand results sorted would cost time and prove nothing here, as just their
    // number is checked.
    use_unordered_list();
    // 100 x 100 is exactly the limit and is still made. The second half goes one over it, with
    // 10001 hits in a single sequence.
    const std::vector<ObjId> ids = make_seqs({std::string(100, 'W'), std::string(100, 'W')});
    std::string text = "W";
    EXPECT_EQ(run(ids, 2, text), 1);
    EXPECT_EQ(LIST_SIZE(list_), 10000);
    LIST_CLEAR(list_);
    const std::vector<ObjId> more = make_seqs({std::string(10001, 'W')});
    text = "W";
    EXPECT_EQ(run(more, 1, text), 0);
    EXPECT_EQ(LIST_SIZE(list_), 0);
}

TEST_F(FindpatTest, OneSequenceGivesOneMemberBlocksWithoutASearchSpace) {
    const std::vector<ObjId> ids = make_seqs({"KWKKW"});
    std::string text = "KW";
    ASSERT_EQ(run(ids, 1, text), 1);
    const auto blocks = made();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].starts, std::vector<int>{0});
    EXPECT_EQ(blocks[1].starts, std::vector<int>{3});
    for (const Made& b : blocks) {
        // With one member the product of lengths is not used: srch-N is 0 and not 5, the length of
        // the sequence.
        EXPECT_EQ(b.srch_n, 0.0);
        EXPECT_EQ(b.length, 2);
    }
}

TEST_F(FindpatTest, AMinimumBelowOneCountsAsOne) {
    const std::vector<ObjId> ids = make_seqs({"AAA", "CCC"});
    // Taken literally, a minimum of 0 would accept a search in which nothing matched. Counted as
    // 1, it gives 0 for W, and for C the three hits in CCC while AAA is a permitted miss.
    for (int M : {0, -5}) {
        std::string text = "W";
        EXPECT_EQ(run(ids, M, text), 0) << M;  // no sequence matches: no block of no members
        EXPECT_EQ(OBJ_COUNT(blk_class()), 0);
        text = "C";
        EXPECT_EQ(run(ids, M, text), 1) << M;
        EXPECT_EQ(LIST_SIZE(list_), 3);
        LIST_CLEAR(list_);
    }
}

TEST_F(FindpatTest, InputsTheSearchCannotUse) {
    const std::vector<ObjId> ids = make_seqs({"AWA", "WAW"});
    std::string text = "W";
    // Two kinds of answer are kept apart: 0 when there is nothing to search, and -1 when the
    // arguments themselves are wrong.
    EXPECT_EQ(run({}, 1, text), 0);                     // no sequence
    EXPECT_EQ(run({ids[0], 999}, 1, text), 0);          // no residue data
    EXPECT_EQ(run(ids, 1, text, {0, 0}, {3, 4}), -1);   // past the end of its sequence
    EXPECT_EQ(run(ids, 1, text, {2, 0}, {1, 3}), -1);   // ends before it starts
    EXPECT_EQ(run(ids, 1, text, {-1, 0}, {3, 3}), -1);  // starts before the sequence
    // Called directly because run() supplies ranges of its own and could not pass null pointers.
    EXPECT_EQ(SEARCHREGEXP(list_, 2, ids.data(), nullptr, nullptr, 1, text.data()), -1);
    const int starts[2] = {0, 0}, ends[2] = {3, 3};
    EXPECT_EQ(SEARCHREGEXP(list_, 2, ids.data(), starts, ends, 1, nullptr), -1);
    // One sequence more than the 30 that a later test searches with success.
    std::vector<ObjId> many(31, ids[0]);
    std::vector<int> s31(31, 0), e31(31, 3);
    EXPECT_EQ(SEARCHREGEXP(list_, 31, many.data(), s31.data(), e31.data(), 1, text.data()), -1);
    EXPECT_EQ(LIST_SIZE(list_), 0);
    // None of the refusals above may leave residue data locked, not even the one where a good
    // sequence comes before an id without data.
    for (ObjId id : ids) EXPECT_EQ(residues_locked(id), 0);
    // An empty range has no match: it is a sequence without one.
    EXPECT_EQ(run(ids, 2, text, {1, 0}, {1, 3}), 0);
    // With a minimum of 1 the empty range is an allowed miss, and WAW alone gives two blocks, at 0
    // and at 2.
    EXPECT_EQ(run(ids, 1, text, {1, 0}, {1, 3}), 1);
    EXPECT_EQ(LIST_SIZE(list_), 2);
}

// --- progress, cancel, failures -------------------------------------------------------------

TEST_F(FindpatTest, PhasesShowTheirMessagesAndCountTheirSteps) {
    ProgressRecorder& recorder = recorder_;
    show_progress(recorder);
    const std::vector<ObjId> ids = make_seqs({"WAW", "AWA", "WWW"});
    std::string text = "W";
    ASSERT_EQ(run(ids, 3, text), 1);
    ASSERT_EQ(recorder.messages, (std::vector<std::string>{"matching regular expressions...",
                                                           "expanding to blocks..."}));
    // The block phase starts after the matching phase's 3 steps; 2 x 1 x 3 combinations.
    EXPECT_EQ(recorder.phases[1].low, 2);
    // The state was taken as the message arrived, so it still shows the span of the matching
    // phase. The block phase then has 20 to 100, as the final state shows.
    EXPECT_EQ(recorder.phases[1].high, 20);
    EXPECT_EQ(recorder.phases[1].done, 3);
    const TimeBarState end = tbar_state();
    EXPECT_EQ(end.low, 20);
    EXPECT_EQ(end.high, 100);
    // One step for each combination: two hits in WAW, one in AWA and three in WWW make six.
    EXPECT_EQ(end.total, 6);
    EXPECT_EQ(end.done, 5);  // no step after the last block
    // One pump for each step, three sequences and five blocks, so a cancel can be noticed after
    // each of them.
    EXPECT_EQ(recorder.pumps, 3 + 5);
}

TEST_F(FindpatTest, ACancelStopsEitherPhase) {
    ProgressRecorder& recorder = recorder_;
    show_progress(recorder);
    const std::vector<ObjId> ids = make_seqs({"WAW", "AWA", "WWW"});
    // In the matching phase: nothing is made.
    recorder.cancel_at = 1;
    std::string text = "W";
    // The cancel comes after the first sequence, before the number of combinations is known, so no
    // block can have been started.
    EXPECT_EQ(run(ids, 3, text), 2);
    EXPECT_EQ(LIST_SIZE(list_), 0);
    EXPECT_EQ(OBJ_COUNT(blk_class()), 0);
    // In the block phase: the blocks made so far stay in the list.
    show_progress(recorder);
    // The recorder is used again, and without this its count would carry on from the first run and
    // miss the pump chosen below.
    recorder.pumps = 0;
    // Three pumps belong to the matching phase, so this is the second one of the block phase. Each
    // comes after a finished block, which is why exactly two are in the list.
    recorder.cancel_at = 3 + 2;
    text = "W";
    EXPECT_EQ(run(ids, 3, text), 2);
    EXPECT_EQ(LIST_SIZE(list_), 2);
    // A cancelled search must give back its locks just like a finished one.
    for (ObjId id : ids) EXPECT_EQ(residues_locked(id), 0);
}

TEST_F(FindpatTest, SurvivesEachAllocationFailing) {
    const std::vector<ObjId> ids = make_seqs({"KWKW", "WKKW", "KKWK"});
    const int failures = test::for_each_allocation_failure(
        [&] {
            // Built anew for each attempt, because run() replaces the text with its prepared form.
            std::string text = "kw";
            return run(ids, 3, text) == 1;
        },
        [&](bool ok, bool injected) {
            // An allocation that failed must make the search fail: a result of 1 would hide a
            // loss. Without an injected failure the search has to succeed.
            EXPECT_EQ(ok, !injected);
            if (injected) {
                ASSERT_GE(alerts().alert_count(), 1);
                const std::string& report = alerts().last_alert()->text;
                EXPECT_TRUE(report == "Ran out of memory" || report == "MemHndSetSize() failure")
                    << report;
                // Cleared after each failure, so the next round's check cannot be met by an old
                // report.
                alerts().clear();
            } else {
                // KW occurs at 0 and 2 in the first sequence, and once in each of the others.
                EXPECT_EQ(LIST_SIZE(list_), 2);
            }
            for (ObjId id : ids) EXPECT_EQ(residues_locked(id), 0);
            LIST_CLEAR(list_);
            // The list has just disposed of its results, so any block still counted was made and
            // then lost on the failure path.
            EXPECT_EQ(OBJ_COUNT(blk_class()), 0);
        });
    // Guards against a run in which no allocation was made to fail and the checks for failures
    // were never reached.
    EXPECT_GE(failures, 4);
}

// --- against the literal form ------------------------------------------------------------------

// A random pattern of at most 29 characters: letters (some lower case), '.', characters
// that are no residue, groups (with '.' and blanks), blanks, and now and then a bracket
// fault.  Letters come from `source` when it is given (so that they match somewhere).
std::string random_pattern(std::mt19937& rng, const std::string& letters,
                           const std::string& source) {
    std::string text;
    const int positions = 1 + static_cast<int>(rng() % 6);
    std::size_t at = source.empty() ? 0 : rng() % source.size();
    // With a source, each call gives its next letter and wraps at the end, so the pattern spells a
    // stretch of it. Without one, the letters are independent.
    auto letter = [&] {
        if (!source.empty()) return source[at++ % source.size()];
        return letters[rng() % letters.size()];
    };
    for (int k = 0; k < positions; ++k) {
        std::string piece;
        // Of 20 values, 11 give a letter, 2 a '.', 1 a '*' and 6 a group.
        const unsigned roll = rng() % 20;
        if (roll < 11) {
            char c = letter();
            if (rng() % 5 == 0) c = static_cast<char>(c - 'A' + 'a');
            piece = c;
        } else if (roll < 13) {
            piece = ".";
            // The '.' stands for a residue of the source, so the position moves on and the letters
            // after it stay in step.
            ++at;
        } else if (roll < 14) {
            piece = "*";
            ++at;
        } else {
            piece = "[";
            // The group's first letter is the source's own, so the group matches there whatever is
            // added; up to two more characters follow, each a '.', a blank or a random letter.
            piece += letter();
            const int more = static_cast<int>(rng() % 3);
            for (int j = 0; j < more; ++j) {
                const unsigned r = rng() % 8;
                piece += r == 0 ? '.' : r == 1 ? ' ' : letters[rng() % letters.size()];
            }
            piece += "]";
        }
        if (rng() % 8 == 0) piece += ' ';
        // A piece is left out whole if it would not fit, since cutting it could split a group.
        if (text.size() + piece.size() > static_cast<std::size_t>(limits::kMaxPatternText)) break;
        text += piece;
    }
    // Four values in 40 damage the brackets: an extra one at the end or the front, a missing
    // closing one, or an empty group. The third does nothing if the pattern has no group.
    switch (rng() % 40) {
        case 0:
            text += "]";
            break;
        case 1:
            text.insert(0, "[");
            break;
        case 2:
            if (const auto close = text.rfind(']'); close != std::string::npos)
                text.erase(close, 1);
            break;
        case 3:
            text += "[]";
            break;
        default:
            break;
    }
    // The added brackets can pass the limit. Cutting back to it keeps the refusal of long patterns
    // out of these comparisons, though it may also take the damage away again.
    if (text.size() > static_cast<std::size_t>(limits::kMaxPatternText))
        text.resize(static_cast<std::size_t>(limits::kMaxPatternText));
    return text;
}

// Ranges that cut the sequences half of the time.
void random_ranges(std::mt19937& rng, const std::vector<ObjId>& ids, std::vector<int>& starts,
                   std::vector<int>& ends) {
    starts.clear();
    ends.clear();
    for (ObjId id : ids) {
        const int length = SEQ_LENGTH(id);
        int s = 0, e = length;
        if (rng() % 2 == 0 && length > 0) {
            // The start may be anything from 0 to the length, and the end anything from the start
            // to the length. With length 10 and start 4 the end is 4 to 10, so a range can be
            // empty but stays inside its sequence.
            s = static_cast<int>(rng() % static_cast<unsigned>(length + 1));
            e = s + static_cast<int>(rng() % static_cast<unsigned>(length - s + 1));
        }
        starts.push_back(s);
        ends.push_back(e);
    }
}

TEST_F(FindpatTest, MatchesTheLiteralFormOnRandomSequences) {
    use_unordered_list();
    std::map<int, int> results;
    std::mt19937 rng(11);
    const std::string alphabets[] = {"ACGT", test::kTestAlphabet};
    for (int round = 0; round < 1500; ++round) {
        const std::string& letters = alphabets[round % 2];
        // Rounds alternate between the two alphabets. With four letters random matches are
        // frequent; with the larger one they are rare, so both outcomes are well covered.
        test::install_test_alphabet(letters.c_str());
        const int n = 1 + static_cast<int>(rng() % 6);
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            std::string t;
            // From 0 to 39, so sequences with no residues take part as well.
            const int length = static_cast<int>(rng() % 40);
            for (int k = 0; k < length; ++k) t += letters[rng() % letters.size()];
            texts.push_back(t);
        }
        const std::vector<ObjId> ids = make_seqs(texts);
        std::vector<int> starts, ends;
        random_ranges(rng, ids, starts, ends);
        // From 1 to n, so the search is asked for anything between a single match and a match in
        // each sequence.
        const int M = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
        ++results[compare_with_literal(ids, starts, ends, M, random_pattern(rng, letters, ""))];
        // Stops at the first input that differs, whose trace is then not buried under those of
        // later rounds.
        if (HasFailure()) return;
        ALN_RESET();
    }
    // The inputs reach every outcome.
    EXPECT_GT(results[1], 150);
    EXPECT_GT(results[0], 300);
    EXPECT_GT(results[FINDPAT_BRACKET_ERROR], 30);
}

TEST_F(FindpatTest, MatchesTheLiteralFormOnFamiliesAndRepeats) {
    use_unordered_list();
    const family::SubstitutionModel model = family::current_model();
    std::map<int, int> results;
    std::mt19937 rng(12);
    for (int round = 0; round < 600; ++round) {
        std::vector<std::string> texts;
        std::string source;
        // Every third round uses repeats and the other two a family of related sequences.
        if (round % 3 == 2) {
            // Repeats: a motif again and again between random stretches.
            const std::string motif =
                family::random_sequence(model, 2 + static_cast<int>(rng() % 4), rng());
            const int n = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < n; ++i) {
                std::string t;
                // Possibly none, so some sequences lack the motif unless chance supplies it, and
                // count as misses.
                const int copies = static_cast<int>(rng() % 5);
                for (int c = 0; c < copies; ++c)
                    t += family::random_sequence(model, static_cast<int>(rng() % 6), rng()) + motif;
                texts.push_back(t +
                                family::random_sequence(model, static_cast<int>(rng() % 4), rng()));
            }
            // Patterns are drawn from the motif, so they tend to hit its many copies and produce
            // several starts per sequence.
            source = motif;
        } else {
            family::FamilyOptions options;
            // From 2 to 30 members. The branch below runs from 0.02 to just under 0.22, which
            // varies how far the members drift apart.
            options.members = 2 + static_cast<int>(rng() % 29);
            options.length = 20 + static_cast<int>(rng() % 100);
            options.branch = 0.02 + 0.2 * static_cast<double>(rng() % 100) / 100.0;
            options.seed = rng();
            const family::Family fam = family::make_family(model, options);
            texts = fam.sequences;
            // The pattern follows one member picked at random, so it is likely to match there and
            // in those members that still resemble it.
            source = texts[rng() % texts.size()];
        }
        const std::vector<ObjId> ids = make_seqs(texts);
        std::vector<int> starts, ends;
        random_ranges(rng, ids, starts, ends);
        const int n = static_cast<int>(ids.size());
        const int M = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
        ++results[compare_with_literal(ids, starts, ends, M,
                                       random_pattern(rng, test::kTestAlphabet, source))];
        if (HasFailure()) return;
        ALN_RESET();
    }
    EXPECT_GT(results[1], 80);
    EXPECT_GT(results[0], 150);
}

TEST_F(FindpatTest, ThirtySimilarSequencesGiveTheLiteralBlocks) {
    const family::SubstitutionModel model = family::current_model();
    family::FamilyOptions options;
    options.members = 30;
    options.length = 300;
    options.branch = 0.03;
    options.seed = 30;
    const family::Family fam = family::make_family(model, options);
    const std::vector<ObjId> ids = make_seqs(fam.sequences);
    std::vector<int> starts(30, 0), ends;
    for (ObjId id : ids) ends.push_back(SEQ_LENGTH(id));
    int with_blocks = 0;
    // Takes the starts 0, 40 and so on up to 240, which gives seven words from different parts of
    // the first sequence.
    for (int at = 0; at + 8 <= 280; at += 40) {
        const std::string word = fam.sequences[0].substr(static_cast<std::size_t>(at), 6);
        // For a word ACDEFG the patterns are ACDEFG itself, AC.EFG and [AC]DEF. The last has four
        // positions and still matches inside the word, one residue after its start.
        for (const std::string& pattern : {word, word.substr(0, 2) + "." + word.substr(3),
                                           "[" + word.substr(0, 2) + "]" + word.substr(2, 3)}) {
            // From a single match, through two thirds of the sequences, to all of them, so the
            // stop on too many misses is reached at different points.
            for (int M : {1, 20, 30}) {
                compare_with_literal(ids, starts, ends, M, pattern);
                if (HasFailure()) return;
            }
            std::string text = pattern;
            // Searched once more, because the comparison clears the list and its result is not
            // kept. The count shows that some words really gave blocks and that the forms did not
            // just agree on finding nothing.
            if (run(ids, 20, text) == 1) ++with_blocks;
            LIST_CLEAR(list_);
        }
    }
    EXPECT_GT(with_blocks, 0);  // the family is close enough for words of it to recur
}

}  // namespace
}  // namespace kudra
