// The alignment grid (the one alignment of the workspace).
//
// Organisation: the module state (the grid of model/aln_grid.h and the row index from row
// numbers to slots); the row array helpers (resize, trim, lock sets); set-up and reset;
// counts, flags and the selection; position and column mapping; adding, removing and
// moving rows; reading rows (residue codes, formatted characters with shading values);
// the invariant check.  Linking, unlinking, compressing and the worksheet record live in
// files beside this one and work on the same grid through model/aln_grid.h.
#include "model/aln.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "model/aln_grid.h"
#include "model/scr.h"
#include "model/seq.h"

namespace kudra {

char SZALNTITLE[limits::kAlnTitleMax + 1] = {};

namespace {

constexpr int kMaxRows = limits::kMaxRows;
constexpr std::uint32_t kSlotBits = (std::uint32_t{1} << kMaxRows) - 1;  // bits 0..29

struct IndexEntry {
    int slot = -1;  // -1 for none
    ObjId seq = 0;
};

AlnGrid g_grid;
IndexEntry g_index[kMaxRows + 1];  // by row number; entry 0 never used

std::uint32_t bit_of(int slot) {
    return std::uint32_t{1} << slot;
}

bool valid_row(int row) {
    return row >= 1 && row <= kMaxRows;
}

// The used slot showing the row, or nullptr.
AlnSlot* slot_at(int row) {
    int s = aln_slot_of_row(row);
    return s < 0 ? nullptr : &g_grid.slots[s];
}

int slot_index(const AlnSlot* slot) {
    return static_cast<int>(slot - g_grid.slots);
}

// Resizes one row's arrays to `entries` entries; false (reported) leaves what failed as it
// was.
bool resize_row(AlnSlot& slot, int entries) {
    auto size = static_cast<std::uint32_t>(entries);
    MemHandle cells = MEMHNDSETSIZE(slot.cells, size, Report::warning);
    if (cells == 0) return false;
    slot.cells = cells;
    MemHandle links = MEMHNDSETSIZE(slot.links, size * 4, Report::warning);
    if (links == 0) return false;
    slot.links = links;
    return true;
}

void free_row(AlnSlot& slot) {
    MEMHNDFREE(slot.cells);
    MEMHNDFREE(slot.links);
    slot = AlnSlot{};
}

// Frees the rows and empties the grid; its tag and the alignment class stay.
void empty_grid() {
    for (AlnSlot& slot : g_grid.slots) free_row(slot);
    const std::uint16_t tag = g_grid.tag;
    const int cls = g_grid.cls;
    g_grid = AlnGrid{};
    g_grid.tag = tag;
    g_grid.cls = cls;
}

int matrix_score(int a, int b) {
    if (a < 0 || a >= kMatrixRows || b < 0 || b >= kMatrixCols) return 0;
    return NSCRMATRIX[a][b];
}

char letter_of(int code) {
    return code >= 1 && code <= kMaxSymbols ? CSYMBOL[code - 1] : '\0';
}

// The mean pair score of `residues` residues from twice their pair sum: divided by twice
// the number of pairs, truncated toward zero and clamped to -127..127; NLOSCR for fewer
// than two residues.
int mean_of_twice_sum(long twice, int residues) {
    if (residues < 2) return NLOSCR;
    const long pairs2 = static_cast<long>(residues) * (residues - 1);
    return std::clamp(static_cast<int>(twice / pairs2), -127, 127);
}

// The mean pair score of a column from its residue counts: count[a] residues of code a for
// the codes below kMatrixRows (bit a of present set where count[a] > 0), residues of every
// code in all (a code without scores counts in the pairs only).  The pairs are summed by
// code, each pair in both orders (S need not be symmetric): twice the pair sum is
//   sum over a of n_a (n_a - 1) S(a, a) + sum over a < b of n_a n_b (S(a, b) + S(b, a)),
// and the mean is mean_of_twice_sum's (for a symmetric S the same integer as the pair by
// pair mean).
int mean_of_counts(const int* count, std::uint32_t present, int residues) {
    long twice = 0;
    for (std::uint32_t rest = present; rest != 0; rest &= rest - 1) {
        const int a = std::countr_zero(rest);
        const long na = count[a];
        twice += na * (na - 1) * NSCRMATRIX[a][a];
        for (std::uint32_t others = rest & (rest - 1); others != 0; others &= others - 1) {
            const int b = std::countr_zero(others);
            twice += na * count[b] * (NSCRMATRIX[a][b] + NSCRMATRIX[b][a]);
        }
    }
    return mean_of_twice_sum(twice, residues);
}

// Every code below kMatrixRows fits the matrix's rows and columns, and the presence mask.
static_assert(kMatrixCols >= kMatrixRows && kMatrixRows <= 32 && kMaxRows < 256);

// The mean pair score of a column (mean_of_counts); NLOSCR when fewer than two rows have a
// residue there.
int mean_score(const AlnLocks& cells, int column) {
    int count[kMatrixRows] = {};
    std::uint32_t present = 0;
    int residues = 0;
    for (int s = 0; s < kMaxRows; ++s) {
        if (!cells[s]) continue;
        const int code = cells[s][column];
        if (code == 0) continue;
        ++residues;
        if (code >= kMatrixRows) continue;
        ++count[code];
        present |= std::uint32_t{1} << code;
    }
    return mean_of_counts(count, present, residues);
}

// Sets *why (when given) and returns false.
bool fail(std::string* why, const char* format, int a = 0, int b = 0, int c = 0) {
    if (why) {
        char text[200];
        std::snprintf(text, sizeof text, format, a, b, c);
        *why = text;
    }
    return false;
}

}  // namespace

// ---- the grid for the alignment's own files --------------------------------------------

AlnLocks::AlnLocks() {
    for (int s = 0; s < kMaxRows; ++s) {
        const AlnSlot& slot = g_grid.slots[s];
        if (slot.seq_id == 0) continue;
        cells_[s] = static_cast<std::uint8_t*>(mem_lock(slot.cells));
        links_[s] = static_cast<std::uint32_t*>(mem_lock(slot.links));
        if (!cells_[s] || !links_[s]) ok_ = false;
    }
}

AlnLocks::~AlnLocks() {
    for (int s = 0; s < kMaxRows; ++s) {
        if (cells_[s]) mem_unlock(g_grid.slots[s].cells);
        if (links_[s]) mem_unlock(g_grid.slots[s].links);
    }
}

namespace {
int g_checks_open = 0;             // AlnInvariantChecks in force
std::uint64_t g_change_count = 1;  // see aln_change_count
}  // namespace

std::uint64_t aln_change_count() {
    return g_change_count;
}

void aln_note_change() {
    ++g_change_count;
}

AlnInvariantCheck::AlnInvariantCheck(const char* operation, Changes changes)
    : operation_(operation), changes_(changes) {
    ++g_checks_open;
    if (changes_ == Changes::contents) aln_note_change();
}

AlnInvariantCheck::~AlnInvariantCheck() {
    if (changes_ == Changes::contents) aln_note_change();
    if (--g_checks_open > 0) return;
#ifndef NDEBUG
    std::string why;
    if (!aln_check_invariants(&why)) {
        std::fprintf(stderr, "%s left the alignment grid broken: %s\n", operation_, why.c_str());
        std::abort();
    }
#endif
}

int aln_column_of_position(const std::uint8_t* cells, int n, int p) {
    int counted = 0;
    for (int c = 0; c < n; ++c)
        if (cells[c] != 0 && counted++ == p) return c;
    return -1;
}

AlnGrid& aln_grid() {
    return g_grid;
}

void aln_rebuild_index() {
    aln_note_change();
    for (IndexEntry& e : g_index) e = IndexEntry{};
    for (int s = 0; s < kMaxRows; ++s) {
        const AlnSlot& slot = g_grid.slots[s];
        if (slot.seq_id == 0 || !valid_row(slot.row) || g_index[slot.row].slot >= 0) continue;
        g_index[slot.row] = IndexEntry{s, slot.seq_id};
    }
}

int aln_slot_of_row(int row) {
    return valid_row(row) ? g_index[row].slot : -1;
}

bool aln_set_columns(int n) {
    if (n < 0 || n > limits::kMaxColumns) return false;
    aln_note_change();
    for (AlnSlot& slot : g_grid.slots)
        if (slot.seq_id != 0 && !resize_row(slot, n + 1)) return false;
    g_grid.columns = n;
    return true;
}

void aln_trim_columns() {
    aln_note_change();
    int n = 0;
    for (const AlnSlot& slot : g_grid.slots) {
        if (slot.seq_id == 0) continue;
        MemLock<const std::uint8_t> cells(slot.cells);
        if (!cells) continue;
        for (int c = g_grid.columns - 1; c >= n; --c)
            if (cells[c] != 0) {
                n = c + 1;
                break;
            }
    }
    // Only rows with more than n + 1 entries change (a new row has exactly n).  A row whose
    // shrink fails keeps its larger arrays, which is harmless: the entries past n are zero.
    const auto entries = static_cast<std::uint32_t>(n + 1);
    for (AlnSlot& slot : g_grid.slots)
        if (slot.seq_id != 0 &&
            (mem_size(slot.cells) > entries || mem_size(slot.links) > entries * 4))
            resize_row(slot, n + 1);
    g_grid.columns = n;
}

// ---- set-up and reset ------------------------------------------------------------------

int ALN_SETUP(InstanceHandle, InstanceHandle, std::uint16_t tag) {
    g_grid.tag = tag;
    NERRNO = 0;
    for (IndexEntry& e : g_index) e = IndexEntry{};
    g_grid.cls = OBJ_DEFINECLASS("aln", 0, nullptr);
    return g_grid.cls != 0 ? 1 : 0;
}

void ALN_SHUTDOWN() {
    empty_grid();
    aln_rebuild_index();
}

int ALN_ERROR() {
    int e = NERRNO;
    NERRNO = 0;
    return e;
}

int ALN_RESET() {
    const AlnInvariantCheck check("ALN_RESET");
    // The rows are freed whether or not an alignment object exists, so that no row can
    // outlive the sequences the registry is about to release.
    const int cls = g_grid.cls;
    empty_grid();
    OBJ_DISPOSEALL();
    g_grid.aln_id = OBJ_NEW(cls);
    aln_rebuild_index();
    return g_grid.aln_id != 0 ? 1 : 0;
}

ObjId aln_id() {
    return g_grid.aln_id;
}

// ---- counts, flags, selection ----------------------------------------------------------

int ALN_SEQUENCES() {
    return g_grid.rows;
}
int ALN_COLUMNS() {
    return g_grid.columns;
}
int ALN_GETMODIFY() {
    return g_grid.modified;
}
void ALN_SETMODIFY(int flag) {
    g_grid.modified = flag;
}
int ALN_GETSELECT() {
    return g_grid.selected;
}

int ALN_SETSELECT(int row) {
    const AlnInvariantCheck check("ALN_SETSELECT", AlnInvariantCheck::Changes::selection_only);
    g_grid.selected = slot_at(row) ? row : 0;
    return g_grid.selected;
}

int ALN_GETRANGE(int row, int* start, int* end) {
    const AlnSlot* slot = slot_at(row);
    if (start) *start = slot ? slot->range_start : 0;
    if (end) *end = slot ? slot->range_end : 0;
    return slot ? 1 : 0;
}

int ALN_SETRANGE(int row, int start, int end) {
    const AlnInvariantCheck check("ALN_SETRANGE", AlnInvariantCheck::Changes::selection_only);
    AlnSlot* slot = slot_at(row);
    if (!slot) return 0;
    const int length = SEQ_LENGTH(slot->seq_id);
    end = std::max(std::min(end, length), 0);
    start = std::max(std::min(start, end), 0);
    if (start == slot->range_start && end == slot->range_end) return 0;
    slot->range_start = start;
    slot->range_end = end;
    return 1;
}

// ---- positions and columns -------------------------------------------------------------

int ALN_COLFROMPOS(int row, int p) {
    const AlnSlot* slot = slot_at(row);
    if (!slot || p < 0) return 0;
    const int length = SEQ_LENGTH(slot->seq_id);
    if (length == 0) return 0;
    const int n = g_grid.columns;
    if (p >= length) return n;
    MemLock<const std::uint8_t> cells(slot->cells);
    if (!cells) return n;
    const int c = aln_column_of_position(cells.get(), n, p);
    return c < 0 ? n : c;
}

int ALN_POSFROMCOL(int row, int c) {
    const AlnSlot* slot = slot_at(row);
    if (!slot || c < 0) return 0;
    const int length = SEQ_LENGTH(slot->seq_id);
    if (length == 0) return 0;
    if (c > g_grid.columns) return length;
    MemLock<const std::uint8_t> cells(slot->cells);
    if (!cells) return 0;
    int counted = 0;
    for (int col = 0; col < c; ++col)
        if (cells[col] != 0) ++counted;
    return counted;
}

// ---- adding, removing, moving rows -----------------------------------------------------

int ALN_INSERT(ObjId seq) {
    const AlnInvariantCheck check("ALN_INSERT");
    aln_rebuild_index();
    if (g_grid.rows >= kMaxRows) return 0;
    int free_slot = -1;
    for (int s = 0; s < kMaxRows && free_slot < 0; ++s)
        if (g_grid.slots[s].seq_id == 0) free_slot = s;
    int free_number = 0;
    for (int r = 1; r <= kMaxRows && free_number == 0; ++r)
        if (g_index[r].slot < 0) free_number = r;
    if (free_slot < 0 || free_number == 0) return 0;
    if (seq == 0 || ALN_FINDSEQ(seq) != 0) return 0;

    const int length = SEQ_LENGTH(seq);
    if (length == 0 || SEQ_ERROR() != 0) return 0;
    const int n = std::max(g_grid.columns, length);
    // A sequence longer than the grid can be wide is refused before anything changes.
    if (n > limits::kMaxColumns) return 0;

    // The new row's arrays are made before the other rows widen, so that a failure leaves
    // the column count as it was.
    AlnSlot row;
    row.links = MEMHNDNEW(static_cast<std::uint32_t>(n) * 4, Report::warning);
    if (row.links != 0) row.cells = MEMHNDNEW(static_cast<std::uint32_t>(n), Report::warning);
    if (row.links == 0 || row.cells == 0) {
        free_row(row);
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    if (n != g_grid.columns && !aln_set_columns(n)) {
        free_row(row);
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    int filled = 0;
    {
        MemLock<std::uint8_t> cells(row.cells);
        filled = cells ? SEQ_GETDATA(seq, 1, length, cells.get()) : 0;
    }
    if (!filled) {  // the sequence has no text to read the residues from
        free_row(row);
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    row.seq_id = seq;
    row.row = free_number;
    g_grid.slots[free_slot] = row;
    ++g_grid.rows;
    g_index[free_number] = IndexEntry{free_slot, seq};
    g_grid.modified = 1;
    return 1;
}

int ALN_DELETE(int row) {
    const AlnInvariantCheck check("ALN_DELETE");
    AlnSlot* slot = slot_at(row);
    if (!slot) return 0;
    const int s = slot_index(slot);
    const int n = g_grid.columns;
    for (const AlnSlot& other : g_grid.slots) {
        if (other.seq_id == 0 || &other == slot) continue;
        MemLock<std::uint32_t> links(other.links);
        if (!links) continue;
        for (int c = 0; c < n; ++c) links[c] &= ~bit_of(s);
    }
    if (g_grid.selected == row) g_grid.selected = 0;
    const ObjId seq = slot->seq_id;
    free_row(*slot);  // the slot is free before the sequence goes, so no row names it
    --g_grid.rows;
    g_grid.modified = 1;
    aln_rebuild_index();
    SEQ_DISPOSE(seq);
    aln_trim_columns();
    aln_rebuild_index();
    return 1;
}

int ALN_MOVE(int from, int to) {
    const AlnInvariantCheck check("ALN_MOVE");
    if (!valid_row(from) || !valid_row(to)) return 0;
    const int from_slot = aln_slot_of_row(from);
    if (from_slot < 0) return 0;
    const int step = from > to ? 1 : -1;  // from `to` toward `from`
    int d = to;
    while (d != from && g_index[d].slot >= 0) d += step;
    // Every row from `to` up to (not including) d moves one place toward d.
    for (int r = d - step; r != to - step; r -= step) g_grid.slots[g_index[r].slot].row = r + step;
    g_grid.slots[from_slot].row = to;
    if (from != to) g_grid.modified = 1;
    aln_rebuild_index();
    // A move can free the number of the selected row (when the shift ends at a free
    // number); the selection then names no row rather than an empty one.
    if (g_grid.selected != 0 && g_index[g_grid.selected].slot < 0) g_grid.selected = 0;
    return 1;
}

int aln_place_row(int row, const int* columns, int count) {
    const AlnInvariantCheck check("aln_place_row");
    AlnSlot* slot = slot_at(row);
    if (!slot || !columns || count <= 0 || count != SEQ_LENGTH(slot->seq_id)) return 0;
    for (int p = 0; p < count; ++p)
        if (columns[p] < 0 || columns[p] >= limits::kMaxColumns ||
            (p > 0 && columns[p] <= columns[p - 1]))
            return 0;
    const int n = g_grid.columns;
    std::vector<std::uint8_t> codes;
    {
        MemLock<const std::uint8_t> cells(slot->cells);
        MemLock<const std::uint32_t> links(slot->links);
        if (!cells || !links) return 0;
        for (int c = 0; c < n; ++c) {
            if (links[c] != 0) return 0;
            if (cells[c] != 0) codes.push_back(cells[c]);
        }
    }
    assert(static_cast<int>(codes.size()) == count && "a row holds its sequence's residues");
    const int needed = columns[count - 1] + 1;
    if (needed > n && !aln_set_columns(needed)) {
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    {
        MemLock<std::uint8_t> cells(slot->cells);
        if (!cells) {
            aln_trim_columns();
            return 0;
        }
        std::fill(cells.get(), cells.get() + g_grid.columns, std::uint8_t{0});
        for (int p = 0; p < count; ++p) cells[static_cast<std::size_t>(columns[p])] = codes[p];
    }
    aln_trim_columns();
    g_grid.modified = 1;
    return 1;
}

ObjId ALN_SEQID(int row) {
    return valid_row(row) ? g_index[row].seq : 0;
}

int ALN_FINDSEQ(ObjId seq) {
    if (seq == 0) return 0;
    for (int r = 1; r <= kMaxRows; ++r)
        if (g_index[r].seq == seq) return r;
    return 0;
}

// ---- reading rows ----------------------------------------------------------------------

int ALN_SEQDATA(int row, int first, int end, std::uint8_t* buffer) {
    const AlnSlot* slot = slot_at(row);
    if (!slot || !buffer) return 0;
    MemLock<const std::uint8_t> cells(slot->cells);
    if (!cells) return 0;
    first = std::max(first, 0);
    int position = 0;
    for (int c = 0; c < g_grid.columns && position < end; ++c) {
        if (cells[c] == 0) continue;
        if (position >= first) *buffer++ = cells[c];
        ++position;
    }
    return 1;
}

int aln_row_slot(int row) {
    return slot_at(row) ? aln_slot_of_row(row) : -1;
}

int aln_link_words(int row, int first, int count, std::uint32_t* out) {
    const AlnSlot* slot = slot_at(row);
    if (!slot || !out || first < 0 || count < 0) return 0;
    MemLock<const std::uint32_t> links(slot->links);
    if (!links) return 0;
    for (int i = 0; i < count; ++i) {
        const int c = first + i;
        out[i] = c < g_grid.columns ? links[c] : 0;
    }
    return 1;
}

int ALN_FORMATTEDSEQ(int row, int first, int last, char* chars, std::int8_t* values, int option,
                     char gap, const std::int8_t* column_means) {
    if (last < 0 || last < first || !chars || !values) return 0;
    const AlnSlot* slot = slot_at(row);
    if (!slot) return 0;
    const int n = g_grid.columns;
    if (n <= 0) return 0;
    first = std::max(0, std::min(first, n - 1));
    last = std::max(first, std::min(last, n - 1));

    const AlnLocks all_cells;
    MemLock<const std::uint32_t> links(slot->links);
    const std::uint8_t* cells = all_cells[slot_index(slot)];
    if (!cells || !links) return 0;
    const AlnSlot* selected = slot_at(g_grid.selected);
    const std::uint8_t* selected_cells = selected ? all_cells[slot_index(selected)] : nullptr;
    const int from = first;

    for (int c = first; c <= last; ++c) {
        const int code = cells[c];
        char shown = gap;
        if (code != 0) {
            shown = letter_of(code);
            if (links[c] == 0 && shown >= 'A' && shown <= 'Z')
                shown = static_cast<char>(shown - 'A' + 'a');
        }
        int value = 0;
        if (shown == gap) {
            value = NLOSCR;
        } else {
            switch (option) {
                case ALN_SHADE_PAIR:
                    value = selected_cells && selected_cells[c] != 0
                                ? matrix_score(code, selected_cells[c])
                                : NLOSCR;
                    break;
                case ALN_SHADE_MEAN:
                    value = column_means ? column_means[c - from] : mean_score(all_cells, c);
                    break;
                case ALN_SHADE_LINKS:
                    value = links[c] == 0 ? 0 : 1 + std::popcount(links[c] & kSlotBits);
                    break;
                default:
                    value = 0;
                    break;
            }
        }
        *chars++ = shown;
        *values++ = static_cast<std::int8_t>(value);
    }
    return 1;
}

int aln_column_means(int first, int last, std::int8_t* means) {
    const int n = g_grid.columns;
    if (last < 0 || last < first || !means || n <= 0) return 0;
    first = std::max(0, std::min(first, n - 1));
    last = std::max(first, std::min(last, n - 1));
    const AlnLocks all_cells;
    const std::uint8_t* rows[kMaxRows];
    int used = 0;
    for (int s = 0; s < kMaxRows; ++s)
        if (all_cells[s]) rows[used++] = all_cells[s];
    // mean_score's value for a block of columns at a time: the codes are counted row by
    // row along each row's cells (mean_score counts down a column, where every count waits
    // for the one before).  Each column's twice pair sum is then
    //   sum over a of n_a (sum over b of n_b S(a, b) - S(a, a)),
    // the same integer as mean_of_counts', with inner sums over all 32 codes in a row, which
    // the compiler turns into a few vector instructions; the mean is mean_of_twice_sum's.
    std::int16_t scores[kMatrixRows][kMatrixRows];
    for (int a = 0; a < kMatrixRows; ++a)
        for (int b = 0; b < kMatrixRows; ++b) scores[a][b] = NSCRMATRIX[a][b];
    constexpr int kBlock = 128;
    std::int16_t count[kBlock][kMatrixRows];
    std::uint32_t present[kBlock];  // bit a: code a in the column
    std::uint8_t residues[kBlock];  // residues of any code
    for (int from = first; from <= last; from += kBlock) {
        const int width = std::min(kBlock, last - from + 1);
        std::memset(count, 0, sizeof count);
        std::memset(present, 0, sizeof present);
        std::memset(residues, 0, sizeof residues);
        for (int r = 0; r < used; ++r) {
            const std::uint8_t* cells = rows[r] + from;
            for (int i = 0; i < width; ++i) {
                const int code = cells[i];
                if (code == 0) continue;
                ++residues[i];
                // A code without scores counts in the pairs only (matrix_score gives 0).
                if (code >= kMatrixRows) continue;
                ++count[i][code];
                present[i] |= std::uint32_t{1} << code;
            }
        }
        for (int i = 0; i < width; ++i) {
            const int k = residues[i];
            if (k < 2) {
                *means++ = static_cast<std::int8_t>(NLOSCR);
                continue;
            }
            const std::int16_t* held = count[i];  // residues of each code in the column
            long twice = 0;
            for (std::uint32_t rest = present[i]; rest != 0; rest &= rest - 1) {
                const int a = std::countr_zero(rest);
                const std::int16_t* row = scores[a];
                int t = 0;
                for (int b = 0; b < kMatrixRows; ++b) t += held[b] * row[b];
                twice += static_cast<long>(held[a]) * (t - row[a]);
            }
            *means++ = static_cast<std::int8_t>(mean_of_twice_sum(twice, k));
        }
    }
    return 1;
}

// ---- invariants ------------------------------------------------------------------------

bool aln_check_invariants(std::string* why) {
    const int n = g_grid.columns;
    if (n < 0 || n > limits::kMaxColumns) return fail(why, "column count %d out of range", n);
    if (g_grid.rows < 0 || g_grid.rows > kMaxRows) return fail(why, "row count %d", g_grid.rows);

    int used = 0;
    bool row_taken[kMaxRows + 1] = {};
    for (int s = 0; s < kMaxRows; ++s) {
        const AlnSlot& slot = g_grid.slots[s];
        if (slot.seq_id == 0) {
            if (slot.row != 0 || slot.cells != 0 || slot.links != 0 || slot.range_start != 0 ||
                slot.range_end != 0)
                return fail(why, "free slot %d is not empty", s);
            continue;
        }
        ++used;
        if (!valid_row(slot.row)) return fail(why, "slot %d has row number %d", s, slot.row);
        if (row_taken[slot.row])
            return fail(why, "row number %d shown twice (slot %d)", slot.row, s);
        row_taken[slot.row] = true;
        if (g_index[slot.row].slot != s || g_index[slot.row].seq != slot.seq_id)
            return fail(why, "row index entry %d does not name slot %d", slot.row, s);
        if (obj_class_of(slot.seq_id) != seq_class())
            return fail(why, "slot %d names %d, which is no sequence", s, slot.seq_id);
        for (int t = 0; t < s; ++t)
            if (g_grid.slots[t].seq_id == slot.seq_id)
                return fail(why, "sequence %d in slots %d and %d", slot.seq_id, t, s);
        const std::uint32_t cell_size = mem_size(slot.cells);
        const std::uint32_t link_size = mem_size(slot.links);
        if (cell_size < static_cast<std::uint32_t>(n) ||
            link_size < static_cast<std::uint32_t>(n) * 4)
            return fail(why, "slot %d has room for fewer than %d columns", s, n);
        if (mem_lock_count(slot.cells) != 0 || mem_lock_count(slot.links) != 0)
            return fail(why, "slot %d is left locked", s);
        const int length = SEQ_LENGTH(slot.seq_id);
        if (slot.range_start < 0 || slot.range_start > slot.range_end || slot.range_end > length)
            return fail(why, "slot %d range [%d, %d) is outside its sequence", s, slot.range_start,
                        slot.range_end);

        MemLock<const std::uint8_t> cells(slot.cells);
        MemLock<const std::uint32_t> links(slot.links);
        const std::uint8_t* residues = SEQ_GETPTR(slot.seq_id, 0);
        if (!residues) return fail(why, "sequence of slot %d has no residues", s);
        int p = 0;
        bool ok = true;
        for (int c = 0; c < n && ok; ++c) {
            if (cells[c] == 0) continue;
            ok = p < length && cells[c] == residues[p];
            ++p;
        }
        SEQ_RELPTR(slot.seq_id);
        if (!ok || p != length)
            return fail(why, "slot %d does not hold exactly the residues of its sequence", s);
        for (std::uint32_t c = n; c < cell_size; ++c)
            if (cells[c] != 0)
                return fail(why, "slot %d has a residue past column n (%d)", s, int(c));
        for (std::uint32_t c = n; c < link_size / 4; ++c)
            if (links[c] != 0) return fail(why, "slot %d has a link past column n (%d)", s, int(c));
    }
    if (used != g_grid.rows)
        return fail(why, "row count %d but %d slots in use", g_grid.rows, used);
    for (int r = 1; r <= kMaxRows; ++r)
        if (!row_taken[r] && (g_index[r].slot >= 0 || g_index[r].seq != 0))
            return fail(why, "row index names row %d, which no slot shows", r);
    if (g_grid.selected != 0 && (!valid_row(g_grid.selected) || !row_taken[g_grid.selected]))
        return fail(why, "selected row %d is not in use", g_grid.selected);

    // Links: per column, only between residues of used slots, never to itself, symmetric,
    // and in groups (everyone linked to everyone).
    const AlnLocks cells;
    const std::uint32_t* links[kMaxRows] = {};
    for (int s = 0; s < kMaxRows; ++s) links[s] = cells.links(s);
    bool ok = true;
    for (int s = 0; s < kMaxRows && ok; ++s) {
        if (!links[s]) continue;
        for (int c = 0; c < n && ok; ++c) {
            const std::uint32_t word = links[s][c];
            if (word == 0) continue;
            if (word & ~kSlotBits)
                ok = fail(why, "slot %d column %d uses bit 30 or 31", s, c);
            else if (word & bit_of(s))
                ok = fail(why, "slot %d column %d links to itself", s, c);
            else if (cells[s][c] == 0)
                ok = fail(why, "slot %d column %d links a gap", s, c);
            for (int t = 0; t < kMaxRows && ok; ++t) {
                if (!(word & bit_of(t))) continue;
                if (!links[t] || cells[t][c] == 0)
                    ok = fail(why, "slot %d column %d links slot %d, which has no residue there", s,
                              c, t);
                else if (!(links[t][c] & bit_of(s)))
                    ok = fail(why, "link of slot %d to %d in column %d is not symmetric", s, t, c);
                else if ((links[t][c] | bit_of(t)) != (word | bit_of(s)))
                    ok = fail(why, "slots %d and %d in column %d are in different groups", s, t, c);
            }
        }
    }
    return ok;
}

}  // namespace kudra
