// The object registry: classes, object records, lookup by id and messages.
//
// Organisation:
// - the class table: a far block of capacity + 1 entries (entry 0 unused), each holding the
//   class number, its property count and its handler;
// - object records: one memory handle per object, (property count + 3) 16-bit words: tag,
//   id, class, then the properties;
// - the object list: an unbounded list of (record handle << 16 | id), kept sorted by id
//   (signed) through OBJ_COMPARE_PROC; OBJ_DISPOSE_PROC releases an object when the list
//   lets its value go;
// - a table of the live record handles, indexed by handle value, with a serial number each
//   (0 for a handle that is not a live record).  A record is opened only when its handle
//   has a serial, so a list value whose record has already been released (while the list
//   is being cleared) is never locked; and after a handler returns, the registry touches a
//   record again only when the table still holds it with the same serial.
//
// Re-entrancy: handlers run inside the registry's calls.  No pointer into a record or the
// class table is used after a handler returned; it is obtained again.  The list refuses
// insertions and deletions while it is frozen (broadcast) or busy (a release running), so
// objects cannot appear or disappear under a walk.  OBJ_SETUP and OBJ_SHUTDOWN called from
// inside a handler do nothing, so the class table and the object list outlive every call
// that walks them.
#include "core/obj.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "core/list.h"
#include "core/mem.h"

namespace kudra {
namespace {

constexpr int kHeaderWords = 3;  // tag, id, class
constexpr int kTagWord = 0;
constexpr int kIdWord = 1;
constexpr int kClassWord = 2;
constexpr int kMaxId = std::numeric_limits<ObjId>::max();

struct ClassEntry {
    std::uint16_t id = 0;  // equals the entry's index for a defined class
    std::uint16_t property_count = 0;
    ObjHandler handler = nullptr;
};

struct Registry {
    std::uint16_t tag = 0;
    int capacity = 0;
    int class_count = 0;
    ClassEntry* classes = nullptr;
    ListHandle objects = 0;
    int next_id = 1;
    int error = 0;
    int in_handler = 0;  // depth of handler calls in progress
    // record handle -> serial; 0 for none.  Looked up on every property access, so a table
    // of every handle value rather than a map.
    static_assert(sizeof(MemHandle) == 2, "a table of every handle value must stay small");
    std::uint32_t live[std::numeric_limits<MemHandle>::max() + 1] = {};
    std::uint32_t next_serial = 1;
};

Registry g;

std::uint32_t make_value(MemHandle h, ObjId id) {
    return static_cast<std::uint32_t>(h) << 16 | static_cast<std::uint16_t>(id);
}
ObjId id_of_value(std::uint32_t v) {
    return static_cast<ObjId>(static_cast<std::uint16_t>(v & 0xFFFF));
}
MemHandle handle_of_value(std::uint32_t v) {
    return static_cast<MemHandle>(v >> 16);
}

// The entry of a defined class, or nullptr.  Read it again after every handler call.
const ClassEntry* class_entry(int cls) {
    if (!g.classes || cls < 1 || cls > g.class_count) return nullptr;
    const ClassEntry& e = g.classes[cls];
    return e.id == cls ? &e : nullptr;
}

ObjHandler handler_of(int cls) {
    const ClassEntry* e = class_entry(cls);
    return e ? e->handler : nullptr;
}

// Calls a class's handler (when it has one) with the six arguments.
void call_handler(int handler_cls, ObjId id, int cls, int msg, Word a1, Word a2, Word a3) {
    ObjHandler handler = handler_of(handler_cls);
    if (!handler) return;
    ++g.in_handler;
    handler(id, cls, msg, a1, a2, a3);
    --g.in_handler;
}

std::uint32_t serial_of(MemHandle h) {
    return g.live[h];
}

// True while h is the same live record it was when serial was taken.
bool still_live(MemHandle h, std::uint32_t serial) {
    return serial != 0 && serial_of(h) == serial;
}

// Locks a live record; nullptr when the handle is not one (or the lock fails).
Word* lock_record(MemHandle h) {
    if (serial_of(h) == 0) return nullptr;
    return static_cast<Word*>(mem_lock(h));
}

// An open record: locked, tag and class checked.  Closes itself unless released.
class OpenRecord {
  public:
    // quiet: a failed check sets no error code.
    explicit OpenRecord(MemHandle h, bool quiet = false) : h_(h), serial_(serial_of(h)) {
        Word* p = serial_ != 0 ? static_cast<Word*>(mem_lock(h)) : nullptr;  // only live records
        if (!p) return;  // the lock failed: the operation returns 0 without an error code
        const ClassEntry* e = class_entry(p[kClassWord]);
        bool valid =
            p[kTagWord] == g.tag && e &&
            mem_size(h) >= static_cast<std::uint32_t>(e->property_count + kHeaderWords) * 2;
        if (!valid) {
            mem_unlock(h);
            if (!quiet) g.error = OBJ_ERR_BADREC;
            return;
        }
        open_ = true;
        id_ = static_cast<ObjId>(p[kIdWord]);
        cls_ = p[kClassWord];
        property_count_ = e->property_count;
    }
    ~OpenRecord() { close(); }
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;

    explicit operator bool() const { return open_; }
    ObjId id() const { return id_; }
    int cls() const { return cls_; }
    int property_count() const { return property_count_; }
    MemHandle handle() const { return h_; }
    std::uint32_t serial() const { return serial_; }
    // True while the record is still the one opened (a handler may have released it).
    bool intact() const { return open_ && still_live(h_, serial_); }

    // The property words, obtained afresh on every call; nullptr when the record is gone.
    Word* properties() const {
        if (!intact()) return nullptr;
        Word* p = static_cast<Word*>(mem_lock(h_));
        if (!p) return nullptr;
        mem_unlock(h_);  // the record stays locked by this object
        return p + kHeaderWords;
    }

    void close() {
        if (open_ && still_live(h_, serial_)) mem_unlock(h_);
        open_ = false;
    }

  private:
    MemHandle h_;
    std::uint32_t serial_;
    bool open_ = false;
    ObjId id_ = 0;
    int cls_ = 0;
    int property_count_ = 0;
};

struct Found {
    int position = 0;  // 0: not found
    MemHandle handle = 0;
};

// Binary search over the id-sorted object list; a value of 0 ends it unsuccessfully.
// Ids are handed out 1, 2, 3, ... and a workspace is released all at once, so the object
// with id k is mostly at position k: the first probe is there (which finds it, or, for a
// new id past the last, shows at once that it is absent), and the later ones halve what
// is left as usual.
Found find_object(ObjId id) {
    int low = 1;
    int high = LIST_SIZE(g.objects);
    int middle = std::clamp<int>(id, low, std::max(high, low));
    while (low <= high) {
        std::uint32_t v = LIST_ELEMENT(g.objects, middle);
        if (v == 0) break;
        ObjId here = id_of_value(v);
        if (here == id) return Found{middle, handle_of_value(v)};
        if (here > id)
            high = middle - 1;
        else
            low = middle + 1;
        middle = (low + high) / 2;
    }
    return Found{};
}

// The id a new object gets: the next id, skipping ids in use, wrapping from the largest
// positive id to 1; 0 when every positive id is in use.  The next id moves past the id
// handed out.
ObjId take_next_id() {
    for (int tries = 0; tries < kMaxId; ++tries) {
        if (g.next_id < 1 || g.next_id > kMaxId) g.next_id = 1;
        auto id = static_cast<ObjId>(g.next_id++);
        if (find_object(id).position == 0) return id;
    }
    return 0;
}

// Registers a new record; values (property count words) may be null for all 0.
// restore_id 0 hands out the next id.
ObjId register_object(int cls, ObjId restore_id, const Word* values) {
    const ClassEntry* e = class_entry(cls);
    if (!e || !g.objects) {
        g.error = OBJ_ERR_NOCLASS;
        return 0;
    }
    int property_count = e->property_count;
    MemHandle h =
        MEMHNDNEW(static_cast<std::uint32_t>(property_count + kHeaderWords) * 2, Report::warning);
    if (!h) {
        g.error = OBJ_ERR_NOMEM;
        return 0;
    }
    ObjId id = restore_id;
    if (restore_id == 0) {
        id = take_next_id();
    } else {
        g.next_id = std::max(g.next_id, restore_id + 1);
    }
    if (id == 0) {
        MEMHNDFREE(h);
        g.error = OBJ_ERR_NOMEM;
        return 0;
    }
    {
        MemLock<Word> p(h);
        p[kTagWord] = g.tag;
        p[kIdWord] = static_cast<Word>(id);
        p[kClassWord] = static_cast<Word>(cls);
        if (values) std::copy(values, values + property_count, p.get() + kHeaderWords);
    }
    g.live[h] = g.next_serial++;
    if (g.next_serial == 0) g.next_serial = 1;
    // Ids are mostly handed out in increasing order (a search making thousands of blocks, a
    // workspace read in id order): a largest id goes to the end without a scan of the list.
    int count = LIST_SIZE(g.objects);
    bool largest = count == 0 || id_of_value(LIST_ELEMENT(g.objects, count)) < id;
    int placed = largest ? list_append_last(g.objects, make_value(h, id))
                         : LIST_INSERT(g.objects, make_value(h, id));
    if (placed == 0) {
        g.live[h] = 0;
        MEMHNDFREE(h);
        g.error = OBJ_ERR_NOMEM;
        return 0;
    }
    g.error = 0;
    return id;
}

void free_record(MemHandle h) {
    g.live[h] = 0;
    MEMHNDFREE(h);
}

// One class's part of a broadcast: walks the object list and calls the handler for each
// object of the class.  A value of 0 or a record that fails to open ends the walk.
void walk_class(int cls, int msg, Word a1, Word a2, Word a3) {
    for (int pos = 1; pos <= LIST_SIZE(g.objects); ++pos) {
        std::uint32_t v = LIST_ELEMENT(g.objects, pos);
        if (v == 0) return;
        ObjId id = 0;
        int obj_cls = 0;
        {
            OpenRecord rec(handle_of_value(v));
            if (!rec) return;
            id = rec.id();
            obj_cls = rec.cls();
        }
        if (obj_cls == cls) call_handler(cls, id, cls, msg, a1, a2, a3);
    }
}

}  // namespace

int OBJ_SETUP(InstanceHandle, InstanceHandle, std::uint16_t tag, int capacity) {
    if (g.in_handler > 0 || capacity < 0) return 0;
    OBJ_SHUTDOWN();
    g.error = 0;
    g.tag = tag;
    g.capacity = capacity;
    g.class_count = 0;
    g.next_id = 1;
    void* table =
        MEMFPTRNEW(static_cast<std::uint32_t>(capacity + 1) * sizeof(ClassEntry), Report::warning);
    if (!table) return 0;
    g.classes = static_cast<ClassEntry*>(table);
    std::uninitialized_value_construct_n(g.classes, capacity + 1);
    g.objects = LIST_NEW(0, OBJ_COMPARE_PROC, OBJ_DISPOSE_PROC);
    if (!g.objects) {
        std::destroy_n(g.classes, capacity + 1);
        MEMFPTRFREE(g.classes);
        g.classes = nullptr;
        return 0;
    }
    return 1;
}

void OBJ_SHUTDOWN() {
    if (g.in_handler > 0) return;
    g.tag = 0;
    if (g.objects) LIST_DISPOSE(g.objects);
    g.objects = 0;
    if (g.classes) {
        std::destroy_n(g.classes, g.capacity + 1);
        MEMFPTRFREE(g.classes);
    }
    g.classes = nullptr;
    g.class_count = 0;
    g.capacity = 0;
    std::fill(std::begin(g.live), std::end(g.live), 0u);
}

int OBJ_ERROR() {
    int e = g.error;
    g.error = 0;
    return e;
}

int OBJ_DEFINECLASS(const char*, int property_count, ObjHandler handler) {
    if (!g.classes || g.class_count >= g.capacity || property_count < 0 ||
        property_count > std::numeric_limits<std::uint16_t>::max() - kHeaderWords) {
        g.error = OBJ_ERR_FULL;
        return 0;
    }
    int cls = ++g.class_count;
    g.classes[cls] = ClassEntry{static_cast<std::uint16_t>(cls),
                                static_cast<std::uint16_t>(property_count), handler};
    return cls;
}

ObjId OBJ_NEW(int cls) {
    return register_object(cls, 0, nullptr);
}

ObjId obj_new_with(int cls, const Word* values) {
    return register_object(cls, 0, values);
}

ObjId OBJ_RESTORE(int cls, ObjId id, const Word* values) {
    if (id == 0) {
        // 0 names no object: a record under it could never be found or released.
        if (!class_entry(cls) || !g.objects) {
            g.error = OBJ_ERR_NOCLASS;
            return 0;
        }
        g.error = OBJ_ERR_NOMEM;
        return 0;
    }
    return register_object(cls, id, values);
}

int OBJ_DISPOSE(ObjId id) {
    if (!g.objects) return 0;
    Found f = find_object(id);
    if (f.position == 0) return 0;
    LIST_DELETE(g.objects, f.position, 1);
    return 1;
}

void OBJ_DISPOSEALL() {
    if (!g.objects) return;
    // When the list refuses (a broadcast or a release is running) nothing was released,
    // and the ids of the objects still alive must not be handed out again.
    if (LIST_CLEAR(g.objects)) g.next_id = 1;
}

int OBJ_COUNT(int cls) {
    if (!g.objects) return 0;
    if (cls == 0) return LIST_SIZE(g.objects);
    int n = 0;
    for (int pos = 1; pos <= LIST_SIZE(g.objects); ++pos) {
        std::uint32_t v = LIST_ELEMENT(g.objects, pos);
        if (v == 0) break;
        MemHandle h = handle_of_value(v);
        Word* p = lock_record(h);
        if (!p) break;
        if (p[kClassWord] == cls) ++n;
        mem_unlock(h);
    }
    return n;
}

Word OBJ_GETPROP(ObjId id, int index) {
    if (!g.objects) return 0;
    Found f = find_object(id);
    if (f.position == 0) return 0;
    OpenRecord rec(f.handle);
    if (!rec) return 0;
    if (index < 0 || index >= rec.property_count()) {
        g.error = OBJ_ERR_PROPERTY;
        return 0;
    }
    return rec.properties()[index];
}

int OBJ_SETPROP(ObjId id, int index, Word value) {
    if (!g.objects) return 0;
    Found f = find_object(id);
    if (f.position == 0) return 0;
    OpenRecord rec(f.handle);
    if (!rec) return 0;
    if (index < 0 || index >= rec.property_count()) {
        g.error = OBJ_ERR_PROPERTY;
        return 0;
    }
    Word* props = rec.properties();
    Word old = props[index];
    props[index] = value;
    ObjId obj_id = rec.id();
    int cls = rec.cls();
    rec.close();
    if (old != 0) call_handler(cls, obj_id, cls, OBJ_MSG_GIVEUP, old, 0, static_cast<Word>(index));
    return 1;
}

int OBJ_SENDOBJMSG(ObjId id, int cls, int msg, Word a1, Word a2, Word a3) {
    if (!g.objects) return 0;
    if (id != 0) {
        Found f = find_object(id);
        if (f.position == 0) return 0;
        OpenRecord rec(f.handle);
        if (!rec) return 0;
        // The record stays locked while the handler runs; close() unlocks it only if the
        // handler left it alive.
        call_handler(rec.cls(), rec.id(), rec.cls(), msg, a1, a2, a3);
        return 1;
    }
    if (!LIST_FREEZE(g.objects)) {
        g.error = OBJ_ERR_FULL;
        return 0;
    }
    if (cls != 0) {
        if (handler_of(cls)) walk_class(cls, msg, a1, a2, a3);
    } else {
        for (int c = 1; c <= g.class_count; ++c)
            if (handler_of(c)) walk_class(c, msg, a1, a2, a3);
    }
    LIST_THAW(g.objects);
    return 1;
}

int OBJ_SENDCLSMSG(int cls, ObjId id, int obj_cls, int msg, Word a1, Word a2, Word a3) {
    if (cls != 0) {
        call_handler(cls, id, obj_cls, msg, a1, a2, a3);
    } else {
        for (int c = 1; c <= g.class_count; ++c) call_handler(c, id, obj_cls, msg, a1, a2, a3);
    }
    return 1;
}

int OBJ_COMPARE_PROC(std::uint32_t a, std::uint32_t b) {
    ObjId ia = id_of_value(a);
    ObjId ib = id_of_value(b);
    return ia < ib ? -1 : ia > ib ? 1 : 0;
}

int OBJ_DISPOSE_PROC(std::uint32_t value) {
    MemHandle h = handle_of_value(value);
    if (g.tag == 0) {
        // Shutting down: the record goes without messages.
        if (serial_of(h) != 0) free_record(h);
        return 0;
    }
    OpenRecord rec(h);
    if (!rec) return 0;
    ObjId id = rec.id();
    int cls = rec.cls();
    // Every non-zero property is given up, in index order, with the record locked.  The
    // property is read afresh after each message: a handler may have changed the record.
    for (int i = 0; i < rec.property_count(); ++i) {
        Word* props = rec.properties();
        if (!props) return 0;
        Word v = props[i];
        if (v != 0) call_handler(cls, id, cls, OBJ_MSG_GIVEUP, v, 0, static_cast<Word>(i));
    }
    std::uint32_t serial = rec.serial();
    rec.close();
    OBJ_SENDCLSMSG(0, id, cls, OBJ_MSG_RELEASED, 0, 0, 0);
    if (still_live(h, serial)) free_record(h);
    return 0;
}

int obj_class_of(ObjId id) {
    if (!g.objects || id == 0) return 0;
    Found f = find_object(id);
    if (f.position == 0) return 0;
    OpenRecord rec(f.handle, /*quiet=*/true);
    return rec ? rec.cls() : 0;
}

}  // namespace kudra
