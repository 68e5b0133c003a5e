// Blocks (objects of the class "blk").
//
// Organisation: the module state (tag, class number, the counter of BLK_FILLLIST); access
// to a block's record (a scoped lock over property 1); the SP-score over residue pointers
// gathered from the members' sequences; set-up; making, copying and releasing blocks; the
// accessors; the selection; scores and p-values; the class's message handler; the record
// access of the workspace reader and writer.
#include "model/blk.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/err.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "core/strutil.h"
#include "core/timedate.h"
#include "model/aln.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"
#include "platform/services/alert.h"

namespace kudra {
namespace {

constexpr int kMaxMembers = limits::kMaxMembers;
// Block coordinates and lengths are stored in the record as 16-bit signed values, so 32767 is the
// largest that fits. BLK_NEW and BLK_SETBOUNDS check against it before they narrow an int.
constexpr int kMaxCoordinate = std::numeric_limits<std::int16_t>::max();

std::uint16_t g_tag = 0;
// Stays 0 until BLK_SETUP has defined the class and goes back to 0 in BLK_SHUTDOWN; while it is 0,
// blk_is_block refuses every id.
int g_class = 0;
// The handler counts here because it returns 0 for every message; BLK_FILLLIST resets the counter
// before sending and reads it afterwards.
int g_fill_count = 0;
BlkWriteProc g_write_proc = nullptr;  // the workspace writer's, while it writes the blocks

// The members' bits of a mask: bits 0..m-1.
std::uint32_t member_bits(int m) {
    if (m <= 0) return 0;
    // Shifting a 32-bit value by 32 is undefined, so a full mask is a case of its own. For m = 3
    // the last line gives 8 - 1 = 7, bits 0 to 2.
    if (m >= 32) return ~std::uint32_t{0};
    return (std::uint32_t{1} << m) - 1;
}

// BLK_SETMASK stores a mask as given, so bits above the member count are dropped before counting:
// mask 10110 (binary) with 3 members leaves 110 and counts 2.
int included_count(const BlockRecord& r) {
    return std::popcount(r.include_mask & member_bits(std::min<int>(r.num_seqs, kMaxMembers)));
}

// The block's record, locked for one scope; get() is nullptr when the id is not a block or
// the record cannot be reached.
class RecordLock {
  public:
    // The class is tested before the property is read, because the property number has this
    // meaning only for blocks. The size test keeps a handle too small for a BlockRecord from being
    // read as one.
    explicit RecordLock(ObjId id)
        : handle_(blk_is_block(id) ? OBJ_GETPROP(id, BLK_PROP_RECORD) : 0),
          record_(handle_ != 0 && mem_size(handle_) >= sizeof(BlockRecord)
                      ? static_cast<BlockRecord*>(mem_lock(handle_))
                      : nullptr) {}
    ~RecordLock() {
        if (record_) mem_unlock(handle_);
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    BlockRecord* get() const { return record_; }
    BlockRecord* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

  private:
    // Must stay declared before record_: members are initialised in declaration order, and record_
    // is computed from handle_.
    MemHandle handle_;
    BlockRecord* record_;
};

// The residues of one member from a position on: the address and how many codes can be
// read there before the end of the sequence's residue block.
struct MemberResidues {
    ObjId seq = 0;
    const std::uint8_t* codes = nullptr;
    // Counted from codes, not from the start of the sequence: a block of 50 bytes read from
    // position 20 has 30 readable codes.
    int readable = 0;
};

// Residue pointers of a set of members, each taken with SEQ_GETPTR and released (once per
// pointer actually taken) when the set goes.
class ResidueSet {
  public:
    ResidueSet() = default;
    ~ResidueSet() {
        // A sequence added twice is released twice, matching the two SEQ_GETPTR calls that add
        // made for it.
        for (int i = 0; i < count_; ++i) SEQ_RELPTR(members_[i].seq);
    }
    ResidueSet(const ResidueSet&) = delete;
    ResidueSet& operator=(const ResidueSet&) = delete;

    // Takes the residues of seq from position on; false when the sequence has none there.
    bool add(ObjId seq, int position) {
        // A refused member takes no entry, so the set is packed: an index in members_ is not the
        // member's index in the block, and count() covers only members with residues.
        if (count_ >= kMaxMembers || seq == 0) return false;
        std::uint8_t* p = SEQ_GETPTR(seq, position);
        if (!p) return false;
        const std::uint32_t size = mem_size(OBJ_GETPROP(seq, SEQ_PROP_RESIDUES));
        members_[count_++] = {seq, p, static_cast<int>(size) - position};
        return true;
    }
    int count() const { return count_; }

    // The SP-score of the members over length columns from their positions.
    std::int32_t sp_score(int length) const {
        // Sums the matrix score of each pair of members in each column, m(m-1)/2 pairs per column:
        // 4 members over 10 columns add up 60 entries. Fewer than two members form no pair and
        // score 0.
        if (count_ < 2 || length <= 0) return 0;
        std::int64_t sum = 0;
        std::uint8_t column[kMaxMembers];
        for (int c = 0; c < length; ++c) {
            for (int i = 0; i < count_; ++i) {
                const MemberResidues& r = members_[i];
                // A member that ends before the range does takes part with code 0 in the remaining
                // columns, so those pairs still add the matrix's entries for code 0. Codes outside
                // the matrix are mapped to 0 as well, which keeps the row and column lookups in
                // bounds.
                const std::uint8_t code = c < r.readable ? r.codes[c] : 0;
                column[i] = code < kMatrixRows ? code : 0;
            }
            for (int i = 0; i + 1 < count_; ++i) {
                const std::int8_t* row = NSCRMATRIX[column[i]];
                for (int k = i + 1; k < count_; ++k) sum += row[column[k]];
            }
        }
        // The sum is kept in 64 bits and limited only here, so a very large block gives the
        // extreme 32-bit value instead of wrapping round.
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    }

  private:
    MemberResidues members_[kMaxMembers];
    int count_ = 0;
};

// Gathers the included members' residues at the start of the given range (block
// coordinates) and scores them over its length; *used receives the number of members that
// had residue data there.
std::int32_t score_range(const BlockRecord& r, int start, int length, int* used) {
    ResidueSet set;
    const int m = std::min<int>(r.num_seqs, kMaxMembers);
    // A member's own position is the block coordinate less its offset: start 12 with offset 7
    // reads the member from position 5. The loop ends at the member count, so stray higher mask
    // bits have no effect.
    for (int i = 0; i < m; ++i)
        if (r.include_mask & (std::uint32_t{1} << i)) set.add(r.seq_id[i], start - r.offset[i]);
    if (used) *used = set.count();
    return set.sp_score(length);
}

bool fits_coordinate(int v) {
    return v >= std::numeric_limits<std::int16_t>::min() && v <= kMaxCoordinate;
}

// Makes an object of the class with the record and the name (0: unnamed) as its
// properties; from the call on the handles are the block's.  0 with NERRNO the registry's
// code when the object cannot be made, the handles then freed.
ObjId register_block(MemHandle record, MemHandle name) {
    // Callers must not free either handle after this call, whatever it returns.
    const ObjId id = OBJ_NEW(g_class);
    if (id == 0) {
        NERRNO = static_cast<std::int16_t>(OBJ_ERROR());
        MEMHNDFREE(record);
        MEMHNDFREE(name);
        return 0;
    }
    // A property that could not be stored is still ours to free; one that was stored goes
    // with the object.
    const bool has_record = OBJ_SETPROP(id, BLK_PROP_RECORD, record) != 0;
    const bool has_name = name == 0 || OBJ_SETPROP(id, BLK_PROP_NAME, name) != 0;
    if (has_record && has_name) return id;
    // The registry's code is read before the clean-up, since OBJ_DISPOSE is itself a registry call
    // and BLK_DISPOSE reads OBJ_ERROR after it.
    NERRNO = static_cast<std::int16_t>(OBJ_ERROR());
    if (!has_record) MEMHNDFREE(record);
    if (!has_name) MEMHNDFREE(name);
    OBJ_DISPOSE(id);
    return 0;
}

// The member's entry is emptied but not closed up, and num_seqs stays, so the other members keep
// their indexes and with them their mask bits and offsets. Losing member 2 turns mask 0111 into
// 0011.
void detach_sequence(ObjId block, ObjId seq) {
    RecordLock r(block);
    if (!r || seq == 0) return;
    const int m = std::min<int>(r->num_seqs, kMaxMembers);
    for (int i = 0; i < m; ++i) {
        if (r->seq_id[i] != seq) continue;
        const std::uint32_t bit = std::uint32_t{1} << i;
        // A member that was already left out adds nothing to the current score, so the score goes
        // out of date only when an included one is lost.
        if (r->include_mask & bit) r->out_of_date = 1;
        r->include_mask &= ~bit;
        r->seq_id[i] = 0;
        return;
    }
}

}  // namespace

// ---- set-up ----------------------------------------------------------------------------

int BLK_SETUP(InstanceHandle, InstanceHandle, std::uint16_t tag) {
    g_tag = tag;
    NERRNO = 0;
    g_class = OBJ_DEFINECLASS("blk", BLK_PROP_COUNT, BLK_CALLBACK);
    if (g_class == 0) return 0;
    // Installed only once the class exists, because BLK_SEQGONE passes the news on as a message to
    // that class.
    seq_set_gone_proc(BLK_SEQGONE);
    return 1;
}

void BLK_SHUTDOWN() {
    // The installed procedure can be learned only by replacing it, so it is taken out first and
    // put back if it turns out to belong to someone else.
    SeqGoneProc previous = seq_set_gone_proc(nullptr);
    if (previous != BLK_SEQGONE) seq_set_gone_proc(previous);
    g_class = 0;
}

// Reading the code clears it, so a second call in a row returns 0.
int BLK_ERROR() {
    const int e = NERRNO;
    NERRNO = 0;
    return e;
}

int blk_class() {
    return g_class;
}

bool blk_is_block(ObjId id) {
    // Without the test of g_class, an id whose class number reads as 0 would pass for a block
    // while the class is not defined.
    return id != 0 && g_class != 0 && obj_class_of(id) == g_class;
}

// ---- making, copying, releasing --------------------------------------------------------

ObjId BLK_NEW(int m, const ObjId* seq_ids, const int* starts, int length, double srch_n,
              int cutoff) {
    // Everything is checked before memory is taken, so a refusal here leaves nothing to free and
    // does not touch NERRNO. The two arrays may be null only when m is 0.
    if (m < 0 || m > kMaxMembers || length < 0 || (m > 0 && (!seq_ids || !starts))) return 0;
    int largest = 0;
    for (int i = 0; i < m; ++i) {
        if (starts[i] < 0) return 0;
        largest = std::max(largest, starts[i]);
    }
    // The end of the block, largest + length, must fit 16 bits too. Written as a subtraction the
    // test cannot overflow, as length is not negative: length 100 allows starts up to 32667, and a
    // length above 32767 fails for any start.
    if (largest > kMaxCoordinate - length) return 0;

    const MemHandle h = MEMHNDNEW(sizeof(BlockRecord), Report::warning);
    if (h == 0) {
        NERRNO = BLK_ERR_NOMEM;
        return 0;
    }
    if (m == 0) platform::beep();

    BlockRecord rec;
    rec.num_seqs = static_cast<std::uint16_t>(m);
    std::int32_t score = 0;
    {
        ResidueSet set;
        for (int i = 0; i < m; ++i) {
            rec.seq_id[i] = seq_ids[i];
            // A member without residues at its start keeps its id and offset but begins excluded,
            // so the mask agrees with the members that were scored.
            if (set.add(seq_ids[i], starts[i])) rec.include_mask |= std::uint32_t{1} << i;
        }
        score = set.sp_score(length);
    }
    // Offsets line the members up on the largest start. Starts 5, 12 and 0 give offsets 7, 0 and
    // 12 and block position 12; 12 less each offset gives the starts back. No offset is negative.
    for (int i = 0; i < m; ++i) rec.offset[i] = static_cast<std::int16_t>(largest - starts[i]);
    rec.orig_pos = rec.curr_pos = static_cast<std::int16_t>(largest);
    rec.orig_len = rec.curr_len = static_cast<std::int16_t>(length);
    rec.orig_score = rec.curr_score = score;
    rec.cutoff = static_cast<std::int16_t>(
        std::clamp(cutoff, int{std::numeric_limits<std::int16_t>::min()}, kMaxCoordinate));
    rec.srch_n = srch_n;
    {
        MemLock<BlockRecord> p(h);
        if (p) *p.get() = rec;
    }

    const ObjId id = register_block(h, 0);
    if (id != 0) ALN_SETMODIFY(1);
    return id;
}

// The copy takes over the whole record, including the mask, the scores and the out-of-date mark.
// Until register_block is called the copied handles belong to this function, which is why a failed
// name copy frees the record here.
ObjId BLK_CLONE(ObjId block) {
    if (!blk_is_block(block)) return 0;
    const MemHandle source = OBJ_GETPROP(block, BLK_PROP_RECORD);
    if (source == 0 || mem_size(source) < sizeof(BlockRecord)) return 0;
    const MemHandle record = MEMHNDDUP(source, Report::warning);
    if (record == 0) {
        NERRNO = BLK_ERR_NOMEM;
        return 0;
    }
    MemHandle name = OBJ_GETPROP(block, BLK_PROP_NAME);
    if (name != 0) {
        name = MEMHNDDUP(name, Report::warning);
        if (name == 0) {
            MEMHNDFREE(record);
            NERRNO = BLK_ERR_NOMEM;
            return 0;
        }
    }
    return register_block(record, name);
}

// The result 1 says only that the id was a block; the registry's own outcome is left in NERRNO for
// BLK_ERROR.
int BLK_DISPOSE(ObjId block) {
    if (!blk_is_block(block)) return 0;
    OBJ_DISPOSE(block);
    NERRNO = static_cast<std::int16_t>(OBJ_ERROR());
    ALN_SETMODIFY(1);
    return 1;
}

int BLK_FILLLIST(ListHandle list) {
    if (g_class == 0) return 0;
    g_fill_count = 0;
    // The message goes to the class rather than to one object (id 0), and BLK_CALLBACK counts each
    // block it is called for. With list 0 nothing is inserted, so the call merely counts.
    if (!OBJ_SENDOBJMSG(0, g_class, OBJ_MSG_FILLLIST, list, 0, 0)) return 0;
    return g_fill_count;
}

void BLK_SEQGONE(ObjId seq) {
    if (g_class == 0 || seq == 0) return;
    // Comes back through BLK_CALLBACK to detach_sequence for the blocks of the class.
    OBJ_SENDOBJMSG(0, g_class, OBJ_MSG_SEQGONE, static_cast<Word>(seq), 0, 0);
}

// ---- accessors -------------------------------------------------------------------------

int BLK_MEMBERLIST(ObjId block, ObjId* seq_ids, int* offsets) {
    RecordLock r(block);
    if (!r) return 0;
    const int m = std::min<int>(r->num_seqs, kMaxMembers);
    // Both arrays are filled to kMaxMembers, with zeros past the member count, so a caller's
    // buffers need that much room however few members there are. When the record cannot be reached
    // they are left untouched.
    for (int i = 0; i < kMaxMembers; ++i) {
        if (seq_ids) seq_ids[i] = i < m ? r->seq_id[i] : 0;
        if (offsets) offsets[i] = i < m ? r->offset[i] : 0;
    }
    return m;
}

// Returns the member's new state, so 0 means either now excluded or refused. A wrong member number
// still reports the mask, while an id that is not a block leaves *mask unwritten.
int BLK_TOGGLEMEMBER(ObjId block, int member, std::uint32_t* mask) {
    RecordLock r(block);
    if (!r) return 0;
    const int m = std::min<int>(r->num_seqs, kMaxMembers);
    if (member < 0 || member >= m) {
        if (mask) *mask = r->include_mask;
        return 0;
    }
    const std::uint32_t bit = std::uint32_t{1} << member;
    r->include_mask ^= bit;
    // The score is only marked here; BLK_GETSCORES recomputes it when next asked, so several
    // toggles in a row cost one scoring.
    r->out_of_date = 1;
    if (mask) *mask = r->include_mask;
    return (r->include_mask & bit) ? 1 : 0;
}

std::uint32_t BLK_GETMASK(ObjId block) {
    RecordLock r(block);
    return r ? r->include_mask : 0;
}

int BLK_SETMASK(ObjId block, std::uint32_t mask) {
    RecordLock r(block);
    if (!r) return 0;
    r->include_mask = mask;
    r->out_of_date = 1;
    return 1;
}

int BLK_GETBOUNDS(ObjId block, int* curr_start, int* curr_end, int* orig_start, int* orig_end) {
    RecordLock r(block);
    const auto put = [](int* out, int v) {
        if (out) *out = v;
    };
    if (!r) {
        put(curr_start, 0);
        put(curr_end, 0);
        put(orig_start, 0);
        put(orig_end, 0);
        return 0;
    }
    put(curr_start, r->curr_pos);
    // Ends are one past the last column: position 12 and length 10 give the end 22.
    put(curr_end, r->curr_pos + r->curr_len);
    put(orig_start, r->orig_pos);
    put(orig_end, r->orig_pos + r->orig_len);
    return 1;
}

int BLK_SETBOUNDS(ObjId block, int start, int end) {
    RecordLock r(block);
    if (!r) return 0;
    // The order matters: once both ends are known to fit 16 bits, their difference cannot overflow
    // an int. It still needs its own test, since -20000 to 20000 spans 40000.
    if (!fits_coordinate(start) || !fits_coordinate(end) || !fits_coordinate(end - start)) return 0;
    r->curr_pos = static_cast<std::int16_t>(start);
    r->curr_len = static_cast<std::int16_t>(end - start);
    // The new range is scored at once over the included members; the original bounds and score
    // stay as they were made.
    r->curr_score = score_range(*r.get(), start, end - start, nullptr);
    return 1;
}

int BLK_GETCUTOFF(ObjId block) {
    RecordLock r(block);
    return r ? r->cutoff : BLK_DEFAULT_CUTOFF;
}

int BLK_SETCUTOFF(ObjId block, int cutoff) {
    RecordLock r(block);
    if (!r) return 0;
    // Values out of range are limited, not refused: 40000 is stored as 32767.
    r->cutoff = static_cast<std::int16_t>(
        std::clamp(cutoff, int{std::numeric_limits<std::int16_t>::min()}, kMaxCoordinate));
    return 1;
}

int BLK_GETSIGOPTS(ObjId block, int* options, double* srch_n, double* user_n) {
    RecordLock r(block);
    if (options) *options = r ? r->signif_opts : 0;
    if (srch_n) *srch_n = r ? r->srch_n : 0.0;
    if (user_n) *user_n = r ? r->user_n : 0.0;
    return r ? 1 : 0;
}

int BLK_SETSIGOPTS(ObjId block, int options, double user_n) {
    RecordLock r(block);
    if (!r) return 0;
    // Bits outside SIGOPT_STORED_MASK are dropped, so BLK_GETSIGOPTS may return fewer options than
    // were passed in.
    r->signif_opts = static_cast<std::uint16_t>(options & SIGOPT_STORED_MASK);
    r->user_n = user_n;
    return 1;
}

int BLK_LINKED(ObjId block, int flag) {
    RecordLock r(block);
    if (!r) return 0;
    // A time of 0 stands for not linked.
    r->time_link = flag ? TDS_TIMESTAMP() : 0;
    return 1;
}

int BLK_TIMESTAMPS(ObjId block, TimeStamp* created, TimeStamp* modified, TimeStamp* linked) {
    RecordLock r(block);
    if (created) *created = 0;
    if (modified) *modified = 0;
    if (linked) *linked = r ? r->time_link : 0;
    return r ? 1 : 0;
}

int BLK_GETNAME(ObjId block, char* buffer, int max) {
    if (!buffer) return 0;
    // Cleared before any test, so a failed call leaves an empty string. The buffer needs room for
    // one character even when max is 0.
    buffer[0] = '\0';
    if (!blk_is_block(block)) return 0;
    const MemHandle name = OBJ_GETPROP(block, BLK_PROP_NAME);
    if (name == 0) return 0;
    return UTIL_HSTRELIP(name, buffer, max);
}

int BLK_SETNAME(ObjId block, const char* text) {
    if (!blk_is_block(block)) return 0;
    const MemHandle h = STRHNDNEW(text, Report::warning);
    if (h == 0) return 0;
    if (!OBJ_SETPROP(block, BLK_PROP_NAME, h)) {
        // The new handle is freed only when the property was not stored; after a successful store
        // it belongs to the block.
        MEMHNDFREE(h);
        return 0;
    }
    return 1;
}

// ---- the selection ---------------------------------------------------------------------

int BLK_SETSELECTION(ObjId block) {
    // A copy is used so that the record is not locked while the alignment's functions run.
    BlockRecord rec;
    if (!blk_get_record(block, &rec)) return 0;
    int changed = 0;
    std::uint32_t rows = 0;  // bit r - 1 for row r
    const int m = std::min<int>(rec.num_seqs, kMaxMembers);
    for (int i = 0; i < m; ++i) {
        if (!(rec.include_mask & (std::uint32_t{1} << i))) continue;
        const int row = ALN_FINDSEQ(rec.seq_id[i]);
        if (row < 1 || row > limits::kMaxRows) continue;
        // The block range in the member's own positions: position 12, offset 7 and length 10
        // select [5, 15).
        const int start = rec.curr_pos - rec.offset[i];
        if (ALN_SETRANGE(row, start, start + rec.curr_len)) changed = 1;
        rows |= std::uint32_t{1} << (row - 1);
    }
    // Rows showing a sequence that is not an included member lose their selected range, so the
    // alignment's selection ends up as this block alone.
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        if (rows & (std::uint32_t{1} << (row - 1)) || ALN_SEQID(row) == 0) continue;
        if (ALN_SETRANGE(row, 0, 0)) changed = 1;
    }
    return changed;
}

// ---- scores and p-values ---------------------------------------------------------------

int BLK_GETSCORES(ObjId block, int* m, int* m_included, std::int32_t* orig_score,
                  std::int32_t* curr_score) {
    RecordLock r(block);
    int members = 0, included = 0;
    std::int32_t orig = 0, curr = 0;
    if (r) {
        // The stored score is refreshed only when marked out of date, and written back to the
        // record so that later calls reuse it.
        if (r->out_of_date) {
            r->curr_score = score_range(*r.get(), r->curr_pos, r->curr_len, &included);
            r->out_of_date = 0;
        } else {
            included = included_count(*r.get());
        }
        members = r->num_seqs;
        orig = r->orig_score;
        curr = r->curr_score;
    }
    // The outputs are written on failure too, as zeros.
    if (m) *m = members;
    if (m_included) *m_included = included;
    if (orig_score) *orig_score = orig;
    if (curr_score) *curr_score = curr;
    return r ? 1 : 0;
}

int BLK_GETPVALUES(ObjId block, double* curr_p, double* orig_p) {
    BlockRecord rec;
    if (!blk_get_record(block, &rec)) {
        if (curr_p) *curr_p = 1.0;
        if (orig_p) *orig_p = 1.0;
        return 0;
    }
    // The p-value below is taken from the stored score, which is not refreshed here; call
    // BLK_GETSCORES first after a change of members.
    if (rec.out_of_date) platform::beep();
    const int m = rec.num_seqs;
    const int included = included_count(rec);
    // The original p-value counts all members and the current one only those included, each with a
    // search space worked out for its own count.
    const double orig_n = signif_space(rec.signif_opts, m, rec.srch_n, rec.user_n);
    const double curr_n = signif_space(rec.signif_opts, included, rec.srch_n, rec.user_n);
    if (orig_p) *orig_p = PVALUE(m, orig_n, rec.orig_score);
    if (curr_p) *curr_p = PVALUE(included, curr_n, rec.curr_score);
    // Tells whether the block's options ask for p-values, not whether they were computed: both are
    // filled in either way, and an id that is not a block also returns 0, with both set to 1.0.
    return (rec.signif_opts & SIGOPT_PVALUES) ? 1 : 0;
}

// ---- the class's message handler -------------------------------------------------------

int BLK_CALLBACK(ObjId id, int, int msg, Word arg1, Word, Word arg3) {
    switch (msg) {
        case OBJ_MSG_GIVEUP:
            // For this message arg3 is the property number and arg1 the handle it held; both of
            // the class's handles are freed here.
            if (arg3 == BLK_PROP_RECORD || arg3 == BLK_PROP_NAME) MEMHNDFREE(arg1);
            break;
        case OBJ_MSG_FILLLIST:
            ++g_fill_count;
            if (arg1 != 0) LIST_INSERT(arg1, static_cast<std::uint16_t>(id));
            break;
        case OBJ_MSG_SEQGONE:
            detach_sequence(id, static_cast<ObjId>(arg1));
            break;
        case OBJ_MSG_WRITE:
            // Does nothing unless a procedure was installed with blk_set_write_proc.
            if (g_write_proc) g_write_proc(id);
            break;
        default:
            break;
    }
    return 0;
}

// ---- the workspace's access to records -------------------------------------------------

BlkWriteProc blk_set_write_proc(BlkWriteProc proc) {
    // The previous procedure is returned so that the caller can put it back when done.
    BlkWriteProc previous = g_write_proc;
    g_write_proc = proc;
    return previous;
}

int blk_get_record(ObjId block, BlockRecord* out) {
    RecordLock r(block);
    if (!r || !out) return 0;
    *out = *r.get();
    return 1;
}

ObjId blk_restore(ObjId id, const BlockRecord& record, const char* name) {
    // A larger count would claim more members than the record's arrays are handled for elsewhere
    // in the module.
    if (record.num_seqs > kMaxMembers) return 0;
    const auto fail = [](MemHandle a, MemHandle b) {
        MEMHNDFREE(a);
        MEMHNDFREE(b);
        NERRNO = STR_NO_MEMORY;
        return ObjId{0};
    };
    const MemHandle h = MEMHNDNEW(sizeof(BlockRecord), Report::warning);
    if (h == 0) return fail(0, 0);
    {
        MemLock<BlockRecord> p(h);
        if (!p) return fail(h, 0);
        *p.get() = record;
        // The stored current score is not relied on: the first BLK_GETSCORES computes it again
        // from the sequences.
        p->out_of_date = 1;
    }
    MemHandle text = 0;
    if (name) {
        text = STRHNDNEW(name, Report::warning);
        if (text == 0) return fail(h, 0);
    }
    Word values[BLK_PROP_COUNT] = {};
    values[BLK_PROP_NAME] = text;
    values[BLK_PROP_RECORD] = h;
    // Until OBJ_RESTORE succeeds the two handles are still this function's, so a refusal frees
    // both.
    if (g_class == 0 || OBJ_RESTORE(g_class, id, values) == 0) return fail(h, text);
    return id;
}

}  // namespace kudra
