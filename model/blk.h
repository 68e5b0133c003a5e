// Blocks: ungapped regions of equal length in several sequences (the members), standing in
// register column by column, with their scores.
//
// A block is an object of the registry's class "blk" with two properties: 0 the name (a
// string handle, or 0 for an unnamed block) and 1 the block record (a memory handle of one
// BlockRecord, zero-filled when made).  The block class owns both handles and frees them
// when the registry gives a value up (message 30).
//
// Block coordinates: every block has a column axis of its own.  Member i's residue in block
// column c is at 0-based position c - offset[i] of its sequence; the current range of
// member i is [curr_pos - offset[i], curr_pos + curr_len - offset[i]) of its sequence, the
// original range likewise with orig_pos and orig_len.  At creation the block starts at the
// largest start among the members, which therefore has offset 0.
//
// The SP-score of a set of members over a column range is the sum, over the columns and
// over every unordered pair of the members, of the score matrix entry of the pair's two
// residue codes (NSCRMATRIX); 0 with fewer than two members.  Only members whose sequence
// has residue data at the position take part.  Residues past the end of a sequence's
// residue data read as code 0, which scores 0 with every code.
//
// Every operation takes the block id first and fails (0, the block unchanged) when the id
// is not a block of this class or its record cannot be reached.  Errors go to the shared
// NERRNO: BLK_ERR_NOMEM out of memory (the memory layer has shown its report), STR_NO_MEMORY no
// memory for a restored block, or a copy of the registry's error code.
#pragma once

#include <cstdint>

#include "core/limits.h"
#include "core/types.h"

namespace kudra {

inline constexpr int BLK_PROP_NAME = 0;
inline constexpr int BLK_PROP_RECORD = 1;
inline constexpr int BLK_PROP_COUNT = 2;

inline constexpr int BLK_DEFAULT_CUTOFF = 25;  // pattern search and Define Block blocks
inline constexpr int BLK_ERR_NOMEM = -1;       // NERRNO when a block's memory cannot be had

// The block record, property 1 of a block.  Positions, lengths and offsets are in block
// coordinates (16-bit); the original fields never change after creation.
struct BlockRecord {
    std::uint16_t out_of_date = 0;   // 1: curr_score must be recomputed before it is reported
    std::uint32_t time_link = 0;     // time stamp of the last link into the alignment; 0 none
    std::int16_t cutoff = 0;         // the pairwise score threshold of the block
    std::uint16_t num_seqs = 0;      // member count m, 0..30
    std::uint32_t include_mask = 0;  // bit i: member i takes part in the scores
    std::int16_t curr_pos = 0;       // current start
    std::int16_t curr_len = 0;       // current length in columns
    std::int32_t curr_score = 0;     // SP-score of the included members over the current range
    std::int16_t orig_pos = 0;       // original start
    std::int16_t orig_len = 0;       // original length
    std::int32_t orig_score = 0;     // original SP-score
    ObjId seq_id[limits::kMaxMembers] = {};         // member sequences; 0 once deleted
    std::int16_t offset[limits::kMaxMembers] = {};  // member offsets
    double srch_n = 0.0;            // the search space the search that made it searched
    double user_n = 0.0;            // a search space typed in by the user; 0 until set
    std::uint16_t signif_opts = 0;  // significance options (SIGOPT_*, model/signif.h)

    bool operator==(const BlockRecord&) const = default;
};

// Keeps the tag, sets NERRNO to 0, defines the class "blk" (2 properties, handler
// BLK_CALLBACK) and installs BLK_SEQGONE as the sequences' sequence-gone procedure.
// 1 when the class was defined, else 0.
int BLK_SETUP(InstanceHandle instance, InstanceHandle previous, std::uint16_t tag);
// Takes the sequence-gone procedure back (when it is still BLK_SEQGONE) and forgets the
// class; the registry releases the objects.
void BLK_SHUTDOWN();
// NERRNO, which is reset to 0.
int BLK_ERROR();
// The class number of "blk" (0 before BLK_SETUP).
int blk_class();
// True when id names a live object of the class "blk".
bool blk_is_block(ObjId id);

// Makes a block of m members (0..30): member i is sequence seq_ids[i] from position
// starts[i], all of the same length; srch_n is the search space the search searched (0.0
// for Define Block), cutoff the block's pairwise threshold.  Members whose sequence has
// residue data at its start are included; the SP-score of those over the length is both
// the original and the current score.  Marks the workspace modified.  m = 0 sounds the
// warning beep and makes an empty block.  Returns the new id, or 0: NERRNO BLK_ERR_NOMEM when the
// record cannot be had, the registry's error code when the object cannot be made, and
// NERRNO unchanged for arguments the record cannot hold (m outside 0..30, null arrays for
// m > 0, a negative start or length, a block end past 32767).
ObjId BLK_NEW(int m, const ObjId* seq_ids, const int* starts, int length, double srch_n,
              int cutoff);
// A new block whose record and name are copies of the given block's.  The new id, or 0:
// NERRNO BLK_ERR_NOMEM when a copy cannot be had, the registry's error code when the object cannot
// be made; nothing is left behind.
ObjId BLK_CLONE(ObjId block);
// Releases the block (its class frees record and name), copies the registry's error code
// into NERRNO and marks the workspace modified.  1, or 0 (nothing done) for an id that is
// not a block.
int BLK_DISPOSE(ObjId block);
// Inserts the id of every block (as a 32-bit value, high word 0) into list, visiting the
// blocks in ascending id order (the list's compare procedure decides where each goes; a
// list without one ends in descending order).  list 0 only counts.  Returns the number of
// blocks; 0 when a broadcast is already running.
int BLK_FILLLIST(ListHandle list);
// Tells every block that the sequence was deleted: in each block the first member with
// that sequence is excluded (the scores marked out of date when it was included) and its
// sequence id becomes 0; the member keeps its index and offset.
void BLK_SEQGONE(ObjId seq);

// Copies the 30 member sequence ids and offsets (entries from m on are 0) into the arrays
// (either may be null); returns m, 0 when it fails.
int BLK_MEMBERLIST(ObjId block, ObjId* seq_ids, int* offsets);
// For 0 <= member < m: flips the member's include bit, marks the scores out of date,
// writes the new mask to *mask (if not null) and returns 1 when the member is now
// included, else 0.  Any other index changes nothing, writes the mask as it is and
// returns 0.
int BLK_TOGGLEMEMBER(ObjId block, int member, std::uint32_t* mask);
// The include mask, 0 when it fails.
std::uint32_t BLK_GETMASK(ObjId block);
// Stores the mask as given and marks the scores out of date; 1.
int BLK_SETMASK(ObjId block, std::uint32_t mask);
// The current and the original range, ends exclusive (start + length); any output may be
// null.  1; when it fails, every output is 0 and the result is 0.
int BLK_GETBOUNDS(ObjId block, int* curr_start, int* curr_end, int* orig_start, int* orig_end);
// Sets the current range to [start, end) and recomputes the current score at once over
// the included members (the out-of-date flag stays as it is).  An end before start makes
// an empty range (score 0).  1, or 0 when start, end or end - start cannot be held in 16
// bits (nothing changes).
int BLK_SETBOUNDS(ObjId block, int start, int end);
// The cutoff; BLK_DEFAULT_CUTOFF (25) when it fails.
int BLK_GETCUTOFF(ObjId block);
// Stores the cutoff (clamped to the 16-bit signed range); 1.
int BLK_SETCUTOFF(ObjId block, int cutoff);
// The significance options, srch-N and user-N (outputs may be null); 1, or 0 with every
// output 0.
int BLK_GETSIGOPTS(ObjId block, int* options, double* srch_n, double* user_n);
// Stores options AND 0x10F and user_n; srch-N stays.  1.
int BLK_SETSIGOPTS(ObjId block, int options, double user_n);
// flag != 0: stamps the block as linked now (TDS_TIMESTAMP); flag 0: not linked.  1.
int BLK_LINKED(ObjId block, int flag);
// A block keeps only its link time: *created and *modified get 0, *linked the link time
// (outputs may be null).  1, or 0 with every output 0.
int BLK_TIMESTAMPS(ObjId block, TimeStamp* created, TimeStamp* modified, TimeStamp* linked);
// Writes the name into buffer, elided as UTIL_HSTRELIP does (a name of max characters or
// more reads as its first max - 2 followed by ".."); "" for an unnamed block or when it
// fails.  buffer holds max + 1 bytes.  Returns the length written.
int BLK_GETNAME(ObjId block, char* buffer, int max);
// Makes a new string handle of text (null counts as "") and stores it as the name (the old
// name is freed).  1, or 0 when the string cannot be made (memory report shown).
int BLK_SETNAME(ObjId block, const char* text);
// Makes the block the alignment's selection: every included member whose sequence is a row
// gets its current range as the row's selected range (ALN_SETRANGE clamps it); every other
// row holding a sequence gets the empty range.  1 when any row's range changed, else 0.
// The caller sends the selection-changed notification.
int BLK_SETSELECTION(ObjId block);

// Brings the current score up to date when it is marked out of date (the included members
// with residue data then give m_included) and reports m, the included count m', the
// original and the current SP-score (outputs may be null).  1; for an id that is not a
// block every output is 0 and the result is 0.
int BLK_GETSCORES(ObjId block, int* m, int* m_included, std::int32_t* orig_score,
                  std::int32_t* curr_score);
// The current p-value (m' included members, the current score) and the original p-value
// (m members, the original score), with N as the significance options choose.  A block
// marked out of date sounds the warning beep and uses the stored current score (callers
// ask BLK_GETSCORES first).  Returns 1 when the block reports p-values (SIGOPT_PVALUES),
// else 0; for an id that is not a block both outputs are 1.0 and the result is 0.
int BLK_GETPVALUES(ObjId block, double* curr_p, double* orig_p);

// The class's message handler: 30 frees the record (property 1) or the name (property 0)
// given up; 1026 counts the block and inserts its id into the list passed (if any); 1027
// detaches the sequence passed; 1025 (write yourself) calls the installed write procedure
// with the id.  Everything else is ignored.  Returns 0.
int BLK_CALLBACK(ObjId id, int cls, int msg, Word arg1, Word arg2, Word arg3);

// Called by BLK_CALLBACK on message 1025 with the id of the block that is to write itself.
// The workspace writer installs it for the time it writes the blocks.
using BlkWriteProc = void (*)(ObjId block);
// Installs proc (nullptr for none); returns the previous one.
BlkWriteProc blk_set_write_proc(BlkWriteProc proc);

// For the workspace reader and writer: a copy of the block's record; 1, or 0 when it
// fails (*out unchanged).
int blk_get_record(ObjId block, BlockRecord* out);
// Recreates a block under a stored id (OBJ_RESTORE) with a copy of record, marked out of
// date so that its current score is recomputed when first asked for, and a copy of name
// as its name (null: unnamed).  The workspace is not marked modified.  Returns id; 0 with
// NERRNO STR_NO_MEMORY when memory or the registry fails (nothing is left behind), and 0 with
// NERRNO unchanged for a record of more than 30 members (a reader drops such blocks).
ObjId blk_restore(ObjId id, const BlockRecord& record, const char* name);

}  // namespace kudra
