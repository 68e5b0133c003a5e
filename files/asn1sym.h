// The keywords of the structured text notation and the name tables of its named integers.
//
// SYM_TABLE is the one keyword table of every file the system reads and writes: a keyword's
// id is its index, entry 0 is the empty text (an empty token reads as id 0).  The order is
// fixed by the stored files' readers and writers, not sorted, so the ids below are given one
// by one and checked against the table at compile time.  Keywords match exactly, case
// included.  The ids 6, 21, 22, 25, 32, 35, 56, 63, 64, 74, 77, 78 and 82 are reserved: they
// read without "Unknown symbol", but no record accepts them as a field.
//
// The name tables map a named integer's value (the index) to its text; index 0 is what a
// name missing from the table reads as.
#pragma once

#include <string_view>

namespace kudra {

// The table's extent is stated rather than deduced, so one initializer too many fails to compile.
// One too few leaves a null last entry, which the check of the highest id, 85, turns into a
// compile error. A new keyword needs this count raised, its text at the end, an id and its own
// check, because an entry without a check is not verified.
inline constexpr int kSymTableSize = 86;

// The position of a text is its meaning, so an insertion or removal in the middle renumbers
// everything after it. The order looks alphabetical but is not quite: "seq-efflen" stands after
// "seq-len", so a binary search over the table could miss entries. The entries are plain pointers
// because the writer takes the table as a pointer and a length, and treats a null entry or an id
// outside that length as no keyword.
inline constexpr const char* SYM_TABLE[kSymTableSize] = {
    "",                // 0
    "::=",             // 1
    "KudraColorFile",  // 2
    "KudraDataFile",   // 3
    "KudraScoreFile",  // 4
    "anno-text",       // 5
    "applies-to",      // 6
    "back",            // 7
    "block-seqs",      // 8
    "blocks",          // 9
    "clr",             // 10
    "color-file",      // 11
    "color-map",       // 12
    "colors",          // 13
    "curr-len",        // 14
    "curr-pos",        // 15
    "curr-pval",       // 16
    "curr-score",      // 17
    "cutoff",          // 18
    "database",        // 19
    "database-ref",    // 20
    "date",            // 21
    "default-clr",     // 22
    "exclude",         // 23
    "filename",        // 24
    "filepath",        // 25
    "fore",            // 26
    "gap-seq",         // 27
    "id",              // 28
    "link-map",        // 29
    "major",           // 30
    "max-rgb",         // 31
    "member-count",    // 32
    "minor",           // 33
    "name",            // 34
    "notes",           // 35
    "num",             // 36
    "num-cols",        // 37
    "num-seqs",        // 38
    "num-slots",       // 39
    "offset",          // 40
    "orig-len",        // 41
    "orig-pos",        // 42
    "orig-pval",       // 43
    "orig-score",      // 44
    "pct",             // 45
    "release",         // 46
    "release-date",    // 47
    "rgb",             // 48
    "row-num",         // 49
    "score-file",      // 50
    "score-table",     // 51
    "scores",          // 52
    "seq-accession",   // 53
    "seq-data",        // 54
    "seq-id",          // 55
    "seq-ident",       // 56
    "seq-identifier",  // 57
    "seq-len",         // 58
    "seq-efflen",      // 59
    "seq-text",        // 60
    "seq-type",        // 61
    "sequences",       // 62
    "service-name",    // 63
    "service-topic",   // 64
    "signif-opts",     // 65
    "slot-list",       // 66
    "slot-num",        // 67
    "srch-N",          // 68
    "stats-table",     // 69
    "storage",         // 70
    "style",           // 71
    "suffix",          // 72
    "symbol-set",      // 73
    "text",            // 74
    "text-colors",     // 75
    "time-create",     // 76
    "time-delete",     // 77
    "time-insert",     // 78
    "time-link",       // 79
    "time-modify",     // 80
    "title",           // 81
    "units",           // 82
    "user-N",          // 83
    "version",         // 84
    "worksheet",       // 85
};

// Keyword ids (indexes into SYM_TABLE).
inline constexpr int kSymNone = 0;
// ASNW_SYMBOL adds no space after a keyword, unlike the value operations, so the spacing has to
// come in its text argument: this id with the text " {" gives "::= {".
inline constexpr int kSymAssign = 1;
inline constexpr int kSymKudraColorFile = 2;
inline constexpr int kSymKudraDataFile = 3;
inline constexpr int kSymKudraScoreFile = 4;
inline constexpr int kSymAnnoText = 5;
// A reserved id still holds its place in the numbering. Dropping this entry would move "back" from
// 7 to 6 and put every later keyword one off.
inline constexpr int kSymAppliesTo = 6;
// In a text-colors record this is the last field, so its value must end with '}' where the fore
// value ends with ','. Both are color numbers counted from 1: number 5 is stored as slot 4.
inline constexpr int kSymBack = 7;
inline constexpr int kSymBlockSeqs = 8;
inline constexpr int kSymBlocks = 9;
// Inside a color-map record the value after this keyword is a text attribute number, limited to
// 1..16, and not a color number.
inline constexpr int kSymClr = 10;
inline constexpr int kSymColorFile = 11;
// Reading this field empties the threshold table before the first record, so its list replaces the
// earlier thresholds, whereas colors and text-colors overwrite just the slots they name.
inline constexpr int kSymColorMap = 12;
inline constexpr int kSymColors = 13;
inline constexpr int kSymCurrLen = 14;
inline constexpr int kSymCurrPos = 15;
inline constexpr int kSymCurrPval = 16;
inline constexpr int kSymCurrScore = 17;
inline constexpr int kSymCutoff = 18;
inline constexpr int kSymDatabase = 19;
inline constexpr int kSymDatabaseRef = 20;
inline constexpr int kSymDate = 21;
inline constexpr int kSymDefaultClr = 22;
inline constexpr int kSymExclude = 23;
inline constexpr int kSymFilename = 24;
inline constexpr int kSymFilepath = 25;
inline constexpr int kSymFore = 26;
inline constexpr int kSymGapSeq = 27;
inline constexpr int kSymId = 28;
inline constexpr int kSymLinkMap = 29;
inline constexpr int kSymMajor = 30;
// This field must come before the colors list, whose components are scaled by it, and a value of 0
// or below fails the read because it is the divisor. With a maximum of 63, a component of 31
// becomes 31 * 255 / 63 = 125, the fraction being dropped.
inline constexpr int kSymMaxRgb = 31;
inline constexpr int kSymMemberCount = 32;
inline constexpr int kSymMinor = 33;
inline constexpr int kSymName = 34;
inline constexpr int kSymNotes = 35;
// Two record kinds share this keyword with different ranges: a color number in colors (1..32) and
// an attribute number in text-colors (1..16). Numbers outside are limited, not refused, so 0 sets
// slot 0 just as 1 does.
inline constexpr int kSymNum = 36;
inline constexpr int kSymNumCols = 37;
inline constexpr int kSymNumSeqs = 38;
inline constexpr int kSymNumSlots = 39;
inline constexpr int kSymOffset = 40;
inline constexpr int kSymOrigLen = 41;
inline constexpr int kSymOrigPos = 42;
inline constexpr int kSymOrigPval = 43;
inline constexpr int kSymOrigScore = 44;
// The value is limited to 0..100, so 120 is taken as 100. The color-map reader wants the comma
// directly after it and passes over no stray delimiter.
inline constexpr int kSymPct = 45;
inline constexpr int kSymRelease = 46;
inline constexpr int kSymReleaseDate = 47;
// The color reader checks this keyword by hand because it needs the delimiter too: the opening
// brace may end the keyword itself or follow as an empty token, and both forms are accepted.
inline constexpr int kSymRgb = 48;
inline constexpr int kSymRowNum = 49;
inline constexpr int kSymScoreFile = 50;
inline constexpr int kSymScoreTable = 51;
inline constexpr int kSymScores = 52;
inline constexpr int kSymSeqAccession = 53;
inline constexpr int kSymSeqData = 54;
inline constexpr int kSymSeqId = 55;
inline constexpr int kSymSeqIdent = 56;
inline constexpr int kSymSeqIdentifier = 57;
inline constexpr int kSymSeqLen = 58;
inline constexpr int kSymSeqEfflen = 59;
inline constexpr int kSymSeqText = 60;
inline constexpr int kSymSeqType = 61;
inline constexpr int kSymSequences = 62;
inline constexpr int kSymServiceName = 63;
inline constexpr int kSymServiceTopic = 64;
inline constexpr int kSymSignifOpts = 65;
inline constexpr int kSymSlotList = 66;
inline constexpr int kSymSlotNum = 67;
// The capital N is part of the keyword. Matching is exact, so "srch-n" is a different text; the
// same holds for "user-N".
inline constexpr int kSymSrchN = 68;
inline constexpr int kSymStatsTable = 69;
inline constexpr int kSymStorage = 70;
// The value after this keyword is a named integer, looked up in STYLE_TABLE, unlike the plain
// integers of the num, fore and back fields beside it.
inline constexpr int kSymStyle = 71;
inline constexpr int kSymSuffix = 72;
inline constexpr int kSymSymbolSet = 73;
inline constexpr int kSymText = 74;
inline constexpr int kSymTextColors = 75;
inline constexpr int kSymTimeCreate = 76;
inline constexpr int kSymTimeDelete = 77;
inline constexpr int kSymTimeInsert = 78;
inline constexpr int kSymTimeLink = 79;
inline constexpr int kSymTimeModify = 80;
inline constexpr int kSymTitle = 81;
inline constexpr int kSymUnits = 82;
inline constexpr int kSymUserN = 83;
inline constexpr int kSymVersion = 84;
// The highest id, equal to kSymTableSize - 1.
inline constexpr int kSymWorksheet = 85;

namespace detail {
// Usable at compile time, so a mismatch stops the build instead of producing files with wrong
// keywords. An id outside the table is no constant expression and fails the build as well.
constexpr bool sym_is(int id, std::string_view text) {
    // The string_view on the right makes this a comparison of characters; two plain pointers would
    // compare addresses.
    return SYM_TABLE[id] == text;
}
}  // namespace detail
// Structural tokens depend on this entry: the color map reader recognises a brace or comma with
// nothing before it by comparing the token's id with kSymNone.
static_assert(detail::sym_is(kSymNone, ""));
// From here on each id is tied to its spelling. Two ids given the same number cannot both pass,
// since their expected texts differ.
static_assert(detail::sym_is(kSymAssign, "::="));
static_assert(detail::sym_is(kSymKudraColorFile, "KudraColorFile"));
static_assert(detail::sym_is(kSymKudraDataFile, "KudraDataFile"));
static_assert(detail::sym_is(kSymKudraScoreFile, "KudraScoreFile"));
static_assert(detail::sym_is(kSymAnnoText, "anno-text"));
static_assert(detail::sym_is(kSymAppliesTo, "applies-to"));
static_assert(detail::sym_is(kSymBack, "back"));
static_assert(detail::sym_is(kSymBlockSeqs, "block-seqs"));
static_assert(detail::sym_is(kSymBlocks, "blocks"));
static_assert(detail::sym_is(kSymClr, "clr"));
static_assert(detail::sym_is(kSymColorFile, "color-file"));
static_assert(detail::sym_is(kSymColorMap, "color-map"));
static_assert(detail::sym_is(kSymColors, "colors"));
static_assert(detail::sym_is(kSymCurrLen, "curr-len"));
static_assert(detail::sym_is(kSymCurrPos, "curr-pos"));
static_assert(detail::sym_is(kSymCurrPval, "curr-pval"));
static_assert(detail::sym_is(kSymCurrScore, "curr-score"));
static_assert(detail::sym_is(kSymCutoff, "cutoff"));
static_assert(detail::sym_is(kSymDatabase, "database"));
static_assert(detail::sym_is(kSymDatabaseRef, "database-ref"));
static_assert(detail::sym_is(kSymDate, "date"));
static_assert(detail::sym_is(kSymDefaultClr, "default-clr"));
static_assert(detail::sym_is(kSymExclude, "exclude"));
static_assert(detail::sym_is(kSymFilename, "filename"));
static_assert(detail::sym_is(kSymFilepath, "filepath"));
static_assert(detail::sym_is(kSymFore, "fore"));
static_assert(detail::sym_is(kSymGapSeq, "gap-seq"));
static_assert(detail::sym_is(kSymId, "id"));
static_assert(detail::sym_is(kSymLinkMap, "link-map"));
static_assert(detail::sym_is(kSymMajor, "major"));
static_assert(detail::sym_is(kSymMaxRgb, "max-rgb"));
static_assert(detail::sym_is(kSymMemberCount, "member-count"));
static_assert(detail::sym_is(kSymMinor, "minor"));
static_assert(detail::sym_is(kSymName, "name"));
static_assert(detail::sym_is(kSymNotes, "notes"));
static_assert(detail::sym_is(kSymNum, "num"));
static_assert(detail::sym_is(kSymNumCols, "num-cols"));
static_assert(detail::sym_is(kSymNumSeqs, "num-seqs"));
static_assert(detail::sym_is(kSymNumSlots, "num-slots"));
static_assert(detail::sym_is(kSymOffset, "offset"));
static_assert(detail::sym_is(kSymOrigLen, "orig-len"));
static_assert(detail::sym_is(kSymOrigPos, "orig-pos"));
static_assert(detail::sym_is(kSymOrigPval, "orig-pval"));
static_assert(detail::sym_is(kSymOrigScore, "orig-score"));
static_assert(detail::sym_is(kSymPct, "pct"));
static_assert(detail::sym_is(kSymRelease, "release"));
static_assert(detail::sym_is(kSymReleaseDate, "release-date"));
static_assert(detail::sym_is(kSymRgb, "rgb"));
static_assert(detail::sym_is(kSymRowNum, "row-num"));
static_assert(detail::sym_is(kSymScoreFile, "score-file"));
static_assert(detail::sym_is(kSymScoreTable, "score-table"));
static_assert(detail::sym_is(kSymScores, "scores"));
static_assert(detail::sym_is(kSymSeqAccession, "seq-accession"));
static_assert(detail::sym_is(kSymSeqData, "seq-data"));
static_assert(detail::sym_is(kSymSeqId, "seq-id"));
static_assert(detail::sym_is(kSymSeqIdent, "seq-ident"));
static_assert(detail::sym_is(kSymSeqIdentifier, "seq-identifier"));
static_assert(detail::sym_is(kSymSeqLen, "seq-len"));
static_assert(detail::sym_is(kSymSeqEfflen, "seq-efflen"));
static_assert(detail::sym_is(kSymSeqText, "seq-text"));
static_assert(detail::sym_is(kSymSeqType, "seq-type"));
static_assert(detail::sym_is(kSymSequences, "sequences"));
static_assert(detail::sym_is(kSymServiceName, "service-name"));
static_assert(detail::sym_is(kSymServiceTopic, "service-topic"));
static_assert(detail::sym_is(kSymSignifOpts, "signif-opts"));
static_assert(detail::sym_is(kSymSlotList, "slot-list"));
static_assert(detail::sym_is(kSymSlotNum, "slot-num"));
static_assert(detail::sym_is(kSymSrchN, "srch-N"));
static_assert(detail::sym_is(kSymStatsTable, "stats-table"));
static_assert(detail::sym_is(kSymStorage, "storage"));
static_assert(detail::sym_is(kSymStyle, "style"));
static_assert(detail::sym_is(kSymSuffix, "suffix"));
static_assert(detail::sym_is(kSymSymbolSet, "symbol-set"));
static_assert(detail::sym_is(kSymText, "text"));
static_assert(detail::sym_is(kSymTextColors, "text-colors"));
static_assert(detail::sym_is(kSymTimeCreate, "time-create"));
static_assert(detail::sym_is(kSymTimeDelete, "time-delete"));
static_assert(detail::sym_is(kSymTimeInsert, "time-insert"));
static_assert(detail::sym_is(kSymTimeLink, "time-link"));
static_assert(detail::sym_is(kSymTimeModify, "time-modify"));
static_assert(detail::sym_is(kSymTitle, "title"));
static_assert(detail::sym_is(kSymUnits, "units"));
static_assert(detail::sym_is(kSymUserN, "user-N"));
static_assert(detail::sym_is(kSymVersion, "version"));
static_assert(detail::sym_is(kSymWorksheet, "worksheet"));

// Named integers.
inline constexpr int kBoolTableSize = 2;
// FALSE is at 0 and TRUE at 1, so a bool converted to int is the right index, and a name missing
// from the table reads as FALSE.
inline constexpr const char* BOOL_TABLE[kBoolTableSize] = {"FALSE", "TRUE"};
inline constexpr int kStypTableSize = 3;
// The empty text at 0 keeps an unrecognised name apart from the two real types. It is not a null
// entry, so writing index 0 gives the keyword and a space with no name after it, while index 3 is
// past the end and is written as the number 3.
inline constexpr const char* STYP_TABLE[kStypTableSize] = {"", "nucleic", "amino"};
inline constexpr int kStorTableSize = 4;
// As with STYP_TABLE, index 0 names no storage kind, so the real kinds start at 1.
inline constexpr const char* STOR_TABLE[kStorTableSize] = {"", "internal", "external", "dynamic"};
// The color map reader asserts at compile time that this equals kStyleCount, so a style has to be
// added in both places.
inline constexpr int kStyleTableSize = 4;
// Index 0 is a real style here, so an unknown style name reads as "normal" and cannot be told from
// one that was written.
inline constexpr const char* STYLE_TABLE[kStyleTableSize] = {"normal", "bold", "italic",
                                                             "bold-italic"};

}  // namespace kudra
