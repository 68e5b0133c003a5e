// The pattern search: blocks made of the occurrences of a short pattern of residues.
//
// A pattern is a string of positions, each a residue letter of the current symbol set
// CSYMBOL, '.' for any residue, or a group "[XYZ]" for any one of the residues listed (a
// '.' inside a group makes it match anything).  Blanks are ignored wherever they stand:
// they neither match nor count.  Lower-case letters read as upper case, and any other
// character that is not a residue letter reads as '.'.
//
// The search finds every position at which the pattern matches wholly inside each searched
// range, and makes one block (BLK_NEW, length = the number of pattern positions, cutoff
// 25) for every combination of one match per sequence that has any match, at most 10000
// combinations.  Combinations are made like an odometer whose first member turns fastest.
//
// Organisation: preparing the text (in place) and compiling it into the pattern machine,
// a small nondeterministic machine of states (a residue letter, '.', a branch, accept)
// sized to the pattern; the scan that finds the matches, which runs the machine as one bit
// per pattern position over the residues (every path through the machine consumes one
// residue per position, so the positions' residue sets are the whole machine); and
// SEARCHREGEXP, which runs the two phases under the progress bar (search/timebar.h):
// "matching regular expressions..." over 2-20% with one step per sequence, then
// "expanding to blocks..." over 20-100% with one step per combination.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

// The result of a pattern that cannot be compiled: a '[' inside a group, a ']' outside
// one, a group without a residue or without its ']', or a pattern without any position.
inline constexpr int FINDPAT_BRACKET_ERROR = -2;

// Searches the ranges [starts[i], ends[i]) of the n sequences ids[i] (in alignment row
// order) for the pattern and inserts every block made into list (result_insert,
// search/results.h), at least M sequences per block (M below 1 counts as 1).  The pattern
// text is prepared in place (findpat::prepare): the caller keeps the upper-cased,
// '.'-substituted form.  Every block carries srch-N = the product of the n searched
// lengths, or 0 when n is 1.
// Returns 1 when blocks were made and inserted; 0 when nothing was found (n below 1, more
// than n - M sequences without a match, more than 10000 combinations), when a sequence has
// no residue data, or when a block could not be made or inserted; 2 when the user
// cancelled through the progress bar; -2 for a pattern that cannot be compiled
// (FINDPAT_BRACKET_ERROR, before any sequence is touched); -1 when the search cannot run:
// n above 30, a null array or pattern, a pattern of more than 29 characters (the text is
// then left as it is), a range that does not lie within its sequence, or no memory for the
// match lists (the memory report has been shown).  Blocks inserted before a cancel or a
// failure stay in the list.
int SEARCHREGEXP(ListHandle list, int n, const ObjId* ids, const int* starts, const int* ends,
                 int M, char* pattern);

namespace findpat {

// Kinds of the machine's states other than residue letters.
inline constexpr char kAny = '.';     // matches any one residue
inline constexpr char kBranch = ' ';  // matches nothing: goes on to next1 and next2
inline constexpr char kAccept = '!';  // the pattern has matched

// One state: its kind (a residue letter, kAny, kBranch or kAccept) and its next states (0
// is none).
struct State {
    char kind = kBranch;
    int next1 = 0;
    int next2 = 0;
    bool operator==(const State&) const = default;
};

// Prepares a pattern text in place, from its first character on: lower-case letters become
// upper case; a character that is neither a residue letter of CSYMBOL nor '[', ']' or a
// blank becomes '.'.  Returns the pattern length, the number of positions (every character
// outside a group other than a blank counts 1, every group counts 1), or
// FINDPAT_BRACKET_ERROR: the walk then stops at a '[' inside a group, at a ']' outside one
// or at the ']' of a group without a residue; a group left open and a text without any
// position are errors found at its end.  A null text is an error.
int prepare(char* text);

// A compiled pattern.
class Pattern {
  public:
    // Compiles a prepared text (as prepare leaves it): 1, or 0 for a text prepare refuses
    // (the pattern is then empty).  State 0 is a branch to state 1; each letter or '.'
    // outside a group is one state, each group a branch and a letter or '.' state per
    // residue of it; the last state is the accept state.  The residue letters are those
    // of CSYMBOL at the time of the call.
    int compile(const char* text);

    // The states in order (empty before a successful compile).
    std::span<const State> states() const { return states_; }
    // The number of positions, 0 before a successful compile.
    int length() const { return length_; }
    // The positions (bit k for position k, from 0) that accept residue code c: its letter
    // in CSYMBOL as at compile time (a code without a letter is accepted only by '.').
    std::uint32_t positions_of(std::uint8_t code) const { return masks_[code]; }

    // Finds every start p in 0..count - length at which the pattern matches
    // residues[p .. p + length - 1] (residues holds count codes; only those are read),
    // writes them to hits in increasing order and returns how many there are.  hits must
    // have room for count + 1 entries (count - length + 1 are the most written).
    int scan(const std::uint8_t* residues, int count, std::int32_t* hits) const;

  private:
    std::vector<State> states_;
    std::array<std::uint32_t, 256> masks_{};
    int length_ = 0;
};

// The positions a scan can handle: a prepared text of at most kMaxPatternText characters
// has at most that many positions, one bit each.
static_assert(limits::kMaxPatternText <= 32);

}  // namespace findpat

}  // namespace kudra
