// The workspace file: WRITEFILE, the writers and readers of the sequences, blocks and
// worksheet records, and the body reader that READKUDRAFILE calls.
//
// Organisation: small helpers (stored texts, an owned handle, an in-memory output stream,
// the reading steps of the record protocol); the writers, bottom up — one sequence, one
// block (both called back through message 1025), the three fields, the whole file; the
// readers, bottom up — the sequence record with its seq-data and database-ref, the block
// record with its members, the worksheet with its rows; and the body reader, which
// empties the workspace, reads the fields, completes and checks what was read, and
// empties the workspace again when anything failed.
//
// The readers restore objects as they go.  Checks that need only the record at hand
// (numbers in range, an id or slot used twice, a gap-seq or link-map longer than the grid)
// are made while reading, before anything is stored; checks that need the whole file (the
// sequences that members and rows name, the residues of every row, the links) are made at
// the end.
#include "files/workspace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/err.h"
#include "core/limits.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "files/asn1rd.h"
#include "files/asn1sym.h"
#include "files/asn1wt.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/services/paths.h"
#include "search/results.h"

namespace kudra {

namespace {

constexpr int kMaxRows = limits::kMaxRows;
constexpr int kMaxMembers = limits::kMaxMembers;
constexpr int kStringMax = limits::kAsnStringMax;  // every text the model can hold
constexpr int kStoredSignifBits = 0x103;           // the significance bits a read keeps
constexpr int kTypeAmino = 2;                      // STYP_TABLE index of amino
constexpr int kStorageInternal = 1;                // STOR_TABLE index of internal
constexpr std::int32_t kMaxId = 32767;
constexpr const char* kNoName = "(no name)";

int g_written = 0;    // records written into the list being written
int g_with_text = 0;  // sequences the body reader restored with a text (and so residues)

// ---- helpers ---------------------------------------------------------------------------

// The whole text a string handle holds ("" for none); the copy stops at the block's end.
std::string stored_text(MemHandle h) {
    MemLock<const char> p(h);
    if (!p) return {};
    return std::string(p.get(), strnlen(p.get(), mem_size(h)));
}

// The text as it can be written.  The notation writes CR as '~' and reads '~' with the
// character after it as CR LF, so a '~' of the text (other than its last character) and a
// CR without its LF would swallow the next character on reading: a residue of a sequence
// text would be lost and the workspace no longer read back.  Such a character is written
// as a blank.  CR LF pairs, and everything else, stay.
std::string writable(std::string text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (text[i] == '~')
            text[i] = ' ';
        else if (text[i] == '\r' && text[i + 1] != '\n')
            text[i] = ' ';
        else if (text[i] == '\r')
            ++i;
    }
    return text;
}

// The text of a string handle as it can be written ("" for none).
std::string writable_text(MemHandle h) {
    return writable(stored_text(h));
}

// A memory handle owned for one scope, unless released.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    ~OwnedHandle() { MEMHNDFREE(h_); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    MemHandle get() const { return h_; }
    // Takes h, freeing what was held before.
    void reset(MemHandle h = 0) {
        MEMHNDFREE(h_);
        h_ = h;
    }
    MemHandle release() { return std::exchange(h_, MemHandle{0}); }

  private:
    MemHandle h_ = 0;
};

// An output stream that collects what is written in memory.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    std::FILE* file() const { return file_; }
    // Closes the stream and hands out what was written; false when the stream failed.
    bool finish(std::string& bytes) {
        if (!file_) return false;
        bool ok = std::ferror(file_) == 0;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (ok) bytes.assign(data_ ? data_ : "", size_);
        return ok;
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_ = nullptr;
};

// The refusal of a file whose contents break the model's limits.
bool bad_contents() {
    NERRNO = STR_READ_ERROR;
    return false;
}

bool no_memory() {
    NERRNO = STR_NO_MEMORY;
    return false;
}

// True when the last reading operation raised no error.  A string that could not be had
// counts as the memory shortage it is.
bool read_ok() {
    const int error = ASNR_ERROR();
    if (error == ASNR_ERR_NOMEM) NERRNO = STR_NO_MEMORY;
    return error == 0;
}

// A token that must be empty and error-free; delim gets what ended it.
bool empty_token(char& delim) {
    return ASNR_SYMBOL(delim) == kSymNone && read_ok();
}

// The empty token with '{': the opening of a record or list.
bool open_brace() {
    char delim = 0;
    return empty_token(delim) && delim == '{';
}

bool read_int(std::int32_t& value, char& delim) {
    value = ASNR_LONGINT(delim);
    return read_ok();
}

bool skip_int(char& delim) {
    std::int32_t value = 0;
    return read_int(value, delim);
}

bool skip_real(char& delim) {
    double value = 0.0;
    ASNR_REAL(delim, value);
    return read_ok();
}

// A string of at most max_len characters as a new handle in out (what out held is freed).
bool read_string(int max_len, char& delim, OwnedHandle& out) {
    MemHandle h = ASNR_STRING(max_len, delim);
    if (!read_ok() || h == 0) {
        MEMHNDFREE(h);
        return false;
    }
    out.reset(h);
    return true;
}

bool skip_string(int max_len, char& delim) {
    OwnedHandle text;
    return read_string(max_len, delim, text);
}

// An id the registry can hold, not yet in use.
bool free_id(std::int32_t id) {
    return id >= 1 && id <= kMaxId && obj_class_of(static_cast<ObjId>(id)) == 0;
}

// ---- writing ---------------------------------------------------------------------------

// One sequence record (the answer to message 1025).
void write_sequence(ObjId id) {
    if (g_written++ > 0) {
        ASNW_INDENT(0);
        ASNW_SYMBOL(-1, ",\n");
    }
    ASNW_INDENT(2);
    ASNW_SYMBOL(-1, "{ ");
    ASNW_LONGINT(kSymId, id, ", ");
    const MemHandle name = OBJ_GETPROP(id, SEQ_PROP_NAME);
    ASNW_STRING(kSymName, name ? writable_text(name).c_str() : kNoName, ",\n");
    if (const MemHandle title = OBJ_GETPROP(id, SEQ_PROP_TITLE))
        ASNW_STRING(kSymTitle, writable_text(title).c_str(), ",\n");
    ASNW_NAMEDINT(kSymSeqType, STYP_TABLE, kStypTableSize, NSEQTYPE, ",\n");
    ASNW_LONGINT(kSymSeqLen, static_cast<std::uint16_t>(SEQ_LENGTH(id)), ", ");
    ASNW_LONGINT(kSymSeqEfflen, static_cast<std::uint16_t>(SEQ_GETEFFLEN(id)), ",\n");
    ASNW_INDENT(4);
    ASNW_SYMBOL(kSymSeqData, " {\n");
    ASNW_SYMBOL(kSymStorage, " internal,\n");
    ASNW_STRING(kSymSeqText, writable_text(OBJ_GETPROP(id, SEQ_PROP_TEXT)).c_str(), " }");
    ASNW_SYMBOL(-1, " }");
    ASNW_INDENT(0);
}

// One block record (the answer to message 1025); nothing when its record cannot be had,
// nor for a candidate of the search results the user has not kept (the file holds what
// the user took: the block list's blocks and the results marked kept).
void write_block(ObjId id) {
    if (results_candidate(id)) return;
    BlockRecord r;
    if (!blk_get_record(id, &r)) return;
    ASNW_INDENT(0);
    if (g_written++ > 0) ASNW_SYMBOL(-1, ",\n");
    ASNW_INDENT(2);
    ASNW_SYMBOL(-1, "{ ");
    ASNW_LONGINT(kSymId, id, ",\n");
    if (const MemHandle name = OBJ_GETPROP(id, BLK_PROP_NAME))
        ASNW_STRING(kSymName, writable_text(name).c_str(), ",\n");
    if (r.time_link != 0) ASNW_LONGINT(kSymTimeLink, static_cast<std::int32_t>(r.time_link), ",\n");
    ASNW_LONGINT(kSymNumSeqs, r.num_seqs, ",\n");
    ASNW_INDENT(4);
    ASNW_SYMBOL(kSymBlockSeqs, " {\n");
    const int m = std::min<int>(r.num_seqs, kMaxMembers);
    for (int i = 0; i < m; ++i) {
        if (i > 0) ASNW_SYMBOL(-1, ",\n");
        ASNW_SYMBOL(-1, "{");
        ASNW_LONGINT(kSymSeqId, r.seq_id[i], ", ");
        ASNW_LONGINT(kSymOffset, r.offset[i], nullptr);
        if ((r.include_mask >> i & 1u) == 0) {
            ASNW_SYMBOL(-1, ", ");
            ASNW_SYMBOL(kSymExclude, " TRUE");
        }
        ASNW_SYMBOL(-1, "}");
    }
    ASNW_INDENT(2);
    ASNW_SYMBOL(-1, " },\n");
    ASNW_LONGINT(kSymOrigPos, r.orig_pos, ", ");
    ASNW_LONGINT(kSymOrigLen, r.orig_len, ",\n");
    ASNW_LONGINT(kSymCurrPos, r.curr_pos, ", ");
    ASNW_LONGINT(kSymCurrLen, r.curr_len, ",\n");
    ASNW_LONGINT(kSymOrigScore, r.orig_score, ", ");
    ASNW_LONGINT(kSymCutoff, r.cutoff, ",\n");
    ASNW_REAL(kSymSrchN, r.srch_n, ",\n");
    ASNW_REAL(kSymUserN, r.user_n, ",\n");
    ASNW_LONGINT(kSymSignifOpts, r.signif_opts, " ");
    ASNW_SYMBOL(-1, " }");
}

// The gap-seq of a row: the letter of each residue, the gap character for each gap.
std::string gap_seq(const std::uint8_t* cells, int n) {
    const int letters = static_cast<int>(strnlen(CSYMBOL, sizeof CSYMBOL));
    std::string text(static_cast<std::size_t>(n), kWorkspaceGapChar);
    for (int c = 0; c < n; ++c) {
        const int code = cells[c];
        // A code the alphabet no longer has (it cannot arise while the alphabet stays)
        // must still not end the text.
        if (code != 0) text[c] = code <= letters ? CSYMBOL[code - 1] : '?';
    }
    return text;
}

// The header's first lines up to the version record.
void write_header() {
    ASNW_SYMBOL(kSymKudraDataFile, " ::= {\n\n");
    ASNW_SYMBOL(kSymVersion, " { ");
    ASNW_LONGINT(kSymMajor, 1, ", ");
    ASNW_LONGINT(kSymMinor, 3, " },\n\n");
}

// ---- reading ---------------------------------------------------------------------------

// database-ref { database "...", release "...", ... }: read and dropped.
bool read_database_ref() {
    if (!open_brace()) return false;
    char delim = ',';
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return false;
        switch (keyword) {
            case kSymDatabase:
            case kSymRelease:
            case kSymReleaseDate:
            case kSymSeqAccession:
            case kSymSeqIdentifier:
                if (!skip_string(limits::kDatabaseRefFieldMax, delim)) return false;
                break;
            default:
                return false;
        }
    }
    return delim == '}';
}

// seq-data { storage internal, seq-text "...", ... }: the text into text.
bool read_seq_data(OwnedHandle& text) {
    if (!open_brace()) return false;
    char delim = 0;
    if (ASNR_SYMBOL(delim) != kSymStorage || !read_ok()) return false;
    const int storage = ASNR_NAMEDINT(STOR_TABLE, kStorTableSize, delim);
    if (!read_ok() || storage != kStorageInternal) return false;
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return false;
        switch (keyword) {
            case kSymSeqText:
                if (!read_string(kStringMax, delim, text)) return false;
                break;
            case kSymAnnoText:
                if (!skip_string(limits::kAnnoTextMax, delim)) return false;
                break;
            case kSymFilename:
                if (!skip_string(limits::kSeqFilenameMax, delim)) return false;
                break;
            default:
                return false;
        }
    }
    return delim == '}';
}

// One sequence record, from after its '{' up to its closing '}' (delim gets what ended it).
bool read_sequence(char& delim) {
    std::int32_t id = 0;
    std::int32_t efflen = 0;
    OwnedHandle name, title, text;
    delim = ',';
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return false;
        switch (keyword) {
            case kSymId:
                if (!read_int(id, delim)) return false;
                break;
            case kSymName:
                if (!read_string(kStringMax, delim, name)) return false;
                break;
            case kSymTitle:
                if (!read_string(kStringMax, delim, title)) return false;
                break;
            case kSymSeqData:
                if (!read_seq_data(text) || !empty_token(delim)) return false;
                break;
            case kSymSeqEfflen:
                if (!read_int(efflen, delim)) return false;
                break;
            case kSymSeqLen:
            case kSymTimeCreate:
            case kSymTimeModify:
                if (!skip_int(delim)) return false;
                break;
            case kSymSeqType:
                ASNR_NAMEDINT(STYP_TABLE, kStypTableSize, delim);
                if (!read_ok()) return false;
                break;
            case kSymDatabaseRef:
                if (!read_database_ref() || !empty_token(delim)) return false;
                break;
            default:
                return false;
        }
    }
    if (delim != '}') return false;
    if (!free_id(id)) return bad_contents();
    if (!seq_restore(static_cast<ObjId>(id), name.get(), title.get(), text.get(),
                     static_cast<std::uint16_t>(efflen)))
        return no_memory();
    name.release();
    title.release();
    if (text.release() != 0) ++g_with_text;
    return true;
}

// A block while it is read: its record, its name, and what the reader needs to know to
// keep or drop it.
struct BlockImage {
    std::int32_t id = 0;
    BlockRecord record;
    OwnedHandle name;
    std::int32_t num_seqs = 0;  // the num-seqs value read
    int members = 0;            // the members block-seqs listed
};

// block-seqs { {seq-id s, offset o [, exclude TRUE]}, ... }: members past the 30 a record
// holds are read and counted, not stored.
bool read_block_seqs(BlockImage& block) {
    if (!open_brace()) return false;
    BlockRecord& r = block.record;
    std::uint32_t mask = 0;
    int i = 0;
    char delim = 0;
    if (!empty_token(delim)) return false;
    // A block without members writes an empty list.
    if (delim != '}') {
        for (;;) {
            if (delim != '{') return false;
            std::int32_t seq = 0, offset = 0;
            int exclude = 0;
            delim = ',';
            while (delim == ',') {
                const int keyword = ASNR_SYMBOL(delim);
                if (!read_ok()) return false;
                switch (keyword) {
                    case kSymSeqId:
                        if (!read_int(seq, delim)) return false;
                        break;
                    case kSymOffset:
                        if (!read_int(offset, delim)) return false;
                        break;
                    case kSymExclude:
                        exclude = ASNR_NAMEDINT(BOOL_TABLE, kBoolTableSize, delim);
                        if (!read_ok()) return false;
                        break;
                    default:
                        return false;
                }
            }
            if (delim != '}') return false;
            if (i < kMaxMembers) {
                r.seq_id[i] = static_cast<ObjId>(seq);
                r.offset[i] = static_cast<std::int16_t>(offset);
                if (exclude == 0) mask |= std::uint32_t{1} << i;
            }
            ++i;
            if (!empty_token(delim)) return false;
            if (delim != ',') break;
            if (!empty_token(delim)) return false;
        }
    }
    r.include_mask = mask;
    r.num_seqs = static_cast<std::uint16_t>(std::min(i, kMaxMembers));
    block.members = i;
    return delim == '}';
}

// One block record, from after its '{' up to its closing '}'.
bool read_block(char& delim) {
    BlockImage block;
    BlockRecord& r = block.record;
    r.cutoff = BLK_DEFAULT_CUTOFF;
    delim = ',';
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return false;
        std::int32_t v = 0;
        switch (keyword) {
            case kSymId:
                if (!read_int(block.id, delim)) return false;
                break;
            case kSymName:
            case kSymTitle:
                if (!read_string(kStringMax, delim, block.name)) return false;
                break;
            case kSymTimeLink:
                if (!read_int(v, delim)) return false;
                r.time_link = static_cast<std::uint32_t>(v);
                break;
            case kSymNumSeqs:
                if (!read_int(block.num_seqs, delim)) return false;
                r.num_seqs = static_cast<std::uint16_t>(block.num_seqs);
                break;
            case kSymBlockSeqs:
                if (!read_block_seqs(block) || !empty_token(delim)) return false;
                break;
            case kSymOrigPos:
                if (!read_int(v, delim)) return false;
                r.orig_pos = r.curr_pos = static_cast<std::int16_t>(v);
                break;
            case kSymOrigLen:
                if (!read_int(v, delim)) return false;
                r.orig_len = static_cast<std::int16_t>(v);
                break;
            case kSymCurrPos:
                if (!read_int(v, delim)) return false;
                r.curr_pos = static_cast<std::int16_t>(v);
                break;
            case kSymCurrLen:
                if (!read_int(v, delim)) return false;
                r.curr_len = static_cast<std::int16_t>(v);
                break;
            case kSymCutoff:
                if (!read_int(v, delim)) return false;
                r.cutoff = static_cast<std::int16_t>(v);
                break;
            case kSymOrigScore:
                if (!read_int(r.orig_score, delim)) return false;
                break;
            case kSymSrchN:
                ASNR_REAL(delim, r.srch_n);
                if (!read_ok()) return false;
                break;
            case kSymUserN:
                ASNR_REAL(delim, r.user_n);
                if (!read_ok()) return false;
                break;
            case kSymSignifOpts:
                if (!read_int(v, delim)) return false;
                r.signif_opts = static_cast<std::uint16_t>(v & kStoredSignifBits);
                break;
            case kSymCurrScore:
            case kSymTimeCreate:
            case kSymTimeModify:
                if (!skip_int(delim)) return false;
                break;
            case kSymCurrPval:
            case kSymOrigPval:
                if (!skip_real(delim)) return false;
                break;
            default:
                return false;
        }
    }
    if (delim != '}') return false;
    // More members than a block can hold: read, and dropped with its name.
    if (block.num_seqs < 0 || block.num_seqs > kMaxMembers || block.members > kMaxMembers)
        return true;
    if (!free_id(block.id)) return bad_contents();
    const std::string name = stored_text(block.name.get());
    if (!blk_restore(static_cast<ObjId>(block.id), r, block.name.get() ? name.c_str() : nullptr))
        return no_memory();
    return true;
}

// A row while it is read.
struct RowImage {
    std::int32_t slot = 0;
    std::int32_t seq = 0;
    std::int32_t row = 0;
    OwnedHandle cells;
    OwnedHandle links;
};

// A zero-filled array of n + 1 entries of the given size into out (the entry past n keeps
// the rows as the grid sizes them after a change of n).
bool new_row_array(OwnedHandle& out, int n, int entry_size) {
    const MemHandle h = MEMHNDNEW(static_cast<std::uint32_t>(n + 1) * entry_size, Report::warning);
    if (h == 0) return no_memory();
    out.reset(h);
    return true;
}

// gap-seq "...": the row's cells, one per character; a text longer than the grid is refused.
bool read_gap_seq(RowImage& row, int n, char& delim) {
    OwnedHandle text;
    if (!read_string(kStringMax, delim, text)) return false;
    const std::string chars = stored_text(text.get());
    if (static_cast<int>(chars.size()) > n) return bad_contents();
    if (!new_row_array(row.cells, n, 1)) return false;
    MemLock<std::uint8_t> cells(row.cells.get());
    if (!cells) return no_memory();
    for (std::size_t c = 0; c < chars.size(); ++c) {
        const char ch =
            chars[c] >= 'a' && chars[c] <= 'z' ? static_cast<char>(chars[c] - 'a' + 'A') : chars[c];
        cells[c] = ch == kWorkspaceGapChar ? 0 : seq_residue_code(ch);
    }
    return true;
}

// link-map { 'xxxxxxxx'H, ... }: the row's link words, one per column; more words than the
// grid has columns are refused.
bool read_link_map(RowImage& row, int n) {
    if (!new_row_array(row.links, n, 4)) return false;
    if (!open_brace()) return false;
    MemLock<std::uint32_t> links(row.links.get());
    if (!links) return no_memory();
    int c = 0;
    char delim = ',';
    while (delim == ',') {
        std::uint32_t word = 0;
        if (ASNR_OCTETS(&word, 2, delim) == 0 || !read_ok()) return false;
        if (c >= n) return bad_contents();
        links[c++] = word;
    }
    return delim == '}';
}

// One row record, from after its '{' up to its closing '}', stored in its slot.
bool read_row(int n, char& delim) {
    AlnGrid& grid = aln_grid();
    RowImage row;
    delim = ',';
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return false;
        switch (keyword) {
            case kSymSlotNum:
                if (!read_int(row.slot, delim)) return false;
                break;
            case kSymSeqId:
                if (!read_int(row.seq, delim)) return false;
                break;
            case kSymRowNum:
                if (!read_int(row.row, delim)) return false;
                break;
            case kSymGapSeq:
                if (!read_gap_seq(row, n, delim)) return false;
                break;
            case kSymLinkMap:
                if (!read_link_map(row, n) || !empty_token(delim)) return false;
                break;
            default:
                return false;
        }
    }
    if (delim != '}') return false;
    if (row.slot < 0 || row.slot >= kMaxRows || grid.slots[row.slot].seq_id != 0)
        return bad_contents();
    if (row.row < 1 || row.row > kMaxRows) return bad_contents();
    for (const AlnSlot& other : grid.slots)
        if (other.seq_id != 0 && other.row == row.row) return bad_contents();
    if (row.seq < 1 || row.seq > kMaxId) return bad_contents();
    if (!row.cells.get() && !new_row_array(row.cells, n, 1)) return false;
    if (!row.links.get() && !new_row_array(row.links, n, 4)) return false;
    AlnSlot& slot = grid.slots[row.slot];
    slot.seq_id = static_cast<ObjId>(row.seq);
    slot.row = row.row;
    slot.cells = row.cells.release();
    slot.links = row.links.release();
    slot.range_start = slot.range_end = 0;
    ++grid.rows;
    return true;
}

// slot-list { row, ... }, with num-cols n; an empty list is «{ }».
bool read_slot_list(int n) {
    if (!open_brace()) return false;
    char delim = 0;
    if (!empty_token(delim)) return false;
    if (delim == '}') return true;
    for (;;) {
        if (delim != '{') return false;
        if (!read_row(n, delim)) return false;
        if (!empty_token(delim)) return false;
        if (delim != ',') break;
        if (!empty_token(delim)) return false;
    }
    return delim == '}';
}

// The sequence ids that block members name must be sequences (0 for a member whose
// sequence was deleted), and every row's sequence must have residues.
bool members_name_sequences() {
    const ListHandle list = LIST_NEW(0, nullptr, nullptr);
    if (!list) return no_memory();
    // A block the list could not take (memory) would go unchecked.
    if (BLK_FILLLIST(list) != LIST_SIZE(list)) {
        LIST_DISPOSE(list);
        return no_memory();
    }
    bool ok = true;
    for (int i = 1; i <= LIST_SIZE(list) && ok; ++i) {
        BlockRecord r;
        if (!blk_get_record(static_cast<ObjId>(LIST_ELEMENT(list, i)), &r)) continue;
        for (int k = 0; k < std::min<int>(r.num_seqs, kMaxMembers) && ok; ++k)
            ok = r.seq_id[k] == 0 || obj_class_of(r.seq_id[k]) == seq_class();
    }
    LIST_DISPOSE(list);
    // A row always holds at least one residue (the grid takes no empty sequence).
    for (const AlnSlot& slot : aln_grid().slots)
        if (slot.seq_id != 0 && SEQ_LENGTH(slot.seq_id) == 0) ok = false;
    return ok || bad_contents();
}

// Without a worksheet: every sequence becomes a row, in descending order of id (the ids
// go to the front of a list without a compare procedure), and a new alignment object.
bool rows_from_sequences() {
    const ListHandle list = LIST_NEW(0, nullptr, nullptr);
    if (!list) return no_memory();
    // A sequence the list could not take (memory) would be left without a row.
    bool ok = SEQ_FILLLIST(list) == g_with_text;
    if (!ok) NERRNO = STR_NO_MEMORY;
    for (int i = 1; i <= LIST_SIZE(list) && ok; ++i) {
        NERRNO = 0;
        // A sequence the grid cannot take (the 31st, one without residues) stays without a
        // row, as with FASTA import; only a shortage of memory fails the read.
        if (!ALN_INSERT(static_cast<ObjId>(LIST_ELEMENT(list, i))) && NERRNO == STR_NO_MEMORY)
            ok = false;
    }
    LIST_DISPOSE(list);
    if (!ok) return false;
    NERRNO = 0;
    AlnGrid& grid = aln_grid();
    grid.aln_id = OBJ_NEW(grid.cls);
    if (grid.aln_id == 0) return no_memory();
    return true;
}

// The body's fields; worksheet tells whether one was read.
bool read_fields(bool& worksheet) {
    char delim = 0;
    if (!empty_token(delim) || delim != ',') return false;
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return false;
        switch (keyword) {
            case kSymSequences:
                if (!SEQ_READASN1(ASN_VER_MAJ, ASN_VER_MIN) || !empty_token(delim)) return false;
                break;
            case kSymBlocks:
                if (!BLK_READASN1(ASN_VER_MAJ, ASN_VER_MIN) || !empty_token(delim)) return false;
                break;
            case kSymWorksheet:
                if (!ALN_READASN1(ASN_VER_MAJ, ASN_VER_MIN) || !empty_token(delim)) return false;
                worksheet = true;
                break;
            case kSymScoreFile:
            case kSymColorFile:
                if (!skip_string(limits::kWorkspaceFileRefMax, delim) || delim != ',') return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

// Empties the workspace and releases the alignment object the reset made (ids restart at 1).
void empty_workspace() {
    g_with_text = 0;
    ALN_RESET();
    OBJ_DISPOSEALL();
    aln_grid().aln_id = 0;
    SZALNTITLE[0] = '\0';
}

}  // namespace

// ---- writing ---------------------------------------------------------------------------

int SEQ_WRITEASN1() {
    const int cls = seq_class();
    if (cls == 0 || OBJ_COUNT(cls) == 0) return 0;
    ASNW_SYMBOL(kSymSequences, " {\n");
    g_written = 0;
    const SeqWriteProc previous = seq_set_write_proc(write_sequence);
    OBJ_SENDOBJMSG(0, cls, OBJ_MSG_WRITE, 0, 0, 0);
    seq_set_write_proc(previous);
    ASNW_INDENT(0);
    ASNW_SYMBOL(-1, "\n}");
    return 1;
}

namespace {

// The blocks a workspace file holds (every block but the unkept search candidates).
int blocks_to_write() {
    const int cls = blk_class();
    if (cls == 0 || BLK_FILLLIST(0) == 0) return 0;
    g_written = 0;
    const BlkWriteProc previous = blk_set_write_proc([](ObjId id) {
        if (!results_candidate(id)) ++g_written;
    });
    OBJ_SENDOBJMSG(0, cls, OBJ_MSG_WRITE, 0, 0, 0);
    blk_set_write_proc(previous);
    return g_written;
}

}  // namespace

int BLK_WRITEASN1() {
    const int cls = blk_class();
    if (cls == 0 || blocks_to_write() == 0) return 0;
    ASNW_SYMBOL(kSymBlocks, " {\n");
    g_written = 0;
    const BlkWriteProc previous = blk_set_write_proc(write_block);
    OBJ_SENDOBJMSG(0, cls, OBJ_MSG_WRITE, 0, 0, 0);
    blk_set_write_proc(previous);
    ASNW_INDENT(0);
    ASNW_SYMBOL(-1, "\n}");
    return g_written;
}

int ALN_WRITEASN1() {
    const AlnGrid& grid = aln_grid();
    const int n = grid.columns;
    ASNW_INDENT(2);
    ASNW_SYMBOL(kSymWorksheet, " {\n");
    ASNW_LONGINT(kSymId, grid.aln_id, ", ");
    ASNW_STRING(kSymTitle, writable(SZALNTITLE).c_str(), ", ");
    ASNW_NAMEDINT(kSymSeqType, STYP_TABLE, kStypTableSize, kTypeAmino, ",\n");
    ASNW_LONGINT(kSymNumSlots, kMaxRows, ", ");
    ASNW_LONGINT(kSymNumCols, n, ", ");
    ASNW_INDENT(4);
    ASNW_SYMBOL(kSymSlotList, " {\n");
    int written = 0;
    for (int s = 0; s < kMaxRows; ++s) {
        const AlnSlot& slot = grid.slots[s];
        if (slot.seq_id == 0) continue;
        MemLock<const std::uint8_t> cells(slot.cells);
        MemLock<const std::uint32_t> links(slot.links);
        if (!cells || !links) continue;
        if (written++ > 0) ASNW_SYMBOL(-1, ",\n");
        ASNW_SYMBOL(-1, "{ ");
        ASNW_LONGINT(kSymSeqId, slot.seq_id, ", ");
        ASNW_LONGINT(kSymSlotNum, s, ", ");
        ASNW_LONGINT(kSymRowNum, slot.row, ",\n");
        ASNW_STRING(kSymGapSeq, gap_seq(cells.get(), n).c_str(), ",\n");
        ASNW_SYMBOL(kSymLinkMap, " {\n");
        for (int c = 0; c < n; ++c) {
            const std::uint16_t words[2] = {static_cast<std::uint16_t>(links[c] & 0xFFFFu),
                                            static_cast<std::uint16_t>(links[c] >> 16)};
            ASNW_OCTETS(-1, words, 2, c + 1 < n ? "," : " }");
        }
        ASNW_SYMBOL(-1, " }");
    }
    ASNW_INDENT(2);
    ASNW_SYMBOL(-1, " }\n");
    ASNW_INDENT(0);
    ASNW_SYMBOL(-1, "}\n");
    return 1;
}

int WRITEFILE(const char* path) {
    NERRNO = 0;
    if (!path || !*path || !platform::can_create(path)) {
        NERRNO = STR_CANNOT_OPEN;
        return 0;
    }
    MemoryStream out;
    if (!out.file()) {
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    if (!ASNW_BEGIN(out.file(), SYM_TABLE, kSymTableSize)) {
        NERRNO = STR_WRITE_ERROR;  // another file is being written
        return 0;
    }
    ASNW_INDENT(0);
    write_header();
    if (SEQ_WRITEASN1()) ASNW_SYMBOL(-1, ",\n\n");
    const int blocks_before = blocks_to_write();
    BLK_WRITEASN1();
    // The comma follows the blocks field whenever it was written.
    if (blocks_before > 0) ASNW_SYMBOL(-1, ",\n\n");
    ALN_WRITEASN1();
    ASNW_INDENT(0);
    ASNW_SYMBOL(-1, "\n}\n");
    ASNW_END();

    std::string bytes;
    if (!out.finish(bytes)) {
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    if (!platform::write_file_atomic(path, bytes)) {
        NERRNO = STR_WRITE_ERROR;
        return 0;
    }
    ALN_SETMODIFY(0);
    return 1;
}

// ---- reading ---------------------------------------------------------------------------

int SEQ_READASN1(int, int) {
    if (!open_brace()) return 0;
    char delim = ',';
    while (delim == ',') {
        if (!open_brace()) return 0;
        if (!read_sequence(delim)) return 0;
        if (!empty_token(delim)) return 0;
    }
    return delim == '}' ? 1 : 0;
}

int BLK_READASN1(int, int) {
    if (!open_brace()) return 0;
    char delim = ',';
    while (delim == ',') {
        if (!open_brace()) return 0;
        if (!read_block(delim)) return 0;
        if (!empty_token(delim)) return 0;
    }
    return delim == '}' ? 1 : 0;
}

int ALN_READASN1(int, int) {
    AlnGrid& grid = aln_grid();
    if (grid.aln_id != 0 || grid.rows != 0) return bad_contents();
    if (!open_brace()) return 0;
    std::int32_t id = 0;
    std::int32_t n = 0;
    std::int32_t slots = 0;
    char delim = ',';
    while (delim == ',') {
        const int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return 0;
        switch (keyword) {
            case kSymId:
                if (!read_int(id, delim)) return 0;
                break;
            case kSymTitle: {
                OwnedHandle text;
                if (!read_string(kStringMax, delim, text)) return 0;
                const std::string title = stored_text(text.get());
                const std::size_t k = std::min<std::size_t>(title.size(), limits::kAlnTitleMax);
                std::memcpy(SZALNTITLE, title.data(), k);
                SZALNTITLE[k] = '\0';
                break;
            }
            case kSymNumCols:
                if (!read_int(n, delim)) return 0;
                if (n < 0 || n > limits::kMaxColumns) return bad_contents();
                break;
            case kSymNumSlots:
                if (!read_int(slots, delim)) return 0;
                grid.slot_count = slots;
                break;
            case kSymSlotList:
                if (!read_slot_list(n) || !empty_token(delim)) return 0;
                break;
            case kSymSeqType:
                ASNR_NAMEDINT(STYP_TABLE, kStypTableSize, delim);
                if (!read_ok()) return 0;
                break;
            case kSymTimeCreate:
            case kSymTimeModify:
                if (!skip_int(delim)) return 0;
                break;
            default:
                return 0;
        }
    }
    if (!free_id(id)) return bad_contents();
    if (OBJ_RESTORE(grid.cls, static_cast<ObjId>(id), nullptr) == 0) return no_memory();
    grid.aln_id = static_cast<ObjId>(id);
    grid.columns = n;
    aln_rebuild_index();
    return delim == '}' ? 1 : 0;
}

int read_workspace_body(int, int) {
    empty_workspace();
    bool worksheet = false;
    bool ok = read_fields(worksheet);
    if (ok && !worksheet) ok = rows_from_sequences();
    if (ok) ok = members_name_sequences();
    if (ok && !aln_check_invariants(nullptr)) ok = bad_contents();
    if (!ok) {
        const std::int16_t error = NERRNO;
        ALN_RESET();
        SZALNTITLE[0] = '\0';
        NERRNO = error;
        return 0;
    }
    ALN_SETMODIFY(0);
    return 1;
}

}  // namespace kudra
