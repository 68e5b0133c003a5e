// FASTA import: sequences from FASTA text, read from a file or from memory.
//
// A record is a header line (">" or ";", a name of letters and digits, a title to the end
// of the line), optional comment lines (">" or ";" before the first residue line) and the
// residue text up to the next marker.  Text before any marker is one unnamed record.
// Every record makes one sequence (SEQ_NEW), appended to the alignment (ALN_INSERT).
//
// What an import could not take is told in its report (fasta_last_report), never by one
// message per record: the records over a limit, and where the import stopped when memory
// or object ids ran out.  The front ends show fasta_report_text() once after an import
// (kudra-cli on standard error, the workbench in one message box).
#pragma once

#include <string>
#include <vector>

namespace kudra {

// A character source: the next character (1..255), or 0 at the end of the text and on
// every later call.
using FastaSource = int (*)();

// Why an import stopped before the end of its text.
enum class FastaStop {
    none,        // it read the whole text
    memory,      // memory (or a memory handle) could not be had
    object_ids,  // the object registry would take no more sequences
};

// What the last PARSEFASTA (or READFASTAFILE) could not take.
struct FastaReport {
    FastaStop stop = FastaStop::none;
    int records_read = 0;  // records dealt with before the stop (all records without a stop)
    int records_left = 0;  // the record the import stopped at and every record after it
    // One text per record over a limit, in the order of the text, at most
    // limits::kFastaNoticesMax; the number of further such records in notices_dropped.
    std::vector<std::string> notices;
    int notices_dropped = 0;
};

// Parses the whole text of source; returns the number of sequences created (also those
// the alignment did not take).  A record with a name, title or residue text longer than
// limits::kFastaTextMax bytes is skipped (a text is never cut), and one with more residues
// than the grid's columns is made without a row; each gets a notice in the report and the
// rest of the text is read.  When memory or object ids run out, the import stops at that
// record: the record's texts are released, the sequences made so far stay, the rest of the
// text is only counted, NERRNO is 17 for memory, and the report tells where it stopped.
// The memory layer's own reports are held back while the parser runs, so that running out
// gives the one report of the import and not one per allocation.
int PARSEFASTA(FastaSource source);
// The file source of READFASTAFILE: the file's characters with every line break (CR LF,
// LF or a lone CR) delivered as CR then LF; 0 from the end of the file (or a zero byte) on.
int GETCHAR1();
// Reads the FASTA file at path and appends a sequence per record to the alignment.
// Sets NERRNO to 0; returns the number of sequences created; 0 on failure (NERRNO 20 when
// the file cannot be opened, the report then empty).
int READFASTAFILE(const char* path);

// The report of the last import (empty before the first).
const FastaReport& fasta_last_report();
// The report as text for one message: the notices, one a line, then the stop; "" when
// the import took everything.
std::string fasta_report_text();

}  // namespace kudra
