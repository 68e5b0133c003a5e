// Memory handles, far and near pointers, and strings in memory.
//
// Three kinds of memory with one rule for failure: every allocation that fails is reported
// to the user at once through ERRSTRING ("Ran out of memory" or "MemHndSetSize() failure",
// code 3, with the caller's report kind) and the caller sees only a null result.
//
// - Memory handles: 16-bit values naming movable, zero-filled, resizable blocks.  A block
//   is addressed only while locked (mem_lock / mem_unlock, locks nest).  Bytes a resize
//   adds are zero; a resize that fails leaves the old block valid and the caller's.
//   A pointer from mem_lock is valid until the block is resized or freed.
// - Far pointers: blocks below 4096 bytes are carved from 8192-byte sub-heaps (one global
//   block each, given back when its last pointer is freed); 4096 bytes and more are global
//   blocks of their own, locked for their lifetime.
// - Near pointers: zero-filled blocks of the application's own heap.
//
// Single-threaded: only the application thread may call this module.
//
// For tests, memtest:: makes the n-th allocation from now fail, so that every "Ran out of
// memory" path can be exercised, and tells what is live.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace kudra {

inline constexpr int kMemErrorCode = 3;  // the code of every memory report

// New zero-filled block of `size` bytes; 0 after reporting "Ran out of memory".
// Running out of 16-bit handle values is an allocation failure, reported the same way.
MemHandle MEMHNDNEW(std::uint32_t size, Report kind);
// New handle holding a copy of the whole block; 0 after the memory report (also for h = 0).
MemHandle MEMHNDDUP(MemHandle h, Report kind);
// Frees the block (0 and unknown handles are ignored); returns 0.
MemHandle MEMHNDFREE(MemHandle h);
// Size 0 frees the block and returns 0 without a report.  Otherwise resizes (added bytes
// zero) and returns the handle to use from now on; on failure reports
// "MemHndSetSize() failure", returns 0, and the old block stays valid.
MemHandle MEMHNDSETSIZE(MemHandle h, std::uint32_t size, Report kind);

// Locks the block and returns its address; nullptr for 0 or an unknown handle.
void* mem_lock(MemHandle h);
// Undoes one lock; returns true while the block is still locked.
bool mem_unlock(MemHandle h);
// Size in bytes of the block; 0 for 0 or an unknown handle.
std::uint32_t mem_size(MemHandle h);
// Current lock count; 0 for 0 or an unknown handle.
int mem_lock_count(MemHandle h);
// The handle values still free (of the 65535, or of the limit a test set): how many more
// handles, and far blocks of the global heap, can be had before allocation fails.
int mem_free_handles();
// True when h names a live block.
bool mem_valid(MemHandle h);

// A lock held for one scope.  get() is nullptr when the handle names no block.
template <class T>
class MemLock {
  public:
    explicit MemLock(MemHandle h) : h_(h), p_(static_cast<T*>(mem_lock(h))) {}
    ~MemLock() {
        if (p_) mem_unlock(h_);
    }
    MemLock(const MemLock&) = delete;
    MemLock& operator=(const MemLock&) = delete;
    T* get() const { return p_; }
    T& operator[](std::size_t i) const { return p_[i]; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    MemHandle h_;
    T* p_;
};

// Handle of strlen(s) + 1 bytes holding s and its terminator ("" gives a one-byte handle;
// a null s is taken as ""); 0 after the memory report.
MemHandle STRHNDNEW(const char* s, Report kind);
// Far copy of s; a null or empty s gives nullptr without allocating.
char* STRPTRNEW(const char* s, Report kind);
// Copies src with its terminator to dst and returns the address just past the copied
// terminator; a null src copies nothing and returns dst; a null dst returns nullptr.
char* STRMOVE(char* dst, const char* src);
// Rewrites s in place: outside quotes every run of white space becomes one blank, leading
// white space before an ordinary character and trailing white space are dropped; text
// between a quote character and the next is copied unchanged.  quote 0 means no quotes.
// Returns s.
char* STRNORMALIZE(char* s, char quote);

// Zero-filled far block; nullptr after reporting "Ran out of memory".
void* MEMFPTRNEW(std::uint32_t size, Report kind);
// Copy of the block (its size from MEMFPTRGETSIZE); nullptr for nullptr or after the report.
void* MEMFPTRDUP(const void* p, Report kind);
// Frees the block; nullptr is ignored.  Returns nullptr.
void* MEMFPTRFREE(void* p);
// Size 0 frees and returns nullptr; nullptr returns nullptr; otherwise the resized block
// (possibly moved, added bytes zero), or nullptr after reporting "Ran out of memory" (the
// old block then stays valid).
void* MEMFPTRSETSIZE(void* p, std::uint32_t size, Report kind);
// Size in bytes of a far block; 0 for nullptr.
std::uint32_t MEMFPTRGETSIZE(const void* p);

// Zero-filled near block; nullptr after reporting "Ran out of memory".
void* MEMNPTRNEW(std::uint32_t size, Report kind);
// Resizes a near block (added bytes zero; nullptr p allocates); nullptr after the report,
// the old block then staying valid.
void* MEMNPTRSETSIZE(void* p, std::uint32_t size, Report kind);
// Frees a near block (nullptr ignored); returns nullptr.
void* MEMNPTRFREE(void* p);

namespace memtest {
// Makes the n-th allocation attempt from now fail (n = 1: the next one); with persistent,
// every attempt from the n-th on fails.  n <= 0 turns injection off.
void fail_nth(long n, bool persistent = false);
// Turns injection off.
void fail_off();
// True when an injected failure has happened since the last fail_nth.
bool failure_injected();
// Allocation attempts since start (every handle, far, near and sub-heap allocation or growth).
long allocation_count();
int live_handles();
int live_far_blocks();  // far pointers handed out and not freed
int live_near_blocks();
int active_subheaps();  // sub-heaps holding a global block
bool fptr_in_subheap(const void* p);
// Limits the number of handle values (for testing exhaustion); 0 restores 65535.
void set_handle_limit(int n);
}  // namespace memtest

}  // namespace kudra
