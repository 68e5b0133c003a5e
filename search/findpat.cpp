// The pattern search: preparing and compiling the pattern, scanning the ranges for
// matches, and turning the combinations of matches into blocks.
//
// Organisation: prepare (the text in place); Pattern::compile (the state table, and at the
// same time each position's residue set as a bit per position for every residue code);
// Pattern::scan (one pass over the residues, keeping in one word the positions of the
// pattern that the residues read so far can end at); SEARCHREGEXP with its working state
// (the residue pointers and the match lists, released on every way out).
#include "search/findpat.h"

#include <cstring>

#include "core/mem.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "search/results.h"
#include "search/timebar.h"

namespace kudra {

namespace findpat {

namespace {

bool is_residue_letter(char c) {
    return c != '\0' && std::strchr(CSYMBOL, c) != nullptr;
}

}  // namespace

int prepare(char* text) {
    if (!text) return FINDPAT_BRACKET_ERROR;
    bool in_group = false;
    bool group_has_residue = false;
    int length = 0;
    for (char* p = text; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        const char c = *p;
        if (c == '[') {
            if (in_group) return FINDPAT_BRACKET_ERROR;
            in_group = true;
            group_has_residue = false;
        } else if (c == ']') {
            if (!in_group || !group_has_residue) return FINDPAT_BRACKET_ERROR;
            in_group = false;
            ++length;
        } else if (c != ' ') {
            if (!is_residue_letter(c)) *p = kAny;
            if (in_group)
                group_has_residue = true;
            else
                ++length;
        }
    }
    if (in_group || length == 0) return FINDPAT_BRACKET_ERROR;
    return length;
}

int Pattern::compile(const char* text) {
    states_.clear();
    masks_.fill(0);
    length_ = 0;
    if (!text || std::strlen(text) > static_cast<std::size_t>(limits::kMaxPatternText)) return 0;
    char work[limits::kMaxPatternText + 1];
    std::strcpy(work, text);
    if (prepare(work) < 0) return 0;

    // The residue codes whose letter is c, as a bit per code (a '.' takes every code).
    const int symbols = static_cast<int>(std::strlen(CSYMBOL));
    auto add_position = [&](char kind, int position) {
        const std::uint32_t bit = std::uint32_t{1} << position;
        if (kind == kAny) {
            for (auto& m : masks_) m |= bit;
            return;
        }
        for (int code = 1; code <= symbols && code < static_cast<int>(masks_.size()); ++code)
            if (CSYMBOL[code - 1] == kind) masks_[static_cast<std::size_t>(code)] |= bit;
    };

    states_.push_back({kBranch, 1, 0});
    int position = 0;
    for (const char* p = work; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (*p == '[') {
            // A chain of branches, one per residue of the group: each branch goes to its
            // residue's state and to the next branch; every residue goes on to the state
            // after the group.
            ++p;
            const int first = static_cast<int>(states_.size());
            for (; *p != ']'; ++p) {
                if (*p == ' ') continue;
                const int branch = static_cast<int>(states_.size());
                states_.push_back({kBranch, branch + 1, 0});
                states_.push_back({*p, 0, 0});
                if (branch > first) states_[static_cast<std::size_t>(branch - 2)].next2 = branch;
                add_position(*p, position);
            }
            ++p;
            const int after = static_cast<int>(states_.size());
            for (int s = first + 1; s < after; s += 2)
                states_[static_cast<std::size_t>(s)].next1 = after;
        } else {
            const int state = static_cast<int>(states_.size());
            states_.push_back({*p, state + 1, 0});
            add_position(*p, position);
            ++p;
        }
        ++position;
    }
    states_.push_back({kAccept, 0, 0});
    length_ = position;
    return 1;
}

int Pattern::scan(const std::uint8_t* residues, int count, std::int32_t* hits) const {
    if (length_ == 0 || count < length_) return 0;
    // Bit k of ends is set when residues[j - k .. j] match positions 0..k.
    const std::uint32_t last = std::uint32_t{1} << (length_ - 1);
    std::uint32_t ends = 0;
    int found = 0;
    for (int j = 0; j < count; ++j) {
        ends = ((ends << 1) | 1u) & masks_[residues[j]];
        if (ends & last) hits[found++] = j - length_ + 1;
    }
    return found;
}

}  // namespace findpat

namespace {

// The working state of one search: the residue pointers taken and the match lists made,
// given back when the search ends whichever way.
struct Work {
    int n = 0;
    ObjId ids[limits::kMaxRows] = {};
    const std::uint8_t* residues[limits::kMaxRows] = {};
    std::int32_t* hits[limits::kMaxRows] = {};
    int hit_count[limits::kMaxRows] = {};

    ~Work() {
        for (int i = 0; i < n; ++i) {
            if (residues[i]) SEQ_RELPTR(ids[i]);
            MEMFPTRFREE(hits[i]);
        }
    }
};

}  // namespace

int SEARCHREGEXP(ListHandle list, int n, const ObjId* ids, const int* starts, const int* ends,
                 int M, char* pattern) {
    if (n < 1) return 0;
    if (n > limits::kMaxRows || !ids || !starts || !ends || !pattern) return -1;
    if (std::strlen(pattern) > static_cast<std::size_t>(limits::kMaxPatternText)) return -1;
    if (M < 1) M = 1;

    double srch_n = 0.0;
    if (n > 1) {
        srch_n = 1.0;
        for (int i = 0; i < n; ++i) srch_n *= static_cast<double>(ends[i] - starts[i]);
    }

    const int length = findpat::prepare(pattern);
    if (length < 0) return FINDPAT_BRACKET_ERROR;
    findpat::Pattern compiled;
    compiled.compile(pattern);

    Work work;
    for (int i = 0; i < n; ++i) {
        if (starts[i] < 0 || ends[i] < starts[i]) return -1;
        work.ids[i] = ids[i];
        work.n = i + 1;
        work.residues[i] = SEQ_GETPTR(ids[i], starts[i]);
        if (!work.residues[i]) return 0;
        if (ends[i] > SEQ_LENGTH(ids[i])) return -1;
        const auto room = static_cast<std::uint32_t>(ends[i] - starts[i] + 1);
        work.hits[i] =
            static_cast<std::int32_t*>(MEMFPTRNEW(room * sizeof(std::int32_t), Report::warning));
        if (!work.hits[i]) return -1;
    }

    // Matching: every start in the range at which the whole pattern fits in the range.
    TBAR_SETMESSAGE("matching regular expressions...");
    TBAR_SETRANGE(2, 20, n);
    const int allowed_misses = n - M;
    int misses = 0;
    for (int i = 0; i < n; ++i) {
        const int found = compiled.scan(work.residues[i], ends[i] - starts[i], work.hits[i]);
        for (int h = 0; h < found; ++h) work.hits[i][h] += starts[i];
        work.hit_count[i] = found;
        if (found == 0 && ++misses > allowed_misses) return 0;
        if (!TBAR_INCREMENT()) return 2;
    }

    // The members: the sequences with a match, in their order.
    int members = 0;
    ObjId member_ids[limits::kMaxRows];
    int member_of[limits::kMaxRows];
    long long combinations = 1;
    for (int i = 0; i < n; ++i) {
        if (work.hit_count[i] == 0) continue;
        member_ids[members] = ids[i];
        member_of[members] = i;
        ++members;
        combinations *= work.hit_count[i];
        if (combinations > limits::kMaxPatternBlocks) return 0;
    }
    if (members == 0) return 0;

    // Blocks: one per combination, the first member's match turning fastest.
    TBAR_SETMESSAGE("expanding to blocks...");
    TBAR_SETRANGE(20, 100, static_cast<int>(combinations));
    int index[limits::kMaxRows] = {};
    int block_starts[limits::kMaxRows];
    for (;;) {
        for (int k = 0; k < members; ++k) block_starts[k] = work.hits[member_of[k]][index[k]];
        const ObjId block =
            BLK_NEW(members, member_ids, block_starts, length, srch_n, BLK_DEFAULT_CUTOFF);
        if (block == 0 || result_insert(list, block) == 0) return 0;
        int k = 0;
        while (k < members && ++index[k] == work.hit_count[member_of[k]]) index[k++] = 0;
        if (k == members) return 1;
        if (!TBAR_INCREMENT()) return 2;
    }
}

}  // namespace kudra
