// Every size limit of the system, in one place, so that a limit can be raised here alone.
#pragma once

namespace kudra::limits {

// Memory layer.
inline constexpr int kFarSubheapThreshold = 4096;  // far blocks this size and up are global blocks
inline constexpr int kSubheapBlockSize = 8192;     // one sub-heap's global block
inline constexpr int kSubheapReserve = 16;         // bytes of the block the local heap leaves out
inline constexpr int kMaxErrorHandlers = 15;
inline constexpr int kAppTitleMax = 31;       // characters of the application title
inline constexpr int kFormatBuffer = 512;     // printf buffer of ErrMessage, SysMessage, AppFatal
inline constexpr int kParamBaseNameMax = 60;  // base name of a parameter file

// Lists.
inline constexpr int kMaxListValues = 32767;  // values of one list (its count is 16-bit signed)

// Object registry.
inline constexpr int kClassCapacity = 10;

// Alignment model.
inline constexpr int kMaxRows = 30;
inline constexpr int kMaxColumns = 8191;
inline constexpr int kMaxMembers = 30;
inline constexpr int kAlnTitleMax = 95;  // characters of the alignment title SZALNTITLE

// Schematic window.
inline constexpr int kMaxDrawingWidth =
    32767;  // pixels of the zoomed drawing (scroll positions are 16-bit)

// Block search.
inline constexpr int kMaxSearchedLength =
    32767;                                   // residues of one searched range (16-bit diagonals)
inline constexpr int kMaxSearchThreads = 8;  // worker threads of a block search
inline constexpr int kMaxPatternText = 29;   // characters of a search pattern
inline constexpr int kMaxPatternBlocks =
    10000;  // combinations one pattern search may turn into blocks

// Time and date strings.
inline constexpr int kAmPmSuffixMax = 4;

// Structured text notation.
inline constexpr int kAsnLineWidth = 76;      // columns of a written line
inline constexpr int kAsnRightMargin = 8;     // a value ending past width - margin ends the line
inline constexpr int kAsnTokenBuffer = 80;    // bytes of the reader's token, terminator included
inline constexpr int kAsnStringMax = 65534;   // characters of one string read
inline constexpr int kAsnRealStringMax = 63;  // characters of a quoted real

// Score files and the common header of the system's own files.
inline constexpr int kScoreTitleReadMax = 128;  // characters of a score file's title read
inline constexpr int kSymbolSetReadMax = 64;    // characters of a symbol-set read
inline constexpr int kVersionSuffixMax = 32;    // characters of a version record's suffix

// Workspace files.  Names, titles, texts and gap-seqs are read up to kAsnStringMax, which
// holds every text the model can (a sequence text is at most 65,534 characters); these are
// the limits of fields the writer never writes, read and dropped.
inline constexpr int kWorkspaceFileRefMax = 24;  // score-file, color-file
inline constexpr int kDatabaseRefFieldMax = 32;  // each field of a database-ref
inline constexpr int kAnnoTextMax = 10000;       // anno-text of a seq-data record
inline constexpr int kSeqFilenameMax = 100;      // filename of a seq-data record

// FASTA import.
inline constexpr int kFastaTextMax =
    65535;  // bytes of one name, title, comment block or residue text
inline constexpr int kFastaNoticesMax = 100;  // records over a limit named in one import's report

// Color maps.
inline constexpr int kColorSlots = 32;        // colors of a color map (numbers 1..32)
inline constexpr int kTextAttributes = 16;    // text attributes (numbers 1..16)
inline constexpr int kThresholds = 16;        // percentage thresholds
inline constexpr int kColorFileNameMax = 63;  // characters of the profile's COLORFILE

// Text export.
inline constexpr int kExportNameWidth = 14;  // characters of a sequence name on a line

}  // namespace kudra::limits
