// The pattern search in its plain, literal form: the preparation walk, the recursive
// descent that compiles the pattern machine, the anchored match with its double-ended queue
// of states and scan marker, and the two phases, each as the rules read, with nothing made
// faster.  Blanks are taken out of the prepared text before compiling (they neither match
// nor count), and a group left open, a group without a residue and a pattern without a
// position are bracket errors.  The queue is a std::deque that grows as it needs.
//
// The oracle of the differential tests and the literal side of the benchmarks.  It works on
// plain residue arrays and describes the blocks it would make instead of making them.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "model/scr.h"

namespace kudra::test::literal_findpat {

inline constexpr int kBracketError = -2;

struct State {
    char kind = ' ';
    int next1 = 0;
    int next2 = 0;
};

inline bool in_symbols(char c) {
    return c != '\0' && std::strchr(CSYMBOL, c) != nullptr;
}

// The letter of a residue code in the current symbol set; '\0' when it has none.
inline char letter_of(std::uint8_t code) {
    const auto symbols = std::strlen(CSYMBOL);
    return code >= 1 && code <= symbols ? CSYMBOL[code - 1] : '\0';
}

// The preparation walk over the text: the pattern length, or kBracketError.
inline int prepare(std::string& text) {
    bool in_group = false;
    int length = 0;
    int group_residues = 0;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '[') {
            if (in_group) return kBracketError;
            in_group = true;
            group_residues = 0;
        } else if (c == ']') {
            if (!in_group) return kBracketError;
            if (group_residues == 0) return kBracketError;  // an empty group
            in_group = false;
            ++length;
        } else if (c == ' ') {
            // left as it is, not counted
        } else {
            if (!in_symbols(c)) c = '.';
            if (in_group)
                ++group_residues;
            else
                ++length;
        }
    }
    if (in_group) return kBracketError;     // a group left open
    if (length == 0) return kBracketError;  // no position at all
    return length;
}

// The recursive descent over a prepared text.
class Compiler {
  public:
    explicit Compiler(const std::string& prepared) {
        for (char c : prepared)
            if (c != ' ') text_ += c;
    }

    std::vector<State> compile() {
        states_.assign(1, State{});
        expression();
        states_[0] = State{' ', 1, 0};
        make('!');
        return states_;
    }

  private:
    char current() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    static bool factor_char(char c) { return c == '.' || in_symbols(c); }
    int make(char kind) {
        states_.push_back(State{kind, 0, 0});
        return static_cast<int>(states_.size()) - 1;
    }

    void expression() {
        while (current() == '[' || factor_char(current())) term();
    }
    void term() {
        if (current() == '[') {
            ++pos_;
            group();
        } else {
            factor();
        }
    }
    int factor() {
        const int s = make(current());
        states_[static_cast<std::size_t>(s)].next1 = s + 1;
        ++pos_;
        return s;
    }
    // One branch and its alternative, then the rest of the group; the branch made.
    int group_part(std::vector<int>& alternatives) {
        const int branch = make(' ');
        const int alternative = factor();
        alternatives.push_back(alternative);
        if (current() == ']') {
            ++pos_;
            states_[static_cast<std::size_t>(branch)].next2 = 0;
        } else {
            const int rest = group_part(alternatives);
            states_[static_cast<std::size_t>(branch)].next2 = rest;
        }
        states_[static_cast<std::size_t>(branch)].next1 = alternative;
        return branch;
    }
    void group() {
        std::vector<int> alternatives;
        group_part(alternatives);
        const int after = static_cast<int>(states_.size());
        for (int a : alternatives) states_[static_cast<std::size_t>(a)].next1 = after;
    }

    std::string text_;
    std::size_t pos_ = 0;
    std::vector<State> states_;
};

// The anchored match at residues[0] with count residues to the end of the range; the
// residue at residues[count] (just past the range) must be readable.
inline bool match_at(const std::vector<State>& states, const std::uint8_t* residues, int count) {
    constexpr int kMarker = -1;
    const int accept = static_cast<int>(states.size()) - 1;
    std::deque<int> queue;
    queue.push_back(states[0].next1);
    queue.push_back(kMarker);
    int i = 0;
    for (;;) {
        const int entry = queue.front();
        queue.pop_front();
        if (entry == kMarker) {
            ++i;
            queue.push_back(kMarker);
        } else {
            const State& s = states[static_cast<std::size_t>(entry)];
            if (entry != accept && (s.kind == '.' || s.kind == letter_of(residues[i]))) {
                queue.push_back(s.next1);
            } else if (entry == accept) {
                return true;
            } else if (s.kind == ' ') {
                if (s.next1 != 0) queue.push_front(s.next1);
                if (s.next2 != 0) queue.push_front(s.next2);
            }
        }
        if (i > count) return false;
        if (queue.size() == 1 && queue.front() == kMarker) return false;
    }
}

// A searched sequence: its whole residue array followed by a zero, and the range.
struct Searched {
    std::vector<std::uint8_t> residues;  // the sequence's codes, then one 0
    int start = 0;
    int end = 0;
};

// A block the search would make: member indices into the searched sequences, each one's
// start in its sequence, the length and srch-N.
struct Block {
    std::vector<int> members;
    std::vector<int> starts;
    int length = 0;
    double srch_n = 0.0;
};

struct Outcome {
    int result = 0;
    std::string prepared;                // the text as the preparation left it
    std::vector<std::vector<int>> hits;  // per sequence, the matching phase's hits (those reached)
    std::vector<Block> blocks;
};

// The whole search (without progress, cancel and failures of block making).
inline Outcome search(const std::vector<Searched>& seqs, int M, const std::string& pattern) {
    Outcome out;
    const int n = static_cast<int>(seqs.size());
    out.prepared = pattern;
    if (n < 1) return out;
    double srch_n = 0.0;
    if (n > 1) {
        srch_n = 1.0;
        for (const Searched& s : seqs) srch_n *= static_cast<double>(s.end - s.start);
    }
    const int length = prepare(out.prepared);
    if (length < 0) {
        out.result = kBracketError;
        return out;
    }
    const std::vector<State> states = Compiler(out.prepared).compile();

    const int allowed = n - M;
    int misses = 0;
    for (const Searched& s : seqs) {
        std::vector<int> hits;
        for (int p = s.start; p < s.end; ++p)
            if (match_at(states, s.residues.data() + p, s.end - p)) hits.push_back(p);
        out.hits.push_back(hits);
        if (hits.empty()) {
            ++misses;
            if (misses > allowed) return out;
        }
    }

    std::vector<int> members;
    for (int i = 0; i < n; ++i)
        if (!out.hits[static_cast<std::size_t>(i)].empty()) members.push_back(i);
    double combinations = 1.0;
    for (int m : members)
        combinations *= static_cast<double>(out.hits[static_cast<std::size_t>(m)].size());
    if (combinations == 0.0 || combinations > 10000.0) return out;

    std::vector<std::size_t> index(members.size(), 0);
    for (;;) {
        Block b;
        b.members = members;
        for (std::size_t k = 0; k < members.size(); ++k)
            b.starts.push_back(out.hits[static_cast<std::size_t>(members[k])][index[k]]);
        b.length = length;
        b.srch_n = srch_n;
        out.blocks.push_back(b);
        std::size_t k = 0;
        for (; k < members.size(); ++k) {
            ++index[k];
            if (index[k] < out.hits[static_cast<std::size_t>(members[k])].size()) break;
            index[k] = 0;
        }
        if (k == members.size()) {
            out.result = 1;
            return out;
        }
    }
}

}  // namespace kudra::test::literal_findpat
