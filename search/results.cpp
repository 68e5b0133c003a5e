// The search results list and the search command's rules that need no dialog.
//
// Organisation: the module state (the list and the kept-block procedure); the order and
// the release of entries; insertion; the module's list; the search rows; the clamps; what
// a result code does to the list.
#include "search/results.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/blkcore.h"
#include "model/scr.h"
#include "model/signif.h"

namespace kudra {

namespace {

ListHandle g_list = 0;
KeptBlockProc g_kept_proc = nullptr;
int g_capacity = limits::kMaxListValues;
bool g_forgetting = false;  // results_forget is letting the entries go

// What the module's results list holds of each block id: nothing, an entry, a kept entry.
// Kept in step with the list by result_insert, results_keep and RESULT_DISPOSE, so that
// the block list and the workspace writer can ask about one block without a scan.
enum class Held : std::uint8_t { none, candidate, kept };
std::array<Held, 65536> g_held{};
Held& held_of(ObjId block) {
    return g_held[static_cast<std::uint16_t>(block)];
}

// The scores noted for blocks inserted while a ResultScoreScope exists, indexed by the
// block id's 16 bits; a note counts only when it carries the current generation.
struct Note {
    std::uint32_t generation = 0;
    std::int32_t included = 0;
    std::int32_t score = 0;
};
std::array<Note, 65536> g_notes;
std::uint32_t g_generation = 1;
int g_scopes = 0;

Note& note_of(ObjId block) {
    return g_notes[static_cast<std::uint16_t>(block)];
}

// The included-member count and the current SP-score of a block: the note, or asked for.
void scores_of(ObjId block, int* included, std::int32_t* score) {
    if (g_scopes > 0) {
        const Note& n = note_of(block);
        if (n.generation == g_generation) {
            *included = n.included;
            *score = n.score;
            return;
        }
    }
    BLK_GETSCORES(block, nullptr, included, nullptr, score);
}

}  // namespace

ResultScoreScope::ResultScoreScope() {
    ++g_scopes;
}

ResultScoreScope::~ResultScoreScope() {
    if (--g_scopes == 0) ++g_generation;
}

int RESULT_COMPARE(std::uint32_t a, std::uint32_t b) {
    int ma = 0, mb = 0;
    std::int32_t sa = 0, sb = 0;
    scores_of(result_block(a), &ma, &sa);
    scores_of(result_block(b), &mb, &sb);
    if (ma != mb) return ma > mb ? -1 : 1;
    if (sa != sb) return sa > sb ? -1 : 1;
    return 0;
}

int RESULT_DISPOSE(std::uint32_t entry) {
    const ObjId block = result_block(entry);
    note_of(block).generation = 0;
    held_of(block) = Held::none;
    if (g_forgetting) return 0;
    if (result_kept(entry)) {
        if (g_kept_proc) g_kept_proc(block);
    } else {
        BLK_DISPOSE(block);
    }
    return 0;
}

std::string result_line(std::uint32_t entry) {
    const ObjId block = result_block(entry);
    int included = 0;
    std::int32_t curr = 0;
    BLK_GETSCORES(block, nullptr, &included, nullptr, &curr);
    int start = 0, end = 0;
    BLK_GETBOUNDS(block, &start, &end, nullptr, nullptr);
    char line[64];
    std::snprintf(line, sizeof line, " %c  %2d  %3d  %5.1f", result_kept(entry) ? '+' : ' ',
                  included, end - start, mp_score(curr, included));
    return line;
}

KeptBlockProc results_set_kept_proc(KeptBlockProc proc) {
    KeptBlockProc previous = g_kept_proc;
    g_kept_proc = proc;
    return previous;
}

int result_insert(ListHandle list, ObjId block, bool* full) {
    if (g_scopes > 0) {
        Note& n = note_of(block);
        int included = 0;
        std::int32_t score = 0;
        BLK_GETSCORES(block, nullptr, &included, nullptr, &score);
        n = {g_generation, included, score};
    }
    // Marked before the insertion: a full list that turns the block away lets it go
    // through RESULT_DISPOSE, which clears the mark again.
    if (list != 0 && list == g_list) held_of(block) = Held::candidate;
    // At the largest count the list keeps the best, as a bounded list does: the new block
    // goes in before the first entry it does not rank below, and the last entry falls out;
    // a block that ranks below every entry is turned away.
    const int count = LIST_SIZE(list);
    if (count >= results_capacity()) {
        if (full) *full = true;
        if (RESULT_COMPARE(result_entry(block), LIST_ELEMENT(list, count)) > 0) {
            RESULT_DISPOSE(result_entry(block));
            return count + 1;
        }
        if (!result_drop_last(list)) {
            if (list == g_list) held_of(block) = Held::none;
            BLK_DISPOSE(block);
            return 0;
        }
    }
    const int position = LIST_INSERT(list, result_entry(block));
    if (position == 0) {
        if (list == g_list) held_of(block) = Held::none;
        BLK_DISPOSE(block);
    }
    return position;
}

void results_set_capacity(int capacity) {
    g_capacity = capacity > 0 ? std::min(capacity, limits::kMaxListValues) : limits::kMaxListValues;
}

int results_capacity() {
    return g_capacity;
}

bool results_full(ListHandle list, int pending) {
    // Every block is an object of the registry and takes memory handles of its own (its
    // record, its registry entry): when either would run out, the list is as full as it
    // can get.
    constexpr int kHandlesPerBlock = 8;
    return LIST_SIZE(list) + pending >= g_capacity || OBJ_COUNT(0) >= limits::kMaxListValues ||
           mem_free_handles() < kHandlesPerBlock;
}

bool result_ranks_last(ListHandle list, int included, std::int32_t score) {
    const int count = LIST_SIZE(list);
    if (count == 0) return false;
    int last_included = 0;
    std::int32_t last_score = 0;
    scores_of(result_block(LIST_ELEMENT(list, count)), &last_included, &last_score);
    if (included != last_included) return included < last_included;
    return score < last_score;
}

bool result_drop_last(ListHandle list) {
    const int count = LIST_SIZE(list);
    return count > 0 && LIST_DELETE(list, count, 1) != 0;
}

int results_setup(int bound) {
    results_shutdown();
    g_list = LIST_NEW(clamp_list_size(bound), RESULT_COMPARE, RESULT_DISPOSE);
    return g_list != 0 ? 1 : 0;
}

void results_shutdown() {
    if (!g_list) return;
    LIST_DISPOSE(g_list);
    g_list = 0;
}

ListHandle results_list() {
    return g_list;
}

int results_set_bound(int bound) {
    results_clear();
    const ListHandle fresh = LIST_NEW(clamp_list_size(bound), RESULT_COMPARE, RESULT_DISPOSE);
    if (!fresh) return 0;
    if (g_list) LIST_DISPOSE(g_list);
    g_list = fresh;
    return 1;
}

int results_count() {
    return g_list ? LIST_SIZE(g_list) : 0;
}

std::uint32_t results_entry(int position) {
    if (!g_list || position < 1 || position > LIST_SIZE(g_list)) return 0;
    return LIST_ELEMENT(g_list, position);
}

int results_keep(int position, bool keep) {
    if (!g_list || position < 1 || position > LIST_SIZE(g_list)) return 0;
    const std::uint32_t entry = LIST_ELEMENT(g_list, position);
    if (!LIST_MODIFY(g_list, position, result_entry(result_block(entry), keep), 0)) return 0;
    held_of(result_block(entry)) = keep ? Held::kept : Held::candidate;
    return 1;
}

void results_clear() {
    if (g_list) LIST_CLEAR(g_list);
}

void results_forget() {
    g_forgetting = true;
    results_clear();
    g_forgetting = false;
}

int results_trim(ListHandle list) {
    // Frozen while the entries are rewritten, so that nobody inserts or deletes meanwhile.
    if (!LIST_FREEZE(list)) return -1;
    std::vector<std::uint32_t> entries;
    const int n = LIST_SIZE(list);
    entries.reserve(static_cast<std::size_t>(n));
    int failed = 0;
    for (int i = 1; i <= n; ++i) {
        const std::uint32_t entry = LIST_ELEMENT(list, i);
        const ObjId block = result_block(entry);
        if (blk_trim(block) == TrimResult::failed) ++failed;
        note_of(block).generation = 0;  // a noted score no longer holds
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](std::uint32_t a, std::uint32_t b) { return RESULT_COMPARE(a, b) < 0; });
    for (int i = 1; i <= n; ++i) LIST_MODIFY(list, i, entries[static_cast<std::size_t>(i - 1)], 0);
    LIST_THAW(list);
    return failed;
}

bool results_holds(ObjId block) {
    return block != 0 && held_of(block) != Held::none;
}

bool results_candidate(ObjId block) {
    return block != 0 && held_of(block) == Held::candidate;
}

SearchRows search_rows() {
    SearchRows rows;
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        const ObjId seq = ALN_SEQID(row);
        if (seq == 0) continue;
        int start = 0, end = 0;
        ALN_GETRANGE(row, &start, &end);
        if (end <= start) continue;
        rows.rows[rows.n] = row;
        rows.ids[rows.n] = seq;
        rows.starts[rows.n] = start;
        rows.ends[rows.n] = end;
        ++rows.n;
    }
    return rows;
}

int clamp_method(int method) {
    return std::clamp(method, SEARCH_METHOD_SPO, SEARCH_METHOD_PATTERN);
}

int clamp_list_size(int size) {
    return std::clamp(size, 0, kResultsListSizeMax);
}

int clamp_min_shown(int minnum, int n) {
    return std::max(std::min(minnum, n), 1);
}

int spo_min_members(int minnum, int n) {
    return std::max(std::min(minnum, n), 2);
}

int pattern_min_members(int minnum, int n) {
    return std::max(std::min(minnum, n), 1);
}

int default_threshold() {
    return 2 * NHISCR;
}

int results_finish(int result, int* count) {
    int size = results_count();
    if (result == SEARCH_FOUND && size == 0) result = SEARCH_NOTHING;
    if (result != SEARCH_FOUND) {
        results_clear();
        size = 0;
    }
    if (count) *count = size;
    return result;
}

}  // namespace kudra
