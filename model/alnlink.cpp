// Linking, unlinking and compressing: the operations that change the column layout of the
// alignment grid.
//
// Organisation: the locks of every used row for one operation; the working layout, a copy
// of the rows in plain vectors that widen on demand, with making room (the recursive
// shift that inserts gap columns into a set of rows while keeping every linked residue in
// one column with its partners); ALN_LINK, which runs in full on the working layout and
// writes the result back only when the link could be made, so that a refused or failed
// link leaves the grid as it was; ALN_UNLINK and ALN_COMPRESS, which work on the rows in
// place (neither needs more columns than the grid has); aln_link_columns, which records
// links between residues already in common columns, in place, checking every column
// before it writes any.
#include "model/aln.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <vector>

#include "core/limits.h"
#include "core/mem.h"
#include "model/aln_grid.h"

namespace kudra {
namespace {

constexpr int kMaxRows = limits::kMaxRows;

// A set of slots, bit s for slot s (the same form as a link word).
using SlotSet = std::uint32_t;

SlotSet bit_of(int slot) {
    return SlotSet{1} << slot;
}

bool has(SlotSet set, int slot) {
    return (set & bit_of(slot)) != 0;
}

SlotSet used_slots() {
    SlotSet used = 0;
    for (int s = 0; s < kMaxRows; ++s)
        if (aln_grid().slots[s].seq_id != 0) used |= bit_of(s);
    return used;
}

enum class Refusal {
    none,
    crossing,  // the requested columns would cross an existing link
    too_wide,  // a residue would land past the widest grid there can be
};

// The rows of the grid as plain vectors.  Columns past a row's vectors are gaps; writing a
// residue there widens the row, up to the column limit.
class Layout {
  public:
    Layout() { clear_watch(); }

    // Copies every used row; false when one cannot be locked.
    bool load() {
        const AlnLocks locks;
        if (!locks.ok()) return false;
        const int n = aln_grid().columns;
        used_ = used_slots();
        for (int s = 0; s < kMaxRows; ++s) {
            if (!has(used_, s)) continue;
            cells_[s].assign(locks.cells(s), locks.cells(s) + n);
            links_[s].assign(locks.links(s), locks.links(s) + n);
        }
        return true;
    }

    SlotSet used() const { return used_; }
    bool refused() const { return refusal_ != Refusal::none; }
    void refuse(Refusal why) {
        if (refusal_ == Refusal::none) refusal_ = why;
    }

    std::uint8_t cell(int s, int c) const {
        return c >= 0 && c < static_cast<int>(cells_[s].size()) ? cells_[s][c] : 0;
    }
    std::uint32_t word(int s, int c) const {
        return c >= 0 && c < static_cast<int>(links_[s].size()) ? links_[s][c] : 0;
    }
    // The link group of a residue cell: the slot with the slots its link word names.
    SlotSet group(int s, int c) const { return word(s, c) | bit_of(s); }

    // Writes one cell and its link word; a residue past the column limit refuses the link.
    void put(int s, int c, std::uint8_t code, std::uint32_t links) {
        if (c >= static_cast<int>(cells_[s].size())) {
            if (code == 0 && links == 0) return;  // past the row everything is a gap already
            if (c >= limits::kMaxColumns) {
                refuse(Refusal::too_wide);
                return;
            }
            const std::size_t size = cells_[s].size();
            const std::size_t grown = std::min<std::size_t>(
                limits::kMaxColumns, std::max<std::size_t>(c + 1, size + size / 2 + 16));
            cells_[s].resize(grown, 0);
            links_[s].resize(grown, 0);
        }
        cells_[s][c] = code;
        links_[s][c] = links;
    }
    void set_word(int s, int c, std::uint32_t links) { put(s, c, cell(s, c), links); }

    // Removes the link between slots a and b in column c (if there is one).
    void unlink(int a, int b, int c) {
        if (word(a, c) & bit_of(b)) set_word(a, c, word(a, c) & ~bit_of(b));
        if (word(b, c) & bit_of(a)) set_word(b, c, word(b, c) & ~bit_of(a));
    }

    // The column of the row's residue at position p, -1 when the row has no such residue.
    int column_of(int s, int p) const {
        return aln_column_of_position(cells_[s].data(), static_cast<int>(cells_[s].size()), p);
    }

    // The first column from c on where the row has a residue, -1 when there is none.
    int next_residue(int s, int c) const {
        for (int col = std::max(c, 0); col < static_cast<int>(cells_[s].size()); ++col)
            if (cells_[s][col] != 0) return col;
        return -1;
    }

    // One past the last column that holds a residue in any row (0 when none does).
    int extent() const {
        int n = 0;
        for (int s = 0; s < kMaxRows; ++s)
            for (int c = static_cast<int>(cells_[s].size()) - 1; c >= n; --c)
                if (cells_[s][c] != 0) {
                    n = c + 1;
                    break;
                }
        return n;
    }

    // Residues that must stay where they are while room is made: a shift that would move
    // the residue of a watched slot in its column refuses the link as a crossing.
    void watch(int s, int column) { watched_[s] = column; }
    void clear_watch() { std::fill(std::begin(watched_), std::end(watched_), -1); }

    // Inserts k gap columns at column c into the rows of `rows`.  In those rows everything
    // from c up to the k-th column that is a gap in all of them moves right by k, and the
    // all-gap columns passed absorb the shift.  A residue on the way whose link group is
    // not exactly `rows` stops the scan: room is made for that whole group (which may
    // reach rows outside the set) and for the set's rows with a gap there, so that linked
    // residues stay in one column.  Stops at once when the link is refused.
    void make_room(SlotSet rows, int c, int k) {
        if (k <= 0 || rows == 0 || refused()) return;
        int scanned = 0;
        int found = 0;  // columns found that are gaps in every row of the set
        while (found < k) {
            const int col = c + scanned;
            SlotSet handled = 0;
            SlotSet gap_rows = 0;
            bool room_made = false;
            for (int r = 0; r < kMaxRows; ++r) {
                if (!has(rows, r) || has(handled, r)) continue;
                if (cell(r, col) == 0) {
                    gap_rows |= bit_of(r);
                    continue;
                }
                const SlotSet g = group(r, col);
                if (g != rows) {
                    make_room(g, col, k - found);
                    if (refused()) return;
                    room_made = true;
                }
                handled |= g;
            }
            if (room_made) {
                if (gap_rows != 0) {
                    make_room(gap_rows, col, k - found);
                    if (refused()) return;
                }
                scanned += k - found;
                found = k;
            } else if (gap_rows == rows) {
                ++found;
            }
            ++scanned;
        }

        // Compact the scanned columns to the right, last first: a column that is a gap in
        // every row of the set is overwritten by the next one copied.
        int write = c + scanned - 1;
        for (int col = c + scanned - 1; col >= c; --col) {
            bool residue = false;
            for (int r = 0; r < kMaxRows; ++r) {
                if (!has(rows, r)) continue;
                const std::uint8_t code = cell(r, col);
                if (code != 0) {
                    residue = true;
                    if (watched_[r] == col && write != col) refuse(Refusal::crossing);
                }
                put(r, write, code, word(r, col));
            }
            if (refused()) return;
            if (residue) --write;
        }
        // The k new gap columns, leftward from the write column.
        for (int i = 0; i < k; ++i)
            for (int r = 0; r < kMaxRows; ++r)
                if (has(rows, r)) put(r, write - i, 0, 0);
    }

    // Writes the layout into the grid, widening it first when the layout needs more
    // columns.  False when the grid cannot be widened (the memory report has been shown;
    // the grid's cells and links are unchanged).
    bool store() const {
        const int needed = extent();
        if (needed > aln_grid().columns && !aln_set_columns(needed)) return false;
        const AlnLocks locks;
        if (!locks.ok()) return false;
        const int n = aln_grid().columns;
        for (int s = 0; s < kMaxRows; ++s) {
            if (!has(used_, s)) continue;
            for (int c = 0; c < n; ++c) {
                locks.cells(s)[c] = cell(s, c);
                locks.links(s)[c] = word(s, c);
            }
        }
        return true;
    }

  private:
    std::vector<std::uint8_t> cells_[kMaxRows];
    std::vector<std::uint32_t> links_[kMaxRows];
    SlotSet used_ = 0;
    int watched_[kMaxRows];  // per slot the column of its watched residue, -1 for none
    Refusal refusal_ = Refusal::none;
};

// A selected row's residues as columns: the column of the residue at the range start,
// one past the column of the last selected residue, and the number of selected residues.
struct Selection {
    int start_column = 0;
    int end_column = 0;
    int length = 0;
};

// The selected rows: every used slot whose selected range holds residues, with its
// selection as columns in sel[slot].  column_of(slot, p) is the column of the slot's
// residue at position p, or -1 when it has none (a range past the row's residues selects
// nothing).
template <class ColumnOf>
SlotSet select_columns(SlotSet used, ColumnOf column_of, Selection sel[kMaxRows]) {
    SlotSet selected = 0;
    for (int s = 0; s < kMaxRows; ++s) {
        const AlnSlot& slot = aln_grid().slots[s];
        if (!has(used, s) || slot.range_end <= slot.range_start) continue;
        const int first = column_of(s, slot.range_start);
        const int last = column_of(s, slot.range_end - 1);
        if (first < 0 || last < 0) continue;
        sel[s] = Selection{first, last + 1, slot.range_end - slot.range_start};
        selected |= bit_of(s);
    }
    return selected;
}

}  // namespace

int ALN_LINK() {
    const AlnInvariantCheck check("ALN_LINK");
    Layout layout;
    if (!layout.load()) return 0;

    Selection sel[kMaxRows];
    const SlotSet selected = select_columns(
        layout.used(), [&](int s, int p) { return layout.column_of(s, p); }, sel);
    int first_target = 0;  // the rightmost start column
    int longest = 0;
    for (int s = 0; s < kMaxRows; ++s) {
        if (!has(selected, s)) continue;
        first_target = std::max(first_target, sel[s].start_column);
        longest = std::max(longest, sel[s].length);
    }

    // Break the old links of the selected residues: to every other selected row, and to
    // an unselected row that is also linked to another selected row there.  Each
    // unselected row thus keeps, per column, its link to at most one selected row.
    for (int i = 0; i < kMaxRows; ++i) {
        if (!has(selected, i)) continue;
        for (int c = sel[i].start_column; c < sel[i].end_column; ++c)
            for (int t = 0; t < kMaxRows; ++t) {
                if (t == i || !has(layout.used(), t)) continue;
                if (has(selected, t) || (layout.word(t, c) & selected & ~bit_of(i)) != 0)
                    layout.unlink(i, t, c);
            }
    }

    // Align: residue j of every selected row that has one goes into column `target`,
    // pushing what is in the way to the right, and the residues there are linked.
    int target = first_target;
    SlotSet active = selected;
    for (int j = 0; j < longest; ++j) {
        for (int i = 0; i < kMaxRows; ++i) {
            if (!has(active, i)) continue;
            if (sel[i].length <= j) {
                active &= ~bit_of(i);
                continue;
            }
            const int col = layout.next_residue(i, sel[i].start_column);
            assert(col >= 0 && "the row holds its selected residues");
            sel[i].start_column = col;
            if (layout.word(i, col) != 0) target = std::max(target, col);
        }
        for (int i = 0; i < kMaxRows; ++i) {
            if (!has(active, i)) continue;
            const int col = sel[i].start_column;
            if (col < target) {
                // The residues the other selected rows place in this column must stay
                // where they are: if making room for this row would push one of them, the
                // requested columns cross an existing link.
                for (int o = 0; o < kMaxRows; ++o)
                    if (o != i && has(active, o)) layout.watch(o, sel[o].start_column);
                layout.make_room(bit_of(i), col, target - col);
                layout.clear_watch();
                if (layout.refused()) return 0;
            } else if (col > target) {
                // An unlinked residue with gaps before it in its row moves left.
                layout.put(i, target, layout.cell(i, col), layout.word(i, col));
                layout.put(i, col, 0, 0);
            }
            sel[i].start_column = target;
        }
        SlotSet group = active;
        for (int i = 0; i < kMaxRows; ++i)
            if (has(active, i)) group |= layout.word(i, target);
        for (int g = 0; g < kMaxRows; ++g)
            assert(!(has(group, g) && layout.cell(g, target) == 0) &&
                   "links name residues only, and every active row has its residue here");
        for (int g = 0; g < kMaxRows; ++g)
            if (has(group, g)) layout.set_word(g, target, group & ~bit_of(g));
        if (layout.refused()) return 0;
        ++target;
        for (int i = 0; i < kMaxRows; ++i)
            if (has(active, i)) sel[i].start_column = target;
    }

    if (!layout.store()) return 0;
    aln_trim_columns();
    aln_grid().modified = 1;
    return 1;
}

int ALN_UNLINK() {
    const AlnInvariantCheck check("ALN_UNLINK");
    const AlnLocks locks;
    if (!locks.ok()) return 0;
    AlnGrid& grid = aln_grid();
    const int n = grid.columns;
    const SlotSet used = used_slots();

    Selection sel[kMaxRows];
    const SlotSet selected = select_columns(
        used, [&](int s, int p) { return aln_column_of_position(locks.cells(s), n, p); }, sel);
    int lo = n;
    int hi = 0;
    for (int s = 0; s < kMaxRows; ++s) {
        if (!has(selected, s)) continue;
        lo = std::min(lo, sel[s].start_column);
        hi = std::max(hi, sel[s].end_column);
    }
    for (int c = lo; c < hi; ++c)
        for (int i = 0; i < kMaxRows; ++i) {
            if (c < sel[i].start_column || c >= sel[i].end_column) continue;
            locks.links(i)[c] = 0;
            for (int t = 0; t < kMaxRows; ++t)
                if (t != i && has(used, t)) locks.links(t)[c] &= ~bit_of(i);
        }
    grid.modified = 1;
    return 1;
}

int ALN_COMPRESS() {
    const AlnInvariantCheck check("ALN_COMPRESS");
    AlnGrid& grid = aln_grid();
    const int n = grid.columns;
    if (n <= 0) return 0;
    {
        const AlnLocks locks;
        if (!locks.ok()) return 0;
        const SlotSet used = used_slots();
        int write[kMaxRows] = {};
        // Every write lands at or before the column being read, so the rows are rewritten
        // in place.
        for (int m = 0; m < n; ++m) {
            SlotSet placed = 0;
            for (int i = 0; i < kMaxRows; ++i) {
                if (!has(used, i) || has(placed, i) || locks.cells(i)[m] == 0) continue;
                // i is the lowest slot of its link group: the group is i with the slots of
                // higher index that its link word names.
                const SlotSet higher = ~((bit_of(i) << 1) - 1);
                const SlotSet members = (bit_of(i) | (locks.links(i)[m] & higher)) & used;
                int to = 0;
                for (int g = 0; g < kMaxRows; ++g)
                    if (has(members, g)) to = std::max(to, write[g]);
                for (int g = 0; g < kMaxRows; ++g) {
                    if (!has(members, g)) continue;
                    std::uint8_t* cells = locks.cells(g);
                    std::uint32_t* links = locks.links(g);
                    for (int c = write[g]; c < to; ++c) {
                        cells[c] = 0;
                        links[c] = 0;
                    }
                    cells[to] = cells[m];
                    links[to] = links[m];
                    write[g] = to + 1;
                }
                placed |= members;
            }
        }
        for (int s = 0; s < kMaxRows; ++s) {
            if (!has(used, s)) continue;
            for (int c = write[s]; c < n; ++c) {
                locks.cells(s)[c] = 0;
                locks.links(s)[c] = 0;
            }
        }
    }
    aln_trim_columns();
    grid.modified = 1;
    return 1;
}

int aln_link_columns(int first, int count, const std::uint32_t* groups) {
    const AlnInvariantCheck check("aln_link_columns");
    const int n = aln_grid().columns;
    if (!groups || first < 0 || count < 0 || first > n || count > n - first) return 0;
    const AlnLocks locks;
    if (!locks.ok()) return 0;
    const SlotSet used = used_slots();
    // Every set is checked before anything is written, so that a refusal changes nothing.
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const SlotSet set = groups[i];
        if (std::popcount(set) < 2) continue;
        if ((set & ~used) != 0) return 0;
        const int c = first + i;
        for (int s = 0; s < kMaxRows; ++s)
            if (has(set, s) && (locks.cells(s)[c] == 0 || locks.links(s)[c] != 0)) return 0;
        any = true;
    }
    if (!any) return 1;
    for (int i = 0; i < count; ++i) {
        const SlotSet set = groups[i];
        if (std::popcount(set) < 2) continue;
        for (int s = 0; s < kMaxRows; ++s)
            if (has(set, s)) locks.links(s)[first + i] = set & ~bit_of(s);
    }
    aln_grid().modified = 1;
    return 1;
}

}  // namespace kudra
