// Memory handles, far and near pointers, and strings in memory.
//
// Organisation:
// - the allocation gate: every primitive allocation or growth passes alloc_permitted(),
//   where the test hook can make the n-th attempt fail;
// - the handle table: 65535 slots indexed by the handle value, each a block of the C heap
//   with its size and lock count; free values are handed out round-robin so that a stale
//   handle is not at once the name of a new block;
// - far pointers: the sub-heap chain (headFirst, headPtr) whose records own 8192-byte
//   handle blocks holding a small first-fit local heap, and a map of the whole global
//   blocks handed out for 4096 bytes and more;
// - near pointers: C heap blocks with a size header, kept in a set so that a foreign
//   pointer is never freed;
// - strings.
//
// Invariants (asserted): a live handle's slot has data; lock counts are never negative;
// a sub-heap record's count equals the number of its used chunks, and its block is 0
// exactly when its segment is 0.
#include "core/mem.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/err.h"
#include "core/limits.h"

namespace kudra {
namespace {

constexpr const char* kOutOfMemory = "Ran out of memory";
constexpr const char* kSetSizeFailure = "MemHndSetSize() failure";
constexpr int kMaxHandleValue = 65535;

// ---- allocation gate ---------------------------------------------------------------

long g_attempts = 0;
long g_fail_at = 0;  // absolute attempt number that fails; 0 for none
bool g_fail_persistent = false;
bool g_injected = false;

bool alloc_permitted() {
    ++g_attempts;
    if (g_fail_at > 0 &&
        (g_attempts == g_fail_at || (g_fail_persistent && g_attempts > g_fail_at))) {
        g_injected = true;
        return false;
    }
    return true;
}

unsigned char* raw_zalloc(std::size_t n) {
    if (!alloc_permitted()) return nullptr;
    return static_cast<unsigned char*>(std::calloc(std::max<std::size_t>(n, 1), 1));
}

// Grows or shrinks a C heap block, zeroing the bytes added.  On failure the old block
// stays valid and nullptr is returned.
unsigned char* raw_resize(unsigned char* p, std::size_t old_size, std::size_t n) {
    if (!alloc_permitted()) return nullptr;
    auto* q = static_cast<unsigned char*>(std::realloc(p, std::max<std::size_t>(n, 1)));
    if (!q) return nullptr;
    if (n > old_size) std::memset(q + old_size, 0, n - old_size);
    return q;
}

void report(Report kind, const char* text) {
    ERRSTRING(kind, kMemErrorCode, text);
}

// ---- handle table --------------------------------------------------------------------

struct Block {
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    int locks = 0;
    bool used = false;
};

// The module's tables are never destroyed: blocks still alive when the process ends stay
// reachable through them, and a module that frees memory from a static destructor still
// finds its table.
Block g_block_table[kMaxHandleValue + 1];
Block* blocks() {
    return g_block_table;
}
int g_next_handle = 1;
int g_handle_limit = kMaxHandleValue;
int g_live_handles = 0;

Block* block_of(MemHandle h) {
    if (h == 0) return nullptr;
    Block& b = blocks()[h];
    if (!b.used) return nullptr;
    assert(b.data != nullptr && b.locks >= 0);
    return &b;
}

// A free handle value, or 0 when every value allowed is in use.
MemHandle free_handle_value() {
    if (g_live_handles >= g_handle_limit) return 0;
    Block* table = blocks();
    for (int tries = 0; tries < kMaxHandleValue; ++tries) {
        int v = g_next_handle;
        g_next_handle = g_next_handle >= kMaxHandleValue ? 1 : g_next_handle + 1;
        if (!table[v].used) return static_cast<MemHandle>(v);
    }
    return 0;
}

// The handle part of MEMHNDNEW without the report.
MemHandle handle_new(std::uint32_t size) {
    MemHandle h = free_handle_value();
    if (h == 0) return 0;
    unsigned char* p = raw_zalloc(size);
    if (!p) return 0;
    Block& b = blocks()[h];
    b = Block{p, size, 0, true};
    ++g_live_handles;
    return h;
}

// Resizes without reporting; false leaves the block as it was.
bool handle_resize(MemHandle h, std::uint32_t size) {
    Block* b = block_of(h);
    if (!b) return false;
    unsigned char* q = raw_resize(b->data, b->size, size);
    if (!q) return false;
    b->data = q;
    b->size = size;
    return true;
}

void handle_free(MemHandle h) {
    Block* b = block_of(h);
    if (!b) return;
    std::free(b->data);
    *b = Block{};
    --g_live_handles;
}

// ---- sub-heaps -----------------------------------------------------------------------
//
// A local heap is a run of chunks over the block's first (8192 - 16) bytes.  Each chunk
// starts with a header; its data follows.  Chunk spans are multiples of 8, so data is
// 8-byte aligned and can hold pointers.  Free neighbours are merged at once, so the
// largest free chunk is the heap's largest free size.

struct ChunkHeader {
    std::uint32_t span;       // bytes of the chunk, header included
    std::uint16_t requested;  // bytes asked for (the block's size)
    std::uint16_t used;
};
static_assert(sizeof(ChunkHeader) == 8);
constexpr std::uint32_t kHeapBytes = limits::kSubheapBlockSize - limits::kSubheapReserve;
constexpr std::uint32_t kChunkAlign = 8;

std::uint32_t chunk_span_for(std::uint32_t size) {
    std::uint32_t n = std::max<std::uint32_t>(size, 1);
    return sizeof(ChunkHeader) + (n + kChunkAlign - 1) / kChunkAlign * kChunkAlign;
}

struct SubHeapRecord {
    MemHandle block = 0;
    std::uint16_t segment = 0;
    std::uint16_t free = 0;
    std::uint16_t count = 0;
    SubHeapRecord* next = nullptr;
};

SubHeapRecord headFirst;
SubHeapRecord* headPtr = &headFirst;
std::vector<std::unique_ptr<SubHeapRecord>>& extra_records() {
    static auto* v = new std::vector<std::unique_ptr<SubHeapRecord>>;  // never destroyed
    return *v;
}  // records appended to the chain; never removed
std::uint16_t g_next_segment = 1;

unsigned char* heap_base(const SubHeapRecord& r) {
    return blocks()[r.block].data;
}

ChunkHeader* chunk_at(unsigned char* base, std::uint32_t offset) {
    return reinterpret_cast<ChunkHeader*>(base + offset);
}

// Merges free neighbours and returns the largest free data size.
std::uint16_t heap_compact(unsigned char* base) {
    std::uint32_t largest = 0;
    std::uint32_t off = 0;
    while (off < kHeapBytes) {
        ChunkHeader* c = chunk_at(base, off);
        if (!c->used) {
            while (off + c->span < kHeapBytes) {
                ChunkHeader* n = chunk_at(base, off + c->span);
                if (n->used) break;
                c->span += n->span;
            }
            largest = std::max(largest, c->span - static_cast<std::uint32_t>(sizeof(ChunkHeader)));
        }
        off += c->span;
    }
    assert(off == kHeapBytes);
    return static_cast<std::uint16_t>(largest);
}

void heap_init(unsigned char* base) {
    ChunkHeader* c = chunk_at(base, 0);
    *c = ChunkHeader{kHeapBytes, 0, 0};
}

// Splits chunk c so that it spans exactly need bytes when the rest can form a chunk.
void chunk_split(ChunkHeader* c, std::uint32_t need) {
    if (c->span >= need + chunk_span_for(1)) {
        auto* rest = reinterpret_cast<ChunkHeader*>(reinterpret_cast<unsigned char*>(c) + need);
        *rest = ChunkHeader{c->span - need, 0, 0};
        c->span = need;
    }
}

// First-fit allocation of a zero-filled block; nullptr when nothing fits.  A carve needs no
// memory from outside the heap, so it passes no allocation gate: a sub-heap whose largest
// free size suffices always serves the request.
void* heap_alloc(unsigned char* base, std::uint32_t size) {
    std::uint32_t need = chunk_span_for(size);
    for (std::uint32_t off = 0; off < kHeapBytes;) {
        ChunkHeader* c = chunk_at(base, off);
        if (!c->used && c->span >= need) {
            chunk_split(c, need);
            c->used = 1;
            c->requested = static_cast<std::uint16_t>(size);
            std::memset(c + 1, 0, c->span - sizeof(ChunkHeader));
            return c + 1;
        }
        off += c->span;
    }
    return nullptr;
}

ChunkHeader* header_of(void* p) {
    return static_cast<ChunkHeader*>(p) - 1;
}

// The record whose sub-heap holds p, or nullptr.
SubHeapRecord* record_of(const void* p) {
    auto* q = static_cast<const unsigned char*>(p);
    for (SubHeapRecord* r = headPtr; r; r = r->next) {
        if (r->segment == 0) continue;
        const unsigned char* base = heap_base(*r);
        if (q >= base + sizeof(ChunkHeader) && q < base + kHeapBytes) return r;
    }
    return nullptr;
}

// True when p is the data address of a used chunk of r's heap.
bool heap_owns(SubHeapRecord& r, const void* p) {
    unsigned char* base = heap_base(r);
    for (std::uint32_t off = 0; off < kHeapBytes;) {
        ChunkHeader* c = chunk_at(base, off);
        if (c + 1 == p) return c->used != 0;
        off += c->span;
    }
    return false;
}

// Resizes a chunk within its heap (in place, or moved within the heap); nullptr when the
// heap cannot hold the new size, the old block then unchanged.
void* heap_resize(unsigned char* base, void* p, std::uint32_t size) {
    ChunkHeader* c = header_of(p);
    std::uint32_t need = chunk_span_for(size);
    std::uint32_t old_req = c->requested;
    auto grow_zero = [&](ChunkHeader* h) {
        if (size > old_req)
            std::memset(reinterpret_cast<unsigned char*>(h + 1) + old_req, 0, size - old_req);
        h->requested = static_cast<std::uint16_t>(size);
    };
    if (need <= c->span) {
        chunk_split(c, need);
        heap_compact(base);
        grow_zero(c);
        return p;
    }
    // Take in the free chunks that follow.
    auto* end = base + kHeapBytes;
    std::uint32_t span = c->span;
    auto* next = reinterpret_cast<unsigned char*>(c) + span;
    while (span < need && next < end && !reinterpret_cast<ChunkHeader*>(next)->used) {
        span += reinterpret_cast<ChunkHeader*>(next)->span;
        next = reinterpret_cast<unsigned char*>(c) + span;
    }
    if (span >= need) {
        std::memset(reinterpret_cast<unsigned char*>(c) + c->span, 0, span - c->span);
        c->span = span;
        chunk_split(c, need);
        grow_zero(c);
        return p;
    }
    // Move within the heap.
    for (std::uint32_t off = 0; off < kHeapBytes;) {
        ChunkHeader* f = chunk_at(base, off);
        if (!f->used && f->span >= need) {
            chunk_split(f, need);
            f->used = 1;
            std::memset(f + 1, 0, f->span - sizeof(ChunkHeader));
            std::memcpy(f + 1, p, std::min<std::uint32_t>(old_req, size));
            f->requested = static_cast<std::uint16_t>(size);
            c->used = 0;
            heap_compact(base);
            return f + 1;
        }
        off += f->span;
    }
    return nullptr;
}

// Gives an idle record a block with a fresh local heap; false when it cannot be had.
bool record_activate(SubHeapRecord& r) {
    MemHandle h = handle_new(limits::kSubheapBlockSize);
    if (h == 0) return false;
    blocks()[h].locks = 1;  // the heap's chunks are addressed for its lifetime
    r.block = h;
    r.segment = g_next_segment++;
    if (g_next_segment == 0) g_next_segment = 1;
    heap_init(heap_base(r));
    r.free = static_cast<std::uint16_t>(kHeapBytes - sizeof(ChunkHeader));
    r.count = 0;
    return true;
}

void record_release(SubHeapRecord& r) {
    handle_free(r.block);
    r.block = 0;
    r.segment = 0;
    r.free = 0;
    r.count = 0;
}

std::unordered_map<const void*, MemHandle>& far_globals() {
    static auto* m = new std::unordered_map<const void*, MemHandle>;  // never destroyed
    return *m;
}

void* far_new(std::uint32_t size) {
    if (size >= static_cast<std::uint32_t>(limits::kFarSubheapThreshold)) {
        MemHandle h = handle_new(size);
        if (h == 0) return nullptr;
        void* p = mem_lock(h);
        far_globals()[p] = h;
        return p;
    }
    for (SubHeapRecord* r = headPtr; r; r = r->next) {
        if (r->segment == 0 && !record_activate(*r)) return nullptr;
        if (r->free >= size) {
            unsigned char* base = heap_base(*r);
            if (void* p = heap_alloc(base, size)) {
                ++r->count;
                r->free = heap_compact(base);
                return p;
            }
        }
        if (!r->next) {
            if (!alloc_permitted()) return nullptr;
            extra_records().push_back(std::make_unique<SubHeapRecord>());
            r->next = extra_records().back().get();
        }
    }
    return nullptr;
}

int g_live_near = 0;
std::unordered_set<void*>& near_blocks() {
    static auto* s = new std::unordered_set<void*>;  // never destroyed
    return *s;
}
struct NearHeader {
    std::uint64_t size;
    std::uint64_t pad;
};

}  // namespace

// ---- memory handles ------------------------------------------------------------------

MemHandle MEMHNDNEW(std::uint32_t size, Report kind) {
    MemHandle h = handle_new(size);
    if (h == 0) report(kind, kOutOfMemory);
    return h;
}

MemHandle MEMHNDDUP(MemHandle h, Report kind) {
    Block* src = block_of(h);
    MemHandle d = src ? handle_new(src->size) : 0;
    if (d == 0) {
        report(kind, kOutOfMemory);
        return 0;
    }
    src = block_of(h);  // the table slot is stable, but re-read for clarity
    std::memcpy(blocks()[d].data, src->data, src->size);
    return d;
}

MemHandle MEMHNDFREE(MemHandle h) {
    handle_free(h);
    return 0;
}

MemHandle MEMHNDSETSIZE(MemHandle h, std::uint32_t size, Report kind) {
    if (size == 0) {
        handle_free(h);
        return 0;
    }
    if (!handle_resize(h, size)) {
        report(kind, kSetSizeFailure);
        return 0;
    }
    return h;
}

void* mem_lock(MemHandle h) {
    Block* b = block_of(h);
    if (!b) return nullptr;
    ++b->locks;
    return b->data;
}

bool mem_unlock(MemHandle h) {
    Block* b = block_of(h);
    if (!b) return false;
    if (b->locks > 0) --b->locks;
    return b->locks > 0;
}

std::uint32_t mem_size(MemHandle h) {
    Block* b = block_of(h);
    return b ? b->size : 0;
}

int mem_lock_count(MemHandle h) {
    Block* b = block_of(h);
    return b ? b->locks : 0;
}

int mem_free_handles() {
    return std::max(0, g_handle_limit - g_live_handles);
}

bool mem_valid(MemHandle h) {
    return block_of(h) != nullptr;
}

// ---- strings ---------------------------------------------------------------------------

MemHandle STRHNDNEW(const char* s, Report kind) {
    if (!s) s = "";
    std::size_t n = std::strlen(s);
    MemHandle h = MEMHNDNEW(static_cast<std::uint32_t>(n + 1), kind);
    if (h == 0) return 0;
    std::memcpy(blocks()[h].data, s, n + 1);
    return h;
}

char* STRPTRNEW(const char* s, Report kind) {
    if (!s || !*s) return nullptr;
    std::size_t n = std::strlen(s);
    auto* p = static_cast<char*>(MEMFPTRNEW(static_cast<std::uint32_t>(n + 1), kind));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

char* STRMOVE(char* dst, const char* src) {
    if (!dst) return nullptr;
    if (!src) return dst;
    std::size_t n = std::strlen(src);
    std::memmove(dst, src, n + 1);
    return dst + n + 1;
}

char* STRNORMALIZE(char* s, char quote) {
    if (!s) return s;
    char* out = s;
    bool pending_blank = false;
    bool in_quote = false;
    for (const char* in = s; *in; ++in) {
        char c = *in;
        if (in_quote) {
            *out++ = c;
            if (c == quote) in_quote = false;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            pending_blank = true;
            continue;
        }
        if (quote != 0 && c == quote) {
            // A blank that stood before an opening quote is kept, also at the start.
            if (pending_blank) *out++ = ' ';
            in_quote = true;
        } else if (pending_blank && out != s) {
            *out++ = ' ';
        }
        pending_blank = false;
        *out++ = c;
    }
    *out = '\0';
    return s;
}

// ---- far pointers ------------------------------------------------------------------

void* MEMFPTRNEW(std::uint32_t size, Report kind) {
    void* p = far_new(size);
    if (!p) report(kind, kOutOfMemory);
    return p;
}

void* MEMFPTRDUP(const void* p, Report kind) {
    if (!p) return nullptr;
    std::uint32_t n = MEMFPTRGETSIZE(p);
    void* q = MEMFPTRNEW(n, kind);
    if (q) std::memcpy(q, p, n);
    return q;
}

void* MEMFPTRFREE(void* p) {
    if (!p) return nullptr;
    if (SubHeapRecord* r = record_of(p)) {
        if (!heap_owns(*r, p)) return nullptr;  // not a block of ours: leave it alone
        unsigned char* base = heap_base(*r);
        header_of(p)->used = 0;
        r->free = heap_compact(base);
        assert(r->count > 0);
        if (--r->count == 0) record_release(*r);
        return nullptr;
    }
    auto& globals = far_globals();
    auto it = globals.find(p);
    if (it != globals.end()) {
        MemHandle h = it->second;
        globals.erase(it);
        mem_unlock(h);
        handle_free(h);
    }
    return nullptr;
}

void* MEMFPTRSETSIZE(void* p, std::uint32_t size, Report kind) {
    if (!p) return nullptr;
    if (size == 0) return MEMFPTRFREE(p);
    if (SubHeapRecord* r = record_of(p)) {
        if (!heap_owns(*r, p)) return nullptr;
        unsigned char* base = heap_base(*r);
        if (size < 0x10000u) {
            if (void* q = heap_resize(base, p, size)) {
                r->free = heap_compact(base);
                return q;
            }
        }
        std::uint32_t old_size = header_of(p)->requested;
        void* q = MEMFPTRNEW(size, kind);
        if (!q) return nullptr;
        std::memcpy(q, p, std::min(old_size, size));
        MEMFPTRFREE(p);
        return q;
    }
    auto& globals = far_globals();
    auto it = globals.find(p);
    if (it == globals.end()) return nullptr;
    MemHandle h = it->second;
    mem_unlock(h);
    bool ok = handle_resize(h, size);
    void* q = mem_lock(h);
    if (!ok) {
        report(kind, kOutOfMemory);
        return nullptr;
    }
    globals.erase(it);
    globals[q] = h;
    return q;
}

std::uint32_t MEMFPTRGETSIZE(const void* p) {
    if (!p) return 0;
    if (SubHeapRecord* r = record_of(p)) {
        if (!heap_owns(*r, p)) return 0;
        return header_of(const_cast<void*>(p))->requested;
    }
    auto& globals = far_globals();
    auto it = globals.find(p);
    return it == globals.end() ? 0 : mem_size(it->second);
}

// ---- near pointers -------------------------------------------------------------------

void* MEMNPTRNEW(std::uint32_t size, Report kind) {
    unsigned char* raw = raw_zalloc(sizeof(NearHeader) + size);
    if (!raw) {
        report(kind, kOutOfMemory);
        return nullptr;
    }
    reinterpret_cast<NearHeader*>(raw)->size = size;
    void* p = raw + sizeof(NearHeader);
    near_blocks().insert(p);
    ++g_live_near;
    return p;
}

void* MEMNPTRSETSIZE(void* p, std::uint32_t size, Report kind) {
    if (!p) return MEMNPTRNEW(size, kind);
    if (!near_blocks().count(p)) return nullptr;
    if (size == 0) return MEMNPTRFREE(p);
    auto* raw = static_cast<unsigned char*>(p) - sizeof(NearHeader);
    std::size_t old = reinterpret_cast<NearHeader*>(raw)->size;
    unsigned char* q = raw_resize(raw, sizeof(NearHeader) + old, sizeof(NearHeader) + size);
    if (!q) {
        report(kind, kOutOfMemory);
        return nullptr;
    }
    reinterpret_cast<NearHeader*>(q)->size = size;
    near_blocks().erase(p);
    void* np = q + sizeof(NearHeader);
    near_blocks().insert(np);
    return np;
}

void* MEMNPTRFREE(void* p) {
    if (!p) return nullptr;
    auto& set = near_blocks();
    auto it = set.find(p);
    if (it == set.end()) return nullptr;
    set.erase(it);
    std::free(static_cast<unsigned char*>(p) - sizeof(NearHeader));
    --g_live_near;
    return nullptr;
}

// ---- test hooks ----------------------------------------------------------------------

namespace memtest {

void fail_nth(long n, bool persistent) {
    g_injected = false;
    g_fail_persistent = persistent;
    g_fail_at = n > 0 ? g_attempts + n : 0;
}

void fail_off() {
    g_fail_at = 0;
    g_fail_persistent = false;
}

bool failure_injected() {
    return g_injected;
}
long allocation_count() {
    return g_attempts;
}

int live_handles() {
    // Sub-heap blocks belong to the layer, not to whoever made the far pointers in them.
    int sub = 0;
    for (SubHeapRecord* r = headPtr; r; r = r->next) sub += r->segment != 0;
    return g_live_handles - sub - static_cast<int>(far_globals().size());
}

int live_far_blocks() {
    int n = static_cast<int>(far_globals().size());
    for (SubHeapRecord* r = headPtr; r; r = r->next) n += r->count;
    return n;
}

int live_near_blocks() {
    return g_live_near;
}

int active_subheaps() {
    int n = 0;
    for (SubHeapRecord* r = headPtr; r; r = r->next) n += r->segment != 0;
    return n;
}

bool fptr_in_subheap(const void* p) {
    return p && record_of(p) != nullptr;
}

void set_handle_limit(int n) {
    g_handle_limit = n > 0 ? std::min(n, kMaxHandleValue) : kMaxHandleValue;
}

}  // namespace memtest

}  // namespace kudra
