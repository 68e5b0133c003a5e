// Lists: ordered lists of 32-bit values in one movable memory block.
//
// Organisation:
// - a table of record slots indexed by the 16-bit list handle; each live slot points to a
//   list record in a near block (so records count for failure injection and leak checks);
//   a freed slot is empty, so any handle value that does not name a live list is refused
//   without touching memory; handle values are handed out round-robin, so a just-freed
//   handle does not at once name a new list;
// - the record: tag, frozen flag, count, bound, the value block and the two procedures;
// - element access: every read or write locks the value block for that access only, so no
//   pointer into the block is held while a compare or dispose procedure runs;
// - callbacks: while a compare or dispose procedure runs the list is busy, which refuses
//   every change of its shape (insert, delete, clear, sort, dispose, freeze) with -102 like
//   the frozen flag does, but cannot be undone by LIST_THAW.  Reading and LIST_MODIFY stay
//   allowed.  So a procedure that calls back into its own list never moves values under
//   the operation that called it.
//
// Value block sizes: an unbounded list holds count + 1 elements after every change (a new
// one room for 1); a bounded list is allocated once with bound + 1 elements.
#include "core/list.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"

namespace kudra {
namespace {

constexpr int kMaxHandleValue = 65535;
constexpr std::uint32_t kValueBytes = 4;

struct ListRecord {
    std::uint16_t tag = 0;
    std::uint16_t frozen = 0;  // set and cleared by LIST_FREEZE / LIST_THAW
    int busy = 0;              // > 0 while a compare or dispose procedure runs
    int count = 0;             // 0 .. limits::kMaxListValues
    int bound = 0;             // 0 for an unbounded list
    MemHandle values = 0;
    ListCompare compare = nullptr;
    ListDispose dispose = nullptr;
};

std::uint16_t g_tag = 0;
int g_error = 0;
int g_next_handle = 1;

std::vector<ListRecord*>& slots() {
    static std::vector<ListRecord*> table(kMaxHandleValue + 1, nullptr);
    return table;
}

// The live list a handle names, or nullptr (with -101).
ListRecord* record_of(ListHandle list) {
    ListRecord* rec = list == 0 ? nullptr : slots()[list];
    if (!rec || rec->tag != g_tag) {
        g_error = LIST_ERR_NOTLIST;
        return nullptr;
    }
    return rec;
}

// A free handle value, or 0 when every value is in use.
ListHandle free_handle_value() {
    auto& table = slots();
    for (int tries = 0; tries < kMaxHandleValue; ++tries) {
        int v = g_next_handle;
        g_next_handle = g_next_handle >= kMaxHandleValue ? 1 : g_next_handle + 1;
        if (!table[v]) return static_cast<ListHandle>(v);
    }
    return 0;
}

bool refuses_changes(const ListRecord& rec) {
    return rec.frozen != 0 || rec.busy > 0;
}

// The record of a list that an operation may change: resets the error, and gives nullptr
// with the error set when the handle names no list or the list is frozen or busy (-102).
ListRecord* changeable(ListHandle list) {
    g_error = 0;
    ListRecord* rec = record_of(list);
    if (!rec) return nullptr;
    if (refuses_changes(*rec)) {
        g_error = LIST_ERR_FROZEN;
        return nullptr;
    }
    return rec;
}

std::uint32_t value_at(const ListRecord& rec, int index) {
    MemLock<std::uint32_t> p(rec.values);
    return p ? p[static_cast<std::size_t>(index)] : 0;
}

void set_value_at(const ListRecord& rec, int index, std::uint32_t value) {
    MemLock<std::uint32_t> p(rec.values);
    if (p) p[static_cast<std::size_t>(index)] = value;
}

// Moves the values [from, to) up by one element (to the range [from + 1, to + 1)).
void shift_up(const ListRecord& rec, int from, int to) {
    if (to <= from) return;
    MemLock<std::uint32_t> p(rec.values);
    if (p)
        std::memmove(p.get() + from + 1, p.get() + from,
                     static_cast<std::size_t>(to - from) * kValueBytes);
}

// Holds the list busy for the duration of a callback sequence.
class BusyScope {
  public:
    explicit BusyScope(ListRecord& rec) : rec_(rec) { ++rec_.busy; }
    ~BusyScope() { --rec_.busy; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    ListRecord& rec_;
};

int compare_values(const ListRecord& rec, std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int16_t>(rec.compare(a, b));
}

void dispose_value(ListRecord& rec, std::uint32_t value) {
    if (!rec.dispose) return;
    BusyScope busy(rec);
    rec.dispose(value);
}

// Passes the values at indexes [from, to) to the dispose procedure, in order, each read
// from the block just before its call.
void dispose_range(ListRecord& rec, int from, int to) {
    if (!rec.dispose) return;
    BusyScope busy(rec);
    for (int i = from; i < to; ++i) rec.dispose(value_at(rec, i));
}

// Straight insertion sort, stable: for each value walk back over the values that sort
// after it and put it into the gap.
void sort_values(ListRecord& rec) {
    if (!rec.compare) return;
    BusyScope busy(rec);
    for (int k = 1; k < rec.count; ++k) {
        std::uint32_t v = value_at(rec, k);
        int j = k - 1;
        while (j >= 0 && compare_values(rec, value_at(rec, j), v) > 0) --j;
        if (j + 1 < k) {
            shift_up(rec, j + 1, k);
            set_value_at(rec, j + 1, v);
        }
    }
}

void report_out_of_memory() {
    ERRSTRING(Report::warning, kMemErrorCode, "Ran out of memory");
}

}  // namespace

int LIST_SETUP(InstanceHandle, std::uint16_t tag) {
    g_tag = tag;
    g_error = 0;
    return 1;
}

void LIST_SHUTDOWN() {}

int LIST_ERROR() {
    int e = g_error;
    g_error = 0;
    return e;
}

ListHandle LIST_NEW(int bound, ListCompare compare, ListDispose dispose) {
    g_error = 0;
    if (bound < 0 || bound > limits::kMaxListValues) {
        g_error = LIST_ERR_NOMEM;
        return 0;
    }
    void* mem = MEMNPTRNEW(sizeof(ListRecord), Report::warning);
    if (!mem) {
        g_error = LIST_ERR_NOMEM;
        return 0;
    }
    ListRecord* rec = std::construct_at(static_cast<ListRecord*>(mem));
    rec->values = MEMHNDNEW(static_cast<std::uint32_t>(bound + 1) * kValueBytes, Report::warning);
    ListHandle h = rec->values ? free_handle_value() : 0;
    if (h == 0) {
        if (rec->values) report_out_of_memory();  // every handle value names a list
        MEMHNDFREE(rec->values);
        std::destroy_at(rec);
        MEMNPTRFREE(mem);
        g_error = LIST_ERR_NOMEM;
        return 0;
    }
    rec->tag = g_tag;
    rec->bound = bound;
    rec->compare = compare;
    rec->dispose = dispose;
    slots()[h] = rec;
    return h;
}

int LIST_DISPOSE(ListHandle list) {
    ListRecord* rec = changeable(list);
    if (!rec) return 0;
    dispose_range(*rec, 0, rec->count);
    MEMHNDFREE(rec->values);
    rec->tag = 0;
    slots()[list] = nullptr;
    std::destroy_at(rec);
    MEMNPTRFREE(rec);
    return 1;
}

int LIST_FREEZE(ListHandle list) {
    ListRecord* rec = changeable(list);
    if (!rec) return 0;
    rec->frozen = 1;
    return 1;
}

int LIST_THAW(ListHandle list) {
    g_error = 0;
    ListRecord* rec = record_of(list);
    if (!rec) return 0;
    rec->frozen = 0;
    return 1;
}

namespace {

// Makes room for one more value in an unbounded list; 0 (error set) when it cannot grow.
int grow_for_one(ListRecord* rec) {
    if (rec->bound == 0) {
        if (rec->count >= limits::kMaxListValues) {
            report_out_of_memory();
            g_error = LIST_ERR_NOMEM;
            return 0;
        }
        MemHandle grown = MEMHNDSETSIZE(
            rec->values, static_cast<std::uint32_t>(rec->count + 2) * kValueBytes, Report::warning);
        if (!grown) {
            g_error = LIST_ERR_NOMEM;
            return 0;
        }
        rec->values = grown;
    }
    return 1;
}

// Places value at index i (0-based) of a list that has room for it or is bounded; the
// value that falls out of a full bounded list is disposed.  Returns the 1-based position.
int place_value(ListRecord* rec, int i, std::uint32_t value) {
    if (rec->bound == 0 || rec->count < rec->bound) {
        shift_up(*rec, i, rec->count);
        set_value_at(*rec, i, value);
        ++rec->count;
    } else if (i < rec->count) {
        // Full: the last value falls out to make room.
        dispose_value(*rec, value_at(*rec, rec->count - 1));
        shift_up(*rec, i, rec->count - 1);
        set_value_at(*rec, i, value);
    } else {
        // Full, and the new value sorts after all of them: it is turned away.
        dispose_value(*rec, value);
    }
    return i + 1;
}

}  // namespace

int LIST_INSERT(ListHandle list, std::uint32_t value) {
    ListRecord* rec = changeable(list);
    if (!rec || !grow_for_one(rec)) return 0;

    int i = 0;
    if (rec->compare) {
        // The block is locked once for the whole scan: while the compare procedure runs the
        // list is busy, so nothing can resize or free it.
        BusyScope busy(*rec);
        MemLock<std::uint32_t> p(rec->values);
        const std::uint32_t* values = p.get();
        while (i < rec->count && compare_values(*rec, value, values ? values[i] : 0u) > 0) ++i;
    }
    return place_value(rec, i, value);
}

int list_append_last(ListHandle list, std::uint32_t value) {
    ListRecord* rec = changeable(list);
    if (!rec || !grow_for_one(rec)) return 0;
    return place_value(rec, rec->count, value);
}

int LIST_DELETE(ListHandle list, int position, int n) {
    g_error = 0;
    if (n == 0) return 1;
    ListRecord* rec = changeable(list);
    if (!rec) return 0;
    if (position < 1 || position > rec->count || n < 0) {
        g_error = LIST_ERR_POSITION;
        return 0;
    }
    int from = position - 1;
    int k = std::min(n, rec->count - from);
    dispose_range(*rec, from, from + k);
    {
        MemLock<std::uint32_t> p(rec->values);
        if (p)
            std::memmove(p.get() + from, p.get() + from + k,
                         static_cast<std::size_t>(rec->count - from - k) * kValueBytes);
    }
    rec->count -= k;
    if (rec->bound == 0) {
        // A failed shrink is reported by the memory layer; the larger block stays in use.
        MemHandle shrunk = MEMHNDSETSIZE(
            rec->values, static_cast<std::uint32_t>(rec->count + 1) * kValueBytes, Report::warning);
        if (shrunk) rec->values = shrunk;
    }
    return 1;
}

int LIST_MODIFY(ListHandle list, int position, std::uint32_t value, int resort) {
    g_error = 0;
    ListRecord* rec = record_of(list);
    if (!rec) return 0;
    if (position < 1 || position > rec->count) {
        g_error = LIST_ERR_POSITION;
        return 0;
    }
    set_value_at(*rec, position - 1, value);
    if (resort) sort_values(*rec);
    return 1;
}

int LIST_CLEAR(ListHandle list) {
    ListRecord* rec = changeable(list);
    if (!rec) return 0;
    dispose_range(*rec, 0, rec->count);
    if (rec->bound == 0) {
        MemHandle shrunk = MEMHNDSETSIZE(rec->values, kValueBytes, Report::warning);
        if (shrunk) rec->values = shrunk;
    }
    rec->count = 0;
    return 1;
}

int LIST_SIZE(ListHandle list) {
    g_error = 0;
    ListRecord* rec = record_of(list);
    return rec ? rec->count : 0;
}

std::uint32_t LIST_ELEMENT(ListHandle list, int position) {
    g_error = 0;
    ListRecord* rec = record_of(list);
    if (!rec) return 0;
    if (position < 1 || position > rec->count) {
        g_error = LIST_ERR_POSITION;
        return 0;
    }
    return value_at(*rec, position - 1);
}

int LIST_SETCOMPAREPROC(ListHandle list, ListCompare compare) {
    ListRecord* rec = changeable(list);
    if (!rec) return 0;
    rec->compare = compare;
    sort_values(*rec);
    return 1;
}

int LIST_SORT(ListHandle list) {
    ListRecord* rec = changeable(list);
    if (!rec) return 0;
    sort_values(*rec);
    return 1;
}

}  // namespace kudra
